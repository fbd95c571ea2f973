// The billing run with several PCs on one server database: another PC's save in the way of the
// run, another PC's run holding the billing claim, and two runs of the same date started on two
// PCs at the same moment, round after round on random histories.
//
// The two PCs of the last case are two processes, each with its own attachment: this executable
// started again on the case ServerBillingTest.ARunOnTheServerBillsEveryCustomer, which, when
// VORNEX_BILLING_PC_DATABASE names a database, plays one PC's billing run on it instead (it
// reports "READY", runs when it reads a line on its standard input, and reports the outcome).

#include "BillingClaim.h"
#include "BillingSupport.h"
#include "Connection.h"
#include "DataModule.h"
#include "DbError.h"
#include "IniFile.h"
#include "Statement.h"
#include "TestProgramDir.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <iostream>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace vornex;
using namespace vornex::test;

namespace {

const QDate kNovember(2026, 11, 30);
const char kPcDatabase[] = "VORNEX_BILLING_PC_DATABASE";
const char kPcDate[] = "VORNEX_BILLING_PC_DATE";

// A data module of this process on a server database, installed as DM.
class Pc {
public:
    Pc(const QString &connectionString, int lockTimeoutSeconds) {
        writeProgramIni(folder_.file(QStringLiteral("vornex.ini")), connectionString);
        TDMOptions options;
        options.programDir = folder_.path();
        options.lockTimeoutSeconds = lockTimeoutSeconds;
        options.executableName = QStringLiteral("vornex_test");
        dm_ = std::make_unique<TDM>(std::move(options));
        installed_ = std::make_unique<ScopedDM>(*dm_);
    }
    bool connected() const { return dm_->FDConnection1.isConnected(); }
    bool errorSqlWritten() const {
        return QFile::exists(folder_.file(QStringLiteral("Error.SQL")));
    }

private:
    TestProgramDir folder_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

class ServerBillingTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A process playing one PC works on the database it was given.
        if (IsSkipped() || !qEnvironmentVariableIsEmpty(kPcDatabase))
            return;
        database_ = std::make_unique<ServerDatabase>();
    }
    QString database() const { return database_->connectionString(); }

    // Ten customers closing at the month's end, each with November lines and a payment.
    static void tenCustomers() {
        for (int c = 1; c <= 10; ++c) {
            const QString code = QStringLiteral("%1").arg(c, 4, 10, QLatin1Char('0'));
            AddCustomer(code, 31, 1000 * c);
            WriteReport(c, {{code, kNovember, 1000.0 + c, 0}, {code, kNovember, 500, 100}});
            WritePayment(c, {code, QDate(2026, 11, 10), kNovember, 300});
        }
    }
    static int pendingLines() {
        return Query(QStringLiteral("SELECT count(*) FROM T11V WHERE T11_SYSEIF = 1 OR "
                                    "T11_T40_CODE = 0"))
            .value(0, 0)
            .toInt();
    }

    std::unique_ptr<ServerDatabase> database_;
};

// Another PC's save of customer 0001's lines, not committed yet: the stored lines moved into
// history, as a daily report's save begins.
void beginSaveOfFirstCustomer(db::Connection &other) {
    other.transaction().start();
    db::Statement shift(other, QStringLiteral("UPDATE T11 SET T11_HISTORY = T11_HISTORY + 1 "
                                              "WHERE T11_CODE = 1 ORDER BY T11_HISTORY DESC"));
    shift.execute();
    db::Statement insert(other,
                         QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, "
                                        "T11_AMOUNT, T11_KOUSOKU, T11_SDATE, T11_SYSEIF, "
                                        "T11_T40_CODE) VALUES (1, 1, '0001', 4000, 0, :d, 1, 0)"));
    insert.setParam(QStringLiteral("d"), Midnight(kNovember));
    insert.execute();
}

// How the other PC's save ends, seen from the run: never while the run lasts, or between the
// run's first attempt (which waited the lock timeout for it) and its second.
enum class SaveEnd { Never, CommittedBeforeTheRetry, RolledBackBeforeTheRetry };

struct ConflictCase {
    const char *name;
    SaveEnd end;
};

