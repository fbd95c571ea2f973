#pragma once

// The named queries below the windows: each builds its statement here and answers a DataSet
// (or does its one write), so that lists, searches and reports hold no SQL and can be tested
// without a window. Database errors reach the caller as db::DbError.

#include "DataSet.h"

#include <QDate>
#include <QHash>
#include <QString>

namespace vornex::query {

// The longest keyword the master search takes.
inline constexpr int kSearchKeywordChars = 100;

// The SELECT of the master search list and its three parameters.
struct MasterSearch {
    QString sql;
    QString keyword1; // code: the keyword cut to the master's code width
    QString keyword2; // name
    QString keyword3; // kana reading: half-width katakana, at most 18 bytes
};

// The search over the live rows of master `table` ("M10" ... "M50"): code, name (the vehicle
// number for M50) and reading, where the code, the name or the reading begins with the
// keyword (contains it when `fuzzy`), in code order or reading order (`kanaOrder`). A keyword
// of blanks lists every row.
MasterSearch BuildMasterSearch(const QString &table, const QString &keyword, bool fuzzy,
                               bool kanaOrder);

// Runs BuildMasterSearch on DM's connection: rows of code, name, reading. A table name that is
// not a plain name ("M10") is refused with VornexError before any statement.
DataSet SearchMaster(const QString &table, const QString &keyword, bool fuzzy, bool kanaOrder);

// The live daily reports dated from `from` to `to` (both included), of driver `driver` when it
// is not empty, the latest day first and within a day by driver code, then report number:
// T10_CODE, T10_DATE, T10_MUSEN, T10_SYARYOU, M30_NAME (the driver's live name, empty when the
// driver is unknown), T10_GOUKEI. A driver code longer than any stored one matches nothing.
DataSet SearchDailyReports(const QDate &from, const QDate &to, const QString &driver);

// The rows of the daily report listing: the live reports dated from `from` to `to` (both
// included), of driver `driver` when it is not blank (a driver code longer than any stored one
// matches nothing), each report's header row followed by a row for each of its credit-sale lines
// whose fare is not 0. Columns, in this order: T10_CODE, T10_DATE, T10_MUSEN, T10_SYARYOU,
// T10_UNNTENN, M30_NAME, T10_SOUKOU, T10_JISYA, T10_JOSYA_CNT, T10_JIGO_CNT, T10_JO_NINNZUU,
// T10_ZEI_CNT, T10_NENRYOU, T10_MISYUU, T10_GENSYUU, T10_GOUKEI, T10_ZEI, T10_KOUSOKU, T11_NO,
// T11_M10_CODE, T11_AMOUNT, T11_KOUSOKU, M10_NAME.
// - a header row holds the report's columns and the driver's live name, T11_NO 0, T11_M10_CODE
//   four blanks, T11_AMOUNT and T11_KOUSOKU 0, M10_NAME empty;
// - a line row holds the report's key columns (T10_CODE to T10_UNNTENN), 0 in every other
//   report column, M30_NAME empty, and the line's T11_NO, T11_M10_CODE, T11_AMOUNT, T11_KOUSOKU
//   with the customer's live name in M10_NAME.
// Rows are ordered by T10_DATE, T10_MUSEN, T10_UNNTENN, T10_CODE, T11_NO, so that a header
// comes before its lines; summing a report column over all rows gives the listing's total.
// No report in the range: no rows (the columns still there).
DataSet DailyReportListing(const QDate &from, const QDate &to, const QString &driver);

// The live invoices closing from `from` to `to`, by closing date and customer code, with the
// customer's live name: T40_CODE, SIMEBI (the closing day), T40_M10_CODE, M10_NAME, T40_KURI,
// T40_NYUU, KURIKOSI (KURI - NYUU), T40_URI, SEIKYU (KURI - NYUU + URI), DENPYOCOUNT (the live
// credit-sale lines on the invoice) and T40_REPRINT.
DataSet InvoiceList(const QDate &from, const QDate &to);

// The rows of one invoice's print: T40_CODE, T40_M10_CODE, T40_DATE, T40_KURI, T40_NYUU,
// T40_URI, SIMEBI, DENPYOCOUNT, M10_NAME, M10_POST, M10_ADD1, M10_ADD2, then per detail row of
// the procedure SEIKYUMEISAI RKBN, RDATE, RTIKETTO, RFNAME, RTNAME, RAMOUNT, RMUSEN, RBIKOU,
// RNKBN, RKOUSOKU (the toll in RAMOUNT), then PREVDATE (the customer's previous closing date,
// null for a first invoice), ordered by RKBN and RDATE. No row when `invoice` is not a live
// invoice.
DataSet InvoicePrintRows(double invoice);

// --- Outstanding balances and customer ledger

// The invoices closing from `from` to `to` (both included), ordered by closing date and
// customer code, one row each: SIMEBI (the closing date's day), T40_M10_CODE, M10_NAME,
// M10_CHIKU, M40_NAME (the place named by the customer's district code, empty when none),
// T40_KURI, T40_NYUU, KURIKOSI (KURI - NYUU), T40_URI, DENPYOCOUNT (the live credit-sale lines
// on the invoice), SEIKYU (KURI - NYUU + URI, the amount billed).
DataSet OutstandingBalances(const QDate &from, const QDate &to);

// The customer ledger of the customers whose code lies between `codeFrom` and `codeTo`
// (compared as text; an empty `codeFrom` starts at the lowest code) for the days `from` to `to`
// (a month): every live credit-sale line and payment of the view T11T20V dated in it, each
// customer's rows led by a brought-forward row, and after every row the balance it leaves.
// Columns: M10_NAME, DM10_CODE, DDATE, DCODE, DNKBN, DTIKETTO, DFNAME, DTNAME, DBIKOU, DAMOUNT,
// DKOUSOKU as the view gives them, and ZANDAKA.
// - the brought-forward row: DNKBN -1, DDATE `from`, DCODE 0, empty texts, DAMOUNT and DKOUSOKU
//   0, ZANDAKA the balance at the start of `from` (CustomerLedgerOpenings; 0 for a customer
//   without a live customer row);
// - ZANDAKA of a line adds its fare and toll, of a payment (DNKBN > 0) takes off its amount, so
//   the last row of a customer holds what the customer owes at the end of `to`;
// - a customer with no line or payment in the days and nothing brought forward has no rows.
// Ordered by DM10_CODE, DDATE, DNKBN (a line before a payment of the same day).
DataSet CustomerLedger(const QDate &from, const QDate &to, const QString &codeFrom,
                       const QString &codeTo);

// The balance each live customer whose code lies between `codeFrom` and `codeTo` owes at the
// start of day `day` (the first of a ledger's month), as the invoices tell it: DM10_CODE,
// M10_NAME, KURIKOSI. It is the amount billed by the customer's latest live invoice closing
// before `day` (the opening balance M10_KURI when there is none), plus the fares and tolls less
// the payments dated before `day` that are on no invoice closing before it (pending, or billed
// on a later closing date, as the rides after a 20th closing are), less the fares and tolls and
// plus the payments dated on or after `day` that an invoice closing before it already holds.
// Lines are dated by their daily report, payments by the day received, as in T11T20V. A
// customer whose code is in no live customer row has no row.
DataSet CustomerLedgerOpenings(const QDate &day, const QString &codeFrom, const QString &codeTo);

// Puts right the tax of the daily reports of 1 September to 27 October 2021, which were saved
// with a wrong tax (T10_ZEI = T10_ZEI_CNT x 10); a corrected row no longer matches. A database
// error is written to Error.SQL and not raised.
void CorrectDailyReportTax2021();

// Sets every daily report's tax to ten yen per tax count (T10_ZEI = T10_ZEI_CNT x 10), in the
// active transaction: the data carry-over's first step. Database errors reach the caller; the
// statement's own changes are then undone by the database.
void SetReportTaxFromCounts();

// --- Work schedules

// The rows of the work schedule print: every live work schedule day (T30v) from `from` to `to`
// (both included), of driver `driver` when it is not blank, ordered by driver code and day:
// HIDUKE (the day of the month), YOUBI (the weekday as one character, "月" to "日"),
// T30_M30_CODE, M30_NAME (the driver's live name, null when the driver is unknown), T30_YFROM,
// T30_YTO, T30_SYUKKIN, T30_TAISYA (each as 10,000 + hours x 100 + minutes: 8:30 is 10830, no
// time 10000, 25:30 12530), T30_SOUJIKAN, T30_JIKANNGAI, T30_SINNYA, T30_HANDLE, T30_SONOTA
// (0 when null) and T30_TEKIYOU (empty when null). A driver code longer than any stored one
// matches nothing.
DataSet WorkScheduleRows(const QDate &from, const QDate &to, const QString &driver);

// The days from `from` to `to` on which `driver` has a live daily report (T10V), in order:
// the days whose work schedule row holds the report's clock-in and clock-out.
QList<QDate> DailyReportDays(const QString &driver, const QDate &from, const QDate &to);

// The shift type stored for each driver in the control store (the live values of the keys
// ctl::KinmuShiftKey), by driver code; a driver without one is not in the answer (its default,
// the day shift, applies). Read without storing any default.
QHash<QString, int> WorkShiftSettings();

// --- Payments

// The live payment vouchers dated from `from` to `to` (both included), of customer `customer`
// when it is not empty, the latest day first and within a day by voucher number: T20_CODE,
// T20_DATE, M10_NAME (the customer's live name, empty when the customer is unknown), T20_AMOUNT
// (the total of the voucher's live lines, whichever lines it has). A customer code longer than
// any stored one matches nothing.
DataSet SearchPayments(const QDate &from, const QDate &to, const QString &customer);

// The highest version number stored of payment voucher `voucher` (0 the live one only); -1
// when nothing of it is stored.
int PaymentHistoryMax(double voucher);

// The order of the payment daily report.
enum class PaymentOrder { ByDate = 0, ByCustomer = 1 };

// Every live payment line dated from `from` to `to` (both included): T20_CODE, T20_DATE,
// T20_M10_CODE, M10_NAME (the customer's live name), T20_KUBUN, T20_AMOUNT, T20_GINKOU,
// T20_TEGNO, T20_MANKBI, T20_SDATE; by date, voucher and kind, or by customer code, voucher and
// kind.
DataSet PaymentDailyReport(const QDate &from, const QDate &to, PaymentOrder order);

} // namespace vornex::query

