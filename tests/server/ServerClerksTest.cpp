// Several clerks on one server database: the same record saved twice, different records at
// once, numbers drawn in parallel, a character the database cannot store, and saves of the
// program's records that another PC's save made stale (refused, never written over it).
#include "Connection.h"
#include "DM_Nippou.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "DbError.h"
#include "IniFile.h"
#include "Statement.h"
#include "TblRec.h"
#include "TestProgramDir.h"
#include "TestServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

using namespace vornex;
using namespace vornex::db;
using namespace vornex::test;

namespace {

// A save of a customer as the record classes do it: the stored versions move one step back,
// the new version becomes the live row (history 0). Runs in the connection's transaction.
void saveCustomer(Connection &c, const QString &code, const QString &name) {
    Statement shift(c, QStringLiteral("UPDATE M10 SET M10_HISTORY = M10_HISTORY + 1 "
                                      "WHERE M10_CODE = :CODE ORDER BY M10_HISTORY DESC"));
    shift.setParam(QStringLiteral("CODE"), code);
    shift.execute();
    Statement insert(c,
                     QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME) VALUES (:CODE, :NAME)"));
    insert.setParam(QStringLiteral("CODE"), code);
    insert.setParam(QStringLiteral("NAME"), name);
    insert.execute();
}

void deleteCustomer(Connection &c, const QString &code) {
    Statement s(c, QStringLiteral("DELETE FROM M10 WHERE M10_CODE = :CODE"));
    s.setParam(QStringLiteral("CODE"), code);
    s.execute();
}

// The live name of a customer, Null when there is no live row.
Value liveName(Connection &c, const QString &code) {
    Statement s(c, QStringLiteral("SELECT M10_NAME FROM M10 WHERE M10_CODE = :CODE AND "
                                  "M10_HISTORY = 0"));
    s.setParam(QStringLiteral("CODE"), code);
    return s.singleValue();
}

long long versions(Connection &c, const QString &code) {
    Statement s(c, QStringLiteral("SELECT COUNT(*) FROM M10 WHERE M10_CODE = :CODE"));
    s.setParam(QStringLiteral("CODE"), code);
    return s.singleValue().toInt64();
}

std::int64_t drawNumber(Connection &c, const QString &key) {
    Statement s(c, QStringLiteral("SELECT ICD FROM INCICD(:KEY)"));
    s.setParam(QStringLiteral("KEY"), key);
    return s.singleValue().toInt64();
}

const QString kCustomer = QStringLiteral("0001");

} // namespace

// Two clerks change the same customer: the second meets the first one's pending change.
struct SameRecordCase {
    const char *name;
    // What the first clerk has done and not yet committed.
    std::function<void(Connection &)> pending;
    int secondLockTimeout;
    // The live name after the first clerk committed.
    Value nameAfterFirst;
    long long versionsAfterFirst;
};

class SameRecord : public ServerTest, public ::testing::WithParamInterface<SameRecordCase> {};

