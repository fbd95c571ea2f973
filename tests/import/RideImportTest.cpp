// The ride import on a fresh embedded database: files of both encodings and their faults, the
// split of a long day into two reports, a file imported twice, and the billing of imported rides
// against the same rides typed in.

#include "../billing/BillingSupport.h"

#include "IniFile.h"
#include "Kurikoshi.h"
#include "RideImport.h"
#include "Sjis.h"

#include <QTemporaryDir>

namespace vornex::test {
namespace {

using rides::CheckResult;
using rides::ImportResult;

// Taken once when the test program starts and passed to every check in these tests, so a run that
// crosses midnight keeps a single notion of today. It has to stay above kDay and kOld, because
// globals of one source file are initialised in the order they are written.
const QDate kToday = QDate::currentDate();
// A day well inside the editable months, and the last day before the carry-over limit.
const QDate kDay = kToday.addDays(-2);
const QDate kOld = KurikoshiCutoff(kToday, 2).addDays(-1);

// The date form used both in the CSV texts and in the strings that StoredLines and InvoiceTexts
// build, so all of them compare as plain text.
QString ymd(const QDate &d) {
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

// Replaces {D} by the ride day and {OLD} by the day before the carry-over limit.
QString dated(QString text) {
    // The parameter is a copy, so replacing in place leaves the caller's string alone. Text
    // without a placeholder comes back unchanged, which lets Utf8 be used on any fragment.
    return text.replace(QStringLiteral("{D}"), ymd(kDay))
        .replace(QStringLiteral("{OLD}"), ymd(kOld));
}

// Fills the code and a name built from it, for example 運転者0101 for code 0101.
void AddDriver(const QString &code) {
    Exec(QStringLiteral("INSERT INTO M30 (M30_CODE, M30_NAME) VALUES (:c, :n)"),
         {{QStringLiteral("c"), code}, {QStringLiteral("n"), QStringLiteral("運転者") + code}});
}

// The row's key is the radio number and the vehicle number is a plain column. Rides may name
// either one: 102 and 5678 lead to the same row.
void AddVehicle(const QString &radio, const QString &vehicle) {
    Exec(QStringLiteral("INSERT INTO M50 (M50_CODE, M50_SYARYOU) VALUES (:c, :s)"),
         {{QStringLiteral("c"), radio}, {QStringLiteral("s"), vehicle}});
}

// The codes that count as known in these tests. Anything else, such as customer 9999 or driver
// 0999, must be reported as a problem, so adding such a code here would break those cases. The
// rows go into the current database, so a BillingDataModule must exist first.
void AddMasters() {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 20);
    AddDriver(QStringLiteral("0101"));
    AddDriver(QStringLiteral("0102"));
    AddVehicle(QStringLiteral("101"), QStringLiteral("1234"));
    AddVehicle(QStringLiteral("102"), QStringLiteral("5678"));
}

CheckResult Check(const QByteArray &content) {
    return rides::CheckRides(content, rides::DefaultProfile(), kToday);
}

QByteArray Utf8(const QString &text) {
    return dated(text).toUtf8();
}

// For queries with one numeric result. The value passes through a double, which holds whole
// numbers exactly far beyond any row count met here.
long long Count(const QString &sql) {
    return Query(sql).value(0, 0).toDouble();
}

// Rides of one file as "date|driver|radio|vehicle|line|customer|fare|toll|sdate|ticket|remark",
// in report and line order.
QStringList StoredLines() {
    // The order by report and then line number makes list positions meaningful to callers. The
    // coalesce calls make a null ticket or remark read the same as an empty one. The inner join
    // means a report without lines doesn't appear at all.
    const DataSet rows = Query(QStringLiteral(
        "SELECT T10_DATE, T10_UNNTENN, T10_MUSEN, T10_SYARYOU, T11_NO, T11_M10_CODE, T11_AMOUNT, "
        "T11_KOUSOKU, T11_SDATE, coalesce(T11_TIKETTO, ''), coalesce(T11_BIKOU, '') "
        "FROM T10V JOIN T11V ON T11_CODE = T10_CODE ORDER BY T10_CODE, T11_NO"));
    QStringList out;
    // QString::number gives a double six significant digits, so 1030 prints as "1030" but an
    // amount of a million or more would turn into exponent form. Expected strings must stay below
    // that.
    for (int r = 0; r < rows.rowCount(); ++r)
        out << QStringList{ymd(rows.value(r, 0).toDate()),
                           rows.value(r, 1).toString().trimmed(),
                           rows.value(r, 2).toString().trimmed(),
                           rows.value(r, 3).toString().trimmed(),
                           QString::number(rows.value(r, 4).toInt()),
                           rows.value(r, 5).toString().trimmed(),
                           QString::number(rows.value(r, 6).toDouble()),
                           QString::number(rows.value(r, 7).toDouble()),
                           ymd(rows.value(r, 8).toDate()),
                           rows.value(r, 9).toString().trimmed(),
                           rows.value(r, 10).toString().trimmed()}
                   .join(QLatin1Char('|'));
    return out;
}

class RideImportTest : public ::testing::Test {
protected:
    // Runs after the fixture is constructed, so the data module below already exists when the
    // master rows are inserted. GoogleTest builds a new fixture for each test, so the rows are
    // added afresh every time.
    void SetUp() override { AddMasters(); }
    BillingDataModule t;
};

struct FileCase {
    const char *name;
    bool shiftJis;
    // Held as UTF-16 and encoded only inside the loop, so one literal form serves both file
    // encodings. The date placeholders are still in it.
    const char16_t *csv;
    // "line:words" of each problem expected, in order; none: the file imports.
    QStringList problems;
    // Reports and lines that the sound rows still form, even where other rows have problems: a
    // file with one good and one bad row expects 1 and 1 here.
    int reports;
    int lines;
};

TEST_F(RideImportTest, ChecksEachFileAsTheEntryScreenWould) {
    const QList<FileCase> cases = {
        {"utf8",
         false,
         u"日付,運転者,無線,得意先,料金,高速,チケット\n"
         u"{D},0101,101,0001,1500,,T1\n"
         u"{D},0101,101,0002,2300,700,T2\n",
         {},
         1,
         2},
        {"shift-jis, quoted commas and line break",
         true,
         u"日付,運転者,車両,得意先,料金,備考\r\n"
         u"{D},0102,5678,0001,\"1,200\",\"A,B\"\r\n"
         u"\"{D}\",0102,5678,0002,900,\"病院\"\r\n",
         {},
         1,
         2},
        {"missing fare column",
         false,
         u"日付,運転者,無線,得意先\n{D},0101,101,0001\n",
         {QStringLiteral("1:料金")},
         0,
         0},
        {"row missing a column",
         false,
         u"日付,運転者,無線,得意先,料金\n{D},0101,101,0001,1000\n{D},0101,101,0001\n",
         {QStringLiteral("3:列の数"), QStringLiteral("3:料金が空")},
         1,
         1},
        {"unknown customer",
         false,
         u"日付,運転者,無線,得意先,料金\n{D},0101,101,9999,1000\n",
         {QStringLiteral("2:得意先コード「9999」")},
         0,
         0},
        {"unknown driver and vehicle",
         false,
         u"日付,運転者,無線,車両,得意先,料金\n{D},0999,101,5678,0001,1000\n",
         {QStringLiteral("2:車両番号「5678」"), QStringLiteral("2:運転者コード「0999」")},
         0,
         0},
        {"date before the carry-over limit",
         false,
         u"日付,運転者,無線,得意先,料金\n{OLD},0101,101,0001,1000\n{D},0101,101,0001,800\n",
         {QStringLiteral("2:データ繰越日より前")},
         1,
         1},
        {"fare that is not a number",
         false,
         u"日付,運転者,無線,得意先,料金\n{D},0101,101,0001,abc\n{D},0101,101,0001,-5\n",
         {QStringLiteral("2:料金「abc」は数値ではありません"), QStringLiteral("3:範囲外")},
         0,
         0},
        {"character the database cannot store",
         false,
         u"日付,運転者,無線,得意先,料金,備考\n{D},0101,101,0001,1000,①番\n",
         {QStringLiteral("2:備考「①番」")},
         0,
         0},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = dated(QString::fromUtf16(c.csv));
        const QByteArray content = c.shiftJis ? toSjis(text) : text.toUtf8();
        const CheckResult check = Check(content);
        // CheckRides receives bare bytes and no hint, so the encoding named here was worked out
        // from the content.
        EXPECT_EQ(check.encoding,
                  c.shiftJis ? QStringLiteral("Shift-JIS") : QStringLiteral("UTF-8"));
        QStringList problems;
        for (const rides::Problem &p : check.problems)
            problems << QString::number(p.line) + QLatin1Char(':') + p.message;
        // The sizes must agree before the loop below indexes both lists. A failed ASSERT leaves
        // the whole test, so the remaining cases don't run either.
        ASSERT_EQ(problems.size(), c.problems.size()) << problems.join(u'\n').toStdString();
        for (int i = 0; i < problems.size(); ++i)
            EXPECT_TRUE(problems.at(i).startsWith(c.problems.at(i).section(u':', 0, 0) + u':') &&
                        problems.at(i).contains(c.problems.at(i).section(u':', 1)))
                << problems.at(i).toStdString();
        EXPECT_EQ(check.reports.size(), c.reports);
        EXPECT_EQ(check.newRides(), c.lines);

        // Nothing is written while a problem remains.
        if (!check.ok()) {
            // No case in this loop is ever imported successfully, the faultless ones being only
            // checked, so an empty T11 proves that the refused import wrote no line.
            EXPECT_THROW(rides::ImportRides(check, false), VornexError);
            EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM T11")), 0);
        }
    }
}

TEST_F(RideImportTest, WritesTheReportAsTheEntryScreenSavesIt) {
    const QString text = dated(
        QStringLiteral("日付,運転者,車両,得意先,料金,高速,発地,発地名,着地,着地名,チケット,備考\r\n"
                       "{D},0102,5678,0002,\"1,200\",300,01,駅前,02,病院,A-1,\"x,y\"\r\n"
                       "{D},0102,5678,0001,900,,,,,,,\r\n"));
    const CheckResult check = Check(toSjis(text));
    ASSERT_TRUE(check.ok());
    const ImportResult result = rides::ImportRides(check, false);
    ASSERT_EQ(result.reportNumbers.size(), 1);
    EXPECT_EQ(result.lines, 2);

    TNippouHederRec h;
    ASSERT_TRUE(h.RecRead(result.reportNumbers.first(), 0));
    EXPECT_EQ(h.DATES(), kDay);
    EXPECT_EQ(h.UNNTENNS(), QStringLiteral("0102"));
    EXPECT_EQ(h.MUSENS(), QStringLiteral("102")); // found from the vehicle number
    EXPECT_EQ(h.SYARYOUS(), QStringLiteral("5678"));
    // Fares and tolls together: 1200 + 900 + 300 = 2400. The line's own AMOUNT, checked further
    // down, is the fare without its toll.
    EXPECT_EQ(h.MISYUU(), 2400);
    EXPECT_EQ(h.GOUKEI(), 2400);
    EXPECT_EQ(h.KOUSOKU(), 300);

    TNippouDetailRec d;
    ASSERT_TRUE(d.RecRead(result.reportNumbers.first(), 1, 0));
    EXPECT_EQ(d.M10_CODE(), QStringLiteral("0002"));
    EXPECT_EQ(d.AMOUNT(), 1200);
    EXPECT_EQ(d.KOUSOKU(), 300);
    EXPECT_EQ(d.M40_FNAME(), QStringLiteral("駅前"));
    EXPECT_EQ(d.M40_TNAME(), QStringLiteral("病院"));
    EXPECT_EQ(d.TIKETTO(), QStringLiteral("A-1"));
    EXPECT_EQ(d.BIKOU(), QStringLiteral("x,y"));
    // The billing date depends on the customer as well as the ride day, so the expected value is
    // looked up for each line's customer rather than written as a constant.
    EXPECT_EQ(d.SDATE(), TTokuisakiRec().GetSeikyubi(QStringLiteral("0002"), kDay));
    EXPECT_EQ(d.SYSEIF(), 1);
    ASSERT_TRUE(d.RecRead(result.reportNumbers.first(), 2, 0));
    EXPECT_EQ(d.SDATE(), TTokuisakiRec().GetSeikyubi(QStringLiteral("0001"), kDay));

    // The driver's work-schedule day, as the entry screen leaves it.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM T30V WHERE T30_M30_CODE = '0102' "
                                   "AND T30_DATE = '") +
                    kDay.toString(Qt::ISODate) + QStringLiteral("'")),
              1);
}

