/*
 * Runs single SQL statements against a real Firebird database and checks what goes in, what comes
 * out and what is reported on failure. Most tests follow the same path: build a Statement on the
 * connection, set parameters by name, then execute, open or singleValue. The fixture opens a
 * database holding the KINDS table and two small procedures, and roundTrip sends one value through
 * one column and back. Unless a test starts a transaction, statements run outside the caller's
 * control and their changes are visible to the next statement. The character tests rely on the
 * columns being Shift-JIS while the program works in Unicode.
 */
#include "Statement.h"
#include "Connection.h"
#include "DbError.h"
#include "LayerDatabase.h"
#include "Sjis.h"

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::db;
using vornex::test::layerDatabase;
using vornex::test::TestDatabase;

namespace {

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override { db.open(c); }

    // Stores `value` in `column` of a new row and reads the column back.
    Value roundTrip(const QString &column, const Value &value) {
        // A new key for each call, so that one test can store many values. The number is used up
        // even when the insert throws.
        const int id = ++lastId;
        Statement insert(
            c, QStringLiteral("INSERT INTO KINDS (ID, %1) VALUES (:ID, :VALUE)").arg(column));
        insert.setParam(QStringLiteral("ID"), id);
        // Written in lower case on purpose: it must still find :VALUE, as parameter names are
        // matched without regard to case.
        insert.setParam(QStringLiteral("value"), value);
        EXPECT_EQ(insert.execute(), 1);
        Statement select(c, QStringLiteral("SELECT %1 FROM KINDS WHERE ID = :ID").arg(column));
        select.setParam(QStringLiteral("ID"), id);
        const DataSet rows = select.open();
        EXPECT_EQ(rows.rowCount(), 1);
        // A failed EXPECT does not stop the function, so an empty result must be caught here
        // before row 0 is read.
        return rows.isEmpty() ? Value() : rows.value(0, 0);
    }

    // Comes before the connection so that it outlives it: members are destroyed from the last to
    // the first.
    TestDatabase db = layerDatabase();
    Connection c;
    // Key of the row roundTrip stored last; a test may use it to read that same row again in
    // another way.
    int lastId = 0;
};

QString repeated(const QString &text, int times) {
    QString result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

} // namespace

TEST_F(StatementTest, EveryTypeTravelsThereAndBack) {
    // All 256 byte values, zero and sequences that are not valid text included: a binary blob must
    // pass without any character conversion or cut at a zero byte.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    // Ten characters repeated 5000 times make 50,000, or 150,000 bytes in UTF-8. That is more than
    // the 65,535 bytes one blob segment can hold, so the text has to travel in several pieces.
    const QString longText = repeated(QStringLiteral("運転日報の備考です。"), 5000);
    // `in` and `out` differ where the column's type decides the result: 12.5 written to
    // NUMERIC(18,4) returns as 125000 with scale 4, 7 as 70000 with scale 4, and a bare date in a
    // TIMESTAMP gains midnight. Empty text and Null must stay distinct in both VARCHAR and text
    // blobs.
    const struct {
        const char *column;
        Value in;
        Value out;
    } cases[] = {
        {"V", QStringLiteral("山田交通"), QStringLiteral("山田交通")},
        {"V", QString(), QString()}, // empty text stays empty, not Null
        {"V", Value(), Value()},
        {"V", 12345, QStringLiteral("12345")},                // Firebird converts
        {"C", QStringLiteral("ab"), QStringLiteral("ab")},    // CHAR: trailing blanks trimmed
        {"C", QStringLiteral("  a "), QStringLiteral("  a")}, // leading ones kept
        {"C", QStringLiteral("ﾀｸｼｰ"), QStringLiteral("ﾀｸｼｰ")},
        {"C", QStringLiteral("全角　"), QStringLiteral("全角　")}, // an ideographic space is data
        {"SM", -32768, -32768},
        {"I", QStringLiteral("42"), 42},
        {"BI", 9223372036854775807LL, 9223372036854775807LL},
        {"DP", 0.1, 0.1},
        {"DP", 3, 3.0},
        {"DP", Value(), Value()},
        {"FL", 1.5, 1.5},
        {"N", Decimal(999999999999999999LL, 4), Decimal(999999999999999999LL, 4)},
        {"N", Decimal(-12345, 4), Decimal(-12345, 4)},
        {"N", QStringLiteral("12.5"), Decimal(125000, 4)},
        {"N", 7, Decimal(70000, 4)},
        {"N2", Decimal(12345, 2), Decimal(12345, 2)},
        {"DC", Decimal(-15, 1), Decimal(-15, 1)},
        {"D", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {"D", QDate(1899, 12, 30), QDate(1899, 12, 30)},
        {"TS", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 123)),
         QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 123))},
        {"TS", QDate(2024, 3, 1), QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {"T", QTime(13, 45, 30, 250), QTime(13, 45, 30, 250)},
        {"TB", longText, longText},
        {"TB", QString(), QString()},
        {"TB", Value(), Value()},
        {"BB", binary, binary},
        {"B", true, true},
        {"B", false, false},
    };
    for (const auto &c : cases) {
        const Value out = roundTrip(QString::fromLatin1(c.column), c.in);
        EXPECT_EQ(out, c.out) << c.column << " " << ::testing::PrintToString(c.in);
    }
}