TEST_P(SameRecord, SecondClerkGetsAConflictInsteadOfWaitingAndRetriesAfterTheFirstCommits) {
    const SameRecordCase &c = GetParam();
    ServerDatabase db;
    Connection first;
    Connection second;
    db.open(first, 5);
    db.open(second, c.secondLockTimeout);
    saveCustomer(first, kCustomer, QStringLiteral("元の名前")); // no transaction: commits at once

    TransactionGuard firstSave(first.transaction());
    c.pending(first);

    {
        TransactionGuard secondSave(second.transaction());
        saveCustomer(second, QStringLiteral("0900"), QStringLiteral("同じ保存の別の行"));
        QElapsedTimer waited;
        waited.start();
        try {
            saveCustomer(second, kCustomer, QStringLiteral("二人目"));
            FAIL() << "the second clerk must not overwrite a pending change";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isConflict()) << masked(e.text());
            EXPECT_EQ(e.message(), DbError::clerkMessage(DbErrorKind::UpdateConflict));
        }
        // Not a timing check: a wait that ignored the lock timeout would last for ever.
        EXPECT_LT(waited.elapsed(), 10000) << "the second clerk hung on the first one's row";
    } // the screen rolls the second save back

    EXPECT_EQ(liveName(first, QStringLiteral("0900")), Value()) << "the failed save was kept";
    firstSave.commit();
    EXPECT_EQ(liveName(second, kCustomer), c.nameAfterFirst);
    EXPECT_EQ(versions(second, kCustomer), c.versionsAfterFirst);

    // The second clerk's screen was told and kept what was typed; a save of the version it read
    // before is refused from now on (OptimisticSave below). It reads the customer again, the
    // first one's work, and saves on top of that knowingly.
    EXPECT_EQ(liveName(second, kCustomer), c.nameAfterFirst) << "what the second clerk reads";
    TransactionGuard retry(second.transaction());
    saveCustomer(second, kCustomer, QStringLiteral("二人目"));
    retry.commit();
    EXPECT_EQ(liveName(first, kCustomer), Value(QStringLiteral("二人目")));
    EXPECT_EQ(versions(first, kCustomer), c.versionsAfterFirst + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Server, SameRecord,
    ::testing::Values(
        SameRecordCase{"PendingSaveLockTimeout1s",
                       [](Connection &c) { saveCustomer(c, kCustomer, QStringLiteral("一人目")); },
                       1, Value(QStringLiteral("一人目")), 2},
        SameRecordCase{"PendingSaveLockTimeout2s",
                       [](Connection &c) { saveCustomer(c, kCustomer, QStringLiteral("一人目")); },
                       2, Value(QStringLiteral("一人目")), 2},
        SameRecordCase{"PendingSaveNoWait",
                       [](Connection &c) { saveCustomer(c, kCustomer, QStringLiteral("一人目")); },
                       0, Value(QStringLiteral("一人目")), 2},
        SameRecordCase{"PendingDelete", [](Connection &c) { deleteCustomer(c, kCustomer); }, 1,
                       Value(), 0}),
    [](const ::testing::TestParamInfo<SameRecordCase> &info) { return info.param.name; });

// Two clerks saving different customers and credit-sale lines, and drawing report numbers, while
// the other one's save is pending. The second clerk does not wait at all (NOWAIT): any lock of
// the first one's in its way would fail its save at once.
TEST_F(ServerTest, ClerksSavingDifferentRecordsNeverWaitForEachOther) {
    ServerDatabase db;
    Connection first;
    Connection second;
    db.open(first, 5);
    db.open(second, 0);
    saveCustomer(first, QStringLiteral("0001"), QStringLiteral("甲"));
    saveCustomer(first, QStringLiteral("0002"), QStringLiteral("乙"));

    const QString line = QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, "
                                        "T11_AMOUNT) VALUES (:CODE, :NO, :CUSTOMER, 1000)");
    // one clerk's save: its customer, a report number and the report's three lines
    auto save = [&](Connection &c, const QString &customer, const QString &name) {
        saveCustomer(c, customer, name);
        const std::int64_t report = drawNumber(c, QStringLiteral("07"));
        Statement insert(c, line);
        insert.setParam(QStringLiteral("CODE"), double(report));
        insert.setParam(QStringLiteral("CUSTOMER"), customer);
        for (int no = 1; no <= 3; ++no) {
            insert.setParam(QStringLiteral("NO"), no);
            insert.execute();
        }
        return report;
    };

    TransactionGuard firstSave(first.transaction());
    const std::int64_t firstReport = save(first, QStringLiteral("0001"), QStringLiteral("甲改"));
    std::int64_t secondReport = 0;
    {
        TransactionGuard secondSave(second.transaction());
        try {
            secondReport = save(second, QStringLiteral("0002"), QStringLiteral("乙改"));
            secondSave.commit();
        } catch (const DbError &e) {
            FAIL() << "the second clerk met the first one's save: " << masked(e.text());
        }
    }
    firstSave.commit();

    EXPECT_NE(firstReport, secondReport);
    EXPECT_EQ(liveName(second, QStringLiteral("0001")), Value(QStringLiteral("甲改")));
    EXPECT_EQ(liveName(first, QStringLiteral("0002")), Value(QStringLiteral("乙改")));
    Statement lines(first, QStringLiteral("SELECT COUNT(*) FROM T11 WHERE T11_CODE IN (:A, :B)"));
    lines.setParam(QStringLiteral("A"), double(firstReport));
    lines.setParam(QStringLiteral("B"), double(secondReport));
    EXPECT_EQ(lines.singleValue().toInt(), 6);
}