TEST_F(RideImportTest, ContinuesTheThirtyFirstRideOfADayInAFurtherReport) {
    QString text = QStringLiteral("日付,運転者,無線,得意先,料金,チケット\n");
    // Each ride gets its own fare and ticket, 1001 with ticket 1 up to 1031 with ticket 31, so a
    // stored line can be traced back to its row.
    for (int i = 1; i <= 31; ++i)
        text += QStringLiteral("{D},0101,101,0001,%1,%2\n").arg(1000 + i).arg(i);
    const CheckResult check = Check(Utf8(text));
    ASSERT_TRUE(check.ok());
    ASSERT_EQ(check.reports.size(), 2);
    const ImportResult result = rides::ImportRides(check, false);
    ASSERT_EQ(result.reportNumbers.size(), 2);
    const QStringList lines = StoredLines();
    ASSERT_EQ(lines.size(), 31);
    EXPECT_TRUE(lines.at(29).contains(QStringLiteral("|101|1234|30|0001|1030|")));
    EXPECT_TRUE(lines.at(30).contains(QStringLiteral("|101|1234|1|0001|1031|")))
        << lines.at(30).toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(DISTINCT T10_CODE) FROM T10V "
                                   "WHERE T10_UNNTENN = '0101'")),
              2);
}

TEST_F(RideImportTest, ImportingTheSameFileAgainAddsNothing) {
    // Two identical ticketless rides are two rides, once.
    const QByteArray content = Utf8(QStringLiteral("日付,運転者,無線,得意先,料金\n"
                                                   "{D},0101,101,0001,1000\n"
                                                   "{D},0101,101,0001,1000\n"
                                                   "{D},0102,102,0002,2500\n"));
    const ImportResult first = rides::ImportRides(Check(content), false);
    EXPECT_EQ(first.lines, 3);
    const QStringList stored = StoredLines();

    const CheckResult again = Check(content);
    // Rides already stored are counted, not reported as problems, so the check passes with no
    // reports left to write. Importing that empty result is allowed and adds 0 lines.
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.alreadyImported, 3);
    EXPECT_TRUE(again.reports.isEmpty());
    const ImportResult second = rides::ImportRides(again, false);
    EXPECT_EQ(second.lines, 0);
    EXPECT_TRUE(rides::Summary(second).contains(QStringLiteral("取込済みの3件")));
    EXPECT_EQ(StoredLines(), stored);

    // A file with one ride more adds that one only.
    const CheckResult more = Check(content + Utf8(QStringLiteral("{D},0101,101,0001,1000\n")));
    // The file now has three identical rows for driver 0101 against two stored. Matching goes by
    // count: two are taken as known, the third is new, and driver 0102's ride makes the known
    // total 3.
    EXPECT_EQ(more.alreadyImported, 3);
    EXPECT_EQ(more.newRides(), 1);
}