// --- Sales reports

namespace vornex::query {

// The takings of the live daily reports dated from `from` to `to` (both included), one row per
// driver code of the reports: T10_UNNTENN, M30_NAME (the driver's live name, empty for a code
// the driver master does not hold), T10_GENSYUU (cash), T10_MISYUU (charged), ZEIBETU (revenue
// without tax, T10_GOUKEI - T10_ZEI), T10_ZEI, T10_GOUKEI (revenue with tax), T10_KOUSOKU
// (tolls), all sums. Ranked by cash plus charged takings, highest first; equal takings in driver
// code order. A driver without a report in the range has no row.
DataSet DriverSalesRanking(const QDate &from, const QDate &to);

// The live daily reports dated from `from` to `to` (both included), one row per radio number,
// in radio-number order: T10_MUSEN, M50_BUSYO and M20_NAME (the vehicle's department, empty for
// a radio number the vehicle master does not hold), KADOU (reports), the sums T10_SOUKOU,
// T10_JISYA, KUUSYA (distance without passengers), T10_JOSYA_CNT, T10_JO_NINNZUU, T10_GOUKEI
// (revenue WITHOUT tax), T10_NENRYOU, and the vehicle's ratios: JISYARITU (distance with
// passengers in percent of the distance), DAY_SOUKOU, DAY_JOSYA_CNT, DAY_JO_NINNZUU, DAY_UNSYUU
// (per report, whole), KM_UNSYUU and KM_NENRYOU (revenue with tax per km and per litre, whole),
// KM_SOUKOU (km per litre, one decimal). A ratio over a distance or fuel sum of 0 is 0.
DataSet VehicleMonthlySales(const QDate &from, const QDate &to);

} // namespace vornex::query

// --- Ride import

namespace vornex::query {

// Every live vehicle: M50_CODE (the radio number), M50_SYARYOU (the vehicle number), by radio
// number.
DataSet RideImportVehicles();

// The live credit-sale lines of the live daily reports dated from `from` to `to` (both
// included), each with its report's key: T10_DATE, T10_UNNTENN, T10_SYARYOU, T11_M10_CODE,
// T11_TIKETTO (empty for none), T11_AMOUNT, T11_KOUSOKU. The ride import compares a ride with
// them to recognise a ride already in the database.
DataSet ImportedRideKeys(const QDate &from, const QDate &to);

} // namespace vornex::query

// --- First start

namespace vornex::query {

// Whether the database holds no live master row, daily report or payment: demo data is written
// only into such a database.
bool HoldsNoCompanyData();

} // namespace vornex::query
