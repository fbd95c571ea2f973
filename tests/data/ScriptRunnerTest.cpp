/*
 * Runs whole SQL scripts against a fresh Firebird test database and checks both what the runner
 * reports and what the database holds afterwards. The fixture connects in SetUp, and its helpers
 * query Firebird's system tables or count rows, so the checks do not rely on the runner's own
 * word. Most scripts run without an open transaction, where the runner begins and ends its own;
 * one test starts a transaction first to show that it stays with the caller. Errors arrive as
 * ScriptError, carrying the line and text of the statement that failed.
 */
#include "ScriptRunner.h"
#include "Connection.h"
#include "DbError.h"
#include "Sjis.h"
#include "Statement.h"
#include "TestDatabase.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::db;
using vornex::test::TestDatabase;

namespace {

class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { db.open(c); }

    int count(const QString &sql) {
        Statement s(c, sql);
        return s.singleValue().toInt();
    }
    // Firebird stores unquoted names in upper case, so `name` must be given that way: "A" is
    // found, "a" would not be.
    bool tableExists(const QString &name) {
        Statement s(c, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                      "WHERE RDB$RELATION_NAME = :NAME"));
        s.setParam(QStringLiteral("NAME"), name);
        return s.singleValue().toInt() == 1;
    }

    // Declared before the connection because members are destroyed in reverse order: the
    // connection goes first, then the database it was opened on.
    TestDatabase db;
    Connection c;
};

// Terminators and comment marks stand inside literals, comments and a procedure body here, so a
// runner that cut at each ';' would break several of these statements.
const char kSchema[] = R"(/* Vornex: tables, views and procedures of a small test schema */
SET SQL DIALECT 3;
SET NAMES UTF8;
SET AUTODDL ON;

CREATE GENERATOR GEN_ICD;
CREATE SEQUENCE SEQ_OTHER;

CREATE TABLE M10 (
  M10_CODE    CHAR(4) NOT NULL,
  M10_NAME    VARCHAR(40) DEFAULT '' NOT NULL,
  M10_NOTE    VARCHAR(40) DEFAULT 'a;b -- c /* d */' NOT NULL, -- a default with ; and --
  M10_KURI    DOUBLE PRECISION DEFAULT 0,
  M10_HISTORY INTEGER DEFAULT 0 NOT NULL,
  CONSTRAINT PK_M10 PRIMARY KEY (M10_CODE, M10_HISTORY)
);
CREATE INDEX IX_M10_NAME ON M10 (M10_NAME);
CREATE VIEW M10V AS SELECT * FROM M10 WHERE M10_HISTORY = 0;
COMMIT WORK;

INSERT INTO M10 (M10_CODE, M10_NAME) VALUES ('0001', '山田交通;本社');
INSERT INTO M10 (M10_CODE, M10_NAME, M10_HISTORY) VALUES ('0001', '山田交通', 1);

SET TERM ^ ;
CREATE OR ALTER PROCEDURE INCICD (KEY VARCHAR(2)) RETURNS (ICD INTEGER) AS
BEGIN
  /* the counter lives in a generator; ':' and ';' are plain text here */
  ICD = GEN_ID(GEN_ICD, 1); -- next number; never reused
  SUSPEND;
END^
SET TERM ; ^
COMMIT;
)";

} // namespace

TEST_F(ScriptRunnerTest, RunsARealisticSchemaScript) {
    ScriptRunner runner(c);
    runner.run(QString::fromUtf8(kSchema));
    // Eight counts what is sent as a statement of its own: generator, sequence, table, index,
    // view, two inserts and the procedure. The SET lines and the two COMMITs are not counted.
    EXPECT_EQ(runner.executedCount(), 8);
    EXPECT_FALSE(c.transaction().isActive()); // the runner's own transaction is committed

    Statement live(c, QStringLiteral("SELECT M10_NAME, M10_NOTE FROM M10V"));
    const DataSet rows = live.open();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0), Value(QStringLiteral("山田交通;本社")));
    EXPECT_EQ(rows.value(0, 1), Value(QStringLiteral("a;b -- c /* d */")));
    Statement next(c, QStringLiteral("SELECT ICD FROM INCICD('07')"));
    // singleValue runs the select anew on both calls, and the new generator starts from 0, so the
    // numbers are 1 and then 2.
    EXPECT_EQ(next.singleValue(), Value(1));
    EXPECT_EQ(next.singleValue(), Value(2));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES "
                                   "WHERE RDB$INDEX_NAME = 'IX_M10_NAME'")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS "
                                   "WHERE RDB$GENERATOR_NAME = 'SEQ_OTHER'")),
              1);

    // CREATE OR ALTER runs again over the existing procedure.
    runner.run(QStringLiteral("SET TERM ^;\nCREATE OR ALTER PROCEDURE INCICD (KEY VARCHAR(2)) "
                              "RETURNS (ICD INTEGER) AS BEGIN ICD = -1; SUSPEND; END^"));
    Statement changed(c, QStringLiteral("SELECT ICD FROM INCICD('07')"));
    EXPECT_EQ(changed.singleValue(), Value(-1));
}

