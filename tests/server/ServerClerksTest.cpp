// Several clerks on one server database: the same record saved twice, different records at
// once, numbers drawn in parallel, a character the database cannot store.
#include "Connection.h"
#include "DbError.h"
#include "Statement.h"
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

    // The second clerk saves again, now on top of the first one's work.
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
