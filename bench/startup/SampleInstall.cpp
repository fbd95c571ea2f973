/*
 * Builds a throwaway program folder, fills its database, and can then reopen it as the running
 * program would. SampleInstall copies the scripts and templates, creates the database through a
 * short-lived TDM and shuts that down. OpenSample then points the program folder at the result and
 * installs a second TDM on it, undoing both in its destructor. BenchSample wraps this for
 * command-line benchmarks and turns exceptions into a stderr message and a null opened_.
 */
#include "SampleInstall.h"

#include "Common.h"
#include "DataModule.h"
#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <memory>

namespace vornex::sample {

namespace {

// Answers the data module's question for a database file with the file it proposes.
class ProposedFile final : public DatabaseFileChooser {
public:
    std::optional<QString> chooseDatabaseFile(const QString &proposedPath) override {
        return proposedPath;
    }
};

// Gathers the scripts of both source folders into one flat folder; a source folder that does not
// exist just lists no files.
void copyScripts(const QString &from, const QString &to) {
    QDir().mkpath(to);
    int copied = 0;
    for (const QString &folder : {from, QDir(from).filePath(QStringLiteral("schema"))}) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
            const QString target = QDir(to).filePath(name);
            // The folder itself is read before its "schema" subfolder, so with the same name in
            // both, the direct copy wins. QFile::copy does not overwrite and would return false
            // here, ending in the throw below.
            if (QFile::exists(target))
                continue;
            if (!QFile::copy(dir.filePath(name), target))
                throw VornexError(QStringLiteral("cannot copy ") + dir.filePath(name));
            ++copied;
        }
    }
    if (copied == 0)
        throw VornexError(QStringLiteral("no schema scripts in ") + from);
}

// The report templates of the program folder (its "Report" folder), as the build lays them
// beside the executable; none there copies nothing.
void copyTemplates(const QString &from, const QString &to) {
    const QDir dir(QDir(from).filePath(QStringLiteral("Report")));
    QDir().mkpath(to);
    for (const QString &name : dir.entryList({QStringLiteral("*.fr3")}, QDir::Files)) {
        const QString target = QDir(to).filePath(name);
        // The copy is tried when the target is absent, so an existing template is kept and a
        // failed copy throws.
        if (!QFile::exists(target) && !QFile::copy(dir.filePath(name), target))
            throw VornexError(QStringLiteral("cannot copy ") + dir.filePath(name));
    }
}

} // namespace

QString SampleInstall::company() {
    return QStringLiteral("東都フェルンクロフト交通");
}

// If anything below throws, dir_ is already constructed, so its destructor still removes the
// temporary folder.
SampleInstall::SampleInstall(const QString &scriptsFrom, const demo::DemoPlan &plan) {
    if (!dir_.isValid())
        throw VornexError(QStringLiteral("no temporary folder"));
    copyScripts(scriptsFrom, QDir(folder()).filePath(QStringLiteral("schema")));
    copyTemplates(scriptsFrom, QDir(folder()).filePath(QStringLiteral("Report")));

    TDMOptions options;
    options.programDir = folder();
    // Needed for this first opening, when the folder holds no vornex.ini yet; OpenSample later
    // opens the same folder without a chooser.
    options.chooser = std::make_shared<ProposedFile>();
    options.executableName = QStringLiteral("vornex");
    TDM dm(std::move(options));
    ScopedDM installed(dm);
    if (!dm.FDConnection1.isConnected())
        throw VornexError(QStringLiteral("the sample database could not be made"));

    dm.SetSetting(ctl::Company, company());
    dm.SetSetting(ctl::PostNo, QStringLiteral("150-0001"));
    dm.SetSetting(ctl::Address, QStringLiteral("東京都渋谷区神宮前一丁目2番3号"));
    dm.SetSetting(ctl::TelNo, QStringLiteral("03-1234-5678"));
    dm.SetSetting(ctl::FaxNo, QStringLiteral("03-1234-5679"));
    counts_ = demo::GenerateDemoData(plan);
    dm.shutdown(); // writes vornex.ini with the database
}

QString SampleInstall::databasePath() const {
    return QDir(folder()).filePath(QStringLiteral("vornex.fdb"));
}

// previousProgramDir_ is read before the body changes the program folder, so the destructor can
// put it back.
OpenSample::OpenSample(const QString &scriptsFrom, const demo::DemoPlan &plan)
    : install_(scriptsFrom, plan), previousProgramDir_(programDir()) {
    setProgramDir(install_.folder());
    TDMOptions options;
    options.programDir = install_.folder();
    options.executableName = QStringLiteral("vornex");
    dm_ = std::make_unique<TDM>(std::move(options));
    installed_ = std::make_unique<ScopedDM>(*dm_);
}

OpenSample::~OpenSample() {
    // ScopedDM was built on *dm_, so it goes first. install_ is destroyed after this body, so the
    // temporary folder outlasts the data module using it.
    installed_.reset();
    dm_.reset();
    setProgramDir(previousProgramDir_);
}

BenchSample::BenchSample(const QDate &firstMonth, int argc, char **argv, const char *program) {
    QGuiApplication::setFont(QFont(QStringLiteral("IPAexGothic"), 10));
    demo::DemoPlan plan;
    plan.vehicles = 100;
    plan.firstMonth = firstMonth;
    for (int i = 1; i < argc; ++i) {
        // The prefix is 11 characters long, so "--vehicles=250" leaves "250" for atoi; if the
        // argument is repeated, the last one counts.
        if (std::strncmp(argv[i], "--vehicles=", 11) == 0)
            plan.vehicles = std::atoi(argv[i] + 11);
    }
    std::fprintf(stderr, "generating the demo data of %d vehicles ...\n", plan.vehicles);
    try {
        // programDir() is evaluated before OpenSample switches it, so the scripts come from the
        // build's folder.
        opened_ = std::make_unique<OpenSample>(programDir(), plan);
        DM->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"),
                             QStringLiteral("bench"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        opened_.reset();
        // counts() dereferences opened_, so a failed setup must leave before the summary.
        return;
    }
    const demo::DemoCounts made = counts();
    std::fprintf(stderr, "%d customers, %d daily reports, %d credit-sale lines, %d payments\n",
                 made.customers, made.reports, made.lines, made.payments);
}

BenchSample::~BenchSample() = default;

} // namespace vornex::sample