TEST_F(ScriptRunnerTest, AFailingStatementIsReportedWithItsFirstLine) {
    const struct {
        const char *script;
        int line;
        const char *statement;
    } cases[] = {
        {"CREATE TABLE A (X INTEGER);\n\nINSERT INTO NOPE VALUES (1);\n", 3,
         "INSERT INTO NOPE VALUES (1)"},
        {"/* header\n   comment */\n-- another\n   SELEC 1 FROM RDB$DATABASE;", 4,
         "SELEC 1 FROM RDB$DATABASE"},
        {"SET TERM ^ ;\nCREATE PROCEDURE P\nAS\nBEGIN\n  NOPE = 1;\nEND^\n", 2,
         "CREATE PROCEDURE P\nAS\nBEGIN\n  NOPE = 1;\nEND"},
        {"CREATE TABLE A (X INTEGER);\nCREATE TABLE A (X INTEGER);", 2,
         "CREATE TABLE A (X INTEGER)"},
        {"\n\nCREATE DATABASE 'x.fdb';", 3, "CREATE DATABASE 'x.fdb'"},
    };
    for (const auto &k : cases) {
        ScriptRunner runner(c);
        try {
            runner.run(QString::fromUtf8(k.script));
            ADD_FAILURE() << "no error from: " << k.script;
        } catch (const ScriptError &e) {
            EXPECT_EQ(e.line(), k.line) << k.script;
            EXPECT_EQ(e.statement(), QString::fromUtf8(k.statement)) << k.script;
        }
        EXPECT_FALSE(c.transaction().isActive());
        EXPECT_FALSE(tableExists(QStringLiteral("A"))) << "rolled back: " << k.script;
    }
}

TEST_F(ScriptRunnerTest, WhatWasCommittedBeforeTheFailureStays) {
    // The COMMIT splits the script into two transactions: A is kept by the first, while B falls
    // with the failed insert in the second.
    ScriptRunner runner(c);
    EXPECT_THROW(runner.run(QStringLiteral("CREATE TABLE A (X INTEGER);\n"
                                           "COMMIT;\n"
                                           "CREATE TABLE B (X INTEGER);\n"
                                           "INSERT INTO NOPE VALUES (1);")),
                 ScriptError);
    EXPECT_TRUE(tableExists(QStringLiteral("A")));
    EXPECT_FALSE(tableExists(QStringLiteral("B")));
}

TEST_F(ScriptRunnerTest, ATransactionOfTheCallerIsLeftToTheCaller) {
    ScriptRunner runner(c);
    runner.run(QStringLiteral("CREATE TABLE A (X INTEGER);"));
    Transaction &tx = c.transaction();
    tx.start();
    // With a transaction already active the runner works inside it and does not commit, so the
    // caller's rollback still takes the inserted row away.
    runner.run(QStringLiteral("INSERT INTO A VALUES (1);"));
    EXPECT_TRUE(tx.isActive());
    tx.rollback();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM A")), 0);
}

TEST_F(ScriptRunnerTest, ReadsScriptFilesInUtf8OrShiftJis) {
    ScriptRunner runner(c);
    runner.run(QStringLiteral("CREATE TABLE A (S VARCHAR(10));"));
    const QString utf8Path = db.folder() + QStringLiteral("/utf8.sql");
    const QString sjisPath = db.folder() + QStringLiteral("/sjis.sql");
    const QString insert = QStringLiteral("INSERT INTO A VALUES ('%1');\n");
    {
        // The inner blocks close each file at their end, which flushes the buffered text to disk
        // before runFile reads it.
        QFile f(utf8Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" + insert.arg(QStringLiteral("山田")).toUtf8());
    }
    {
        QFile f(sjisPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vornex::toSjis(insert.arg(QStringLiteral("鈴木"))));
    }
    runner.runFile(utf8Path);
    runner.runFile(sjisPath);
    // Both names match only if each file was decoded by its own encoding: the first begins with a
    // UTF-8 byte order mark, the second is Shift-JIS without any mark.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM A WHERE S IN ('山田', '鈴木')")), 2);
    try {
        runner.runFile(db.folder() + QStringLiteral("/missing.sql"));
        FAIL() << "a missing file must raise";
    } catch (const ScriptError &e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.sql")));
    }
}
