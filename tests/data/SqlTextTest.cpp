/*
 * Checks the two text steps that come before any SQL reaches the database, so no connection is
 * needed. One turns named parameters into the '?' marks Firebird accepts and lists the names in
 * order of appearance. The other cuts a script into statements and notes the line each begins on.
 * Both must recognise literals, quoted names and comments, because a colon or terminator inside
 * them is plain text.
 */
#include "SqlText.h"

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::db;

TEST(NamedParameters, BecomePositionalOutsideLiteralsAndComments) {
    // A name used twice is listed twice, since each '?' needs its own value: ":D ... :ICD ... :D"
    // gives D, ICD, D. A '?' already in the text gets an empty name, which keeps the list in step
    // with the marks. A doubled colon becomes a single one, and a colon before a digit, as in
    // ARR[1:2], is left alone. A literal that is never closed runs to the end of the text, so
    // nothing in it is replaced.
    const struct {
        const char *sql;
        const char *positional;
        QStringList names;
    } cases[] = {
        {"select * from M10 where M10_CODE=:_CODE",
         "select * from M10 where M10_CODE=?",
         {"_CODE"}},
        {"update T10 set T10_DATE = :D where T10_CODE = :ICD and :D > '2020-01-01'",
         "update T10 set T10_DATE = ? where T10_CODE = ? and ? > '2020-01-01'",
         {"D", "ICD", "D"}},
        {"select ':NOT' from X where A = :A", "select ':NOT' from X where A = ?", {"A"}},
        {"select 'it''s :NOT' from X where A=:A", "select 'it''s :NOT' from X where A=?", {"A"}},
        {"select q'{:NOT ' here}' from X where A=:key",
         "select q'{:NOT ' here}' from X where A=?",
         {"key"}},
        {"select \"odd:NAME\" from X where A=:A", "select \"odd:NAME\" from X where A=?", {"A"}},
        {"select A -- :NOT in a comment\nfrom X where B=:B",
         "select A -- :NOT in a comment\nfrom X where B=?",
         {"B"}},
        {"select A /* :NOT\n :NOT2 */ from X where B=:B",
         "select A /* :NOT\n :NOT2 */ from X where B=?",
         {"B"}},
        {"select A::B from X", "select A:B from X", {}},
        {"select ARR[1:2] from X", "select ARR[1:2] from X", {}},
        {"insert into X values (?, :N$1)", "insert into X values (?, ?)", {"", "N$1"}},
        {"select 1 from X where A=:A", "select 1 from X where A=?", {"A"}},
        {"select ':' || :A from X", "select ':' || ? from X", {"A"}},
        {"select 'unterminated :NOT", "select 'unterminated :NOT", {}},
    };
    for (const auto &c : cases) {
        const PositionalSql p = toPositional(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.positional)) << c.sql;
        EXPECT_EQ(p.parameters, c.names) << c.sql;
    }
}

TEST(ScriptSplitting, CutsAtTheTerminatorAndRemembersWhereEachStatementStarts) {
    const QString script =
        QStringLiteral("-- make the tables\n"                                 // 1
                       "SET SQL DIALECT 3;\n"                                 // 2
                       "\n"                                                   // 3
                       "CREATE TABLE A (S VARCHAR(10) DEFAULT ';');\n"        // 4
                       "/* a comment; with a terminator */\n"                 // 5
                       "INSERT INTO A VALUES ('x;y -- not a comment');\n"     // 6
                       "SET TERM ^ ;\n"                                       // 7
                       "CREATE PROCEDURE P RETURNS (R INTEGER) AS\n"          // 8
                       "BEGIN\n"                                              // 9
                       "  R = 1; -- still inside ^ the body? no: a comment\n" // 10
                       "  SUSPEND;\n"                                         // 11
                       "END^\n"                                               // 12
                       "SET TERM ; ^\n"                                       // 13
                       "COMMIT WORK;\n"                                       // 14
                       "  SELECT \"A;B\" FROM A;;\n"                          // 15
                       "SELECT 1 FROM RDB$DATABASE");                         // 16
    const QList<ScriptStatement> statements = splitScript(script);
    const struct {
        int line;
        const char *text;
    } expected[] = {
        {2, "SET SQL DIALECT 3"},
        {4, "CREATE TABLE A (S VARCHAR(10) DEFAULT ';')"},
        {6, "INSERT INTO A VALUES ('x;y -- not a comment')"},
        {8, "CREATE PROCEDURE P RETURNS (R INTEGER) AS\nBEGIN\n"
            "  R = 1; -- still inside ^ the body? no: a comment\n  SUSPEND;\nEND"},
        {14, "COMMIT WORK"},
        {15, "SELECT \"A;B\" FROM A"},
        {16, "SELECT 1 FROM RDB$DATABASE"},
    };
    // Asserted rather than expected, because the loop below indexes `statements` by the length of
    // `expected`.
    ASSERT_EQ(statements.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(statements[i].line, expected[i].line) << i;
        EXPECT_EQ(statements[i].text, QString::fromUtf8(expected[i].text)) << i;
    }
}

TEST(ScriptSplitting, AnyTerminatorCanBeChosen) {
    const QList<ScriptStatement> statements =
        splitScript(QStringLiteral("set term !! ;\nA; B!!\nSET TERM ;!!\nC;"));
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[0].text, QStringLiteral("A; B"));
    EXPECT_EQ(statements[1].text, QStringLiteral("C"));
    EXPECT_EQ(statements[1].line, 4);
}
