/*
 * Builds the SQL text for searches, listings, ledgers, sales reports and a few updates, runs it on
 * the one connection FDConnection1 and hands rows back as DataSets. The usual path is to assemble
 * the text, bind values by parameter name and open the statement; date ranges take in both ends.
 * Optional filters put their condition into the text only when a code was given, so text and
 * bindings have to be decided by the same test. A typed code that cannot match a column ends in an
 * empty result, while other database errors go on to the caller. The daily report listing and the
 * customer ledger each merge two queries in memory and depend on column names and row order
 * agreeing between them.
 */
#include "Queries.h"

#include "ControlKeys.h"
#include "DM_Busyo.h"
#include "DM_Hacyakuchi.h"
#include "DM_Musen.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModule.h"
#include "Errors.h"
#include "JapaneseText.h"
#include "TableDef.h"

#include <QRegularExpression>
#include <QStringList>

namespace vornex::query {

namespace {

// What a search needs to know of one table. `codeWidth` counts bytes, not characters, and limits
// how much of the keyword is compared with the code column.
struct SearchColumns {
    QString code;
    QString name;
    QString kana;
    int codeWidth;
};

// The columns of a master's search, the code's width from the master's definition.
SearchColumns columnsOf(const QString &table) {
    // Upper case makes the lookup below accept "m10" as well as "M10", and the column names are
    // then built from the upper-case form.
    const QString t = table.toUpper();
    // The definitions are held as functions, so only the one of the matching master is called. The
    // name column differs for M50, which is why it is listed here instead of being derived from
    // the table name.
    const struct {
        const char *table;
        const TableDef &(*def)();
        const char *name;
    } masters[] = {{"M10", &TTokuisakiRec::Def, "NAME"},
                   {"M20", &TBusyoRec::Def, "NAME"},
                   {"M30", &TUntensyaRec::Def, "NAME"},
                   {"M40", &THacyakuchiRec::Def, "NAME"},
                   {"M50", &TMusenRec::Def, "SYARYOU"}};
    for (const auto &m : masters) {
        if (t != QLatin1String(m.table))
            continue;
        const QString prefix = t + QLatin1Char('_');
        // "M10" gives M10_CODE, M10_NAME and M10_KANA. The width is that of field 0, so a master's
        // definition must keep its code as the first field.
        return {prefix + QStringLiteral("CODE"), prefix + QLatin1String(m.name),
                prefix + QStringLiteral("KANA"), m.def().field(0).bytes};
    }
    // Not a master: the vehicle master's columns, a code of up to 10 bytes.
    return {QStringLiteral("M50_CODE"), QStringLiteral("M50_SYARYOU"), QStringLiteral("M50_KANA"),
            10};
}

// `n` becomes part of the parameter's name: 1 gives :KEYWORD1, the name under which SearchMaster
// later binds the pattern. The two names have to change together.
QString likeParameter(int n) {
    // Room for the longest keyword with its two wildcards.
    return QStringLiteral("CAST(:KEYWORD%1 AS VARCHAR(%2))").arg(n).arg(kSearchKeywordChars + 2);
}

// Opens a search whose parameter KEYWORD3 is the master code `code` typed by the clerk (empty:
// no such filter): a code that cannot match any stored one (too long for the column, or with a
// character the database cannot store) finds nothing instead of failing.
DataSet openFiltered(db::Statement &statement, const QString &code) {
    // The caller has already bound its parameters; only errors raised by the open itself are
    // examined here.
    try {
        return statement.open();
    } catch (const db::DbError &e) {
        // With an empty code the text holds no KEYWORD3, so an error then cannot come from the
        // filter and is passed on. The same goes for an error that CannotMatch does not put down
        // to that parameter.
        if (code.isEmpty() || !recfield::CannotMatch(e, QStringLiteral("KEYWORD3")))
            throw;
        // This set is not built from the query, so it does not carry the query's columns. Callers
        // should test for rows before they look up a column by name.
        return DataSet();
    }
}

// Accepts a letter followed by up to 30 letters, digits or underscores; a quote, a space or a
// semicolon makes the match fail. The expression is static, so it is built on the first call and
// reused.
bool isTableName(const QString &table) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    return identifier.match(table).hasMatch();
}

} // namespace

// Only puts the text and the three patterns together and does not touch the database. With the
// keyword " ab ", `keyword2` becomes "ab%", or "%ab%" when `fuzzy` is set. A keyword that is empty
// after trimming leaves out the WHERE clause and the patterns, so the whole table is listed. The
// table name is pasted in as given, so it has to be checked beforehand, as SearchMaster does.
MasterSearch BuildMasterSearch(const QString &table, const QString &keyword, bool fuzzy,
                               bool kanaOrder) {
    const SearchColumns c = columnsOf(table);
    const QString key = keyword.trimmed();
    // The pattern always ends in a wildcard; this one in front turns "begins with" into
    // "contains".
    const QString prefix = fuzzy ? QStringLiteral("%") : QString();
    QStringList lines;
    lines << QStringLiteral("SELECT ") + c.code + QLatin1Char(',') + c.name + QLatin1Char(',') +
                 c.kana;
    // The rows come from the view named after the table with a "v" added, M10v for M10, not from
    // the table itself.
    lines << QStringLiteral("FROM ") + table + QStringLiteral("v");
    if (!key.isEmpty()) {
        lines << QStringLiteral("WHERE (");
        // Firebird types a LIKE parameter as the column it meets, so "12%" would not fit the
        // two characters of a department code; the patterns get a type of their own.
        lines << QStringLiteral("  (") + c.code + QStringLiteral(" LIKE ") + likeParameter(1) +
                     QStringLiteral(")");
        lines << QStringLiteral("OR(") + c.name + QStringLiteral(" LIKE ") + likeParameter(2) +
                     QStringLiteral(")");
        lines << QStringLiteral("OR(") + table + QStringLiteral("_KANA LIKE ") + likeParameter(3) +
                     QStringLiteral(")");
        lines << QStringLiteral(")");
    }
    lines << (kanaOrder ? QStringLiteral("ORDER BY ") + table + QStringLiteral("_KANA")
                        : QStringLiteral("ORDER BY ") + c.code);
    MasterSearch query;
    query.sql = lines.join(QLatin1Char('\n'));
    if (!key.isEmpty()) {
        // The keyword is cut to the width of the code, so a longer one still searches by its
        // leading part: with a width of 10, "123456789012" looks for "1234567890%".
        query.keyword1 = prefix + LeftBytes(key, c.codeWidth) + QLatin1Char('%');
        query.keyword2 = prefix + key + QLatin1Char('%');
        // The order of the conversions matters: hiragana has to become katakana before the
        // half-width step can deal with it. The cut to 18 bytes comes last because the conversions
        // change the length; a voiced kana, for instance, takes two half-width characters.
        query.keyword3 =
            prefix + LeftBytes(ToHalfWidthAlnum(ToHalfWidthKatakana(HiraganaToKatakana(key))), 18) +
            QLatin1Char('%');
    }
    return query;
}

