// Schema creation and check: a new database from the dialog, the rebuild of indexes, views,
// procedures and triggers when the views are missing, the drop steps, the audit columns.
#include "Common.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "RecordingMessageSink.h"
#include "Sjis.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vornex;
using namespace vornex::test;

namespace {

// The catalogue listing of tests/schema/check_schema.sh: relations with their columns,
// procedure parameters, triggers, unique keys and other indexes, one sorted line each.
QStringList catalogue(db::Connection &c) {
    // Each query returns one text column. Columns are numbered with ROW_NUMBER and padded to two
    // digits, so gaps in the stored positions do not show and 10 sorts after 09. Optional parts go
    // through COALESCE because joining a Null would make the whole line Null. Indexes behind
    // constraints are left out of the INDEX lines, since unique and primary keys have KEY lines.
    static const QStringList queries = {
        QStringLiteral(R"(
SELECT TRIM(IIF(r.RDB$VIEW_BLR IS NULL, 'TABLE', 'VIEW')) || ' ' || TRIM(r.RDB$RELATION_NAME)
       || ' ' || LPAD(ROW_NUMBER() OVER (PARTITION BY r.RDB$RELATION_NAME
                                         ORDER BY rf.RDB$FIELD_POSITION), 2, '0')
       || ' ' || TRIM(rf.RDB$FIELD_NAME) || ' ' ||
       CASE f.RDB$FIELD_TYPE
         WHEN 7 THEN 'SMALLINT' WHEN 8 THEN 'INTEGER' WHEN 16 THEN 'BIGINT'
         WHEN 27 THEN 'DOUBLE PRECISION' WHEN 35 THEN 'TIMESTAMP' WHEN 12 THEN 'DATE'
         WHEN 37 THEN 'VARCHAR(' || f.RDB$CHARACTER_LENGTH || ')'
         WHEN 14 THEN 'CHAR(' || f.RDB$CHARACTER_LENGTH || ')'
         WHEN 261 THEN 'BLOB SUB_TYPE ' || f.RDB$FIELD_SUB_TYPE
         ELSE 'TYPE ' || f.RDB$FIELD_TYPE END
       || COALESCE(' ' || TRIM(cs.RDB$CHARACTER_SET_NAME), '')
       || COALESCE(' ' || CAST(COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE)
                               AS VARCHAR(200)), '')
       || IIF(COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) = 1, ' NOT NULL', '')
  FROM RDB$RELATIONS r
  JOIN RDB$RELATION_FIELDS rf ON rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME
  JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
  LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID
        AND f.RDB$FIELD_TYPE IN (14, 37, 261)
 WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0)"),
        QStringLiteral(R"(
SELECT 'PROCEDURE ' || TRIM(p.RDB$PROCEDURE_NAME) || ' ' || p.RDB$PROCEDURE_TYPE
       || IIF(pp.RDB$PARAMETER_TYPE = 0, ' IN ', ' OUT ') || pp.RDB$PARAMETER_NUMBER
       || ' ' || TRIM(pp.RDB$PARAMETER_NAME) || ' ' ||
       CASE f.RDB$FIELD_TYPE
         WHEN 8 THEN 'INTEGER' WHEN 16 THEN 'BIGINT' WHEN 27 THEN 'DOUBLE PRECISION'
         WHEN 35 THEN 'TIMESTAMP' WHEN 37 THEN 'VARCHAR(' || f.RDB$CHARACTER_LENGTH || ')'
         ELSE 'TYPE ' || f.RDB$FIELD_TYPE END
  FROM RDB$PROCEDURES p
  JOIN RDB$PROCEDURE_PARAMETERS pp ON pp.RDB$PROCEDURE_NAME = p.RDB$PROCEDURE_NAME
  JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE
 WHERE COALESCE(p.RDB$SYSTEM_FLAG, 0) = 0)"),
        QStringLiteral(R"(
SELECT 'TRIGGER ' || TRIM(RDB$TRIGGER_NAME) || ' ON ' || TRIM(RDB$RELATION_NAME)
       || ' TYPE ' || RDB$TRIGGER_TYPE || ' INACTIVE ' || COALESCE(RDB$TRIGGER_INACTIVE, 0)
  FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0)"),
        QStringLiteral(R"(
SELECT 'KEY ' || TRIM(c.RDB$RELATION_NAME) || ' ' || TRIM(c.RDB$CONSTRAINT_NAME) || ' '
       || TRIM(c.RDB$CONSTRAINT_TYPE) || ' ' || (s.RDB$FIELD_POSITION + 1) || ' '
       || TRIM(s.RDB$FIELD_NAME)
  FROM RDB$RELATION_CONSTRAINTS c
  JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME
  JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = c.RDB$RELATION_NAME
 WHERE c.RDB$CONSTRAINT_TYPE IN ('UNIQUE', 'PRIMARY KEY')
   AND COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0)"),
        QStringLiteral(R"(
SELECT 'INDEX ' || TRIM(i.RDB$RELATION_NAME) || ' ' || TRIM(i.RDB$INDEX_NAME)
       || TRIM(TRAILING FROM IIF(i.RDB$UNIQUE_FLAG = 1, ' UNIQUE', ''))
       || TRIM(TRAILING FROM IIF(COALESCE(i.RDB$INDEX_TYPE, 0) = 1, ' DESC', ''))
       || TRIM(TRAILING FROM IIF(COALESCE(i.RDB$INDEX_INACTIVE, 0) = 1, ' INACTIVE', ''))
       || ' ' || (s.RDB$FIELD_POSITION + 1) || ' ' || TRIM(s.RDB$FIELD_NAME)
  FROM RDB$INDICES i
  JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME
 WHERE COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0
   AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c
                    WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME))"),
    };
    QStringList lines;
    for (const QString &sql : queries) {
        db::Statement s(c, sql);
        const DataSet rows = s.open();
        // IIF over CHAR literals pads with blanks, which isql's listing does not show.
        for (int r = 0; r < rows.rowCount(); ++r)
            lines << rows.value(r, 0).toString().trimmed();
    }
    // The queries have no ORDER BY, so the order is set here, across all kinds of lines.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The catalogue every new database must have, kept by the schema script tests.