class BillingConflict : public ServerBillingTest,
                        public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(BillingConflict, NeverReportsSuccessWithCustomersLeftUnbilled) {
    Pc pc(database(), 1);
    ASSERT_TRUE(pc.connected());
    tenCustomers();
    const QStringList before = BillingSnapshot();
    db::Connection other;
    database_->open(other, 1);
    beginSaveOfFirstCustomer(other);

    int attempts = 0;
    QString title;
    TSeikyuKeisan run([&](const SeikyuKeisanProgress &p) {
        const bool stepAStarts =
            p.stepTitle == TSeikyuKeisan::kTitleKurikoshi && title != p.stepTitle;
        title = p.stepTitle;
        if (!stepAStarts)
            return;
        if (++attempts != 2 || !other.transaction().isActive())
            return;
        if (GetParam().end == SaveEnd::CommittedBeforeTheRetry)
            other.transaction().commit();
        else if (GetParam().end == SaveEnd::RolledBackBeforeTheRetry)
            other.transaction().rollback();
    });
    const bool committed = run.SeikyuuDataKeisann(kNovember);
    EXPECT_EQ(attempts, 2) << "the run is tried again after the conflict";
    other.transaction().rollback();

    if (GetParam().end == SaveEnd::Never) {
        EXPECT_FALSE(committed);
        EXPECT_EQ(BillingSnapshot(), before) << "nothing of the run is kept";
        EXPECT_TRUE(run.FailureMessage().contains(QStringLiteral("得意先 0001 得意先0001")))
            << run.FailureMessage().toStdString();
        EXPECT_TRUE(run.FailureMessage().contains(QStringLiteral("他の端末")))
            << run.FailureMessage().toStdString();
        EXPECT_TRUE(pc.errorSqlWritten());
    } else {
        ASSERT_TRUE(committed) << run.FailureMessage().toStdString();
        EXPECT_EQ(pendingLines(), 0);
        ExpectBillingInvariants(kNovember, "after the retry");
        // The other PC's save replaced the report's two lines by one of 4,000 yen.
        const double expected =
            GetParam().end == SaveEnd::CommittedBeforeTheRetry ? 4000.0 : 1001.0 + 500 + 100;
        EXPECT_EQ(Query(QStringLiteral("SELECT T40_URI FROM T40V WHERE T40_M10_CODE = '0001'"))
                      .value(0, 0)
                      .toDouble(),
                  expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Server, BillingConflict,
    ::testing::Values(ConflictCase{"SaveStaysPending", SaveEnd::Never},
                      ConflictCase{"SaveCommittedMeanwhile", SaveEnd::CommittedBeforeTheRetry},
                      ConflictCase{"SaveRolledBackMeanwhile", SaveEnd::RolledBackBeforeTheRetry}),
    [](const ::testing::TestParamInfo<ConflictCase> &info) { return info.param.name; });

// Another PC's save of customer 0001's lines ends while the run waits for it: the run bills the
// lines as that save left them, or fails naming the customer; never a success with lines left
// pending. The other PC commits once the run's writes are seen waiting on the server.
TEST_F(ServerBillingTest, ASaveCommittedWhileTheRunWaitsForItIsBilledWhole) {
    Pc pc(database(), 10);
    ASSERT_TRUE(pc.connected());
    tenCustomers();
    std::latch begun(1);
    std::atomic<bool> runEnded = false;
    std::string otherError;
    std::thread otherPc([&] {
        try {
            db::Connection other;
            database_->open(other, 10);
            beginSaveOfFirstCustomer(other);
            begun.count_down();
            db::Connection monitor;
            database_->open(monitor, 10);
            // The monitoring tables are read afresh by each statement of its own.
            db::Statement waiting(
                monitor, QStringLiteral("SELECT count(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                        "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                        "MON$SQL_TEXT STARTING WITH 'EXECUTE BLOCK (OPS'"));
            // (Or the run has ended without writing: the checks below tell.)
            while (!runEnded && waiting.singleValue().toInt() == 0) {
            }
            other.transaction().commit();
        } catch (const db::DbError &e) {
            otherError = masked(e.text());
            begun.count_down();
        }
    });
    begun.wait();
    TSeikyuKeisan run;
    const bool committed = run.SeikyuuDataKeisann(kNovember);
    runEnded = true;
    otherPc.join();
    ASSERT_EQ(otherError, "");

    if (committed) {
        EXPECT_EQ(pendingLines(), 0);
        ExpectBillingInvariants(kNovember, "after the save ended");
        EXPECT_EQ(Query(QStringLiteral("SELECT T40_URI FROM T40V WHERE T40_M10_CODE = '0001'"))
                      .value(0, 0)
                      .toDouble(),
                  4000);
    } else {
        EXPECT_TRUE(run.FailureMessage().contains(QStringLiteral("得意先 0001")))
            << run.FailureMessage().toStdString();
        EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T40")).value(0, 0).toInt(), 0);
    }
}

// Another PC's run holds the billing claim: the run waits, showing that it does, and bills once
// the other run has ended; nothing is read before it has the claim.
TEST_F(ServerBillingTest, ARunWaitsForAnotherPcsRunAndSaysSo) {
    Pc pc(database(), 1);
    ASSERT_TRUE(pc.connected());
    tenCustomers();
    db::Connection other;
    database_->open(other, 1);
    // The other PC's run: it has the claim and has billed customer 0001's lines, uncommitted.
    ASSERT_FALSE(TakeBillingClaim()); // the claim row exists
    db::TransactionGuard otherRun(other.transaction());
    db::Statement claim(other, QStringLiteral("UPDATE C30 SET C30_NUM = C30_NUM + 1 "
                                              "WHERE C30_KEY = 'claim:billing'"));
    ASSERT_EQ(claim.execute(), 1);

    QStringList titles;
    TSeikyuKeisan run([&](const SeikyuKeisanProgress &p) {
        if (titles.isEmpty() || titles.last() != p.stepTitle)
            titles << p.stepTitle;
        if (p.stepTitle == kBillingWaitingTitle && other.transaction().isActive()) {
            EXPECT_FALSE(p.stepMax) << "nothing read while waiting";
            otherRun.commit();
        }
    });
    ASSERT_TRUE(run.SeikyuuDataKeisann(kNovember)) << run.FailureMessage().toStdString();
    EXPECT_TRUE(run.WaitedForOtherRun());
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.at(1), kBillingWaitingTitle);
    EXPECT_EQ(titles.at(2), TSeikyuKeisan::kTitleKurikoshi);
    ExpectBillingInvariants(kNovember, "after waiting");
}

// One PC's billing run, when this process plays it (see the top of the file); otherwise a run
// on a server database of its own, which bills every customer.
TEST_F(ServerBillingTest, ARunOnTheServerBillsEveryCustomer) {
    const QString shared = qEnvironmentVariable(kPcDatabase);
    if (!shared.isEmpty()) {
        Pc pc(shared, 5);
        ASSERT_TRUE(pc.connected());
        std::cout << "READY" << std::endl;
        std::string go;
        std::getline(std::cin, go);
        TSeikyuKeisan run;
        const bool committed =
            run.SeikyuuDataKeisann(QDate::fromString(qEnvironmentVariable(kPcDate), Qt::ISODate));
        QString message = run.FailureMessage();
        message.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::cout << "OUTCOME " << int(committed) << ' ' << int(run.WaitedForOtherRun()) << ' '
                  << message.toStdString() << std::endl;
        return;
    }
    Pc pc(database(), 5);
    ASSERT_TRUE(pc.connected());
    tenCustomers();
    TSeikyuKeisan run;
    ASSERT_TRUE(run.SeikyuuDataKeisann(kNovember));
    EXPECT_FALSE(run.WaitedForOtherRun());
    EXPECT_EQ(pendingLines(), 0);
    ExpectBillingInvariants(kNovember, "one run");
}

// One PC started as its own process, its run waiting for the word.
class OtherPc {
public:
    OtherPc(const QString &database, const QDate &date) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        TestServer::passOn(environment);
        environment.insert(QString::fromLatin1(kPcDatabase), database);
        environment.insert(QString::fromLatin1(kPcDate), date.toString(Qt::ISODate));
        process_.setProcessEnvironment(environment);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=ServerBillingTest."
                                       "ARunOnTheServerBillsEveryCustomer")});
    }
    ~OtherPc() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
        }
    }
    // Waits until the PC is connected and ready to run; false when it ended instead.
    bool ready() {
        while (!output_.contains("READY\n")) {
            if (!process_.waitForReadyRead(-1))
                return false;
            output_ += process_.readAllStandardOutput();
        }
        return true;
    }
    void go() {
        process_.write("GO\n");
        process_.waitForBytesWritten(-1);
    }
    struct Outcome {
        bool reported = false;
        bool committed = false;
        bool waited = false;
        QString message;
        QString output;
    };
    Outcome outcome() {
        process_.waitForFinished(-1);
        output_ += process_.readAllStandardOutput();
        Outcome o;
        o.output = QString::fromUtf8(output_) + QString::fromUtf8(process_.readAllStandardError());
        static const QRegularExpression line(QStringLiteral("(?m)^OUTCOME (\\d) (\\d) ?(.*)$"));
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(output_));
        if (!m.hasMatch())
            return o;
        o.reported = process_.exitCode() == 0;
        o.committed = m.captured(1) == QLatin1String("1");
        o.waited = m.captured(2) == QLatin1String("1");
        o.message = m.captured(3);
        return o;
    }

