/*
 * Runs two connections against one fresh database to pin down row conflicts, lock timeouts,
 * visibility of changes and the life of a transaction. The fixture seeds a single row, ID 1 with
 * 'old'; the tests change it through one connection and observe it through the other. Everything
 * runs on one thread, so the holder of a lock cannot let go while the other side waits. A
 * TransactionGuard starts its transaction when built and rolls it back if its scope ends without
 * commit().
 */
#include "Connection.h"
#include "DbError.h"
#include "LayerDatabase.h"
#include "Statement.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vornex;
using namespace vornex::db;
using vornex::test::layerDatabase;
using vornex::test::TestDatabase;

namespace {

// Two clerks on two PCs: two attachments to the same database, each with its own transaction
// object, waiting at most one second for each other's rows.
class TwoClerks : public ::testing::Test {
protected:
    void SetUp() override {
        db.open(first, 1);
        db.open(second, 1);
        Statement seed(first, QStringLiteral("INSERT INTO KINDS (ID, V) VALUES (1, 'old')"));
        seed.execute(); // no transaction active: commits at once
    }

    // Reads through the given connection, so the result includes that connection's own pending
    // change but not the other's.
    Value storedValue(Connection &c) {
        Statement s(c, QStringLiteral("SELECT V FROM KINDS WHERE ID = 1"));
        return s.singleValue();
    }

    // Declared before the connections so that it is destroyed after them: its temporary folder
    // goes only once both are gone.
    TestDatabase db = layerDatabase();
    Connection first;
    Connection second;
};

} // namespace

TEST_F(TwoClerks, ARowChangedAndNotCommittedElsewhereFailsAsAConflictNotAHang) {
    const QString update = QStringLiteral("UPDATE KINDS SET V = :V WHERE ID = 1");
    TransactionGuard firstSave(first.transaction());
    Statement firstUpdate(first, update);
    firstUpdate.setParam(QStringLiteral("V"), QStringLiteral("first"));
    EXPECT_EQ(firstUpdate.execute(), 1);

    TransactionGuard secondSave(second.transaction());
    Statement secondUpdate(second, update);
    secondUpdate.setParam(QStringLiteral("V"), QStringLiteral("second"));
    try {
        secondUpdate.execute();
        // FAIL() records the failure and returns from the test; it throws nothing, so the handler
        // below does not see it.
        FAIL() << "the second clerk must not overwrite a pending change";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isConflict()) << e.text().toStdString();
        EXPECT_EQ(e.message(), QStringLiteral("他の端末で同じデータが更新されています。\n"
                                              "しばらく待ってから、もう一度やり直してください。"));
        EXPECT_EQ(e.sql(), update);
    }
    // The first clerk's save completes; the second one's retry then goes through.
    firstSave.commit();
    // Same statement, parameter and transaction as the failed attempt: the error must leave all
    // three usable.
    EXPECT_EQ(secondUpdate.execute(), 1);
    secondSave.commit();
    EXPECT_EQ(storedValue(first), Value(QStringLiteral("second")));
}

TEST_F(TwoClerks, WithoutALockTimeoutTheConflictIsImmediate) {
    second.setLockTimeoutSeconds(0);
    TransactionGuard firstSave(first.transaction());
    first.executeImmediate(QStringLiteral("DELETE FROM KINDS WHERE ID = 1"));
    TransactionGuard secondSave(second.transaction());
    try {
        second.executeImmediate(QStringLiteral("UPDATE KINDS SET V = 'x' WHERE ID = 1"));
        FAIL() << "a pending delete must block the update";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::UpdateConflict) << e.text().toStdString();
    }
}

// What a schema rebuild meets when another PC still works with the table.
TEST_F(TwoClerks, DroppingATableInUseElsewhereTimesOut) {
    // Preparing is enough to hold the table; the query has not run yet.
    Statement inUse(second, QStringLiteral("SELECT V FROM KINDS"));
    inUse.prepare();
    try {
        first.executeImmediate(QStringLiteral("DROP TABLE KINDS"));
        FAIL() << "a table in use must not be dropped";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::LockTimeout) << e.text().toStdString();
        EXPECT_TRUE(e.isConflict());
    }
    // The failed drop must leave the prepared statement working.
    EXPECT_EQ(inUse.singleValue(), Value(QStringLiteral("old")));
}

TEST_F(TwoClerks, ChangesAreSeenByOthersOnlyAfterCommit) {
    {
        TransactionGuard save(first.transaction());
        first.executeImmediate(QStringLiteral("UPDATE KINDS SET V = 'pending' WHERE ID = 1"));
        EXPECT_EQ(storedValue(first), Value(QStringLiteral("pending")));
        // The reader gets the last committed value instead of waiting for the writer.
        EXPECT_EQ(storedValue(second), Value(QStringLiteral("old")));
    } // left without commit: rolled back
    EXPECT_FALSE(first.transaction().isActive());
    EXPECT_EQ(storedValue(first), Value(QStringLiteral("old")));

    try {
        TransactionGuard save(first.transaction());
        first.executeImmediate(QStringLiteral("UPDATE KINDS SET V = 'lost' WHERE ID = 1"));
        // Unwinding destroys the guard before the handler is entered, so the rollback is done by
        // the next read.
        throw std::runtime_error("a check failed after the write");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(storedValue(second), Value(QStringLiteral("old")));

    TransactionGuard save(first.transaction());
    first.executeImmediate(QStringLiteral("UPDATE KINDS SET V = 'saved' WHERE ID = 1"));
    save.commit();
    EXPECT_FALSE(first.transaction().isActive());
    EXPECT_EQ(storedValue(second), Value(QStringLiteral("saved")));
}

TEST_F(TwoClerks, ATransactionIsStartedOnceAndEndedExplicitly) {
    Transaction &tx = first.transaction();
    EXPECT_THROW(tx.commit(), std::logic_error);
    tx.rollback(); // nothing to roll back: harmless
    tx.start();
    EXPECT_THROW(tx.start(), std::logic_error);
    // Braces matter: with parentheses this would declare a new variable named tx. The failed guard
    // never existed, so it rolls nothing back and tx stays active for the commit below.
    EXPECT_THROW(TransactionGuard{tx}, std::logic_error);
    tx.commit();

    // A second transaction object on the same connection works beside the first.
    Transaction other(first);
    TransactionGuard a(tx);
    TransactionGuard b(other);
    Statement insert(first, QStringLiteral("INSERT INTO KINDS (ID) VALUES (:ID)"));
    // Sends the insert to the second transaction instead of the connection's own.
    insert.setTransaction(&other);
    insert.setParam(QStringLiteral("ID"), 2);
    insert.execute();
    b.commit();
    Statement count(first, QStringLiteral("SELECT COUNT(*) FROM KINDS"));
    // The seeded row plus ID 2 makes 2, although tx began before that commit.
    EXPECT_EQ(count.singleValue(), Value(2)); // read in tx, which sees other's commit
}