DataSet SearchMaster(const QString &table, const QString &keyword, bool fuzzy, bool kanaOrder) {
    // The table name goes into the statement's text; it comes from the calling screen, never
    // from the keyword, and anything that is not a plain table name is refused.
    if (!isTableName(table))
        throw VornexError(QStringLiteral("検索する表の名前が正しくありません: ") + table);
    const MasterSearch query = BuildMasterSearch(table, keyword, fuzzy, kanaOrder);
    db::Statement statement(DM->FDConnection1, query.sql);
    // The three parameters are written together or not at all, so asking for the first settles it
    // for the others. An empty keyword produces a statement without parameters, and binding them
    // would then name something the text does not have.
    if (statement.hasParameter(QStringLiteral("KEYWORD1"))) {
        statement.setParam(QStringLiteral("KEYWORD1"), Value(query.keyword1));
        statement.setParam(QStringLiteral("KEYWORD2"), Value(query.keyword2));
        statement.setParam(QStringLiteral("KEYWORD3"), Value(query.keyword3));
    }
    // No error is turned into an empty result here, unlike in openFiltered: a failing open reaches
    // the caller.
    return statement.open();
}

// Lists the reports of a date range, newest day first, for one driver or for all when `driver` is
// empty. The test for M30_HISTORY stands in the join's ON clause on purpose: in the WHERE clause
// it would drop reports whose driver has no matching row, which now appear with a null name.
DataSet SearchDailyReports(const QDate &from, const QDate &to, const QString &driver) {
    QString sql = QStringLiteral("SELECT T10_CODE, T10_DATE, T10_MUSEN,T10_SYARYOU, M30_NAME, "
                                 "T10_GOUKEI\n"
                                 "FROM T10v LEFT JOIN M30 ON M30_CODE = T10_UNNTENN and "
                                 "M30_HISTORY = 0\n"
                                 "WHERE (T10_DATE BETWEEN :KEYWORD1 and :KEYWORD2)\n");
    // This test is repeated at the binding below; if the two differed, KEYWORD3 would be in the
    // text without a value or be set without being there.
    if (!driver.isEmpty())
        sql += QStringLiteral("and (T10_UNNTENN=:KEYWORD3)\n");
    sql += QStringLiteral("ORDER BY T10_DATE desc, M30_CODE, T10_CODE");
    db::Statement statement(DM->FDConnection1, sql);
    // KEYWORD1 and KEYWORD2 are dates here, not patterns as in the master search. The driver has
    // to stay KEYWORD3, since openFiltered asks about an error by that name.
    statement.setParam(QStringLiteral("KEYWORD1"), DateParam(from));
    statement.setParam(QStringLiteral("KEYWORD2"), DateParam(to));
    if (!driver.isEmpty())
        statement.setParam(QStringLiteral("KEYWORD3"), driver);
    return openFiltered(statement, driver);
}

namespace {

// The driver condition of the listing's two statements and its parameter.
QString listingDriverCondition(const QString &driver) {
    // A code of blanks only counts as no filter. Both statements of the listing take their
    // condition from here, so they cover the same reports.
    return driver.trimmed().isEmpty() ? QString() : QStringLiteral("AND T10_UNNTENN = :Untensyu\n");
}

// Opens one of the listing's statements; a driver code too long for the column finds nothing.
DataSet openListing(const QString &sql, const QDate &from, const QDate &to, const QString &driver) {
    // Both statements must use the parameter names From, To and, when filtered, Untensyu.
    db::Statement statement(DM->FDConnection1, sql);
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    // The statement itself is asked whether the driver condition is there, so the binding follows
    // the text and does not repeat the test on the code.
    const bool byDriver = statement.hasParameter(QStringLiteral("Untensyu"));
    if (byDriver)
        statement.setParam(QStringLiteral("Untensyu"), driver);
    try {
        return statement.open();
    } catch (const db::DbError &e) {
        // Without a driver condition no code can be to blame, so the error is passed on.
        if (!byDriver || !recfield::CannotMatch(e, QStringLiteral("Untensyu")))
            throw;
        return DataSet();
    }
}

// `v` as a value of a column of type `type`: the listing's columns keep the types of the header
// statement, whose zeros are whole numbers where the lines' amounts are not.
Value asColumnType(const Value &v, Value::Type type) {
    // A null stays null instead of turning into a zero. Types other than Int and Double pass
    // through unchanged.
    if (v.isNull())
        return v;
    if (type == Value::Type::Int)
        return Value(qint64(v.toInt64()));
    if (type == Value::Type::Double)
        return Value(v.toDouble());
    return v;
}

} // namespace