QStringList expectedCatalogue() {
    // Read from the source tree and not from the test's program folder, so the module and the
    // schema script tests are held to the same listing.
    QFile f(QDir(sourceDir()).filePath(QStringLiteral("tests/schema/expected_catalogue.txt")));
    // EXPECT, because the function returns a value and ASSERT would not compile. If the file
    // cannot be opened the list stays empty and the comparison fails as well.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    // Skips the empty piece after the final line break, which would otherwise count as a missing
    // line.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Lines only in one of the two listings, for a readable failure.
::testing::AssertionResult sameCatalogue(const QStringList &actual, const QStringList &expected) {
    QStringList extra, missing;
    for (const QString &line : actual)
        if (!expected.contains(line))
            extra << line;
    for (const QString &line : expected)
        if (!actual.contains(line))
            missing << line;
    // The sizes are compared too because contains() ignores repeats: with A, A against A both
    // lists stay empty, yet 2 lines against 1 is a difference.
    if (extra.isEmpty() && missing.isEmpty() && actual.size() == expected.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "not expected: " << extra.join(QStringLiteral("; ")).toStdString()
           << "\nmissing: " << missing.join(QStringLiteral("; ")).toStdString();
}

// For queries that return a single number; the helpers below pass their COUNT queries through it.
int count(db::Connection &c, const QString &sql) {
    db::Statement s(c, sql);
    return s.singleValue().toInt();
}

// A relation with a view source is a view; userTables uses the opposite condition, so together
// they split the user relations in two.
int userViews(db::Connection &c) {
    return count(c, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                   "WHERE RDB$VIEW_SOURCE IS NOT NULL AND RDB$SYSTEM_FLAG = 0"));
}

int userTables(db::Connection &c) {
    return count(c, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                   "WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0"));
}

// Indexes of our own, not those behind the unique keys.
int ownIndexes(db::Connection &c) {
    return count(c, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES i "
                                   "WHERE COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS "
                                   "(SELECT 1 FROM RDB$RELATION_CONSTRAINTS c "
                                   " WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME)"));
}