TEST_F(StatementTest, ResultsDescribeTheirColumns) {
    Statement s(c, QStringLiteral("SELECT ID, V, C, N, N2, TB, D AS BUSINESS_DATE, 1 + 1 "
                                  "FROM KINDS"));
    // Nothing has been inserted, so this also shows that the columns are described when no row
    // comes back.
    const DataSet rows = s.open();
    EXPECT_TRUE(rows.isEmpty());
    ASSERT_EQ(rows.columnCount(), 8);
    // Text sizes are the declared characters, not bytes; blobs and numbers report 0. For decimals
    // the scale is the number of digits after the point, so NUMERIC(18,4) gives 4. An expression
    // without an alias gets its name from Firebird, here ADD for 1 + 1.
    const struct {
        const char *name;
        Value::Type type;
        int size;
        int scale;
    } expected[] = {
        {"ID", Value::Type::Int, 0, 0},
        {"V", Value::Type::Text, 10, 0},
        {"C", Value::Type::Text, 4, 0},
        {"N", Value::Type::Decimal, 0, 4},
        {"N2", Value::Type::Decimal, 0, 2},
        {"TB", Value::Type::Text, 0, 0},
        {"BUSINESS_DATE", Value::Type::Date, 0, 0},
        {"ADD", Value::Type::Int, 0, 0},
    };
    for (int i = 0; i < rows.columnCount(); ++i) {
        const Column &col = rows.column(i);
        EXPECT_EQ(col.name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(col.type, expected[i].type) << expected[i].name;
        EXPECT_EQ(col.size, expected[i].size) << expected[i].name;
        EXPECT_EQ(col.scale, expected[i].scale) << expected[i].name;
    }
    // The alias replaces only the column's name; field and table still lead back to the source,
    // KINDS.D.
    EXPECT_EQ(rows.column(6).field, QStringLiteral("D"));
    EXPECT_EQ(rows.column(6).table, QStringLiteral("KINDS"));
    EXPECT_FALSE(rows.column(0).nullable);
    EXPECT_EQ(rows.columnIndex(u"business_date"), 6);
}

TEST_F(StatementTest, ParametersBindByNameEverywhereTheyStand) {
    Statement insert(c, QStringLiteral("INSERT INTO KINDS (ID, V, I) VALUES (:ID, :V, :I)"));
    EXPECT_EQ(insert.parameterNames(),
              QStringList({QStringLiteral("ID"), QStringLiteral("V"), QStringLiteral("I")}));
    // Prepared once, run with new values each time; a parameter not set is Null.
    for (int id = 1; id <= 3; ++id) {
        insert.setParam(QStringLiteral("id"), id);
        if (id < 3)
            insert.setParam(QStringLiteral("V"), QStringLiteral("行%1").arg(id));
        insert.execute();
        EXPECT_TRUE(insert.isPrepared());
    }
    // One setParam fills both places of :ID, so with 2 the condition reads ID = 2 OR ID = 3 and
    // two rows come back.
    Statement s(c, QStringLiteral("SELECT ID, V, I FROM KINDS WHERE ID = :ID OR ID = :ID + 1 "
                                  "ORDER BY ID"));
    s.setParam(QStringLiteral("ID"), 2);
    const DataSet rows = s.open();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, u"V"), Value(QStringLiteral("行2")));
    EXPECT_EQ(rows.value(1, u"V"), Value(QStringLiteral("行2"))); // kept from the run before
    EXPECT_TRUE(rows.value(1, u"I").isNull());

    try {
        // A wrong name is refused as soon as it is set, before anything runs, and the error
        // carries the SQL as the caller wrote it.
        s.setParam(QStringLiteral("_CODE"), 1);
        FAIL() << "an unknown parameter must raise";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("_CODE")));
        EXPECT_EQ(e.sql(), s.sql());
    }

    Statement single(c, QStringLiteral("SELECT COUNT(*) FROM KINDS WHERE V = :V"));
    single.setParam(QStringLiteral("V"), QStringLiteral("行2"));
    // Rows 2 and 3 both hold 行2, the latter through the value kept from the run before.
    EXPECT_EQ(single.singleValue(), Value(2));
    Statement none(c, QStringLiteral("SELECT V FROM KINDS WHERE ID = 99"));
    // No row gives Null, so a caller of singleValue cannot tell a missing row from a Null column.
    EXPECT_TRUE(none.singleValue().isNull());
}