// Two PCs draw report numbers at the same moment, 500 each, every draw in a save of its own
// that inserts a credit-sale line under the number; every tenth save is rolled back. No number
// comes twice (the line's unique key would refuse it too), the numbers drawn are exactly 1 to
// 1000 with gaps only where a save was rolled back, and the counter stands at 1001.
TEST_F(ServerTest, NumbersDrawnFromTwoAttachmentsAtOnceNeverRepeat) {
    constexpr int kDraws = 500;
    const QString key = QStringLiteral("07");
    ServerDatabase db;

    struct Clerk {
        std::vector<std::int64_t> committed;
        std::vector<std::int64_t> rolledBack;
        std::string error;
    };
    Clerk clerks[2];
    std::latch start(2);
    auto work = [&](Clerk &clerk, const QString &customer) {
        try {
            Connection c;
            db.open(c, 5);
            Statement draw(c, QStringLiteral("SELECT ICD FROM INCICD(:KEY)"));
            draw.setParam(QStringLiteral("KEY"), key);
            Statement insert(c, QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE) "
                                               "VALUES (:CODE, 1, :CUSTOMER)"));
            insert.setParam(QStringLiteral("CUSTOMER"), customer);
            start.arrive_and_wait();
            for (int i = 0; i < kDraws; ++i) {
                TransactionGuard save(c.transaction());
                const std::int64_t number = draw.singleValue().toInt64();
                insert.setParam(QStringLiteral("CODE"), double(number));
                insert.execute();
                if (i % 10 == 9) {
                    clerk.rolledBack.push_back(number); // the guard rolls back
                } else {
                    save.commit();
                    clerk.committed.push_back(number);
                }
            }
        } catch (const DbError &e) {
            clerk.error = masked(e.text());
        }
    };
    std::thread a(work, std::ref(clerks[0]), QStringLiteral("0001"));
    std::thread b(work, std::ref(clerks[1]), QStringLiteral("0002"));
    a.join();
    b.join();
    ASSERT_EQ(clerks[0].error, "");
    ASSERT_EQ(clerks[1].error, "");

    std::vector<std::int64_t> drawn;
    std::vector<std::int64_t> committed;
    for (const Clerk &clerk : clerks) {
        drawn.insert(drawn.end(), clerk.committed.begin(), clerk.committed.end());
        drawn.insert(drawn.end(), clerk.rolledBack.begin(), clerk.rolledBack.end());
        committed.insert(committed.end(), clerk.committed.begin(), clerk.committed.end());
    }
    std::sort(drawn.begin(), drawn.end());
    std::sort(committed.begin(), committed.end());
    std::vector<std::int64_t> expected(2 * kDraws);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = std::int64_t(i) + 1;
    EXPECT_EQ(drawn, expected);

    Connection check;
    db.open(check);
    Statement stored(check, QStringLiteral("SELECT T11_CODE FROM T11 ORDER BY T11_CODE"));
    const DataSet rows = stored.open();
    std::vector<std::int64_t> saved;
    for (int r = 0; r < rows.rowCount(); ++r)
        saved.push_back(rows.value(r, 0).toInt64());
    EXPECT_EQ(saved, committed);
    EXPECT_EQ(drawNumber(check, key), 2 * kDraws + 1);
}

// A clerk types a character outside JIS X 0208 into a customer's name: the database refuses it,
// the error names the character and the parameter, and the same save goes on once the text is
// corrected.
struct UnstorableCase {
    const char *name;
    const char *text;
    const char *refused;
    const char *corrected;
};

class Unstorable : public ServerTest, public ::testing::WithParamInterface<UnstorableCase> {};

TEST_P(Unstorable, IsReportedAndTheSaveGoesOn) {
    const UnstorableCase &c = GetParam();
    ServerDatabase db;
    Connection clerk;
    db.open(clerk);

    TransactionGuard save(clerk.transaction());
    saveCustomer(clerk, QStringLiteral("0001"), QStringLiteral("先に保存した行"));
    try {
        saveCustomer(clerk, QStringLiteral("0002"), QString::fromUtf8(c.text));
        FAIL() << "the database cannot store " << c.text;
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::UnstorableCharacter) << masked(e.text());
        EXPECT_EQ(e.unstorableCharacters(), QString::fromUtf8(c.refused));
        EXPECT_EQ(e.offendingParameters(), QStringList{QStringLiteral("NAME")});
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refused)));
    }
    saveCustomer(clerk, QStringLiteral("0002"), QString::fromUtf8(c.corrected));
    save.commit();

    Connection other;
    db.open(other);
    EXPECT_EQ(liveName(other, QStringLiteral("0001")), Value(QStringLiteral("先に保存した行")));
    EXPECT_EQ(liveName(other, QStringLiteral("0002")), Value(QString::fromUtf8(c.corrected)));
}