private:
    QProcess process_;
    QByteArray output_;
};

// Random work of one month on customers with different closing days: new reports, a report
// edited, payments, a customer's opening balance.
void randomMonth(std::mt19937 &random, const QDate &monthEnd, int round, int customers) {
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int c = 1; c <= customers; ++c) {
        const QString code = QStringLiteral("%1").arg(c, 4, 10, QLatin1Char('0'));
        const int sime = c % 3 == 0 ? 20 : (c % 3 == 1 ? 31 : 10);
        QList<Line> lines;
        for (int n = pick(4); n > 0; --n) {
            const QDate day(monthEnd.year(), monthEnd.month(), 1 + pick(monthEnd.day()));
            lines.append({code, TTokuisakiRec::SeikyubiOf(sime, day), 500.0 + 100 * pick(30),
                          double(100 * pick(3))});
        }
        if (!lines.isEmpty())
            WriteReport(round * 100 + c, lines);
        if (pick(3) == 0) {
            const QDate day(monthEnd.year(), monthEnd.month(), 1 + pick(monthEnd.day()));
            WritePayment(round * 100 + c,
                         {code, day, TTokuisakiRec::SeikyubiOf(sime, day), 200.0 * (1 + pick(10))});
        }
    }
    // A report of the month before edited: its invoice is recomputed and its balance carried.
    if (round > 0 && pick(2) == 0) {
        const int c = 1 + pick(customers);
        const QString code = QStringLiteral("%1").arg(c, 4, 10, QLatin1Char('0'));
        const QDate last = monthEnd.addMonths(-1);
        WriteReport((round - 1) * 100 + c,
                    {{code, QDate(last.year(), last.month(), last.daysInMonth()), 777, 0}});
    }
}