TEST_F(RideImportTest, LeavesOutTheFaultyRowsOnlyWhenAsked) {
    const CheckResult check = Check(Utf8(QStringLiteral("日付,運転者,無線,得意先,料金\n"
                                                        "{D},0101,101,0001,1000\n"
                                                        "{D},0101,101,9999,1000\n")));
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.faultyLines, QList<int>{3});
    EXPECT_THROW(rides::ImportRides(check, false), VornexError);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM T10")), 0);
    // The same check result is used again after the refusal. With true, the row for customer 9999
    // is skipped and counted in leftOut while the good row is stored.
    const ImportResult result = rides::ImportRides(check, true);
    EXPECT_EQ(result.lines, 1);
    EXPECT_EQ(result.leftOut, 1);
}

TEST_F(RideImportTest, ReadsTheColumnsOfANamedProfile) {
    // Declared before the IniFile so that it is destroyed after it; the directory is deleted with
    // its contents at that point.
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("vornex.ini")));
    rides::Profile maker;
    maker.name = QStringLiteral("メーカーA");
    // A column is given by its title or by its position counted from 1. Here "2" picks 乗車日, the
    // second column of the file below, while the other fields go by title.
    maker.columns = {{rides::Field::Date, QStringLiteral("2")},
                     {rides::Field::Driver, QStringLiteral("乗務員")},
                     {rides::Field::Radio, QStringLiteral("号車")},
                     {rides::Field::Customer, QStringLiteral("顧客")},
                     {rides::Field::Fare, QStringLiteral("運賃")}};
    rides::SaveProfile(ini, maker);
    // The standard profile is listed first although only the other one was saved.
    EXPECT_EQ(rides::ProfileNames(ini),
              (QStringList{QStringLiteral("標準"), QStringLiteral("メーカーA")}));
    const rides::Profile read = rides::LoadProfile(ini, QStringLiteral("メーカーA"));
    // A field the profile doesn't assign reads back empty, and the file is still accepted without
    // a toll column.
    EXPECT_TRUE(read.columns.value(rides::Field::Toll).isEmpty());
    EXPECT_THROW(rides::LoadProfile(ini, QStringLiteral("未登録")), VornexError);

    const CheckResult check =
        rides::CheckRides(Utf8(QStringLiteral("伝票,乗車日,乗務員,号車,顧客,運賃\n"
                                              "7,{D},0101,101,0001,1000\n")),
                          read, kToday);
    ASSERT_TRUE(check.ok());
    ASSERT_EQ(check.newRides(), 1);
    EXPECT_EQ(check.reports.first().rides.first().fare, 1000);
}