// Gives one header row for each report, with its totals, followed by one row for each of its lines
// that has a fare. A header row holds zero in T11_AMOUNT and a line row holds zero in T10_GOUKEI
// and the other totals, so adding up a column counts no amount twice. The work runs in four steps:
// read the headers, read the lines, append them in the headers' column layout, sort.
DataSet DailyReportListing(const QDate &from, const QDate &to, const QString &driver) {
    const QString where =
        QStringLiteral("WHERE T10_DATE BETWEEN :From AND :To\n") + listingDriverCondition(driver);
    // The constants at the end of the column list stand in for the values of a line and also
    // settle the type these columns have in the finished listing. T11_NO as 0.0 is what later
    // places a header above its lines.
    const DataSet headers = openListing(
        QStringLiteral(
            "SELECT T10_CODE, T10_DATE, T10_MUSEN, T10_SYARYOU\n"
            ", T10_UNNTENN, (select M30_NAME FROM M30V WHERE T10_UNNTENN=M30_CODE) as M30_NAME\n"
            ", T10_SOUKOU, T10_JISYA, T10_JOSYA_CNT, T10_JIGO_CNT, T10_JO_NINNZUU\n"
            ", T10_ZEI_CNT, T10_NENRYOU, T10_MISYUU, T10_GENSYUU, T10_GOUKEI, T10_ZEI, "
            "T10_KOUSOKU\n"
            ", 0.0 as T11_NO, '    ' as T11_M10_CODE, 0 as T11_AMOUNT, 0 as T11_KOUSOKU\n"
            "FROM T10V\n") +
            where + QStringLiteral("ORDER BY T10_DATE, T10_MUSEN, T10_UNNTENN, T10_CODE"),
        from, to, driver);
    // The listing takes its layout from the headers first, then gets the additional customer
    // column, and only then the rows.
    DataSet listing;
    TDM::CDS_INIT(headers, listing);
    const int customerName = listing.addColumn(QStringLiteral("M10_NAME"), Value::Type::Text);
    TDM::CDS_COPY(headers, listing);
    // A report as a whole has no customer, so its header row gets an empty text, the same value
    // the line statement gives when it finds no name.
    for (int r = 0; r < listing.rowCount(); ++r)
        listing.setValue(r, customerName, Value(QString()));
    // The line statement has the same WHERE clause, so without headers it could find nothing
    // either. A driver code that cannot match ends here too, before columns are looked up by name.
    if (listing.isEmpty())
        return listing;

    // The totals are selected as zeros because the header rows already carry them. The left join
    // also returns reports without lines; their amount becomes 0 through coalesce, and the loop
    // below passes over them.
    const DataSet lines = openListing(
        QStringLiteral(
            "SELECT T10_CODE, T10_DATE, T10_MUSEN, T10_SYARYOU\n"
            ", T10_UNNTENN, (select M30_NAME FROM M30V WHERE T10_UNNTENN=M30_CODE) as M30_NAME\n"
            ", 0 as T10_SOUKOU, 0 as T10_JISYA, 0 as T10_JOSYA_CNT, 0 as T10_JIGO_CNT, 0 as "
            "T10_JO_NINNZUU\n"
            ", 0 as T10_ZEI_CNT, 0 as T10_KOUSOKU, 0 as T10_NENRYOU, 0 as T10_MISYUU, 0 as "
            "T10_GENSYUU, 0 as T10_GOUKEI, 0 as T10_ZEI\n"
            ", T11_NO, coalesce(T11_M10_CODE,'') as T11_M10_CODE, coalesce(T11_AMOUNT,0) as "
            "T11_AMOUNT\n"
            ", coalesce(T11_KOUSOKU,0) as T11_KOUSOKU\n"
            ", coalesce((select M10_NAME FROM M10V WHERE T11_M10_CODE=M10_CODE),'') as M10_NAME\n"
            "FROM T10V\n"
            "LEFT JOIN T11V ON (T10_CODE=T11_CODE)\n") +
            where + QStringLiteral("ORDER BY T10_DATE, T10_MUSEN, T10_UNNTENN, T10_CODE, T11_NO"),
        from, to, driver);
    // The line statement's columns by the listing's names; its columns are in another order.
    QList<int> source;
    // Position c of `source` holds the place, in the line statement, of the listing's column c.
    // M10_NAME is included, as it was added to the listing before. A column added to one of the
    // two statements has to be added to the other under the same name, or this lookup has nothing
    // to find.
    for (const Column &column : listing.columns())
        source << lines.columnIndex(column.name);
    const int amount = lines.columnIndex(u"T11_AMOUNT");
    const int driverName = listing.columnIndex(u"M30_NAME");
    for (int r = 0; r < lines.rowCount(); ++r) {
        // A line without a fare (a toll alone) and a report without lines add nothing.
        if (lines.value(r, amount).toDouble() == 0)
            continue;
        // New rows go to the end, behind all the headers, and stay out of place until the sort
        // below.
        const int row = listing.appendRow();
        for (int c = 0; c < listing.columnCount(); ++c) {
            // The driver's name is on the header row only.
            const Value v = c == driverName ? Value(QString()) : lines.value(r, source.at(c));
            // The value is brought to the type of the listing's column, so header and line rows
            // hold the same type in a column. A null in the line stays null.
            listing.setValue(row, c, asColumnType(v, listing.column(c).type));
        }
    }
    // Moves each line under its report. Lines numbered 1 and 2 follow the header with its 0, so
    // T11_NO as the last key gives 0, 1, 2. This needs line numbers above zero.
    listing.sortBy({QStringLiteral("T10_DATE"), QStringLiteral("T10_MUSEN"),
                    QStringLiteral("T10_UNNTENN"), QStringLiteral("T10_CODE"),
                    QStringLiteral("T11_NO")});
    return listing;
}

// Lists the invoices dated in the range with two derived amounts. With T40_KURI 50,000, T40_NYUU
// 30,000 and T40_URI 20,000, Kurikosi is 20,000 and Seikyu 40,000; a null in one of the terms
// makes the result null. DenpyoCount counts the lines in T11v that name the invoice. The left join
// keeps an invoice whose customer is not in M10v, with a null name.
DataSet InvoiceList(const QDate &from, const QDate &to) {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT T40_CODE\n"
                       ", EXTRACT(DAY FROM T40_DATE) as SIMEBI\n"
                       ", T40_M10_CODE\n"
                       ", M10_NAME\n"
                       ", T40_KURI\n"
                       ", T40_NYUU\n"
                       ", T40_KURI-T40_NYUU as Kurikosi\n"
                       ", T40_URI\n"
                       ", T40_KURI-T40_NYUU+T40_URI as Seikyu\n"
                       ", (select count(*) from T11v where T11_T40_CODE=T40_CODE) as DenpyoCount\n"
                       ", T40_REPRINT\n"
                       "FROM T40v\n"
                       "left join M10v on T40_M10_CODE=M10_CODE\n"
                       "where T40_DATE between :From and :To\n"
                       "order by T40_DATE, T40_M10_CODE\n"
                       ";"));
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    return statement.open();
}

