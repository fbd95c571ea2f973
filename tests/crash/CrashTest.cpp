// Kills a worker process doing a clerk's work (daily reports, payment vouchers, customers,
// billing runs, carry-overs, backups) with SIGKILL at random moments, and after every kill
// checks what a clerk relies on: the database opens and validates (gfix -v -full), every save is
// whole or absent (the journal of the killed run says what had committed and what was about to),
// no counter number was handed out twice and none is behind a stored number, no backup was left
// half-begun, the killed run's action log is handed to the error report at the next start, and
// after the next full billing run the billing invariants hold.
//
// Bounded and seeded: VORNEX_CRASH_KILLS kills (default 12), VORNEX_CRASH_SEED the seed (default
// from the clock; printed, so a failing schedule can be replayed). VORNEX_CRASH_WORKER names
// another worker executable (a copy, for a long run while the build tree changes).

#include "CrashChecks.h"
#include "DemoData.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <random>

namespace vornex::test {
namespace {

using crash::ReadJournal;

const QDate kCutoff(2026, 11, 1);
const QDate kLastDay(2026, 11, 30);

int EnvInt(const char *name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// A program folder whose "vornex.ini" names a database of the program's schema filled with two
// months of demo data (October and November); a data module is opened on it only while the
// harness checks, since the embedded engine gives the file to one process at a time.
class CrashFolder {
public:
    CrashFolder() : database_(schemaDatabase()) {
        copySchemaScripts(folder_.path());
        IniFile(folder_.file(QStringLiteral("vornex.ini")))
            .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"),
                         database_->path());
        auto dm = open();
        demo::DemoPlan plan;
        plan.vehicles = 2;
        plan.firstMonth = QDate(2026, 10, 1);
        plan.months = 2;
        demo::GenerateDemoData(plan);
    }

    struct Opened {
        std::unique_ptr<TDM> dm;
        std::unique_ptr<ScopedDM> installed;
    };
    Opened open() {
        TDMOptions options;
        options.programDir = folder_.path();
        options.lockTimeoutSeconds = 5;
        options.executableName = kTestExecutable;
        Opened opened;
        opened.dm = std::make_unique<TDM>(std::move(options));
        opened.installed = std::make_unique<ScopedDM>(*opened.dm);
        return opened;
    }

    QString path() const { return folder_.path(); }
    QString file(const QString &name) const { return folder_.file(name); }
    QString databasePath() const { return database_->path(); }

private:
    TestProgramDir folder_;
    std::unique_ptr<TestDatabase> database_;
};

struct Figures {
    int runs = 0, killedAtStart = 0, killedWorking = 0, endedByThemselves = 0, inFlight = 0,
        billingRuns = 0, swept = 0;
};

class CrashTest : public ::testing::Test {
protected:
    // Starts a worker and kills it: now and then while it starts, mostly at a random moment of
    // its work. Answers whether it was killed.
    bool runAndKill(std::mt19937 &random, quint32 seed, const QString &journal, Figures &figures) {
        QProcess worker;
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker.setStandardOutputFile(QProcess::nullDevice());
        worker.start(
            qEnvironmentVariable("VORNEX_CRASH_WORKER", QStringLiteral(VORNEX_CRASH_WORKER)),
            {folder_.path(), QString::number(seed), journal, kLastDay.toString(Qt::ISODate),
             kCutoff.toString(Qt::ISODate)});
        EXPECT_TRUE(worker.waitForStarted(10000));
        const bool atStart = random() % 8 == 0;
        if (!atStart) {
            // Until the journal says READY (or the worker ended early).
            QElapsedTimer waited;
            waited.start();
            while (worker.state() == QProcess::Running && waited.elapsed() < 60000 &&
                   !ReadJournal(journal).value(0).verb.startsWith(QLatin1String("READY")))
                QThread::msleep(5);
        }
        const int delayMs = atStart ? int(random() % 400) : int(random() % 2500);
        if (!worker.waitForFinished(delayMs)) {
            ::kill(pid_t(worker.processId()), SIGKILL);
            worker.waitForFinished(30000);
            (atStart ? figures.killedAtStart : figures.killedWorking)++;
            return true;
        }
        figures.endedByThemselves++;
        EXPECT_EQ(worker.exitCode(), 0) << "the worker failed on its own (see its output)";
        return false;
    }