int procedures(db::Connection &c) {
    return count(c, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES "
                                   "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
}

int triggers(db::Connection &c) {
    return count(c, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS "
                                   "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
}

// Rows of every working table, history included.
QStringList rowCounts(db::Connection &c) {
    // Entries look like "M10=2". The tables are counted directly and not through their live views,
    // so a lost history row changes the result.
    QStringList out;
    for (const char *table :
         {"C10", "C30", "M10", "M20", "M30", "M40", "M50", "T10", "T11", "T20", "T30", "T40"})
        out << QString::fromUtf8(table) + QLatin1Char('=') +
                   QString::number(count(c, QStringLiteral("SELECT COUNT(*) FROM ") +
                                                QString::fromUtf8(table)));
    return out;
}

// Replaces a file that is already there, such as a copied schema script. A failed ASSERT leaves
// this helper but not the calling test.
void writeFile(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

QString actionLog(const QString &folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("action.log")));
    // No log file reads as an empty text, so a search in it fails the test normally.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The log is written in Shift_JIS, unlike the UTF-8 scripts, and has to be converted before
    // Japanese text can be searched in it.
    return fromSjis(f.readAll());
}

// Rows in a few tables, a second version of a customer and a used counter.
void fillSomeData(db::Connection &c) {
    // Customer 0001 gets a version at history 1 and a live one, so M10 counts 2 rows while M10V
    // should show one. The rows without M10_HISTORY rely on the column's default.
    db::ScriptRunner(c).run(QStringLiteral(R"(
INSERT INTO C10 (C10_ID) VALUES (1);
INSERT INTO M10 (M10_CODE, M10_NAME, M10_HISTORY) VALUES ('0001', '旧山田交通', 1);
INSERT INTO M10 (M10_CODE, M10_NAME) VALUES ('0001', '山田交通');
INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('01', '本社');
INSERT INTO T10 (T10_CODE) VALUES (1);
INSERT INTO T11 (T11_CODE, T11_NO) VALUES (1, 1);
INSERT INTO T40 (T40_CODE) VALUES (1);
INSERT INTO C30 (C30_KEY, C30_KBN, C30_STR) VALUES ('company', '1', '山田交通');
)"));
    // Opened twice on purpose: each run draws a number, so the counter "07" stands at 2 and its
    // next number is 3.
    db::Statement s(c, QStringLiteral("SELECT ICD FROM INCICD('07')"));
    s.open();
    s.open();
}

} // namespace

// The constructor does all the work here: with no database set up it asks the chooser, creates the
// file at the path it answers, runs the schema scripts and connects.
TEST(NewDatabase, FromTheDialogHasPageSize4096ShiftJisAndTheWholeCatalogue) {
    TestProgramDir folder;
    copySchemaScripts(folder.path());
    // A Japanese file name also checks that the path survives creation, connection and the ini
    // file.
    const QString chosen = folder.file(QStringLiteral("会社データ.fdb"));
    // Stands in for the file dialog and hands out the prepared answers. It is shared because the
    // options keep a pointer to it as well.
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->answers.push_back(chosen);
    TDMOptions options;
    options.programDir = folder.path();
    options.chooser = chooser;
    options.executableName = kTestExecutable;
    TDM dm(std::move(options));

    ASSERT_TRUE(dm.FDConnection1.isConnected());
    EXPECT_EQ(dm.FDConnection1.database(), chosen);
    EXPECT_EQ(count(dm.FDConnection1, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")),
              4096);
    EXPECT_EQ(count(dm.FDConnection1, QStringLiteral("SELECT MON$SQL_DIALECT FROM MON$DATABASE")),
              3);
    db::Statement charset(dm.FDConnection1,
                          QStringLiteral("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE"));
    // Trimmed because system name columns can come back padded with blanks.
    EXPECT_EQ(charset.singleValue().toString().trimmed(), QStringLiteral("SJIS_0208"));
    EXPECT_TRUE(sameCatalogue(catalogue(dm.FDConnection1), expectedCatalogue()));
    // The chosen path is written to the ini file, where the next start can find it.
    EXPECT_EQ(dm.ini->ReadString(QStringLiteral("database"), QStringLiteral("DatabaseName"), {}),
              chosen);
}

// Replaces the four real scripts with small ones that each log a row, so the table STEPS records
// the order in which they ran.
TEST(NewDatabase, RunsTablesProceduresViewsIndexesInThatOrderFromTheProgramFolder) {
    TestProgramDir folder;
    copySchemaScripts(folder.path()); // the scripts beside the executable come first
    // The sequence numbers the rows as they are inserted; %1 becomes the name of the step.
    const QString note =
        QStringLiteral("INSERT INTO STEPS VALUES (NEXT VALUE FOR STEP_NO, '%1');\n");
    // This script must run first, since the other three insert into the table it creates. The
    // COMMIT is needed because Firebird does not let a new table be filled before its creation is
    // committed.
    writeFile(folder.file(QStringLiteral("make_table.sql")),
              QStringLiteral("CREATE SEQUENCE STEP_NO;\n"
                             "CREATE TABLE STEPS (N INTEGER, NAME VARCHAR(20));\n"
                             "COMMIT;\n") +
                  note.arg(QStringLiteral("tables")));
    writeFile(folder.file(QStringLiteral("make_procedure.sql")),
              note.arg(QStringLiteral("procedures")));
    writeFile(folder.file(QStringLiteral("make_view.sql")), note.arg(QStringLiteral("views")));
    writeFile(folder.file(QStringLiteral("make_index.sql")), note.arg(QStringLiteral("indexes")));
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->answers.push_back(folder.file(QStringLiteral("steps.fdb")));
    TDMOptions options;
    options.programDir = folder.path();
    options.chooser = chooser;
    options.executableName = kTestExecutable;
    TDM dm(std::move(options));
    ASSERT_TRUE(dm.FDConnection1.isConnected());
    // Sorting by N gives the run order, which the table would not guarantee by itself.
    db::Statement s(dm.FDConnection1, QStringLiteral("SELECT NAME FROM STEPS ORDER BY N"));
    const DataSet rows = s.open();
    QStringList steps;
    for (int r = 0; r < rows.rowCount(); ++r)
        steps << rows.value(r, 0).toString();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("tables"), QStringLiteral("procedures"),
                                  QStringLiteral("views"), QStringLiteral("indexes")}));
}