INSTANTIATE_TEST_SUITE_P(
    Server, Unstorable,
    ::testing::Values(UnstorableCase{"CircledDigit", "会議室①", "①", "会議室1"},
                      UnstorableCase{"NecCompanyMark", "㈱山田交通", "㈱", "（株）山田交通"},
                      UnstorableCase{"Emoji", "田中😀様", "😀", "田中様"}),
    [](const ::testing::TestParamInfo<UnstorableCase> &info) { return info.param.name; });

// --- Saves of the program's records from two PCs ---------------------------------------------

namespace {

// One PC of the office: the program's data module on the test database, with its own user name
// in the audit columns. A record works on the attachment of the PC installed as DM when it was
// made; `Acting` installs a PC for what it does.
class Pc {
public:
    Pc(const QString &programDir, const QString &name, int lockTimeoutSeconds) {
        TDMOptions options;
        options.programDir = programDir;
        options.lockTimeoutSeconds = lockTimeoutSeconds;
        options.executableName = QStringLiteral("vornex_test");
        dm_ = std::make_unique<TDM>(std::move(options));
        dm_->MyNameIs = name;
    }
    TDM &dm() { return *dm_; }

private:
    std::unique_ptr<TDM> dm_;
};

class Acting {
public:
    explicit Acting(Pc &pc) : installed_(pc.dm()) {}

private:
    ScopedDM installed_;
};

// A customer as a screen holds it: read from the live row (or new, for a code not stored).
std::unique_ptr<TTokuisakiRec> opened(Pc &pc, const QString &code) {
    Acting acting(pc);
    auto rec = std::make_unique<TTokuisakiRec>();
    if (!rec->RecRead(code, 0))
        rec->setCODES(code);
    return rec;
}

// A screen's save of `rec` on `pc`: the check, the write, the commit. Raises what they raise
// (the transaction is then rolled back).
template <typename Rec> void save(Pc &pc, Rec &rec) {
    Acting acting(pc);
    TransactionGuard transaction(pc.dm().FDTransaction1);
    rec.EnsureUnchanged();
    rec.EnsureWritten(rec.RecWrite());
    transaction.commit();
}

QString conflictOf(const std::function<void()> &work) {
    try {
        work();
    } catch (const SaveConflict &conflict) {
        return conflict.message();
    }
    return QStringLiteral("(saved)");
}

} // namespace

class OptimisticSave : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        db_ = std::make_unique<ServerDatabase>();
        writeProgramIni(folder_.file(QStringLiteral("vornex.ini")), db_->connectionString());
        a_ = std::make_unique<Pc>(folder_.path(), QStringLiteral("PC-A"), 5);
        b_ = std::make_unique<Pc>(folder_.path(), QStringLiteral("PC-B"), 1);
        Acting acting(a());
        TTokuisakiRec customer;
        customer.setCODES(kCustomer);
        customer.setNAMES(QStringLiteral("東都物産"));
        customer.setTELS(QStringLiteral("03-0000-0000"));
        ASSERT_TRUE(customer.RecWrite());
    }
    void TearDown() override {
        b_.reset();
        a_.reset();
    }
    Pc &a() { return *a_; }
    Pc &b() { return *b_; }
    // The live customer as "<name>|<phone>", and how many versions it has.
    QString live(const QString &code) {
        Acting acting(a());
        TTokuisakiRec rec;
        return rec.RecRead(code, 0) ? rec.NAMES() + QLatin1Char('|') + rec.TELS()
                                    : QStringLiteral("-");
    }
    int versions(const QString &code) {
        Acting acting(a());
        return TTokuisakiRec().HistoryMax(code) + 1;
    }
    // The refusal naming what `pc` stored last under the customer's code.
    QString refusal(const QString &code, SaveConflict::Kind kind) {
        Acting acting(a());
        TTokuisakiRec rec;
        EXPECT_TRUE(rec.RecRead(code, 0));
        return SaveConflict::messageFor(kind, rec.ReadVersion(), false);
    }

    TestProgramDir folder_;
    std::unique_ptr<ServerDatabase> db_;
    std::unique_ptr<Pc> a_;
    std::unique_ptr<Pc> b_;
};