TEST_F(StatementTest, ProceduresAnswerThroughOpen) {
    Statement exec(c, QStringLiteral("EXECUTE PROCEDURE ADD_ONE(:X)"));
    exec.setParam(QStringLiteral("X"), 41);
    // EXECUTE PROCEDURE has no cursor to fetch from, but open still delivers its output values as
    // one row with named columns.
    const DataSet out = exec.open();
    ASSERT_EQ(out.rowCount(), 1);
    EXPECT_EQ(out.value(0, u"Y"), Value(42));
    EXPECT_EQ(out.value(0, u"NOTE"), Value(QStringLiteral("足しました")));

    Statement selectable(c, QStringLiteral("SELECT I FROM COUNT_TO(:N)"));
    selectable.setParam(QStringLiteral("N"), 3);
    const DataSet rows = selectable.open();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.value(2, 0), Value(3));
    // singleValue runs the statement again with the same parameter and takes the first row, 1,
    // although open found three.
    EXPECT_EQ(selectable.singleValue(), Value(1));

    // The insert's RETURNING values are read like a result, which is why open is used here and not
    // execute.
    Statement returning(c, QStringLiteral("INSERT INTO KINDS (ID, V) VALUES (:ID, :V) "
                                          "RETURNING ID, V"));
    returning.setParam(QStringLiteral("ID"), 7);
    returning.setParam(QStringLiteral("V"), QStringLiteral("七"));
    const DataSet inserted = returning.open();
    ASSERT_EQ(inserted.rowCount(), 1);
    EXPECT_EQ(inserted.value(0, u"V"), Value(QStringLiteral("七")));
}

