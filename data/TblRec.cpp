/*
 * Keeps the rows of a table in numbered versions, where version 0 is the live row and higher
 * numbers are older, and finds its columns by putting the table name in front of a fixed ending. A
 * save relies on an order of calls: NoteRead remembers the live row, EnsureUnchanged locks it and
 * compares it with what was read, Rec_del moves the versions up, EnsureNoneRegistered looks at
 * what was moved, and InsertRow writes the new live row. InsertRow reports a database failure as
 * false and keeps the error, which RaiseIfRegisteredMeanwhile and EnsureWritten then turn into
 * exceptions. Nearly all queries share the one statement TBL, so its SQL and parameters are valid
 * only until the next method sets its own.
 */
#include "TblRec.h"

#include "DataModule.h"
#include "DbError.h"
#include "Errors.h"
#include "JapaneseText.h"
#include "RecordError.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vornex {

namespace {

// Looks at DM on each call, so a missing data module shows up as a logic_error and not as a null
// access. The constructor goes through it as well, so no record can be built before DM is
// installed.
TDM &dataModule() {
    if (!DM)
        throw std::logic_error("record used without an installed data module (DM)");
    return *DM;
}

QString kindName(db::DbErrorKind kind) {
    switch (kind) {
    case db::DbErrorKind::Other:
        return QStringLiteral("Other");
    case db::DbErrorKind::UpdateConflict:
        return QStringLiteral("UpdateConflict");
    case db::DbErrorKind::LockTimeout:
        return QStringLiteral("LockTimeout");
    case db::DbErrorKind::UnstorableCharacter:
        return QStringLiteral("UnstorableCharacter");
    case db::DbErrorKind::ValueTooLong:
        return QStringLiteral("ValueTooLong");
    case db::DbErrorKind::DuplicateKey:
        return QStringLiteral("DuplicateKey");
    case db::DbErrorKind::ConnectionLost:
        return QStringLiteral("ConnectionLost");
    case db::DbErrorKind::ConnectionFailed:
        return QStringLiteral("ConnectionFailed");
    case db::DbErrorKind::DiskFull:
        return QStringLiteral("DiskFull");
    case db::DbErrorKind::DatabaseMissing:
        return QStringLiteral("DatabaseMissing");
    case db::DbErrorKind::DatabaseInUse:
        return QStringLiteral("DatabaseInUse");
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new kind is left out.
    return QStringLiteral("Other");
}

// A VornexError gives its message as the QString it holds; the text of other exceptions is read as
// UTF-8.
QString errorMessage(const std::exception &error) {
    if (const auto *own = dynamic_cast<const VornexError *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// A code as the whole number it spells: digits with an optional sign and surrounding blanks;
// anything else (empty, "A1", "12.5", beyond the int range) is not a number.
std::optional<int> wholeNumber(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// `n` with at least `width` digits, zero-padded after the sign ("%.*d").
QString zeroPadded(std::int64_t n, int width) {
    // The sign is taken off first so that the zeros come after it: -7 at width 4 gives "-0007". A
    // number already wide enough is not cut, so 12345 at width 4 stays "12345", and width 0 adds
    // nothing.
    const QString digits = QString::number(n < 0 ? -n : n);
    const QString padded =
        digits.size() < width ? QString(width - digits.size(), u'0') + digits : digits;
    return n < 0 ? QLatin1Char('-') + padded : padded;
}

// The highest code of `table`, any version: only the first row of the codes in descending
// order is fetched, since a customer table holds thousands of them.
QString highestCodeSql(const QString &table) {
    // In a text column "highest" follows the order of text, which agrees with the order of numbers
    // only among codes of equal width: "0010" sorts above "0009", but "9" sorts above "10". The
    // zero padding in LastKanriNo keeps the two in step.
    return QStringLiteral("select first 1 ") + table + QStringLiteral("_CODE from ") + table +
           QStringLiteral(" order by ") + table + QStringLiteral("_CODE desc;");
}

} // namespace

TTblRec::TTblRec(const QString &tableName) : TBLNM(tableName), TBL(dataModule().FDConnection1) {
    {
        // The block ends the guard's hold on TBL before ensureAuditColumns runs. The probe reads
        // at most one row, since only the existence of the column matters, and an empty table
        // passes too.
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("SELECT ") + TBLNM + QStringLiteral("_HISTORY FROM ") + TBLNM +
                   QStringLiteral(" ROWS 1 TO 1;"));
        try {
            TBL.open();
            return;
        } catch (const db::DbError &) {
            // No history column (or no table): the repair below tells which.
        }
    }
    DM->ensureAuditColumns(TBLNM);
}

TTblRec::~TTblRec() = default;

// --- Audit fields ----------------------------------------------------------------------------

void TTblRec::setSYSINFO(const QString &value) {
    sysinfo_ = LeftBytes(value, kSysinfoBytes);
}

void TTblRec::setREGISTERS(const QString &value) {
    registers_ = LeftBytes(value, kRegistersBytes);
}

void TTblRec::setCREATER(const QString &value) {
    creater_ = LeftBytes(value, kCreaterBytes);
}

// Puts the record in the state of a new live row. The clock is read once, so the update and
// creation times are exactly equal.
void TTblRec::ClearAuditFields() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString &me = dataModule().MyNameIs;
    historyNo_ = 0;
    updates_ = now;
    creates_ = now;
    setREGISTERS(me);
    setCREATER(me);
    sysinfo_.clear();
}

void TTblRec::ReadAuditFields(const DataSet &rows, int row) {
    historyNo_ = rows.value(row, QString(TBLNM + QStringLiteral("_HISTORY"))).toInt();
    updates_ = rows.value(row, QString(TBLNM + QStringLiteral("_UPDATE"))).toDateTime();
    setREGISTERS(rows.value(row, QString(TBLNM + QStringLiteral("_REGISTER"))).toString());
    setSYSINFO(rows.value(row, QString(TBLNM + QStringLiteral("_SYSINFO"))).toString());
    // A Null creation time becomes an invalid QDateTime, which SetAuditParams writes back as Null,
    // so an unknown time stays unknown when the row is saved again.
    const Value &creates = rows.value(row, QString(TBLNM + QStringLiteral("_CREATES")));
    creates_ = creates.isNull() ? QDateTime() : creates.toDateTime();
    setCREATER(rows.value(row, QString(TBLNM + QStringLiteral("_CREATER"))).toString());
}

// Writes the current user as the one who registered this version, not the name read from the row,
// while the creation time and creator are carried over from the earlier version. The SQL must
// contain all four parameters, because setParam throws DbError for a name the statement lacks. The
// update time and the version number are not bound here, so the SQL or the caller's own binding
// has to supply them.
void TTblRec::SetAuditParams(db::Statement &statement) const {
    statement.setParam(TBLNM + QStringLiteral("_REGISTER"),
                       LeftBytes(dataModule().MyNameIs, kRegisterColumnBytes));
    statement.setParam(TBLNM + QStringLiteral("_SYSINFO"), sysinfo_);
    statement.setParam(TBLNM + QStringLiteral("_CREATES"),
                       creates_.isValid() ? Value(creates_) : Value::null());
    statement.setParam(TBLNM + QStringLiteral("_CREATER"), creater_);
}

// --- Saves of several PCs ----------------------------------------------------------------------

LiveVersion LiveVersion::Newest(const QList<LiveVersion> &versions) {
    // Entries that do not exist are passed over; of equal times the first wins. An empty list
    // gives a version whose exists is false.
    LiveVersion newest;
    for (const LiveVersion &v : versions)
        if (v.exists && (!newest.exists || newest.update < v.update))
            newest = v;
    return newest;
}

namespace {

// The missing row is tested first, so Deleted is the answer whatever was read. With a row stored,
// the record was either read before (Changed) or believed to be new (Registered).
SaveConflict::Kind conflictKind(const LiveVersion &read, const LiveVersion &stored) {
    if (!stored.exists)
        return SaveConflict::Kind::Deleted;
    return read.exists ? SaveConflict::Kind::Changed : SaveConflict::Kind::Registered;
}

} // namespace

// The base class needs its message before kind_ is initialised, so the kind is worked out once for
// each.
SaveConflict::SaveConflict(const LiveVersion &read, const LiveVersion &stored, bool deleting)
    : VornexError(messageFor(conflictKind(read, stored), stored, deleting)),
      kind_(conflictKind(read, stored)), stored_(stored) {}

QString SaveConflict::messageFor(Kind kind, const LiveVersion &stored, bool deleting) {
    // Both values go into one arg call, which replaces the two markers together; with chained
    // calls a "%2" inside a user name would be taken for a marker.
    const QString who = QStringLiteral("（%1 %2）")
                            .arg(stored.registerName.trimmed(),
                                 stored.update.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
    QString what;
    switch (kind) {
    case Kind::Changed:
        what = QStringLiteral("他の端末で変更されています") + who;
        break;
    case Kind::Registered:
        what = QStringLiteral("このコードは他の端末で登録されました") + who;
        break;
    case Kind::Deleted:
        what = QStringLiteral("他の端末で削除されています");
        break;
    }
    return what + QStringLiteral("。\n") +
           (deleting ? QStringLiteral("削除できませんでした。")
                     : QStringLiteral("保存できませんでした。")) +
           QStringLiteral("最新の内容を読み込みますか？");
}

// The base has no key, and liveVersion refuses an empty one with std::logic_error. A record that
// uses StoredVersion or the EnsureUnchanged without a key argument must therefore supply its own.
QList<LiveKeyPart> TTblRec::LiveKey() const {
    return {};
}

void TTblRec::NoteRead(int history, const DataSet &rows, int row) {
    // Reading an older version leaves the remembered one alone, so looking through the history
    // does not change what the next save is compared with.
    if (history != 0)
        return;
    readVersion_ = LiveVersion();
    // No row was found: the record counts as new, and a live row that turns up by the time of the
    // save is reported as Registered.
    if (row >= rows.rowCount())
        return;
    readVersion_.exists = true;
    readVersion_.update = rows.value(row, QString(TBLNM + QStringLiteral("_UPDATE"))).toDateTime();
    readVersion_.registerName =
        rows.value(row, QString(TBLNM + QStringLiteral("_REGISTER"))).toString();
}

// Finds the newest row of one version number among those matching the key. A key part with column
// "_CODE" and compare "=" on table M50 adds " AND M50_CODE = :K0"; columns and operators go into
// the SQL text, the values are bound as parameters. A key may match several rows, and then the
// latest update time stands for all of them.
LiveVersion TTblRec::liveVersion(const QList<LiveKeyPart> &key, bool lock, int history) {
    // Without a key the query would take in, and perhaps lock, every row of that version in the
    // table.
    if (key.isEmpty())
        throw std::logic_error("record without a key of its live rows");
    QString sql = QStringLiteral("SELECT ") + TBLNM + QStringLiteral("_UPDATE, ") + TBLNM +
                  QStringLiteral("_REGISTER FROM ") + TBLNM + QStringLiteral("\nWHERE ") + TBLNM +
                  QStringLiteral("_HISTORY = %1").arg(history);
    for (qsizetype i = 0; i < key.size(); ++i)
        sql += QStringLiteral(" AND ") + TBLNM + key.at(i).column + QLatin1Char(' ') +
               key.at(i).compare + QStringLiteral(" :K%1").arg(i);
    // Every live row of the key is locked as it is fetched: a save of another PC still open on
    // one of them is waited for, one committed meanwhile conflicts.
    if (lock)
        sql += QStringLiteral("\nWITH LOCK");
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(sql);
        for (qsizetype i = 0; i < key.size(); ++i)
            TBL.setParam(QStringLiteral("K%1").arg(i), key.at(i).value);
        rows = TBL.open();
    }
    LiveVersion newest;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Columns are read by position, so 0 and 1 must match the order of the SELECT list above.
        const QDateTime update = rows.value(r, 0).toDateTime();
        if (!newest.exists || newest.update < update)
            newest = LiveVersion{true, update, rows.value(r, 1).toString()};
    }
    return newest;
}

// Meant for after a failed insert: a duplicate key is reported as a conflict with the other PC if
// the live row now differs from the one read. In other cases it returns, and the failure is left
// for EnsureWritten to raise.
void TTblRec::RaiseIfRegisteredMeanwhile() {
    if (!lastError_ || lastError_->kind() != db::DbErrorKind::DuplicateKey)
        return;
    const LiveVersion now = StoredVersion();
    if (now.exists && now != readVersion_)
        throw SaveConflict(readVersion_, now, false);
}

LiveVersion TTblRec::StoredVersion() {
    return liveVersion(LiveKey(), false);
}

void TTblRec::EnsureUnchanged(bool deleting) {
    EnsureUnchanged(LiveKey(), deleting);
}

void TTblRec::EnsureNoneRegistered() {
    if (!newKey_)
        return;
    // Copied because the reset destroys the stored key. Taking it away also makes a second call do
    // nothing.
    const QList<LiveKeyPart> key = *newKey_;
    newKey_.reset();
    // The rows this save's history step moved from live to version 1: none unless another PC
    // registered the key between the check and the step (older versions moved to 2 and on).
    const LiveVersion pushed = liveVersion(key, false, 1);
    if (pushed.exists)
        throw SaveConflict(readVersion_, pushed, false);
}

// Compares the live row with the one NoteRead remembered. If 10:00 was read and 10:05 is stored,
// the save is refused as Changed; if a row was read and none is left, as Deleted. The lock lasts
// only as long as its transaction, so the caller's transaction must be active: otherwise the
// statement commits on its own and the lock is gone before the save writes.
void TTblRec::EnsureUnchanged(const QList<LiveKeyPart> &key, bool deleting) {
    // Cleared first, so that a check that throws leaves no key of an earlier save for
    // EnsureNoneRegistered.
    newKey_.reset();
    LiveVersion stored;
    try {
        stored = liveVersion(key, true);
    } catch (const db::DbError &e) {
        if (e.kind() != db::DbErrorKind::UpdateConflict)
            throw;
        // The other PC's save was committed while this one waited for its rows: what it
        // stored is read now, and this save is refused. A save still open at the lock timeout
        // (or a deadlock) reaches the caller as the conflict it is.
        const LiveVersion now = liveVersion(key, false);
        if (now == readVersion_)
            throw;
        throw SaveConflict(readVersion_, now, deleting);
    }
    if (stored != readVersion_)
        throw SaveConflict(readVersion_, stored, deleting);
    // Nothing to lock: the history step tells whether another PC registered the key meanwhile.
    if (!stored.exists)
        newKey_ = key;
}

// --- Version history -------------------------------------------------------------------------

namespace {

// Moves every version of a code up by one, so 0, 1, 2 become 1, 2, 3 and number 0 is free for the
// new row. The descending order moves 2 before 1 and 1 before 0; the other way round, a row would
// briefly take a number still in use, which a unique key over code and version would refuse.
QString shiftSql(const QString &t) {
    return QStringLiteral("update ") + t + QLatin1Char('\n') + QStringLiteral("set ") + t +
           QStringLiteral("_HISTORY = ") + t + QStringLiteral("_HISTORY+1") + QLatin1Char('\n') +
           QStringLiteral("where ") + t + QStringLiteral("_CODE = :ICD") + QLatin1Char('\n') +
           QStringLiteral("order by ") + t + QStringLiteral("_HISTORY desc;");
}

} // namespace

// Deletes nothing: the live row becomes version 1. A code without rows is no error and answers
// true as well. A DbError passes through unchanged, so the caller can still tell its kind.
bool TTblRec::Rec_del(const QString &code) {
    CloseGuard close(TBL);
    TBL.setSql(shiftSql(TBLNM));
    TBL.setParam(QStringLiteral("ICD"), code);
    TBL.execute();
    return true;
}

// Unlike the text overload, a failure is logged and comes out as a VornexError, with the kind of
// the DbError left only in the message text.
bool TTblRec::Rec_del(double code) {
    CloseGuard close(TBL);
    try {
        TBL.setSql(shiftSql(TBLNM));
        TBL.setParam(QStringLiteral("ICD"), code);
        TBL.execute();
    } catch (const std::exception &e) {
        raiseLogged(QStringLiteral("履歴作成エラー"), e);
    }
    return true;
}

// Removes the older versions of all codes in the table, not of one record; the live rows stay.
bool TTblRec::Rec_Refresh() {
    CloseGuard close(TBL);
    try {
        TBL.setSql(QStringLiteral("DELETE FROM ") + TBLNM + QLatin1Char('\n') +
                   QStringLiteral("WHERE ") + TBLNM + QStringLiteral("_HISTORY>0"));
        TBL.execute();
    } catch (const std::exception &e) {
        raiseLogged(QStringLiteral("レコード削除エラー"), e);
    }
    return true;
}

// Always throws. It logs TBL as it stands, so it must be called before anything else sets new SQL
// there. The message has three lines: the title, the class name such as "DbError:LockTimeout", and
// the error's own text.
void TTblRec::raiseLogged(const QString &title, const std::exception &error) {
    dataModule().SqlLogOutput(TBL, QString());
    throw VornexError(title + QLatin1Char('\n') + errorClassName(error) + QLatin1Char('\n') +
                      errorMessage(error));
}

QString TTblRec::errorClassName(const std::exception &error) {
    // Tested before VornexError so that the kind is named whether or not DbError derives from that
    // class.
    if (const auto *db = dynamic_cast<const db::DbError *>(&error))
        return QStringLiteral("DbError:") + kindName(db->kind());
    if (dynamic_cast<const VornexError *>(&error))
        return QStringLiteral("VornexError");
    return QStringLiteral("std::exception");
}

// Answers the highest version number by counting, which holds while the numbers run from 0 without
// gaps: three rows are versions 0, 1 and 2, so 3 - 1 = 2. A code without rows gives -1.
int TTblRec::countVersions(const Value &code) {
    CloseGuard close(TBL);
    TBL.setSql(QStringLiteral("SELECT count(*)") + QLatin1Char('\n') + QStringLiteral("FROM ") +
               TBLNM + QLatin1Char('\n') + QStringLiteral("where ") + TBLNM +
               QStringLiteral("_CODE=:_CODE"));
    TBL.setParam(QStringLiteral("_CODE"), code);
    return int(TBL.singleValue().toInt64()) - 1;
}

int TTblRec::HistoryMax(const QString &code) {
    // An empty code gets the same -1 as a code without rows, without a query; the numeric overload
    // treats 0 in this way.
    if (code.isEmpty())
        return -1;
    return countVersions(code);
}

int TTblRec::HistoryMax(double code) {
    if (code == 0)
        return -1;
    return countVersions(code);
}

// Version 0 gives the live row, and a version that does not exist gives an empty DataSet. No
// CloseGuard is set here, so a caller that wants TBL closed afterwards holds one itself.
DataSet TTblRec::SelectVersion(const Value &code, int history) {
    TBL.setSql(QStringLiteral("SELECT * FROM ") + TBLNM + QLatin1Char('\n') +
               QStringLiteral("WHERE ") + TBLNM + QStringLiteral("_CODE=:_CODE and ") + TBLNM +
               QStringLiteral("_HISTORY=:_HISTORY") + QLatin1Char('\n') +
               QStringLiteral("ORDER BY ") + TBLNM + QStringLiteral("_CODE,") + TBLNM +
               QStringLiteral("_HISTORY"));
    TBL.setParam(QStringLiteral("_CODE"), code);
    TBL.setParam(QStringLiteral("_HISTORY"), history);
    return TBL.open();
}

bool TTblRec::InsertRow(const QString &sql, const std::function<void(db::Statement &)> &bindFields,
                        bool raiseUnstorable) {
    CloseGuard close(TBL);
    TBL.setSql(sql);
    return InsertRowWith(TBL, bindFields, raiseUnstorable);
}

// Takes the statement from the caller, so one prepared INSERT can write many rows. Parameters keep
// their values between runs, so bindFields must set every field each time, or the value of the
// previous row is written again. Only DbError turns into false; other exceptions pass through.
bool TTblRec::InsertRowWith(db::Statement &statement,
                            const std::function<void(db::Statement &)> &bindFields,
                            bool raiseUnstorable) {
    try {
        // Inside: a field the record refuses to bind (a text longer than its column) fails the
        // write as the database's own refusal would.
        bindFields(statement);
        // Bound after the fields, so the audit values win if bindFields set a parameter of the
        // same name.
        SetAuditParams(statement);
        statement.execute();
        return true;
    } catch (const db::DbError &e) {
        dataModule().SqlLogOutput(statement, e.text());
        // Kept for RaiseIfRegisteredMeanwhile and EnsureWritten, which learn the cause of the
        // false only from here.
        lastError_ = e;
        if (raiseUnstorable && e.kind() == db::DbErrorKind::UnstorableCharacter)
            throw RecordError(e, TBLNM);
        return false;
    }
}

// Turns the false of InsertRow into a RecordError. A caller that wants a duplicate key reported as
// another PC's registration must call RaiseIfRegisteredMeanwhile first, since this throws for any
// failure.
void TTblRec::EnsureWritten(bool written) const {
    if (written)
        return;
    if (lastError_)
        throw RecordError(*lastError_, TBLNM);
    throw RecordError(
        db::DbError(db::DbErrorKind::Other, TBLNM + QStringLiteral(" の保存に失敗しました")),
        TBLNM);
}

// --- Codes and export ------------------------------------------------------------------------

double TTblRec::DrawNumber(const QString &counter, double current) {
    // Does not throw on a database error: it is logged and `current` comes back, so the caller
    // keeps the number it had. An answer without rows gives 0.
    CloseGuard close(TBL);
    try {
        TBL.setSql(QStringLiteral("select ICD FROM INCICD('%1')").arg(counter));
        const DataSet rows = TBL.open();
        return rows.isEmpty() ? 0.0 : rows.value(0, 0).toDouble();
    } catch (const db::DbError &e) {
        dataModule().SqlLogOutput(TBL, e.text());
        return current;
    }
}

// Here 0 means that no numbers were drawn: n was below 1, no row came back, or the query failed
// and was logged. The caller must check for it before using the result as a code.
double TTblRec::DrawNumbers(const QString &counter, int n) {
    if (n < 1)
        return 0.0;
    CloseGuard close(TBL);
    try {
        TBL.setSql(QStringLiteral("select ICD FROM INCICD_N(:COUNTER, :N)"));
        TBL.setParam(QStringLiteral("COUNTER"), counter);
        TBL.setParam(QStringLiteral("N"), n);
        const DataSet rows = TBL.open();
        return rows.isEmpty() ? 0.0 : rows.value(0, 0).toDouble();
    } catch (const db::DbError &e) {
        dataModule().SqlLogOutput(TBL, e.text());
        return 0.0;
    }
}

QString TTblRec::LastKanriNo() {
    CloseGuard close(TBL);
    TBL.setSql(highestCodeSql(TBLNM));
    const DataSet rows = TBL.open();
    // Trimmed because a CHAR column comes back filled with blanks.
    const QString highest = rows.isEmpty() ? QString() : rows.value(0, 0).toString().trimmed();
    // The declared length of the code column (its characters): the schema is the one place a
    // code's width is written; a numeric code is not padded.
    const int width = rows.columnCount() > 0 ? rows.column(0).size : 0;
    // Added in 64 bits, so a highest code of 2147483647 does not overflow. With a code column of 4
    // characters "0041" leads to "0042"; an empty table, or a highest code such as "A12" that is
    // no number, leads to "0001".
    const std::int64_t next = std::int64_t(wholeNumber(highest).value_or(0)) + 1;
    return zeroPadded(next, width);
}

// Answers the next code as a number. The fallback is returned as it is, without adding 1, when the
// table is empty, when the highest code is not a whole number, or when it is 0.
int TTblRec::LastKanriNo(int fallback) {
    CloseGuard close(TBL);
    TBL.setSql(highestCodeSql(TBLNM));
    const DataSet rows = TBL.open();
    int highest = 0;
    if (!rows.isEmpty()) {
        const Value &v = rows.value(0, 0);
        if (v.type() == Value::Type::Text) {
            highest = wholeNumber(v.toString()).value_or(0);
        } else {
            bool ok = false;
            const int n = v.toInt(&ok);
            highest = ok ? n : 0;
        }
    }
    return highest == 0 ? fallback : highest + 1;
}

QString TTblRec::displayText(const Value &value) {
    switch (value.type()) {
    case Value::Type::Double: {
        const double d = value.toDouble();
        // Fifteen significant digits hide the rounding noise of binary fractions: 0.1 + 0.2 shows
        // as "0.3" and not as 0.30000000000000004. From 1e15 on, 15 digits could no longer hold
        // the whole part, so Value's own text is used.
        if (std::isfinite(d) && std::fabs(d) < 1e15)
            return QString::number(d, 'g', 15);
        return value.toString();
    }
    case Value::Type::DateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight is taken to mean a plain date, so only the date is shown. In
        // the other format the hour has no leading zero, as in "2024/03/05 9:07:00".
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy/MM/dd"));
        return dt.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
    }
    default:
        return value.toString();
    }
}