// PC A and PC B open customer 0001; A changes the phone and saves; B changes the name and saves:
// B is refused, naming A, and A's phone stays. B reads again and saves on top of A's work.
TEST_F(OptimisticSave, ASaveOfACustomerChangedMeanwhileIsRefusedAndKeepsTheOtherPCsChange) {
    auto onA = opened(a(), kCustomer);
    auto onB = opened(b(), kCustomer);
    onA->setTELS(QStringLiteral("03-1111-2222"));
    save(a(), *onA);
    onB->setNAMES(QStringLiteral("東都物産販売"));

    const QString refused = conflictOf([&] { save(b(), *onB); });
    EXPECT_EQ(refused, refusal(kCustomer, SaveConflict::Kind::Changed));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("他の端末で変更されています（PC-A ")))
        << refused.toStdString();
    EXPECT_EQ(live(kCustomer), QStringLiteral("東都物産|03-1111-2222"));
    EXPECT_EQ(versions(kCustomer), 2);
    EXPECT_EQ(conflictOf([&] { save(b(), *onB); }), refused) << "refused again until read";

    onB = opened(b(), kCustomer);
    onB->setNAMES(QStringLiteral("東都物産販売"));
    EXPECT_EQ(conflictOf([&] { save(b(), *onB); }), QStringLiteral("(saved)"));
    EXPECT_EQ(live(kCustomer), QStringLiteral("東都物産販売|03-1111-2222"));
}

// A deletes the customer B has open: B's save is refused rather than bringing the customer back,
// and so is B's delete.
TEST_F(OptimisticSave, ASaveOrDeleteOfACustomerDeletedMeanwhileIsRefused) {
    auto onA = opened(a(), kCustomer);
    auto onB = opened(b(), kCustomer);
    {
        Acting acting(a());
        TransactionGuard transaction(a().dm().FDTransaction1);
        onA->EnsureUnchanged(true);
        onA->Rec_del(kCustomer);
        transaction.commit();
    }
    onB->setNAMES(QStringLiteral("東都物産販売"));
    EXPECT_EQ(conflictOf([&] { save(b(), *onB); }),
              SaveConflict::messageFor(SaveConflict::Kind::Deleted, LiveVersion(), false));
    EXPECT_EQ(conflictOf([&] {
                  Acting acting(b());
                  TransactionGuard transaction(b().dm().FDTransaction1);
                  onB->EnsureUnchanged(true);
                  onB->Rec_del(kCustomer);
                  transaction.commit();
              }),
              SaveConflict::messageFor(SaveConflict::Kind::Deleted, LiveVersion(), true));
    EXPECT_EQ(live(kCustomer), QStringLiteral("-"));
    EXPECT_EQ(versions(kCustomer), 1);
}

// A's save still open when B saves: B waits for it (its lock timeout) and is told of the
// conflict; after A commits, B's save of what it read is refused naming A. A save that A rolls
// back leaves B's save free to go through.
TEST_F(OptimisticSave, ASaveMeetingAnotherPCsOpenSaveWaitsAndIsNeverWrittenOverIt) {
    for (const bool aCommits : {true, false}) {
        SCOPED_TRACE(aCommits ? "A commits" : "A rolls back");
        auto onA = opened(a(), kCustomer);
        auto onB = opened(b(), kCustomer);
        const QString before = live(kCustomer);
        onA->setTELS(QStringLiteral("03-3333-%1").arg(aCommits ? 1 : 2));
        onB->setKANAS(QStringLiteral("ﾄｳﾄ"));
        {
            Acting acting(a());
            TransactionGuard pending(a().dm().FDTransaction1);
            onA->EnsureUnchanged();
            onA->EnsureWritten(onA->RecWrite());
            try {
                save(b(), *onB);
                ADD_FAILURE() << "B saved over A's open save";
            } catch (const db::DbError &e) {
                EXPECT_TRUE(e.isConflict()) << masked(e.text());
            }
            // B tries again while A's save is still open, and A ends it meanwhile.
            std::string outcome;
            std::thread retry([&] {
                try {
                    Acting acting(b());
                    TransactionGuard transaction(b().dm().FDTransaction1);
                    onB->EnsureUnchanged();
                    outcome = "unchanged";
                } catch (const SaveConflict &conflict) {
                    outcome = conflict.message().toStdString();
                } catch (const db::DbError &e) {
                    outcome = "db: " + masked(e.text());
                }
            });
            if (aCommits)
                pending.commit();
            else
                a().dm().FDTransaction1.rollback();
            retry.join();
            if (aCommits) {
                EXPECT_EQ(QString::fromStdString(outcome),
                          refusal(kCustomer, SaveConflict::Kind::Changed));
            } else {
                EXPECT_TRUE(outcome == "unchanged" || outcome.rfind("db: ", 0) == 0) << outcome;
            }
        }
        if (aCommits) {
            EXPECT_EQ(conflictOf([&] { save(b(), *onB); }),
                      refusal(kCustomer, SaveConflict::Kind::Changed));
            EXPECT_EQ(live(kCustomer), QStringLiteral("東都物産|03-3333-1"));
        } else {
            EXPECT_EQ(live(kCustomer), before);
            EXPECT_EQ(conflictOf([&] { save(b(), *onB); }), QStringLiteral("(saved)"));
            EXPECT_EQ(live(kCustomer), QStringLiteral("東都物産|03-3333-1"));
        }
    }
}

