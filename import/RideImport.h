#pragma once

// The import of credit rides from a CSV file that a taxi meter or a dispatch system exported:
// read the file, check every ride as the daily report entry would, and write the rides as daily
// reports through the record classes (TNippouHederRec, TNippouDetailRec, TKinmuDataRec) in one
// transaction. GUI-free: used by the import window and by `vornex-batch import-rides`.
//
// The file: UTF-8 (with or without byte-order mark) or, when it is not valid UTF-8, Shift-JIS;
// comma-separated, fields quoted with '"' ('""' for a quote inside) may hold commas and line
// breaks; the first line names the columns. Blank lines are skipped. Problems name the file's
// line (the line on which the row begins, the header being line 1).
//
// Profiles: which column holds what is kept per maker in "vornex.ini", section
// "RideImport.<name>", one key per field (Date, Driver, Radio, Vehicle, Customer, Fare, Toll,
// FromCode, FromName, ToCode, ToName, Ticket, Remark); the value is the column's heading in the
// file or its number counted from 1. A field without a key takes the default heading
// (DefaultHeading); the profile "標準" without a section is the default layout.
//
// Already imported: a ride counts as already in the database when a live credit-sale line on a
// live daily report has the same report date, driver code, vehicle number, customer code, ticket
// number, fare and toll. Counted as many: a file that holds two identical rides (a ticketless
// customer riding twice for the same fare) adds both the first time and none the second; a ride
// the clerk has already typed is likewise not added again. Such rides are no problem; they are
// counted and left out.
//
// Reports: the new rides are grouped by date, driver, radio and vehicle, in file order; each
// group makes new reports (never added to an existing one) of at most kMaxLines lines, a further
// report of the same driver and day taking the rest. The header holds the credit sales (MISYUU
// and GOUKEI = fares + tolls, KOUSOKU = tolls), every other figure 0. Each line's billing date is
// the customer's closing date for the report date (TTokuisakiRec::GetSeikyubi), and the driver's
// work-schedule day is written as the entry screen writes it (read, keep, write again).

#include "EntryDate.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vornex {
class IniFile;
}

namespace vornex::rides {

// Lines per daily report, as the entry screen shows them.
inline constexpr int kMaxLines = 30;
// A report date this many days after today, or more, is refused (the entry-date rule's).
inline constexpr int kDaysAhead = EntryDateRule::kDaysAhead;
// The largest fare and toll of one ride, in yen.
inline constexpr double kMaxAmount = 9999999;

enum class Field {
    Date,
    Driver,
    Radio,
    Vehicle,
    Customer,
    Fare,
    Toll,
    FromCode,
    FromName,
    ToCode,
    ToName,
    Ticket,
    Remark
};
inline constexpr int kFieldCount = 13;

// The ini key of a field ("Date", "Driver", ...), its default heading ("日付", "運転者", ...)
// and its caption in messages.
QString FieldKey(Field field);
QString DefaultHeading(Field field);
QString FieldCaption(Field field);

struct Profile {
    QString name;
    // Per field: the heading or the 1-based column number; empty: the field is not in the file.
    QHash<Field, QString> columns;
};

// The profile "標準": every field under its default heading.
Profile DefaultProfile();
// The profile `name` from `ini` (section "RideImport.<name>"), each key over the default
// heading; a key with an empty value leaves the field out. An empty name or "標準" without a
// section answers DefaultProfile(); another name without a section raises VornexError.
Profile LoadProfile(const IniFile &ini, const QString &name);
// Writes `profile` into `ini` (every field, empty for a field left out).
void SaveProfile(IniFile &ini, const Profile &profile);
// The names of the profiles in `ini`, "標準" first.
QStringList ProfileNames(const IniFile &ini);

// A CSV file as text rows.
struct CsvTable {
    QString encoding; // "UTF-8" or "Shift-JIS"
    QStringList header;
    QList<QStringList> rows;
    QList<int> lines; // the file line each row begins on
};

// Reads CSV content (encoding as above). Raises VornexError naming the line for a quote that is
// never closed.
CsvTable ReadCsv(const QByteArray &content);

struct Ride {
    int line = 0;
    QDate date;
    QString driver, radio, vehicle, customer, ticket, fromCode, fromName, toCode, toName, remark;
    double fare = 0;
    double toll = 0;
};

struct Problem {
    int line = 0; // the file line; 1 (the header) for a missing column
    QString message;
};

struct PlannedReport {
    QDate date;
    QString driver, radio, vehicle;
    QList<Ride> rides;
};

struct CheckResult {
    QString encoding;
    int rowCount = 0;             // rides in the file
    QList<Problem> problems;      // in line order; a faulty row may have several
    QList<int> faultyLines;       // the lines left out when the faulty rows are left out
    int alreadyImported = 0;      // valid rides already in the database
    QList<PlannedReport> reports; // the reports the valid new rides make
    int newRides() const;
    bool ok() const { return problems.isEmpty(); }
};

// Checks `content` against `profile` and the database (DM), as of `today`: every row's fields,
// the customer, driver and radio/vehicle in their masters (a radio number alone finds its
// vehicle, a vehicle number alone its radio number; both given must belong together), the date
// after the carry-over limit and less than kDaysAhead days ahead, fare and toll whole yen within
// 0 ... kMaxAmount (a fare above 0), texts within their widths and storable by the database
// (Shift-JIS of JIS X 0208). Writes nothing. Raises VornexError for a file that cannot be read
// as CSV; database errors reach the caller.
CheckResult CheckRides(const QByteArray &content, const Profile &profile, const QDate &today);

struct ImportResult {
    QList<double> reportNumbers; // the reports made, in order
    int lines = 0;
    int alreadyImported = 0;
    int leftOut = 0; // faulty rows left out
};

// Writes the reports of `check` in one transaction on DM->FDTransaction1. Refuses (VornexError,
// nothing written) when the check found problems and `leaveOutFaulty` is false. Any failure rolls
// everything back and raises VornexError naming the report's date, driver and the line.
ImportResult ImportRides(const CheckResult &check, bool leaveOutFaulty);

// The one-line summary of a check or an import, for the window and the batch command.
QString Summary(const CheckResult &check);
QString Summary(const ImportResult &result);

// Whether Firebird's SJIS_0208 can store every character of `text` (the code page 932 forms
// the connection converts, "～" and the like, count as storable).
bool StorableText(const QString &text);

} // namespace vornex::rides