// The invoices of a billing run, without their numbers.
QStringList InvoiceTexts() {
    QStringList out;
    for (const Invoice &i : LiveInvoices())
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(i.customer.trimmed(), ymd(i.date))
                   .arg(i.kuri)
                   .arg(i.nyuu)
                   .arg(i.uri);
    return out;
}

// A plain TEST without the fixture, because it needs two databases in turn. Each block's data
// module is destroyed before the next one is built, so the typed run can't see the imported rides.
TEST(RideImportBilling, ImportedRidesBillAsTypedOnes) {
    const QString text = dated(QStringLiteral("日付,運転者,無線,得意先,料金,高速\n"
                                              "{D},0101,101,0001,1000,200\n"
                                              "{D},0101,101,0002,2500,\n"
                                              "{D},0102,102,0002,3100,450\n"));
    // The last day of the ride's month: go to its first day, add a month, step back one day. This
    // works for months of any length.
    const QDate runDate = QDate(kDay.year(), kDay.month(), 1).addMonths(1).addDays(-1);
    QStringList imported;
    {
        BillingDataModule t;
        AddMasters();
        rides::ImportRides(Check(text.toUtf8()), false);
        ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(runDate));
        imported = InvoiceTexts();
    }
    QStringList typed;
    {
        BillingDataModule t;
        AddMasters();
        // Typed: each line with the billing date the entry screen fills in for its customer.
        const auto line = [](const QString &customer, double fare, double toll) {
            // Reads the customer's master row, so it may be called only after AddMasters has run
            // in this block.
            return Line{customer, TTokuisakiRec().GetSeikyubi(customer, kDay), fare, toll};
        };
        // The two reports mirror the file's grouping by driver: 0101's two rides here, 0102's
        // single ride in the next. An empty toll in the file corresponds to 0.
        WriteReport(
            1, {line(QStringLiteral("0001"), 1000, 200), line(QStringLiteral("0002"), 2500, 0)});
        WriteReport(2, {line(QStringLiteral("0002"), 3100, 450)});
        ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(runDate));
        typed = InvoiceTexts();
    }
    // Without this, two billing runs that both produced no invoices would compare equal and the
    // test would pass without proving anything.
    EXPECT_FALSE(imported.isEmpty());
    EXPECT_EQ(imported, typed);
}

} // namespace
} // namespace vornex::test
