// The Firebird server killed with SIGKILL while a clerk's program works on it (daily reports,
// vouchers, customers, billing runs, carry-overs, backups): the program's save in flight fails,
// the server comes back, and the program started again finds every committed save whole, the
// save in flight whole or absent, the database valid, counters beyond every number handed out,
// and the billing invariants after the next full run.
//
// VORNEX_CRASH_SERVER_KILLS kills (default 3), VORNEX_CRASH_SEED the seed (default 1216; printed).

#include "CrashChecks.h"
#include "DemoData.h"
#include "RecordingMessageSink.h"
#include "TestServer.h"

#include <QProcess>

#include <random>

using namespace vornex;
using namespace vornex::test;

namespace {

const QDate kCutoff(2026, 11, 1);
const QDate kLastDay(2026, 11, 30);

class ServerCrashTest : public ServerTest {
protected:
    void start() {
        installed_.reset();
        dm_.reset();
        TDMOptions options;
        options.programDir = folder_.path();
        options.lockTimeoutSeconds = 5;
        options.executableName = QStringLiteral("vornex_test");
        dm_ = std::make_unique<TDM>(std::move(options));
        installed_ = std::make_unique<ScopedDM>(*dm_);
    }
    void stop() {
        installed_.reset();
        dm_.reset();
    }

    TestProgramDir folder_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

TEST_F(ServerCrashTest, TheServerKilledWhileAClientWorksLosesNoCommittedSave) {
    const QString restartScript = qEnvironmentVariable("VORNEX_TEST_SERVER_RESTART");
    ASSERT_FALSE(restartScript.isEmpty()) << "run-server-tests.sh gives the restart script";
    bool ok = false;
    int kills = qEnvironmentVariableIntValue("VORNEX_CRASH_SERVER_KILLS", &ok);
    if (!ok)
        kills = 3;
    // A fixed default: the test command replays one known schedule (the timing still varies).
    const int seedValue = qEnvironmentVariableIntValue("VORNEX_CRASH_SEED", &ok);
    const quint32 seed = ok ? quint32(seedValue) : 1216u;
    std::printf("server crash: seed %u, %d kills\n", seed, kills);
    std::fflush(stdout);

    ServerDatabase database;
    writeProgramIni(folder_.file(QStringLiteral("vornex.ini")), database.connectionString());
    // The work includes backups through the server's service manager: on an office server only
    // the database's owner on the server PC makes them.
    IniFile(folder_.file(QStringLiteral("vornex.ini")))
        .WriteString(QStringLiteral("database"), QStringLiteral("UserName"),
                     TestServer::ownerUser());
    start();
    ASSERT_TRUE(dm_->FDConnection1.isConnected());
    demo::DemoPlan plan;
    plan.vehicles = 1;
    plan.firstMonth = QDate(2026, 10, 1);
    plan.months = 2;
    demo::GenerateDemoData(plan);

    QProcessEnvironment gfixEnvironment = QProcessEnvironment::systemEnvironment();
    gfixEnvironment.insert(
        QStringLiteral("ISC_PASSWORD"),
        TestServer::credentials()->read(TestServer::passwordKey()).value_or(QString()));

    std::mt19937 random(seed);
    Expectations expected;
    int inFlightSaves = 0;
    for (int kill = 0; kill < kills && !HasFailure(); ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const QString journalPath = folder_.file(QStringLiteral("journal-%1.txt").arg(kill));
        // The server dies a moment after the work starts.
        QProcess restart;
        restart.setProcessChannelMode(QProcess::ForwardedChannels);
        const double delay = 0.2 + double(random() % 1500) / 1000.0;
        restart.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("sleep %1; exec \"$0\"").arg(delay),
                       restartScript});
        ASSERT_TRUE(restart.waitForStarted());
        bool failed = false;
        {
            ScopedRecordingSink sink; // a failed billing run shows its error
            crash::Journal journal(journalPath);
            try {
                crash::RunWork(seed + quint32(kill), journal, kLastDay, kCutoff, 100000);
            } catch (const std::exception &) {
                failed = true;
            }
        }
        EXPECT_TRUE(failed) << "the work went on while the server was down";
        ASSERT_TRUE(restart.waitForFinished(60000));
        ASSERT_EQ(restart.exitCode(), 0) << "the server did not come back";

        // The program is closed and started again; gfix validates with nobody attached.
        stop();
        const Event inFlight = expected.take(crash::ReadJournal(journalPath));
        inFlightSaves += inFlight.kind.isEmpty() ? 0 : 1;
        ExpectValid(database.connectionString(), gfixEnvironment);
        start();
        ASSERT_TRUE(dm_->FDConnection1.isConnected()) << "the program cannot connect again";
        ExpectConsistent(expected, inFlight, kCutoff);
        ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(kLastDay));
        ExpectBillingInvariants(kLastDay, "after kill " + std::to_string(kill));
    }
    std::printf("server crash: %d kills, %d saves in flight at the kill\n", kills, inFlightSaves);
}

} // namespace