// The rows come from the procedure SEIKYUMEISAI, called with the invoice number; the invoice's and
// the customer's columns are joined on and repeat on each of them. PREVDATE is the latest date
// before this invoice's among the same customer's invoices, and null when there is none.
DataSet InvoicePrintRows(double invoice) {
    // The number is bound, not pasted into the text: one prepared form serves every invoice.
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral(
            "SELECT b.T40_CODE, b.T40_M10_CODE, b.T40_DATE, b.T40_KURI, b.T40_NYUU, b.T40_URI\n"
            ", EXTRACT(DAY FROM b.T40_DATE) as SIMEBI\n"
            ", (select count(*) from T11v where T11_T40_CODE=T40_CODE) as DenpyoCount\n"
            ", c.M10_NAME, c.M10_POST, c.M10_ADD1, c.M10_ADD2\n"
            ", a.rKBN, a.rDATE, a.rTIKETTO, a.rFNAME, a.rTNAME, a.rAMOUNT, a.rMUSEN, a.rBIKOU, "
            "a.rNKBN, a.rKOUSOKU\n"
            ", (select max(p.T40_DATE) from T40V p where p.T40_M10_CODE = b.T40_M10_CODE\n"
            "   and p.T40_DATE < b.T40_DATE) as PREVDATE\n"
            "from SEIKYUMEISAI(:Invoice) a\n"
            "left join T40v b on (RT40_CODE=T40_CODE)\n"
            "left join M10V c on (T40_M10_CODE=M10_CODE)\n"
            "order by RKBN, RDATE\n"
            ";"));
    statement.setParam(QStringLiteral("Invoice"), invoice);
    return statement.open();
}

// --- Outstanding balances and customer ledger

DataSet OutstandingBalances(const QDate &from, const QDate &to) {
    // Uses the same sums as InvoiceList and adds M10_CHIKU with the name M40v has for it. The
    // second left join hangs on the first: a customer missing from M10v leaves M10_CHIKU null and
    // so M40_NAME null too, but the invoice is still listed.
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT EXTRACT(DAY FROM T40_DATE) as SIMEBI\n"
                       ", T40_M10_CODE\n"
                       ", M10_NAME\n"
                       ", M10_CHIKU\n"
                       ", M40_NAME\n"
                       ", T40_KURI\n"
                       ", T40_NYUU\n"
                       ", T40_KURI-T40_NYUU as Kurikosi\n"
                       ", T40_URI\n"
                       ", (select count(*) from T11v where T11_T40_CODE=T40_CODE) as DenpyoCount\n"
                       ", T40_KURI-T40_NYUU+T40_URI as Seikyu\n"
                       "FROM T40v\n"
                       "left join M10v on T40_M10_CODE=M10_CODE\n"
                       "left join M40v on M10_CHIKU=M40_CODE\n"
                       "where T40_DATE between :From and :To\n"
                       "order by T40_DATE, T40_M10_CODE\n"));
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    return statement.open();
}

namespace {

// The customer-code bounds as texts of any length: the clerk's codes are bounds, not codes.
const QString kCodeRange = QStringLiteral("BETWEEN CAST(:CodeFrom AS VARCHAR(32)) "
                                          "AND CAST(:CodeTo AS VARCHAR(32))");

// Has to be called for each statement that contains kCodeRange. Both bounds are included and
// compared as text, character by character, so "10" comes before "9".
void setCodeRange(db::Statement &statement, const QString &codeFrom, const QString &codeTo) {
    statement.setParam(QStringLiteral("CodeFrom"), codeFrom);
    statement.setParam(QStringLiteral("CodeTo"), codeTo);
}

// What a line adds to the balance: its fare and its toll.
const QString kLineAmount =
    QStringLiteral("(COALESCE(d.T11_AMOUNT, 0) + COALESCE(d.T11_KOUSOKU, 0))");
// A line's date as T11T20V gives it: its daily report's, else its billing date.
const QString kLineDate = QStringLiteral("COALESCE(h.T10_DATE, d.T11_SDATE)");

} // namespace