// Two PCs open the invoice list of the same month at the same moment, round after round: one
// live invoice per customer and closing date, balances chained, and each run told the truth.
TEST_F(ServerBillingTest, TwoRunsOfTheSameDateStartedTogether) {
    bool ok = false;
    int rounds = qEnvironmentVariableIntValue("VORNEX_BILLING_ROUNDS", &ok);
    if (!ok)
        rounds = 20;
    const int seedValue = qEnvironmentVariableIntValue("VORNEX_BILLING_SEED", &ok);
    const quint32 seed = ok ? quint32(seedValue) : 1218u;
    std::printf("two billing runs: seed %u, %d rounds\n", seed, rounds);
    std::fflush(stdout);
    std::mt19937 random(seed);

    Pc pc(database(), 5);
    ASSERT_TRUE(pc.connected());
    constexpr int kCustomers = 8;
    for (int c = 1; c <= kCustomers; ++c) {
        const int sime = c % 3 == 0 ? 20 : (c % 3 == 1 ? 31 : 10);
        AddCustomer(QStringLiteral("%1").arg(c, 4, 10, QLatin1Char('0')), sime, 100.0 * c);
    }
    int waitedRuns = 0;
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        const QDate first = QDate(2025, 1, 1).addMonths(round);
        const QDate monthEnd(first.year(), first.month(), first.daysInMonth());
        SCOPED_TRACE("round " + std::to_string(round) + ", " +
                     monthEnd.toString(Qt::ISODate).toStdString());
        randomMonth(random, monthEnd, round, kCustomers);

        OtherPc a(database(), monthEnd);
        OtherPc b(database(), monthEnd);
        ASSERT_TRUE(a.ready());
        ASSERT_TRUE(b.ready());
        a.go();
        b.go();
        const OtherPc::Outcome outcomes[] = {a.outcome(), b.outcome()};
        int committed = 0;
        for (const OtherPc::Outcome &o : outcomes) {
            ASSERT_TRUE(o.reported) << o.output.toStdString();
            if (o.committed) {
                ++committed;
                waitedRuns += o.waited ? 1 : 0;
            } else {
                // The only failure allowed: the other PC held the claim for every wait.
                EXPECT_EQ(o.message,
                          QString(kBillingBusyMessage).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                    << o.output.toStdString();
            }
        }
        EXPECT_GE(committed, 1);
        ExpectBillingInvariants(monthEnd, "after the two runs");
    }
    std::printf("two billing runs: %d runs waited for the other\n", waitedRuns);
}

} // namespace