TEST(SchemaCheck, CompleteDatabaseIsLeftAlone) {
    // The function prepares the database before the module opens it. EXTRA_V is a marker: a
    // rebuild drops every user view, including ones no script creates, so its survival shows that
    // none took place.
    TestDataModule t([](db::Connection &c) {
        c.executeImmediate(QStringLiteral("CREATE VIEW EXTRA_V AS SELECT * FROM M20"));
    });
    ASSERT_TRUE(t->FDConnection1.isConnected());
    EXPECT_EQ(count(t->FDConnection1, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                                     "WHERE RDB$RELATION_NAME = 'EXTRA_V'")),
              1);
}

// A missing view makes the module drop and recreate views, procedures, the trigger and indexes
// when it opens the database. Tables are kept, so rows, history and counters must come through
// unchanged.
TEST(SchemaCheck, DroppedCustomerViewRebuildsEverythingButTheTablesAndKeepsTheData) {
    // Declared before the module because the preparation function fills it while the module is
    // being built.
    QStringList before;
    TestDataModule t([&before](db::Connection &c) {
        fillSomeData(c);
        c.executeImmediate(QStringLiteral("CREATE VIEW EXTRA_V AS SELECT * FROM M20"));
        // The missing M10V is what sets off the rebuild. EXTRA_V is there to show that views
        // unknown to the scripts go as well.
        c.executeImmediate(QStringLiteral("DROP VIEW M10V"));
        before = rowCounts(c);
    });
    ASSERT_TRUE(t->FDConnection1.isConnected());
    EXPECT_FALSE(t->SystemInitialize);
    // No proposals means that the file dialog was not opened: the repair happened without asking
    // the user.
    EXPECT_TRUE(t.chooser().proposals.isEmpty());
    EXPECT_TRUE(sameCatalogue(catalogue(t->FDConnection1), expectedCatalogue()))
        << "views, procedures, trigger and indexes are back; EXTRA_V was dropped";
    EXPECT_EQ(rowCounts(t->FDConnection1), before);
    // The recreated view must show the live name and not the older version at history 1.
    db::Statement live(t->FDConnection1, QStringLiteral("SELECT M10_NAME FROM M10V"));
    EXPECT_EQ(live.singleValue().toString(), QStringLiteral("山田交通"));
    EXPECT_EQ(t->IncICD(QStringLiteral("07")), 3) << "the counter continues";
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("company"), QStringLiteral("x")),
              QStringLiteral("山田交通"));
}