    // The next start's look at the killed run: the log of a run that did not end is handed to
    // the error report, which mails it.
    void expectLogHandedOver(bool killed, const QList<Event> &events, quint32 seed) {
        QString handed;
        setErrorReportHandler([&handed](const QString &text, const QString &) {
            handed = text;
            return true;
        });
        WriteActionLog(QStringLiteral("START"));
        WriteActionLog(QStringLiteral("END"));
        setErrorReportHandler({});
        const bool worked = std::any_of(events.begin(), events.end(), [](const Event &e) {
            return e.verb == QLatin1String("BEGIN");
        });
        if (killed && worked) {
            EXPECT_TRUE(handed.contains(QStringLiteral("crash worker %1: work").arg(seed)))
                << "the killed run's action log was not handed to the error report";
        }
        if (!killed) {
            EXPECT_TRUE(handed.isEmpty()) << "a run that ended was reported";
        }
    }

    CrashFolder folder_;
};

TEST_F(CrashTest, EveryKillLeavesWholeSavesAndAValidDatabase) {
    const int kills = EnvInt("VORNEX_CRASH_KILLS", 12);
    const quint32 seed =
        quint32(EnvInt("VORNEX_CRASH_SEED", int(QRandomGenerator::global()->bounded(1 << 30))));
    std::printf("crash harness: seed %u, %d kills (VORNEX_CRASH_SEED=%u replays)\n", seed, kills,
                seed);
    std::fflush(stdout);
    std::mt19937 random(seed);
    Expectations expected;
    Figures figures;
    int killed = 0;
    for (int run = 0; killed < kills && !HasFailure(); ++run) {
        const quint32 workerSeed = seed + quint32(run);
        SCOPED_TRACE("run " + std::to_string(run) + ", worker seed " + std::to_string(workerSeed));
        const QString journal = folder_.file(QStringLiteral("journal-%1.txt").arg(run));
        const bool wasKilled = runAndKill(random, workerSeed, journal, figures);
        killed += wasKilled ? 1 : 0;
        ++figures.runs;
        QFile::copy(folder_.file(QStringLiteral("action.log")),
                    folder_.file(QStringLiteral("journal-%1.log").arg(run)));
        const QList<Event> events = ReadJournal(journal);
        const Event inFlight = expected.take(events);
        if (!inFlight.kind.isEmpty())
            ++figures.inFlight;

        if (ExpectValid(folder_.databasePath()))
            ++figures.swept;
        expectLogHandedOver(wasKilled, events, workerSeed);
        auto opened = folder_.open();
        ASSERT_TRUE(opened.dm->FDConnection1.isConnected()) << "the database did not open";
        ExpectConsistent(expected, inFlight, kCutoff);
        // The next full billing run puts every invoice right again.
        if (run % 4 == 3 || killed == kills) {
            ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(kLastDay));
            ExpectBillingInvariants(kLastDay, "after run " + std::to_string(run));
            ++figures.billingRuns;
        }
        opened.installed.reset();
        opened.dm.reset();
        // What the checks' own start wrote, before the next worker takes the log over.
        QFile::copy(folder_.file(QStringLiteral("action.log")),
                    folder_.file(QStringLiteral("journal-%1.checks.log").arg(run)));
    }
    if (HasFailure()) {
        // The evidence: journals, action logs and the database as the failing run left them.
        const QString kept = QDir::temp().filePath(QStringLiteral("vornex-crash-%1").arg(seed));
        QDir().mkpath(kept);
        const QDir from(folder_.path());
        for (const QString &name : from.entryList({QStringLiteral("journal-*")}, QDir::Files))
            QFile::copy(from.filePath(name), QDir(kept).filePath(name));
        QFile::copy(folder_.databasePath(), QDir(kept).filePath(QStringLiteral("crash.fdb")));
        QFile::copy(folder_.databasePath() + QStringLiteral(".delta"),
                    QDir(kept).filePath(QStringLiteral("crash.fdb.delta")));
        std::printf("crash harness: evidence kept in %s\n", qPrintable(kept));
    }
    std::printf(
        "crash harness: %d runs, %d killed while starting, %d killed while working, %d "
        "ended by themselves, %d saves in flight at the kill, %d full billing runs checked, %d "
        "validations that needed a sweep of the killed transaction's rows\n",
        figures.runs, figures.killedAtStart, figures.killedWorking, figures.endedByThemselves,
        figures.inFlight, figures.billingRuns, figures.swept);
}

} // namespace
} // namespace vornex::test