// A look-up outside any transaction runs read-only (no commit for the engine to write); a select
// that writes after all runs again read-write and keeps what it wrote, and a transaction of the
// caller's is used as it is.
TEST_F(StatementTest, LookUpsOutsideATransactionAreReadOnly) {
    // Asks the engine itself about the transaction the query runs in: MON$READ_ONLY is 1 for
    // read-only and 0 for read-write.
    const QString readOnly = QStringLiteral("SELECT MON$READ_ONLY FROM MON$TRANSACTIONS "
                                            "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
    EXPECT_EQ(Statement(c, readOnly).singleValue().toInt(), 1);
    {
        Transaction tx(c);
        tx.start();
        Statement inside(c, readOnly);
        // Ties the statement to this transaction instead of leaving it to find one; the 0 below
        // shows that it was used unchanged.
        inside.setTransaction(&tx);
        EXPECT_EQ(inside.singleValue().toInt(), 0);
    }

    // The doubled colon is needed because the text passes through the parameter step: "::ID"
    // reaches Firebird as ":ID", the procedure's own variable. A single colon would be taken for a
    // parameter of this statement.
    Statement(c, QStringLiteral("CREATE PROCEDURE STORE_ONE (ID INTEGER) RETURNS (STORED "
                                "INTEGER) AS BEGIN INSERT INTO KINDS (ID) VALUES (::ID); STORED = "
                                "ID; SUSPEND; END"))
        .execute();
    Statement writing(c, QStringLiteral("SELECT STORED FROM STORE_ONE(:ID)"));
    writing.setParam(QStringLiteral("ID"), 501);
    EXPECT_EQ(writing.singleValue().toInt(), 501);
    // Counted by a separate statement afterwards, so the row must have been kept and not merely
    // seen by the select that wrote it.
    EXPECT_EQ(Statement(c, QStringLiteral("SELECT count(*) FROM KINDS WHERE ID = 501"))
                  .singleValue()
                  .toInt(),
              1);
}

// A SJIS_0208 VARCHAR(10) holds 10 characters, full-width or not. A parameter is checked in
// characters; a literal in the SQL only against the column's 20 bytes, and a value of more than
// 10 characters stored that way cannot be read back through the UTF8 connection.
TEST_F(StatementTest, SjisColumnsHoldTheirDeclaredNumberOfCharacters) {
    // Characters decide, not bytes: あいうえお123456 needs only 16 of the 20 bytes but has 11
    // characters, so it is refused. The value with three trailing blanks is 13 characters long and
    // still passes, coming back as the ten letters.
    const struct {
        QString text;
        bool fits;
    } cases[] = {
        {QStringLiteral("あいうえおかきくけこ"), true}, // 10 characters, 20 bytes
        {QStringLiteral("ｱｲｳｴｵｶｷｸｹｺ"), true},           // 10 characters, 10 bytes
        {QStringLiteral("abcdefghij"), true},
        {QStringLiteral("あいうえお12345"), true},
        {QStringLiteral("abcdefghij   "), true}, // trailing blanks do not count
        {QStringLiteral("あいうえおかきくけこさ"), false},
        {QStringLiteral("abcdefghijk"), false},
        {QStringLiteral("あいうえお123456"), false},
    };
    for (const auto &k : cases) {
        try {
            EXPECT_EQ(roundTrip(QStringLiteral("V"), k.text), Value(k.text.trimmed()))
                << k.text.toStdString();
            // Reached only when the value was stored, while the handler below runs only when it
            // was refused; between them both wrong outcomes are caught.
            EXPECT_TRUE(k.fits) << k.text.toStdString();
        } catch (const DbError &e) {
            EXPECT_FALSE(k.fits) << k.text.toStdString();
            EXPECT_EQ(e.kind(), DbErrorKind::ValueTooLong);
            EXPECT_EQ(e.offendingParameters(), QStringList(QStringLiteral("VALUE")));
        }
    }

    // A literal in the SQL is checked in bytes: the engine stores what it cannot read.
    c.executeImmediate(
        QStringLiteral("INSERT INTO KINDS (ID, V) VALUES (900, 'abcdefghijklmnop')"));
    // The 16 letters take 16 bytes, which is within 20, so the insert passed. The failure comes
    // only when the row is read, and must have the same kind as a parameter that is too long.
    Statement read(c, QStringLiteral("SELECT V FROM KINDS WHERE ID = 900"));
    try {
        read.open();
        FAIL() << "Firebird now reads back more characters than declared";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::ValueTooLong) << e.text().toStdString();
    }
}

// Windows writes some Shift-JIS codes as other Unicode characters than Firebird's SJIS_0208
// reads them; the database must hold the same bytes either way, and the clerk reads back what
// was typed.
TEST_F(StatementTest, WindowsFormsOfJisCharactersAreStoredUnderTheirShiftJisCodes) {
    const QString typed = QStringLiteral("～－∥￠￡￢＼—");
    // Two characters do not return as typed: the full-width backslash comes back as the plain one
    // and the em dash as the horizontal bar. The other six are unchanged.
    EXPECT_EQ(roundTrip(QStringLiteral("V"), typed), Value(QStringLiteral("～－∥￠￡￢\\―")));
    // Casting to OCTETS stops the conversion to the connection's character set, so the stored
    // bytes themselves arrive. This has to come before the next roundTrip, which moves lastId on
    // to another row.
    Statement bytes(c, QStringLiteral("SELECT CAST(V AS VARCHAR(20) CHARACTER SET OCTETS) "
                                      "FROM KINDS WHERE ID = :ID"));
    bytes.setParam(QStringLiteral("ID"), lastId);
    EXPECT_EQ(bytes.singleValue().toBytes(), vornex::toSjis(typed));
    // Fixed-width text and text blobs alike.
    EXPECT_EQ(roundTrip(QStringLiteral("C"), QStringLiteral("～－")),
              Value(QStringLiteral("～－")));
    EXPECT_EQ(roundTrip(QStringLiteral("TB"), typed), Value(QStringLiteral("～－∥￠￡￢\\―")));
    // The JIS forms go in under the same codes and come back in the Windows forms.
    EXPECT_EQ(roundTrip(QStringLiteral("V"), QStringLiteral("〜−")), Value(QStringLiteral("～－")));
}