// The second argument names scripts to leave out of the program folder. The old indexes are
// dropped before the script is looked for, so they are gone when it is missing.
TEST(SchemaCheck, WithoutTheIndexScriptTheRebuildLeavesNoIndexesOfOurOwn) {
    TestDataModule t(
        [](db::Connection &c) {
            // Makes sure there are indexes to lose; otherwise the 0 expected below would prove
            // nothing.
            EXPECT_GT(ownIndexes(c), 0);
            c.executeImmediate(QStringLiteral("DROP VIEW M10V"));
        },
        {QStringLiteral("make_index.sql")});
    ASSERT_TRUE(t->FDConnection1.isConnected());
    EXPECT_EQ(ownIndexes(t->FDConnection1), 0);
    // The missing script affects its own step alone: views and procedures are still recreated.
    EXPECT_EQ(userViews(t->FDConnection1), 12);
    EXPECT_EQ(procedures(t->FDConnection1), 3);
}

// C10 is replaced by a table with just its ID column and one row. The rebuild has to add the audit
// columns and fill them for the row that is already there.
TEST(SchemaCheck, TableWithoutAuditColumnsGainsThemWithTheInstallerAsCreator) {
    TestDataModule t([](db::Connection &c) {
        // C10 lacking columns is not enough to rely on here; the missing view is what starts the
        // rebuild, as in the tests above.
        c.executeImmediate(QStringLiteral("DROP VIEW M10V"));
        c.executeImmediate(QStringLiteral("DROP TABLE C10"));
        c.executeImmediate(QStringLiteral("CREATE TABLE C10 (C10_ID INTEGER NOT NULL)"));
        c.executeImmediate(QStringLiteral("INSERT INTO C10 VALUES (7)"));
    });
    ASSERT_TRUE(t->FDConnection1.isConnected());
    QStringList expected = expectedCatalogue();
    // The table made by hand has no key and the rebuild adds columns but no constraints, so the
    // KEY lines of C10 are taken out of the expected listing.
    expected.removeIf([](const QString &line) { return line.startsWith(u"KEY C10 "); });
    EXPECT_TRUE(sameCatalogue(catalogue(t->FDConnection1), expected))
        << "C10 ends as a new database defines it, apart from its row identity";
    db::Statement row(t->FDConnection1,
                      QStringLiteral("SELECT C10_ID, C10_HISTORY, C10_REGISTER, C10_SYSINFO, "
                                     "C10_CREATER, C10_CREATES, C10_UPDATE FROM C10"));
    const DataSet rows = row.open();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toInt(), 7);
    // History 0 makes the existing row the live version.
    EXPECT_EQ(rows.value(0, 1).toInt(), 0);
    EXPECT_EQ(rows.value(0, 2).toString(), QStringLiteral("FERNCROFT INC."));
    EXPECT_EQ(rows.value(0, 3).toString(), QString());
    EXPECT_EQ(rows.value(0, 4).toString(), QStringLiteral("FERNCROFT INC."));
    // The two times depend on when the test runs, so they are checked for being set and not for a
    // value.
    EXPECT_FALSE(rows.value(0, 5).isNull());
    EXPECT_FALSE(rows.value(0, 6).isNull());
}

// Calling ensureAuditColumns again on a table that has the columns must change nothing, while an
// unknown table raises DbError instead of being skipped.
TEST(SchemaCheck, AuditColumnsOfATableThatHasThemOrDoesNotExist) {
    TestDataModule t;
    const QStringList before = catalogue(t->FDConnection1);
    t->ensureAuditColumns(QStringLiteral("M20"));
    EXPECT_TRUE(sameCatalogue(catalogue(t->FDConnection1), before));
    EXPECT_THROW(t->ensureAuditColumns(QStringLiteral("X99")), db::DbError);
}

TEST(SchemaCheck, AMissingTableFailsTheCheckAndTheDialogIsOffered) {
    // T40V and SEIKYUMEISAI are dropped before T40, because Firebird refuses to drop a table that
    // is still in use by them. M10V is missing so that a rebuild is needed, and without T40 it
    // cannot finish.
    TestDataModule t([](db::Connection &c) {
        c.executeImmediate(QStringLiteral("DROP VIEW T40V"));
        c.executeImmediate(QStringLiteral("DROP VIEW M10V"));
        c.executeImmediate(QStringLiteral("DROP PROCEDURE SEIKYUMEISAI"));
        c.executeImmediate(QStringLiteral("DROP TABLE T40"));
    });
    // The check failed after connecting; the cancelled dialog reconnects to the same file.
    EXPECT_EQ(t.chooser().proposals, QStringList{t.database().path()});
    // A failed check followed by a cancelled dialog must still leave the module connected, with no
    // request to end the program.
    EXPECT_TRUE(t->FDConnection1.isConnected());
    EXPECT_FALSE(t->SystemInitialize) << "the first connection did succeed";
    EXPECT_FALSE(t->TerminateRequested);
}