DataSet CustomerLedgerOpenings(const QDate &day, const QString &codeFrom, const QString &codeTo) {
    // The sub-select sorts a customer's earlier invoices by date, newest first, and takes the
    // amount of the first one. COALESCE then falls back to M10_KURI and at last to 0, so each
    // customer in the range gets a number even without an invoice. An invoice dated exactly on
    // `day` does not count.
    db::Statement carried(
        DM->FDConnection1,
        QStringLiteral("SELECT M10_CODE as DM10_CODE, M10_NAME\n"
                       ", COALESCE((SELECT FIRST 1 T40_KURI-T40_NYUU+T40_URI FROM T40V\n"
                       "   WHERE T40_M10_CODE=M10_CODE AND T40_DATE<:Day\n"
                       "   ORDER BY T40_DATE desc), M10_KURI, 0) as KURIKOSI\n"
                       "FROM M10V\n"
                       "WHERE M10_CODE ") +
            kCodeRange + QStringLiteral("\nORDER BY M10_CODE"));
    carried.setParam(QStringLiteral("Day"), DateParam(day));
    setCodeRange(carried, codeFrom, codeTo);
    DataSet openings = carried.open();

    // The rows on the wrong side of `day` for the invoices: dated before it but on no invoice
    // closing before it, and dated on or after it but on an invoice closing before it. A line or
    // payment's invoice is the one its T40_CODE names; the billing run keeps every invoice's
    // sums equal to the rows naming it, so this holds whatever closing dates were typed.
    db::Statement corrections(
        DM->FDConnection1,
        QStringLiteral("SELECT CODE, SUM(AMOUNT) as AMOUNT FROM (\n"
                       // lines waiting for billing
                       "SELECT d.T11_M10_CODE as CODE, %1 as AMOUNT\n"
                       "  FROM T11 d LEFT JOIN T10 h ON h.T10_CODE=d.T11_CODE AND h.T10_HISTORY=0\n"
                       " WHERE d.T11_HISTORY=0 AND d.T11_T40_CODE=0 AND %2<:Day\n"
                       "UNION ALL\n"
                       // lines billed on a later closing date
                       "SELECT d.T11_M10_CODE, %1\n"
                       "  FROM T40 i JOIN T11 d ON d.T11_T40_CODE=i.T40_CODE AND d.T11_HISTORY=0\n"
                       "  LEFT JOIN T10 h ON h.T10_CODE=d.T11_CODE AND h.T10_HISTORY=0\n"
                       " WHERE i.T40_HISTORY=0 AND i.T40_DATE>=:Day AND %2<:Day\n"
                       "UNION ALL\n"
                       // lines of the period billed on an earlier closing date
                       "SELECT d.T11_M10_CODE, -%1\n"
                       "  FROM T10 h JOIN T11 d ON d.T11_CODE=h.T10_CODE AND d.T11_HISTORY=0\n"
                       "  JOIN T40 i ON i.T40_CODE=d.T11_T40_CODE AND i.T40_HISTORY=0\n"
                       " WHERE h.T10_HISTORY=0 AND h.T10_DATE>=:Day AND i.T40_DATE<:Day\n"
                       "UNION ALL\n"
                       // payments waiting for billing
                       "SELECT p.T20_M10_CODE, -COALESCE(p.T20_AMOUNT, 0)\n"
                       "  FROM T20 p\n"
                       " WHERE p.T20_HISTORY=0 AND p.T20_T40_CODE=0 AND p.T20_DATE<:Day\n"
                       "UNION ALL\n"
                       // payments credited on a later closing date
                       "SELECT p.T20_M10_CODE, -COALESCE(p.T20_AMOUNT, 0)\n"
                       "  FROM T40 i JOIN T20 p ON p.T20_T40_CODE=i.T40_CODE AND p.T20_HISTORY=0\n"
                       " WHERE i.T40_HISTORY=0 AND i.T40_DATE>=:Day AND p.T20_DATE<:Day\n"
                       "UNION ALL\n"
                       // payments of the period credited on an earlier closing date
                       "SELECT p.T20_M10_CODE, COALESCE(p.T20_AMOUNT, 0)\n"
                       "  FROM T20 p JOIN T40 i ON i.T40_CODE=p.T20_T40_CODE AND i.T40_HISTORY=0\n"
                       " WHERE p.T20_HISTORY=0 AND p.T20_DATE>=:Day AND i.T40_DATE<:Day\n"
                       ") WHERE CODE ")
                .arg(kLineAmount, kLineDate) +
            kCodeRange + QStringLiteral("\nGROUP BY CODE"));
    // A line or payment dated before `day` that the carried balance lacks is put in: lines add,
    // payments subtract. For one dated on or after `day` that the balance already holds, the sign
    // is reversed to take it out. With a carried balance of 40,000, an unbilled earlier line of
    // 1,500 gives 41,500. A payment of 5,000 dated after `day` but credited on an earlier invoice
    // is added back, because the ledger will show it in its own period.
    corrections.setParam(QStringLiteral("Day"), DateParam(day));
    setCodeRange(corrections, codeFrom, codeTo);
    const DataSet corrected = corrections.open();
    // The statement groups by code, so a code comes up once and no insert replaces another. Codes
    // that are null are already left out by the BETWEEN.
    QHash<QString, double> byCode;
    for (int r = 0; r < corrected.rowCount(); ++r)
        byCode.insert(corrected.value(r, 0).toString(), corrected.value(r, 1).toDouble());

    const int balance = openings.columnIndex(u"KURIKOSI");
    // Only customers from the first query are visited; a correction for a code without a row in
    // M10V has no opening to go to and is dropped.
    for (int r = 0; r < openings.rowCount(); ++r) {
        // A code without a correction yields 0.0 from the hash, and its row then keeps the value
        // the database gave.
        const double correction = byCode.value(openings.value(r, 0).toString());
        if (correction != 0)
            openings.setValue(r, balance,
                              Value(openings.value(r, balance).toDouble() + correction));
    }
    return openings;
}

// Returns, for each customer, a brought-forward row and then the entries of the period with the
// balance after each one in ZANDAKA. The opening balances are taken as of `from`, the first day of
// the entries, so that what lies before that day is in the opening and what follows is in the
// rows, with no overlap.
DataSet CustomerLedger(const QDate &from, const QDate &to, const QString &codeFrom,
                       const QString &codeTo) {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT M10_NAME, DM10_CODE, DDATE, DCODE, DNKBN, DTIKETTO, DFNAME, DTNAME, "
                       "DBIKOU, DAMOUNT, DKOUSOKU\n"
                       "FROM T11T20V left join M10v on DM10_CODE=M10_code\n"
                       "WHERE DDATE BETWEEN :From1 and :To1\n"
                       "AND DM10_CODE ") +
            kCodeRange + QStringLiteral("\nORDER BY DM10_CODE, DDATE, DNKBN"));
    statement.setParam(QStringLiteral("From1"), DateParam(from));
    statement.setParam(QStringLiteral("To1"), DateParam(to));
    setCodeRange(statement, codeFrom, codeTo);
    const DataSet lines = statement.open();
    const DataSet openings = CustomerLedgerOpenings(from, codeFrom, codeTo);

    // The ledger starts with the entries' own columns. ZANDAKA is added as the last one, so the
    // positions taken here hold for the rows of both sets.
    DataSet ledger(lines.columns());
    const int kind = ledger.columnIndex(u"DNKBN");
    const int amount = ledger.columnIndex(u"DAMOUNT");
    const int toll = ledger.columnIndex(u"DKOUSOKU");
    ledger.addColumn(QStringLiteral("ZANDAKA"), Value::Type::Double);
    // The values stand in the order of the SELECT list above, with ZANDAKA behind them: twelve in
    // all. A change to that list has to be made here as well. DNKBN gets -1, which tells these
    // rows from entries, whose branch below tests for 0.
    const auto broughtForward = [&](const QString &code, const QString &name, double amountDue) {
        ledger.appendRow({Value(name), Value(code), DateParam(from), Value(0.0), Value(qint64(-1)),
                          Value(QString()), Value(QString()), Value(QString()), Value(QString()),
                          Value(0.0), Value(0.0), Value(amountDue)});
    };

    // Both are in customer-code order: walk them side by side.
    int o = 0;
    // Starts over for each customer and is carried from one entry to the next.
    double running = 0;
    QString current;
    for (int r = 0; r < lines.rowCount(); ++r) {
        // Column 1 is DM10_CODE. The codes are compared as strings in the loops below, so the walk
        // works only while that order agrees with the ORDER BY of both statements.
        const QString code = lines.value(r, 1).toString();
        // The test for the first row is needed because `current` starts out empty, and an empty
        // code would otherwise not count as a new customer.
        if (r == 0 || code != current) {
            // Customers with a balance but nothing in the month come first.
            for (; o < openings.rowCount() && openings.value(o, 0).toString() < code; ++o) {
                // A customer with neither entries nor a balance is left out of the ledger.
                if (openings.value(o, 2).toDouble() != 0)
                    broughtForward(openings.value(o, 0).toString(), openings.value(o, 1).toString(),
                                   openings.value(o, 2).toDouble());
            }
            // Stays 0 for a customer who has entries but no opening row, for example because M10V
            // does not hold the code.
            running = 0;
            // Stepping past the opening here keeps the later loops from listing the customer a
            // second time.
            if (o < openings.rowCount() && openings.value(o, 0).toString() == code)
                running = openings.value(o++, 2).toDouble();
            // Written even when the balance is zero, so a customer with entries always begins with
            // this row.
            broughtForward(code, lines.value(r, 0).toString(), running);
            current = code;
        }
        QList<Value> row = lines.row(r);
        const qint64 k = row.at(kind).toInt64();
        // The toll counts only where DNKBN is 0. From an opening of 10,000, such an entry with a
        // fare of 3,000 and a toll of 500 leads to 13,500; an entry of another kind over 5,000
        // then leads to 8,500.
        const double moved = row.at(amount).toDouble() + (k == 0 ? row.at(toll).toDouble() : 0);
        running += k == 0 ? moved : -moved;
        // The row has the entries' columns only, so appending the balance puts it under ZANDAKA.
        row.append(Value(running));
        ledger.appendRow(std::move(row));
    }
    // Customers behind the last one with entries are still waiting here; when the period has no
    // entries, that is the whole list of openings.
    for (; o < openings.rowCount(); ++o) {
        if (openings.value(o, 2).toDouble() != 0)
            broughtForward(openings.value(o, 0).toString(), openings.value(o, 1).toString(),
                           openings.value(o, 2).toDouble());
    }
    return ledger;
}

