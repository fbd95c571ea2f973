#pragma once

// The named queries below the windows: each builds its statement here and answers a DataSet
// (or does its one write), so that lists, searches and reports hold no SQL and can be tested
// without a window. Database errors reach the caller as db::DbError.

#include "DataSet.h"

#include <QDate>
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

// Puts right the tax of the daily reports of 1 September to 27 October 2021, which were saved
// with a wrong tax (T10_ZEI = T10_ZEI_CNT x 10); a corrected row no longer matches. A database
// error is written to Error.SQL and not raised.
void CorrectDailyReportTax2021();

// Sets every daily report's tax to ten yen per tax count (T10_ZEI = T10_ZEI_CNT x 10), in the
// active transaction: the data carry-over's first step. Database errors reach the caller; the
// statement's own changes are then undone by the database.
void SetReportTaxFromCounts();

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