// Runs the drop and make steps by hand, outside the opening check. Firebird can refuse to drop an
// object that a prepared statement still uses, so the module's own statements are put to use
// first.
TEST(SchemaSteps, DropStepsTakeTheirKindEvenWhileTheModulesStatementsArePrepared) {
    TestDataModule t;
    db::Connection &c = t->FDConnection1;
    // The module's statements that stay prepared after use, against objects the steps drop.
    t->GetCtlStr(QStringLiteral("company"), QStringLiteral("x"));
    t->IncICD(QStringLiteral("07"));

    t->DropFBView();
    EXPECT_EQ(userViews(c), 0);
    t->DropFBProcedures();
    EXPECT_EQ(procedures(c), 0);
    // The trigger has no drop step of its own here; DropFBProcedures takes it along with the
    // procedures.
    EXPECT_EQ(triggers(c), 0);
    t->DropFBIndex();
    EXPECT_EQ(ownIndexes(c), 0);

    t->makeFBIndex();
    t->makeFBView();
    t->makeFBProcedures();
    EXPECT_TRUE(sameCatalogue(catalogue(c), expectedCatalogue()));
    // The counter was at 1 before the steps. Its row lives in the table C30, which they do not
    // touch, so dropping and remaking the procedures does not restart it.
    EXPECT_EQ(t->IncICD(QStringLiteral("07")), 2);

    // Tables that a view or procedure reads refuse; C10 and the archive tables go.
    EXPECT_EQ(userTables(c), 17);
    // Returns normally although some tables cannot be dropped: 6 of the 17 go and 11 stay.
    t->DropFBTable();
    EXPECT_EQ(userTables(c), 11);
    // With the views and procedures out of the way nothing depends on the remaining tables, so the
    // same call now drops the other 11.
    t->DropFBView();
    t->DropFBProcedures();
    t->DropFBTable();
    EXPECT_EQ(userTables(c), 0);
}

// The script runs as a unit: an error in one statement takes back the ones before it. The caller
// sees no exception and no message, so the log is where the failure can be found.
TEST(SchemaSteps, AScriptErrorRollsTheScriptBackSilentlyAndTheDropStands) {
    TestDataModule t;
    ScopedRecordingSink sink;
    writeFile(t.folder().file(QStringLiteral("make_view.sql")),
              QStringLiteral("CREATE VIEW GOOD_V AS SELECT * FROM C30;\n"
                             "CREATE VIEW BAD_V AS SELECT * FROM NOSUCH;\n"));
    EXPECT_NO_THROW(t->makeFBView());
    // 0 covers two things: GOOD_V was rolled back, and the views from before are gone too, because
    // makeFBView drops them first and that drop is not undone.
    EXPECT_EQ(userViews(t->FDConnection1), 0);
    // A transaction left open here would hold up whatever the module does next.
    EXPECT_FALSE(t->FDTransaction1.isActive());
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_TRUE(actionLog(t.folder().path())
                    .contains(QStringLiteral("スクリプトエラー:make_view.sql(2行)")));
}

TEST(SchemaSteps, ScriptsAreFoundBesideTheExecutableThenInItsSchemaFolder) {
    TestProgramDir folder;
    TDMOptions options;
    options.programDir = folder.path();
    options.executableName = kTestExecutable;
    TDM dm(std::move(options));
    const QString name = QStringLiteral("make_view.sql");
    // A script found in neither place gives an empty path, not an error.
    EXPECT_EQ(dm.ScriptPath(name), QString());
    QDir(folder.path()).mkdir(QStringLiteral("schema"));
    // Empty files are enough, since ScriptPath looks for the file and does not run it.
    writeFile(folder.file(QStringLiteral("schema/make_view.sql")), QString());
    EXPECT_EQ(dm.ScriptPath(name), folder.file(QStringLiteral("schema/make_view.sql")));
    // With a copy in both places, the one beside the executable wins over the one in the schema
    // folder.
    writeFile(folder.file(name), QString());
    EXPECT_EQ(dm.ScriptPath(name), folder.file(name));
}