// Exports the view named after the table with "V" added. The rows are all read and turned into
// bytes before the file is opened, so a failing query leaves an existing file as it was.
void TTblRec::csvdata(const QString &fileName) {
    const QString extension = QFileInfo(fileName).suffix().toLower();
    const QString separator = extension == u"csv"   ? QStringLiteral(",")
                              : extension == u"tsv" ? QStringLiteral("\t")
                                                    : QStringLiteral(" ");
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("SELECT * FROM ") + TBLNM + QStringLiteral("V") +
                   QLatin1Char('\n') + QStringLiteral("ORDER BY ") + TBLNM +
                   QStringLiteral("_CODE"));
        rows = TBL.open();
    }
    // The last six columns of the view are left out, so the order of its columns matters: a view
    // of 10 columns exports the first 4. With fewer than six the count stays at 0 instead of going
    // negative.
    const int n = qMax(0, rows.columnCount() - 6);

    // The UTF-8 byte order mark, by which spreadsheet programs tell the encoding; without it
    // Japanese text may be read in the system code page.
    QByteArray bytes("\xEF\xBB\xBF");
    auto addLine = [&bytes](const QStringList &fields, const QString &sep) {
        bytes += fields.join(sep).toUtf8();
        bytes += "\r\n";
    };
    QStringList fields;
    for (int c = 0; c < n; ++c)
        fields << rows.column(c).name;
    addLine(fields, separator);
    for (int r = 0; r < rows.rowCount(); ++r) {
        fields.clear();
        for (int c = 0; c < n; ++c)
            fields << displayText(rows.value(r, c));
        addLine(fields, separator);
    }

    QSaveFile file(fileName);
    // The steps run in this order and stop at the first failure. QSaveFile writes to a temporary
    // file and replaces the target only in commit(), so a write that fails halfway does not damage
    // the old file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw VornexError(QStringLiteral("ファイルに書き込めません。\n") + fileName +
                          QLatin1Char('\n') + file.errorString());
    }
}