// Sets T10_ZEI to ten times T10_ZEI_CNT in a fixed span of days and only where the two differ, so
// a second run finds nothing left to change. A null in either column makes the comparison unknown,
// and the row stays as it is. Firebird reads the dotted literals as day, month, year. The update
// goes to the table T10 and does not look at T10_HISTORY.
void CorrectDailyReportTax2021() {
    db::Statement statement(DM->FDConnection1,
                            QStringLiteral("update T10 set T10_ZEI=(T10_ZEI_CNT*10) \n"
                                           "where (T10_ZEI)<>(T10_ZEI_CNT*10)\n"
                                           "and T10_DATE>='01.09.2021' and "
                                           "T10_DATE<='27.10.2021'"));
    try {
        statement.execute();
    } catch (const db::DbError &e) {
        // A failure is logged and goes no further, so the caller carries on without knowing of it.
        DM->SqlLogOutput(e, QStringLiteral("日報の消費税補正に失敗しました"));
    }
}

// Has no condition: it rewrites T10_ZEI in the whole table, so 12 counts become 120 and a null
// count makes the tax null. A database error reaches the caller, in contrast to
// CorrectDailyReportTax2021.
void SetReportTaxFromCounts() {
    db::Statement(DM->FDConnection1, QStringLiteral("UPDATE T10 SET T10_ZEI = T10_ZEI_CNT*10;"))
        .execute();
}

// --- Work schedules

DataSet WorkScheduleRows(const QDate &from, const QDate &to, const QString &driver) {
    // A time as 10,000 + hours x 100 + minutes; the integer division needs whole minutes.
    const auto time = [](const char *column) {
        // 545 minutes become 545/60*100 = 900, plus the remainder 5, plus 10,000: 10905. The added
        // 10,000 keeps the leading zero of the hour, so the last four digits read 0905. A null
        // time gives 10000, the same as midnight. The single arg call fills all the places marked
        // %1.
        const QString c = QString::fromLatin1(column);
        return QStringLiteral(", (coalesce(%1, 0)/60*100)+Mod(coalesce(%1, 0),60)+10000 AS %1\n")
            .arg(c);
    };
    // Firebird counts weekdays from 0 for Sunday, which is the case that falls to the ELSE. The
    // driver's name comes from a sub-select, so a schedule row without a matching driver stays in
    // the result with a null name. Rows are in order of driver, then date.
    const QString sql =
        QStringLiteral("SELECT EXTRACT(DAY FROM T30_DATE) as HIDUKE\n"
                       ", CASE\n"
                       "WHEN EXTRACT(WEEKDAY FROM T30_DATE)=1 THEN '月'\n"
                       "WHEN EXTRACT(WEEKDAY FROM T30_DATE)=2 THEN '火'\n"
                       "WHEN EXTRACT(WEEKDAY FROM T30_DATE)=3 THEN '水'\n"
                       "WHEN EXTRACT(WEEKDAY FROM T30_DATE)=4 THEN '木'\n"
                       "WHEN EXTRACT(WEEKDAY FROM T30_DATE)=5 THEN '金'\n"
                       "WHEN EXTRACT(WEEKDAY FROM T30_DATE)=6 THEN '土'\n"
                       "ELSE '日' END as YOUBI\n"
                       ", T30_M30_CODE, (SELECT M30_NAME FROM M30v WHERE T30_M30_CODE=M30_CODE) as "
                       "M30_NAME\n") +
        time("T30_YFROM") + time("T30_YTO") + time("T30_SYUKKIN") + time("T30_TAISYA") +
        QStringLiteral(", coalesce(T30_SOUJIKAN, 0) AS T30_SOUJIKAN\n"
                       ", coalesce(T30_JIKANNGAI, 0) AS T30_JIKANNGAI\n"
                       ", coalesce(T30_SINNYA, 0) AS T30_SINNYA\n"
                       ", coalesce(T30_HANDLE, 0) AS T30_HANDLE\n"
                       ", coalesce(T30_SONOTA, 0) AS T30_SONOTA\n"
                       ", coalesce(T30_TEKIYOU, '') AS T30_TEKIYOU\n"
                       "FROM T30v\n"
                       "where T30_DATE between :From and :To\n") +
        (driver.trimmed().isEmpty() ? QString()
                                    : QStringLiteral("and T30_M30_CODE = :Untensyu\n")) +
        QStringLiteral("order by T30_M30_CODE, T30_DATE;");
    db::Statement statement(DM->FDConnection1, sql);
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    // Follows the text built above: a code that is empty or blank leaves the condition out and
    // lists all drivers.
    const bool byDriver = statement.hasParameter(QStringLiteral("Untensyu"));
    if (byDriver)
        statement.setParam(QStringLiteral("Untensyu"), driver.trimmed());
    try {
        return statement.open();
    } catch (const db::DbError &e) {
        // Only an error put down to the driver code becomes an empty result; without that
        // condition every error is passed on.
        if (!byDriver || !recfield::CannotMatch(e, QStringLiteral("Untensyu")))
            throw;
        return DataSet();
    }
}

