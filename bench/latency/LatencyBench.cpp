// The cost of the network between a PC and the office server: a 30-line daily report saved
// through the real entry window, and a report list read (the vehicles' monthly sales), on a
// sample installation whose database is on a Firebird server on 127.0.0.1, once straight and
// once through a DelayProxy that holds every piece of data for a set time in each direction
// (0.5 ms: 1 ms per round trip, a busy office network).
//
// Needs the private server of the server tests (the program finds it in the environment):
//   tests/server/run-server-tests.sh build-bench/bin/vornex_latency_bench [--delay-ms=0.5]
//                                                                           [--repetitions=7]
// The billing run over the same proxy is measured by vornex_billing_bench (--delay-ms).
#include "DataModule.h"
#include "DelayProxy.h"
#include "EntryDriver.h"
#include "IniFile.h"
#include "OffscreenWindows.h"
#include "Queries.h"
#include "SampleInstall.h"
#include "ScopedYes.h"
#include "Statement.h"

#include "Common.h"
#include "Credentials.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vornex;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Route {
    const char *name;
    QString server; // "127.0.0.1/<port>"
    // The proxy the route goes through, which counts the round trips; none straight.
    bench::DelayProxy *proxy = nullptr;
};

// One route: the data module opened on the sample's database through it, then the saves and
// the list reads.
void measure(const Route &route, const sample::SampleInstall &install, int repetitions) {
    IniFile(install.folder() + QStringLiteral("/vornex.ini"))
        .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"),
                     route.server + QLatin1Char(':') + install.databasePath());
    TDMOptions options;
    options.programDir = install.folder();
    options.executableName = QStringLiteral("vornex_latency_bench");
    TDM dm(std::move(options));
    if (!dm.FDConnection1.isConnected())
        throw VornexError(QStringLiteral("cannot open the database through ") + route.server);
    ScopedDM installed(dm);
    sample::ScopedYes yes;

    bench::EntryDriver entry;
    entry.show();
    QCoreApplication::processEvents();
    std::vector<double> saves;
    std::vector<double> lists;
    unsigned long long saveStatements = 0;
    unsigned long long saveTrips = 0;
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    int rows = 0;
    for (int rep = 0; rep < repetitions; ++rep) {
        entry.typeFullReport();
        QElapsedTimer timer;
        entry.timer = &timer;
        entry.committedAt = -1;
        // The save's statements and round trips to its commit, as its time (the window cleared
        // for the next report after the commit is neither timed nor counted).
        entry.committed = [&] {
            saveStatements = db::statementCounts().runs;
            if (route.proxy)
                saveTrips = route.proxy->roundTrips();
        };
        db::resetStatementCounts();
        if (route.proxy)
            route.proxy->resetRoundTrips();
        timer.start();
        entry.SaveBtnClick();
        entry.timer = nullptr;
        entry.committed = nullptr;
        if (entry.committedAt < 0)
            throw VornexError(QStringLiteral("the 30-line report was not saved"));
        saves.push_back(entry.committedAt / 1e6);

        timer.restart();
        rows = query::VehicleMonthlySales(first, first.addMonths(1).addDays(-1)).rowCount();
        lists.push_back(timer.nsecsElapsed() / 1e6);
    }
    const QByteArray trips = route.proxy ? QByteArray::number(saveTrips) : QByteArray("-");
    std::printf("%-14s | %9.1f %10llu %11s | %9.1f %6d\n", route.name, median(saves),
                saveStatements, trips.constData(), median(lists), rows);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    sample::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    sample::PrepareWindows();
    double delayMs = 0.5;
    int repetitions = 7;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg.startsWith(QStringLiteral("--delay-ms="))) {
            delayMs = arg.mid(11).toDouble();
        } else if (arg.startsWith(QStringLiteral("--repetitions="))) {
            repetitions = std::max(1, arg.mid(14).toInt());
        } else {
            std::fprintf(stderr, "usage: %s [--delay-ms=0.5] [--repetitions=7]\n", argv[0]);
            return 2;
        }
    }
    const QString address = qEnvironmentVariable("VORNEX_TEST_SERVER_ADDRESS");
    const QString folder = qEnvironmentVariable("VORNEX_TEST_SERVER_DIR");
    if (address.isEmpty() || folder.isEmpty()) {
        std::fprintf(stderr, "vornex_latency_bench needs the test server: run it under "
                             "tests/server/run-server-tests.sh\n");
        return 2;
    }
    auto store = std::make_shared<MemoryCredentialStore>();
    store->write(QStringLiteral("database/SYSDBA"),
                 qEnvironmentVariable("VORNEX_TEST_SERVER_PASSWORD"));
    qunsetenv("VORNEX_TEST_SERVER_PASSWORD");
    setCredentialStore(store);
    const auto port = std::uint16_t(address.section(QLatin1Char('/'), 1).toUInt());

    try {
        // The sample's database where the server may open it.
        qputenv("TMPDIR", folder.toLocal8Bit());
        demo::DemoPlan plan;
        plan.vehicles = 10;
        plan.firstMonth = QDate::currentDate();
        sample::SampleInstall install(programDir(), plan);
        setProgramDir(install.folder());
        bench::DelayProxy proxy(port, std::chrono::microseconds(std::llround(delayMs * 1000)),
                                std::chrono::minutes(30));
        std::printf("%-14s | %9s %10s %11s | %9s %6s\n", "route", "save ms", "statements",
                    "round trips", "list ms", "rows");
        measure({"server", address}, install, repetitions);
        const QByteArray name = QStringLiteral("+%1 ms/trip").arg(2 * delayMs).toLatin1();
        measure({name.constData(), QStringLiteral("127.0.0.1/%1").arg(proxy.port()), &proxy},
                install, repetitions);
        setProgramDir(QString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornex_latency_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