TEST_F(StatementTest, CharactersOutsideTheDatabaseCharacterSetAreNamed) {
    // `refused` lists just the characters that cannot be stored, in the order of the text: from
    // 髙橋㈱ it names 髙 and ㈱ but not 橋. The emoji takes two UTF-16 units and must be named whole,
    // not as half a pair.
    const struct {
        const char *column;
        QString text;
        QString refused;
    } cases[] = {
        {"V", QStringLiteral("①番乗り場"), QStringLiteral("①")},
        {"V", QStringLiteral("客😀様"), QStringLiteral("😀")},
        {"V", QStringLiteral("髙橋㈱"), QStringLiteral("髙㈱")}, // code page 932 extensions
        {"TB", QStringLiteral("長い備考の中に①と②"), QStringLiteral("①②")},
    };
    Transaction &tx = c.transaction();
    for (const auto &k : cases) {
        TransactionGuard guard(tx);
        Statement insert(c, QStringLiteral("INSERT INTO KINDS (ID, %1) VALUES (:ID, :TEXT)")
                                .arg(QString::fromLatin1(k.column)));
        insert.setParam(QStringLiteral("ID"), 1);
        insert.setParam(QStringLiteral("TEXT"), k.text);
        try {
            insert.execute();
            FAIL() << k.text.toStdString() << " was stored";
        } catch (const DbError &e) {
            EXPECT_EQ(e.kind(), DbErrorKind::UnstorableCharacter) << e.text().toStdString();
            EXPECT_EQ(e.offendingParameters(), QStringList(QStringLiteral("TEXT")));
            EXPECT_EQ(e.unstorableCharacters(), k.refused);
            EXPECT_TRUE(e.message().contains(k.refused)) << e.message().toStdString();
            // The error lists both parameters, including the ID that was fine; offendingParameters
            // narrows it down to the one at fault.
            EXPECT_EQ(e.parameters().size(), 2);
        }
        // The transaction goes on: the corrected text is saved.
        insert.setParam(QStringLiteral("TEXT"), QStringLiteral("一番乗り場"));
        // The same statement is run again with only TEXT replaced; ID keeps its value 1 from
        // before the refusal.
        EXPECT_EQ(insert.execute(), 1);
        guard.commit();
        // Every case inserts under ID 1, so the committed row has to go before the next pass or
        // that would fail with a duplicate key.
        Statement remove(c, QStringLiteral("DELETE FROM KINDS"));
        EXPECT_EQ(remove.execute(), 1);
    }
}

TEST_F(StatementTest, ErrorsKeepTheStatementItsParametersAndFirebirdsCodes) {
    Statement insert(c, QStringLiteral("INSERT INTO KINDS (ID, V) VALUES (:ID, :V)"));
    insert.setParam(QStringLiteral("ID"), 12);
    insert.setParam(QStringLiteral("V"), QStringLiteral("abc"));
    insert.execute();
    try {
        // The parameters are still bound, so a second run repeats ID 12 and breaks the primary
        // key.
        insert.execute();
        FAIL() << "a duplicate key must raise";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::DuplicateKey);
        EXPECT_EQ(e.gdsCode(), 335544665); // isc_unique_key_violation
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_EQ(e.sqlState(), QStringLiteral("23000"));
        EXPECT_TRUE(e.text().contains(QStringLiteral("KINDS"))) << e.text().toStdString();
        // The SQL is reported with its parameter names, not with the '?' marks sent to Firebird,
        // so each listed value can be matched to its place.
        EXPECT_EQ(e.sql(), QStringLiteral("INSERT INTO KINDS (ID, V) VALUES (:ID, :V)"));
        ASSERT_EQ(e.parameters().size(), 2);
        EXPECT_EQ(e.parameters()[0].name, QStringLiteral("ID"));
        EXPECT_EQ(e.parameters()[0].value.toString(), QStringLiteral("12"));
        EXPECT_EQ(e.parameters()[1].value.toString(), QStringLiteral("abc"));
    }

    Statement broken(c, QStringLiteral("SELEC V FROM KINDS"));
    try {
        broken.open();
        FAIL() << "a syntax error must raise";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbErrorKind::Other);
        // -104 is Firebird's code for SQL it cannot parse. Such an error has no kind of its own,
        // so callers get Other and must look at the codes or the text.
        EXPECT_EQ(e.sqlCode(), -104);
        EXPECT_TRUE(e.message().contains(e.text()));
    }

    Statement commit(c, QStringLiteral("COMMIT"));
    EXPECT_THROW(commit.execute(), DbError); // transactions end through Transaction only
}
