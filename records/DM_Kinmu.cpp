/*
 * Reads and saves the working times of a driver, one row per day, keeping earlier versions under
 * rising history numbers. RecRead fetches one version of a day. RecWrite saves a day in two steps:
 * Rec_del moves the stored versions up by one, then the fields go in as a new row.
 * TKinmuDaysWrites::Write queues the same two steps for several days and sends them as one block.
 * Both ways share shiftSql and the layout from Def(), so a change to either reaches single and
 * grouped saves alike.
 */
#include "DM_Kinmu.h"

#include "RecordError.h"

#include "Common.h"
#include "DM_Nippou.h"
#include "DataModule.h"
#include "JapaneseText.h"

#include <optional>

namespace vornex {

namespace {

// Two characters of a time text as a number: only the digits 0-9, blanks around ignored.
std::optional<int> twoDigits(const QString &part) {
    // toInt alone would also take a sign, so each character is checked first; " 5" gives 5, while
    // "-5" and full-width digits give nothing.
    const QString digits = part.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return digits.toInt();
}

} // namespace

// 495 minutes give "0815". Hours do not wrap at midnight: 1530 minutes give "2530".
QString TKinmuDataRec::MinutesToHHMM(int minutes) {
    return QString::asprintf("%.2d%.2d", minutes / 60, minutes % 60);
}

// "0815" gives 8 * 60 + 15 = 495. A half that is missing or no number counts as 0, so "08" gives
// 480.
int TKinmuDataRec::HHMMToMinutes(const QString &text) {
    const int hours = twoDigits(text.mid(0, 2)).value_or(0);
    const int minutes = twoDigits(text.mid(2, 2)).value_or(0);
    return hours * 60 + minutes;
}

// The driver code must stay the first field: Rec_del names column 0 as the one at fault when a
// code is refused.
const TableDef &TKinmuDataRec::Def() {
    // The archive holds no Null times, hours or summary.
    static const TableDef def{
        {QStringLiteral("M30_CODE"), FieldKind::Text, kM30CodeBytes},
        {QStringLiteral("DATE"), FieldKind::Date},
        {QStringLiteral("YYYYMM"), FieldKind::Text, 6},
        {.name = QStringLiteral("YFROM"), .kind = FieldKind::Integer, .archiveNull = "0"},
        {.name = QStringLiteral("YTO"), .kind = FieldKind::Integer, .archiveNull = "0"},
        {QStringLiteral("SYUKKIN"), FieldKind::Integer},
        {QStringLiteral("TAISYA"), FieldKind::Integer},
        {.name = QStringLiteral("SOUJIKAN"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("JIKANNGAI"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("SINNYA"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("HANDLE"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("SONOTA"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("TEKIYOU"), .bytes = kTekiyouBytes, .archiveNull = "''"},
    };
    return def;
}

// A new record has no driver yet and stands on today; RecWrite refuses it until a driver is set.
TKinmuDataRec::TKinmuDataRec(const QString &tableName) : TTblRec(tableName) {
    clearFields(QString(), QDate::currentDate());
}

// Date and month are stored separately, so both are set here to keep them in step; an invalid date
// empties the month.
void TKinmuDataRec::setHIDUKE(const QDate &value) {
    f_.set("DATE", value);
    f_.set("YYYYMM", value.isValid() ? value.toString(QStringLiteral("yyyyMM")) : QString());
}

// The fields are emptied first, since clearing them afterwards would wipe the driver and day just
// set.
void TKinmuDataRec::clearFields(const QString &driver, const QDate &day) {
    f_.clear();
    setM30_CODE(driver);
    setHIDUKE(day);
    ClearAuditFields();
}

QString TKinmuDataRec::logKey() const {
    return M30_CODE() + QLatin1Char(',') + HIDUKE().toString(QStringLiteral("yyyyMMdd"));
}

// The record is cleared to the key asked for before the query, so when nothing is found it holds
// that driver and day with the other fields empty.
bool TKinmuDataRec::RecRead(const QString &driver, const QDate &day, int history) {
    clearFields(driver, day);
    DataSet rows;
    // Without a driver no query runs, but the read is still noted, with no rows.
    if (M30_CODE().isEmpty()) {
        NoteRead(history, rows);
        return false;
    }
    {
        CloseGuard close(TBL);
        // Times, hours and the summary may be Null in rows of older versions: read as 0 and
        // empty.
        TBL.setSql(QStringLiteral("SELECT * FROM T30\n"
                                  "where T30_M30_CODE=:key1\n"
                                  " and T30_DATE = :key2\n"
                                  " and T30_HISTORY=:key3\n"
                                  "order by T30_M30_CODE, T30_DATE"));
        // The code as held: a longer one given was cut like every driver code of a record.
        TBL.setParam(QStringLiteral("key1"), M30_CODE());
        // An invalid day is bound as Null, and a comparison with Null matches no row.
        TBL.setParam(QStringLiteral("key2"), day.isValid() ? Value(day) : Value::null());
        TBL.setParam(QStringLiteral("key3"), history);
        rows = TBL.open();
    }
    const bool found = !rows.isEmpty();
    if (found) {
        f_.read(rows, TBLNM);
        setHIDUKE(HIDUKE()); // the month follows the date
        ReadAuditFields(rows);
    }
    NoteRead(history, rows);
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 勤務表T_読込OK[") : QStringLiteral(" 勤務表T_読込ERROR[")) +
        logKey() + QLatin1Char(']'));
    return found;
}

// Driver and day name a row, the same pair by which shiftSql picks the versions to move.
QList<LiveKeyPart> TKinmuDataRec::LiveKey() const {
    return {{QStringLiteral("_M30_CODE"), Value(M30_CODE())},
            {QStringLiteral("_DATE"), DateParam(HIDUKE())}};
}

// Checks a whole span of days of one driver at once, both ends included. The version passed in
// replaces the one this record held.
void TKinmuDataRec::EnsureDaysUnchanged(const QString &driver, const QDate &first,
                                        const QDate &last, const LiveVersion &read, bool deleting) {
    setReadVersion(read);
    EnsureUnchanged({{QStringLiteral("_M30_CODE"), Value(driver)},
                     {QStringLiteral("_DATE"), DateParam(first), QStringLiteral(">=")},
                     {QStringLiteral("_DATE"), DateParam(last), QStringLiteral("<=")}},
                    deleting);
}

bool TKinmuDataRec::RecWrite() {
    lastError_.reset();
    // Checked before the history step: a record without a driver touches no stored row.
    if (M30_CODE().isEmpty())
        return false;
    // The shift must come before the insert: it moves every version of the driver and day, so a
    // row inserted earlier would be moved along with the old ones.
    Rec_del(M30_CODE(), HIDUKE());
    EnsureNoneRegistered();

    if (!InsertRow(Def().insertSql(TBLNM), [&](db::Statement &s) { f_.bind(s, TBLNM); })) {
        // Gets to raise its own error about a row registered in between; if it returns, the caller
        // sees a plain false.
        RaiseIfRegisteredMeanwhile();
        return false;
    }
    WriteActionLogQuietly(QStringLiteral(" 勤務表T_保存OK[") + logKey() + QLatin1Char(']'));
    return true;
}

// The highest number moves first: 2 becomes 3 before 1 becomes 2. In rising order a version would
// briefly take a number still in use, which a unique key on it would refuse.
QString TKinmuDataRec::shiftSql(const QString &table) {
    return QStringLiteral("update %1\n"
                          "set %1_HISTORY = %1_HISTORY+1\n"
                          "where %1_M30_CODE = :KEYWORD1\n"
                          "and %1_DATE = :KEYWORD2\n"
                          "order by %1_HISTORY desc;")
        .arg(table);
}

// Removes no row, it only raises the history numbers. It answers true or raises, so RecWrite need
// not look at the answer.
bool TKinmuDataRec::Rec_del(const QString &driver, const QDate &day) {
    CloseGuard close(TBL);
    try {
        TBL.setSql(shiftSql(QStringLiteral("T30")));
        TBL.setParam(QStringLiteral("KEYWORD1"), driver);
        TBL.setParam(QStringLiteral("KEYWORD2"), DateParam(day));
        TBL.execute();
    } catch (const db::DbError &e) {
        // A driver code the column cannot hold is the driver field's fault, named as an
        // insert's refusal would name it.
        if (e.kind() != db::DbErrorKind::UnstorableCharacter &&
            e.kind() != db::DbErrorKind::ValueTooLong)
            trnrec::RaiseLogged(TBL, QStringLiteral("履歴作成エラー"), e);
        // The statement knows the code only as KEYWORD1; the details are rewritten to name the
        // driver column before the error is kept and raised.
        db::DbErrorDetails details = e.details();
        details.offendingParameters = {Def().column(TBLNM, 0)};
        lastError_ = db::DbError(details);
        throw RecordError(*lastError_, TBLNM);
    } catch (const std::exception &e) {
        trnrec::RaiseLogged(TBL, QStringLiteral("履歴作成エラー"), e);
    }
    return true;
}

// The day given is itself kept: only rows dated before it are moved.
bool TKinmuDataRec::OldDataDel(const QDate &key) {
    trnrec::ArchiveAndPurge(TBL, Def(), TBLNM, TBLNM + QStringLiteral("_DATE<:key"), key,
                            QStringLiteral("勤務年間データ移行エラー"),
                            "TKinmuDataRec::OldDataDel");
    return true;
}

// --- TKinmuDaysWrites ------------------------------------------------------------------------

TKinmuDaysWrites::TKinmuDaysWrites() = default;

TKinmuDaysWrites::~TKinmuDaysWrites() = default;

// Every day is checked for a driver before anything is queued, so one blank driver refuses the
// whole list. An empty list counts as saved.
bool TKinmuDaysWrites::Write(const QList<TKinmuDataRec *> &days) {
    if (days.isEmpty())
        return true;
    for (TKinmuDataRec *day : days) {
        day->lastError_.reset();
        if (day->M30_CODE().isEmpty())
            return false;
    }
    using Read = db::WriteBlock::Read;
    // The insert is built for the table of the first day, so all days of one call must belong to
    // that table.
    const QString table = days.first()->TBLNM;
    // The block is kept for later calls and built anew only when the table changes.
    if (!block_ || table_ != table) {
        block_ = std::make_unique<db::WriteBlock>(
            DM->FDConnection1,
            QList<db::WriteBlock::Kind>{{'W',
                                         TKinmuDataRec::shiftSql(QStringLiteral("T30")),
                                         {QStringLiteral("KEYWORD1"), QStringLiteral("KEYWORD2")},
                                         {Read::Text, Read::Stamp}},
                                        trnrec::InsertKind('w', TKinmuDataRec::Def(), table)},
            QStringLiteral("VORNEX_SAVE_WRITE"));
        table_ = table;
    }
    db::WriteBlock &block = *block_;
    block.clear();
    try {
        for (TKinmuDataRec *day : days) {
            // Kind 0 is the shift and kind 1 the insert; for each day the shift is queued first,
            // as in RecWrite.
            block.add(0, {day->M30_CODE(), DateParam(day->HIDUKE())});
            block.add(1, trnrec::InsertValues(block.kind(1), [&](db::Statement &s) {
                          day->f_.bind(s, day->TBLNM);
                          day->SetAuditParams(s);
                      }));
        }
    } catch (const db::DbError &) {
        // A value was refused while queuing: the days already queued are dropped too, so that none
        // is left over for a later call.
        block.clear();
        return false;
    }
    if (!block.sendOrDrop())
        return false;
    // Logged only once the block has gone through, one line per day as RecWrite does.
    for (const TKinmuDataRec *day : days)
        WriteActionLogQuietly(QStringLiteral(" 勤務表T_保存OK[") + day->logKey() +
                              QLatin1Char(']'));
    return true;
}

} // namespace vornex