// Gives each day on which the driver has a report once, earliest first, however many reports there
// are on it. The driver condition is always part of the text, so an empty code is looked up like
// any other instead of meaning all drivers.
QList<QDate> DailyReportDays(const QString &driver, const QDate &from, const QDate &to) {
    db::Statement statement(DM->FDConnection1, QStringLiteral("SELECT DISTINCT T10_DATE FROM T10V\n"
                                                              "WHERE T10_UNNTENN=:_CODE\n"
                                                              "and T10_DATE between :From and :To\n"
                                                              "order by T10_DATE;"));
    statement.setParam(QStringLiteral("_CODE"), driver);
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    QList<QDate> days;
    // Declared outside the try block so that a code that cannot match leaves it without rows, and
    // the loop below then returns an empty list.
    DataSet rows;
    try {
        rows = statement.open();
    } catch (const db::DbError &e) {
        if (!recfield::CannotMatch(e, QStringLiteral("_CODE")))
            throw;
    }
    for (int r = 0; r < rows.rowCount(); ++r)
        days << rows.value(r, 0).toDate();
    return days;
}

// Returns the numbers stored in C30V under the shift keys, by the part of the key behind the
// common beginning.
QHash<QString, int> WorkShiftSettings() {
    // The key made from an empty text serves as the common beginning of the shift keys. This holds
    // only while KinmuShiftKey puts its argument at the very end.
    const QString prefix = ctl::KinmuShiftKey(QString());
    db::Statement statement(DM->FDConnection1,
                            QStringLiteral("SELECT C30_KEY, C30_NUM FROM C30V\n"
                                           "WHERE C30_KEY STARTING WITH :Prefix;"));
    // STARTING WITH takes the text literally, so an underscore in the key is no wildcard as it
    // would be in LIKE.
    statement.setParam(QStringLiteral("Prefix"), prefix);
    const DataSet rows = statement.open();
    QHash<QString, int> shifts;
    // A key without a number is left out of the map, so it looks the same to the caller as a key
    // that does not exist. A fraction is cut off, not rounded: 2.7 gives 2.
    for (int r = 0; r < rows.rowCount(); ++r)
        if (!rows.value(r, 1).isNull())
            shifts.insert(rows.value(r, 0).toString().mid(prefix.size()),
                          static_cast<int>(rows.value(r, 1).toDouble()));
    return shifts;
}

// --- Payments

DataSet SearchPayments(const QDate &from, const QDate &to, const QString &customer) {
    // Every live line of a voucher counts in its total, so a voucher whose first line was left
    // empty is listed too.
    QString sql = QStringLiteral("SELECT T20_CODE, T20_DATE, M10_NAME, sum(T20_AMOUNT) as "
                                 "T20_AMOUNT\n"
                                 "FROM T20v left join M10v on (T20_M10_CODE=M10_CODE)\n"
                                 "WHERE (T20_DATE BETWEEN :KEYWORD1 and :KEYWORD2)\n");
    // An empty customer code lists the vouchers of all customers.
    if (!customer.isEmpty())
        sql += QStringLiteral("and (T20_M10_CODE=:KEYWORD3)\n");
    // A result row stands for one combination of date, voucher and customer name, so a voucher's
    // lines are added up only as far as they share these. The sum passes over null amounts and is
    // itself null when a group has nothing else.
    sql += QStringLiteral("GROUP BY T20_DATE, T20_CODE, M10_NAME\n"
                          "ORDER BY T20_DATE desc, T20_CODE, M10_NAME");
    db::Statement statement(DM->FDConnection1, sql);
    statement.setParam(QStringLiteral("KEYWORD1"), DateParam(from));
    statement.setParam(QStringLiteral("KEYWORD2"), DateParam(to));
    if (!customer.isEmpty())
        statement.setParam(QStringLiteral("KEYWORD3"), customer);
    // The customer is bound as KEYWORD3, the name openFiltered looks for when it decides whether
    // an error means no match.
    return openFiltered(statement, customer);
}

// Reads the table T20 with no condition on T20_HISTORY, so rows with any history number count.
int PaymentHistoryMax(double voucher) {
    db::Statement statement(
        DM->FDConnection1, QStringLiteral("SELECT max(T20_HISTORY) FROM T20 WHERE T20_CODE=:CODE"));
    statement.setParam(QStringLiteral("CODE"), voucher);
    const Value highest = statement.singleValue();
    // max over no rows gives one null, not an empty result. A voucher without rows therefore
    // returns -1, which is distinct from a voucher whose only history number is 0.
    return highest.isNull() ? -1 : int(highest.toInt64());
}

// Lists single payment rows, not voucher totals as SearchPayments does. Only the ORDER BY depends
// on `order`: ByCustomer sorts by customer first, any other value by date first, and both then go
// by T20_CODE and T20_KUBUN.
DataSet PaymentDailyReport(const QDate &from, const QDate &to, PaymentOrder order) {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT T20_CODE, T20_DATE, T20_M10_CODE\n"
                       ", (select M10_NAME FROM M10V WHERE T20_M10_CODE=M10_CODE) as M10_NAME\n"
                       ", T20_KUBUN, T20_AMOUNT, T20_GINKOU, T20_TEGNO, T20_MANKBI, T20_SDATE\n"
                       "FROM T20V\n"
                       "WHERE T20_DATE BETWEEN :From AND :To\n") +
            (order == PaymentOrder::ByCustomer
                 ? QStringLiteral("ORDER BY T20_M10_CODE, T20_CODE, T20_KUBUN")
                 : QStringLiteral("ORDER BY T20_DATE, T20_CODE, T20_KUBUN")));
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    return statement.open();
}

} // namespace vornex::query

// --- Sales reports

