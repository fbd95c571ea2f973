// The crash harness's worker process: connects to the database named by "vornex.ini" in the
// program folder and does a clerk's work (CrashWork.h) until it is killed, or ends by itself
// after a few hundred saves.
//
//   vornex_crash_worker <program folder> <seed> <journal file> <last day> <carry-over cut-off>

#include "Common.h"
#include "CrashWork.h"
#include "DataModule.h"

#include <QCoreApplication>
#include <QDate>
#include <QThread>

#include <cstdio>
#include <memory>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fputs("usage: vornex_crash_worker <program folder> <seed> <journal> <last day> "
                   "<cut-off>\n",
                   stderr);
        return 2;
    }
    using namespace vornex;
    const QString folder = args.at(1);
    crash::Journal journal(args.at(3));
    if (!journal.isOpen())
        return 2;
    setProgramDir(folder);
    // The log of a run that did not end is the harness's to read at the next start.
    setErrorReportHandler([](const QString &, const QString &) { return true; });
    try {
        WriteActionLog(QStringLiteral("START"));
        // The harness's own checks open the database in its process just before; the engine
        // there may hold the file a moment after its last detach.
        std::unique_ptr<TDM> dm;
        for (int attempt = 0; attempt < 50 && !(dm && dm->FDConnection1.isConnected()); ++attempt) {
            if (dm)
                QThread::msleep(100);
            TDMOptions options;
            options.programDir = folder;
            options.executableName = QStringLiteral("vornex_crash_worker");
            dm = std::make_unique<TDM>(std::move(options));
        }
        ScopedDM installed(*dm);
        if (!dm->FDConnection1.isConnected())
            throw std::runtime_error("no connection");
        crash::RunWork(args.at(2).toUInt(), journal, QDate::fromString(args.at(4), Qt::ISODate),
                       QDate::fromString(args.at(5), Qt::ISODate), 400);
        WriteActionLog(QStringLiteral("END"));
        dm->shutdown();
    } catch (const VornexError &e) {
        std::fprintf(stderr, "crash worker: %s\n", qPrintable(e.message()));
        journal.write({QStringLiteral("ERROR"), e.message().simplified()});
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "crash worker: %s\n", e.what());
        journal.write({QStringLiteral("ERROR"), QString::fromUtf8(e.what()).simplified()});
        return 1;
    }
    return 0;
}