// Two PCs register the same new customer code: the second is refused, naming the first, whether
// the first committed before the second's save began or while it waited on the code.
TEST_F(OptimisticSave, ANewCodeRegisteredMeanwhileByAnotherPCIsRefused) {
    const QString code = QStringLiteral("0005");
    for (const bool whileWaiting : {false, true}) {
        SCOPED_TRACE(whileWaiting ? "committed while the second waits" : "committed before");
        const QString first = whileWaiting ? QStringLiteral("0006") : code;
        auto onA = opened(a(), first);
        auto onB = opened(b(), first);
        onA->setNAMES(QStringLiteral("甲商事"));
        onB->setNAMES(QStringLiteral("乙商事"));
        std::string outcome;
        if (!whileWaiting) {
            save(a(), *onA);
            outcome = conflictOf([&] { save(b(), *onB); }).toStdString();
        } else {
            Acting acting(a());
            TransactionGuard pending(a().dm().FDTransaction1);
            onA->EnsureUnchanged();
            onA->EnsureWritten(onA->RecWrite());
            std::thread second([&] {
                try {
                    Acting acting(b());
                    TransactionGuard transaction(b().dm().FDTransaction1);
                    onB->EnsureUnchanged();
                    onB->EnsureWritten(onB->RecWrite());
                    transaction.commit();
                    outcome = "(saved)";
                } catch (const SaveConflict &conflict) {
                    outcome = conflict.message().toStdString();
                } catch (const db::DbError &e) {
                    outcome = "db: " + masked(e.text());
                }
            });
            pending.commit();
            second.join();
        }
        const QString registered = refusal(first, SaveConflict::Kind::Registered);
        EXPECT_TRUE(
            registered.startsWith(QStringLiteral("このコードは他の端末で登録されました（PC-A ")))
            << registered.toStdString();
        // B is refused whenever A commits: before B's check, between the check and B's history
        // step, or while B's insert waits for A's row of the code; a B that gave up waiting
        // first is told of the conflict.
        if (outcome.rfind("db: ", 0) != 0 || !whileWaiting) {
            EXPECT_EQ(QString::fromStdString(outcome), registered);
        }
        EXPECT_EQ(live(first), QStringLiteral("甲商事|"));
        EXPECT_EQ(versions(first), 1);
    }
}

// A daily report opened on two PCs: the second save is refused and the first one's figures
// stay; a delete of the report on the second PC is refused as well.
TEST_F(OptimisticSave, ADailyReportChangedMeanwhileIsNeitherOverwrittenNorDeleted) {
    double number = 0;
    {
        Acting acting(a());
        TNippouHederRec report;
        report.GetNewCode();
        report.setDATES(QDate(2026, 12, 1));
        report.setUNNTENNS(QStringLiteral("0001"));
        report.setSOUKOU(120);
        ASSERT_TRUE(report.RecWrite());
        number = report.CODES();
    }
    auto read = [&](Pc &pc) {
        Acting acting(pc);
        auto report = std::make_unique<TNippouHederRec>();
        EXPECT_TRUE(report->RecRead(number, 0));
        return report;
    };
    auto onA = read(a());
    auto onB = read(b());
    onA->setSOUKOU(150);
    save(a(), *onA);
    onB->setSOUKOU(99);
    const LiveVersion byA = read(a())->ReadVersion();
    EXPECT_EQ(conflictOf([&] { save(b(), *onB); }),
              SaveConflict::messageFor(SaveConflict::Kind::Changed, byA, false));
    EXPECT_EQ(conflictOf([&] {
                  Acting acting(b());
                  TransactionGuard transaction(b().dm().FDTransaction1);
                  onB->EnsureUnchanged(true);
                  onB->Rec_del(number);
                  transaction.commit();
              }),
              SaveConflict::messageFor(SaveConflict::Kind::Changed, byA, true));
    const auto stored = read(a());
    EXPECT_EQ(stored->SOUKOU(), 150);
    EXPECT_EQ(stored->HistoryMax(number), 1);
}