namespace vornex::query {

// Adds up the reports of each driver and puts the highest sum of T10_GENSYUU and T10_MISYUU first,
// with the driver's code deciding between equals. The coalesce in the ORDER BY is needed because a
// null in one of the two sums would make their total null and upset the ranking. In ZEIBETU a
// report with a null in either amount is left out of the sum.
DataSet DriverSalesRanking(const QDate &from, const QDate &to) {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT T10_UNNTENN, M30_NAME\n"
                       ", sum(T10_GENSYUU) as T10_GENSYUU\n"
                       ", sum(T10_MISYUU) as T10_MISYUU\n"
                       ", sum(T10_GOUKEI-T10_ZEI) as ZEIBETU\n"
                       ", sum(T10_ZEI) as T10_ZEI\n"
                       ", sum(T10_GOUKEI) as T10_GOUKEI\n"
                       ", sum(T10_KOUSOKU) as T10_KOUSOKU\n"
                       "FROM T10v left join M30v on(T10_UNNTENN=M30_CODE)\n"
                       "where T10_DATE between :From and :To\n"
                       "group by T10_UNNTENN,M30_NAME\n"
                       "order by coalesce(sum(T10_GENSYUU),0)+coalesce(sum(T10_MISYUU),0) desc"
                       ", T10_UNNTENN\n"));
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    return statement.open();
}

// KADOU counts reports, not calendar days, and the DAY_ columns are averages over it: a T10_SOUKOU
// of 1,200 from 20 reports gives 60. A group holds at least one report, so dividing by the count
// needs no guard; the sums of T10_SOUKOU and T10_NENRYOU can be zero, and the CASE then gives 0
// instead of a division error. T10_GOUKEI is given here with T10_ZEI taken off, unlike the column
// of that name in DriverSalesRanking.
DataSet VehicleMonthlySales(const QDate &from, const QDate &to) {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT T10_MUSEN, M50_BUSYO, M20_NAME\n"
                       ", count(*) as KADOU\n"
                       ", sum(T10_SOUKOU) as T10_SOUKOU\n"
                       ", sum(T10_JISYA) as T10_JISYA\n"
                       ", sum(T10_SOUKOU-T10_JISYA) as KUUSYA\n"
                       ", case sum(T10_SOUKOU)\n"
                       "    when 0 then 0\n"
                       "    else sum(T10_JISYA)/sum(T10_SOUKOU)*100\n"
                       "  end JISYARITU\n"
                       ", sum(T10_JOSYA_CNT) as T10_JOSYA_CNT\n"
                       ", sum(T10_JO_NINNZUU) as T10_JO_NINNZUU\n"
                       ", sum(T10_GOUKEI-T10_ZEI) as T10_GOUKEI\n"
                       ", sum(T10_NENRYOU) as T10_NENRYOU\n"
                       ", round(sum(T10_SOUKOU)/count(*),0) as DAY_SOUKOU\n"
                       ", round(sum(T10_JOSYA_CNT)/count(*),0) as DAY_JOSYA_CNT\n"
                       ", round(sum(T10_JO_NINNZUU)/count(*),0) as DAY_JO_NINNZUU\n"
                       ", round(sum(T10_GOUKEI-T10_ZEI)/count(*),0) as DAY_UNSYUU\n"
                       ", case sum(T10_SOUKOU)\n"
                       "    when 0 then 0\n"
                       "    else round(sum(T10_GOUKEI)/sum(T10_SOUKOU),0)\n"
                       "  end KM_UNSYUU\n"
                       ", case sum(T10_NENRYOU)\n"
                       "    when 0 then 0\n"
                       "    else round(sum(T10_GOUKEI)/sum(T10_NENRYOU),0)\n"
                       "  end as KM_NENRYOU\n"
                       ", case sum(T10_NENRYOU)\n"
                       "    when 0 then 0\n"
                       "    else round(sum(T10_SOUKOU)/sum(T10_NENRYOU),1)\n"
                       "  end as KM_SOUKOU\n"
                       "FROM T10v\n"
                       "left join M50v on (M50_CODE=T10_MUSEN)\n"
                       "left join M20v on (M50_BUSYO=M20_CODE)\n"
                       "where T10_DATE between :From and :To\n"
                       "group by T10_MUSEN, M50_BUSYO, M20_NAME\n"
                       "order by T10_MUSEN\n"));
    statement.setParam(QStringLiteral("From"), DateParam(from));
    statement.setParam(QStringLiteral("To"), DateParam(to));
    return statement.open();
}

} // namespace vornex::query

// --- Ride import

namespace vornex::query {

// Returns the whole of M50V, without a filter and in order of code.
DataSet RideImportVehicles() {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT M50_CODE, M50_SYARYOU FROM M50V ORDER BY M50_CODE"));
    return statement.open();
}

// Returns one row for each line of the reports in the range. The inner join leaves out reports
// without lines, and equal lines are all kept, so they can be counted. A null T11_TIKETTO becomes
// an empty text and compares equal to a ride without one, while T11_AMOUNT and T11_KOUSOKU may
// still be null. There is no ORDER BY, so callers must not rely on the order.
DataSet ImportedRideKeys(const QDate &from, const QDate &to) {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT T10_DATE, T10_UNNTENN, T10_SYARYOU, T11_M10_CODE,\n"
                       "  coalesce(T11_TIKETTO, '') AS T11_TIKETTO, T11_AMOUNT, T11_KOUSOKU\n"
                       "FROM T10V JOIN T11V ON T11_CODE = T10_CODE\n"
                       "WHERE T10_DATE BETWEEN :DateFrom AND :DateTo"));
    statement.setParam(QStringLiteral("DateFrom"), DateParam(from));
    statement.setParam(QStringLiteral("DateTo"), DateParam(to));
    return statement.open();
}

} // namespace vornex::query

namespace vornex::query {

// RDB$DATABASE has exactly one row, so the query returns one row if any of the seven views holds
// something and none otherwise. EXISTS needs no more than a first row from a view, which keeps
// this cheap on full tables. A failing query throws and must not be taken for an empty database.
bool HoldsNoCompanyData() {
    db::Statement statement(
        DM->FDConnection1,
        QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM M10V)"
                       " OR EXISTS (SELECT 1 FROM M20V) OR EXISTS (SELECT 1 FROM M30V)"
                       " OR EXISTS (SELECT 1 FROM M40V) OR EXISTS (SELECT 1 FROM M50V)"
                       " OR EXISTS (SELECT 1 FROM T10V) OR EXISTS (SELECT 1 FROM T20V)"));
    return statement.open().isEmpty();
}

} // namespace vornex::query