// --- Masters ---------------------------------------------------------------------------------

QString TMstTblRec::nameColumn(const QString &table) {
    // The comparison ignores case, but the column keeps the table name as given: "m50" yields
    // "m50_SYARYOU".
    if (table.compare(u"M50", Qt::CaseInsensitive) == 0)
        return table + QStringLiteral("_SYARYOU");
    return table + QStringLiteral("_NAME");
}

bool TMstTblRec::DoubleEntoryCechkCD(const QString &key, QString &text) {
    return doubleEntryCheck(TBLNM + QStringLiteral("_CODE"), TBLNM + QStringLiteral("_CODE"), key,
                            text);
}

bool TMstTblRec::DoubleEntoryCechkNM(const QString &key, QString &text) {
    return doubleEntryCheck(nameColumn(TBLNM), nameColumn(TBLNM), key, text);
}

// Looks for rows whose column equals the key and lists them in `text`, one line each in the form
// 『0012』:name. True means that at least one row was found, which may be the very record being
// edited, since nothing excludes it.
bool TMstTblRec::doubleEntryCheck(const QString &keyColumn, const QString &orderColumn,
                                  const QString &key, QString &text) {
    // A blank key is no duplicate. `text` is left untouched here, while the other ways out clear
    // or refill it, so the caller should go by the result and not by the text.
    if (key.trimmed().isEmpty())
        return false;
    // The parameter is named after the column's field: _CODE, _NAME (_SYARYOU for vehicles).
    const QString param = keyColumn.mid(TBLNM.size());
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("SELECT ") + TBLNM + QStringLiteral("_CODE, ") +
                   nameColumn(TBLNM) + QStringLiteral(" FROM ") + TBLNM + QStringLiteral("v") +
                   QLatin1Char('\n') + QStringLiteral("WHERE ") + keyColumn + QLatin1Char('=') +
                   QLatin1Char(':') + param + QLatin1Char('\n') + QStringLiteral("ORDER BY ") +
                   orderColumn);
        TBL.setParam(param, key);
        try {
            rows = TBL.open();
        } catch (const db::DbError &e) {
            // A key longer than the column cannot be stored, so no row holds it; the screens
            // ask with what was typed, before the record cuts it to the column.
            if (e.kind() != db::DbErrorKind::ValueTooLong ||
                !e.offendingParameters().contains(param, Qt::CaseInsensitive))
                throw;
            text.clear();
            return false;
        }
    }
    // Equal names keep a fixed order: by code.
    rows.sort({SortKey{1, false}, SortKey{0, false}});
    text.clear();
    for (int r = 0; r < rows.rowCount(); ++r) {
        text += QStringLiteral("『") + rows.value(r, 0).toString() + QStringLiteral("』:") +
                rows.value(r, 1).toString() + QLatin1Char('\n');
    }
    return !rows.isEmpty();
}

} // namespace vornex
