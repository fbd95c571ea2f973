#pragma once

// The work schedule record (T30): per driver and day the planned start and end of work, the
// actual clock-in and clock-out, five totals of hours and a remark. One object holds one
// driver-day. The work schedule entry writes a month of them; the daily report entry writes the
// day of its report's driver; the data carry-over archives and purges old days.
//
// Times of day are stored as whole minutes after 0:00 and exchanged as four-digit texts HHMM
// without separator (MinutesToHHMM, HHMMToMinutes); 25:30 is 1,530 minutes, "2530". The hour
// totals are decimal hours.
//
// Saving a day always leaves exactly one live row for the driver and day, the earlier versions
// as history; deleting a day is Rec_del alone. Texts are cut to their width in Shift-JIS bytes
// (not zero-filled); failures are reported as by the daily report records (DM_Nippou.h). No
// operation starts, commits or rolls back a transaction. Not for use from several threads; DM
// must be installed for the whole life of a record.

#include "DbError.h"
#include "TableDef.h"
#include "TblRec.h"
#include "WriteBlock.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace vornex {

class TKinmuDataRec : public TTblRec {
public:
    // Widths in Shift-JIS bytes.
    static constexpr int kM30CodeBytes = 4;
    static constexpr int kTekiyouBytes = 10;

    // The fields of T30 in column order.
    static const TableDef &Def();

    // Callers pass "T30". The record starts as after a RecRead of no driver on today.
    explicit TKinmuDataRec(const QString &tableName = QStringLiteral("T30"));

    // Minutes after 0:00 as HHMM: whole hours and remaining minutes, each with at least two
    // digits ("%.2d%.2d"): 510 -> "0830", 0 -> "0000", 1530 -> "2530".
    static QString MinutesToHHMM(int minutes);
    // HHMM as minutes: the first two characters as hours, the third and fourth as minutes, each
    // 0 when missing or not made of the digits 0-9 (blanks around them ignored); hours x 60 +
    // minutes, without a range check: "0830" -> 510, "0875" -> 555, "" and "    " -> 0,
    // "08" -> 480. A colon is not expected ("08:30" reads 8 hours and ":3" as 0 minutes).
    static int HHMMToMinutes(const QString &text);

    // --- Fields ------------------------------------------------------------------------------

    // Driver code: cut to 4 bytes, not zero-filled.
    QString M30_CODE() const { return f_.get("M30_CODE").toString(); }
    void setM30_CODE(const QString &value) { f_.set("M30_CODE", value); }
    // The day (T30_DATE); setting it also sets YYYYMM.
    QDate HIDUKE() const { return f_.get("DATE").toDate(); }
    void setHIDUKE(const QDate &value);
    // HIDUKE as "yyyyMM" (T30_YYYYMM), empty without a day; follows HIDUKE, no setter.
    QString YYYYMM() const { return f_.get("YYYYMM").toString(); }
    // Planned start and end, clock-in and clock-out: HHMM texts over whole minutes.
    QString YFROM() const { return MinutesToHHMM(f_.get("YFROM").toInt()); }
    void setYFROM(const QString &value) { f_.set("YFROM", HHMMToMinutes(value)); }
    QString YTO() const { return MinutesToHHMM(f_.get("YTO").toInt()); }
    void setYTO(const QString &value) { f_.set("YTO", HHMMToMinutes(value)); }
    QString SYUKKIN() const { return MinutesToHHMM(f_.get("SYUKKIN").toInt()); }
    void setSYUKKIN(const QString &value) { f_.set("SYUKKIN", HHMMToMinutes(value)); }
    QString TAISYA() const { return MinutesToHHMM(f_.get("TAISYA").toInt()); }
    void setTAISYA(const QString &value) { f_.set("TAISYA", HHMMToMinutes(value)); }
    // Hours: total working, overtime, late night, at the wheel, other.
    double SOUJIKAN() const { return f_.get("SOUJIKAN").toDouble(); }
    void setSOUJIKAN(double value) { f_.set("SOUJIKAN", value); }
    double JIKANNGAI() const { return f_.get("JIKANNGAI").toDouble(); }
    void setJIKANNGAI(double value) { f_.set("JIKANNGAI", value); }
    double SINNYA() const { return f_.get("SINNYA").toDouble(); }
    void setSINNYA(double value) { f_.set("SINNYA", value); }
    double HANDLE() const { return f_.get("HANDLE").toDouble(); }
    void setHANDLE(double value) { f_.set("HANDLE", value); }
    double SONOTA() const { return f_.get("SONOTA").toDouble(); }
    void setSONOTA(double value) { f_.set("SONOTA", value); }
    // Remark: cut to 10 bytes.
    QString TEKIYOU() const { return f_.get("TEKIYOU").toString(); }
    void setTEKIYOU(const QString &value) { f_.set("TEKIYOU", value); }

    // --- Operations -------------------------------------------------------------------------

    // Resets the record keeping the request: M30_CODE = `driver` (cut), HIDUKE = `day` (so
    // YYYYMM follows), times and totals 0, TEKIYOU empty, audit fields of a new record. An
    // empty driver code answers false at once (no statement, no log line). Otherwise reads the
    // row of T30 of that driver, day and `history`: every field (a null time or total reads as
    // 0, a null remark as empty) and the audit fields. Action log
    // " 勤務表T_読込OK[<driver>,<yyyymmdd>]" or " 勤務表T_読込ERROR[<driver>,<yyyymmdd>]".
    // Answers whether found; a day not found is ready to be written for that driver and day.
    // Database errors reach the caller.
    bool RecRead(const QString &driver, const QDate &day, int history);

    // An empty M30_CODE answers false and changes nothing. Otherwise Rec_del(M30_CODE, HIDUKE)
    // (raises on failure), then inserts the fields as the new live row (the times as minutes,
    // T30_DATE the day at midnight, T30_REGISTER = DM->MyNameIs, the other audit columns as
    // held). A database error: Error.SQL, LastError(), false (the history step stays; the
    // caller rolls back). Action log " 勤務表T_保存OK[<M30_CODE>,<yyyymmdd>]"; true.
    bool RecWrite();

    // Moves every stored row of `driver` on `day`, live and older, one step into history, the
    // highest version first. Any error writes Error.SQL and raises VornexError
    // "履歴作成エラー" (three lines). Answers true.
    bool Rec_del(const QString &driver, const QDate &day);

    // Archives and purges the days before `key`, inside the caller's transaction: copies the
    // live rows into T30b (19 values in the archive's column order; null planned times, hour
    // totals and remark as 0 and empty text, clock-in and clock-out as they are), then deletes
    // every row of T30 dated before `key`, live and history. Errors: "勤務年間データ移行エラー"
    // (database error while copying), "レコード削除エラー" (any error while deleting);
    // std::logic_error without an active DM->FDTransaction1. Answers true.
    bool OldDataDel(const QDate &key);

    // Inside a save or delete of a driver's month: the live rows of `driver` from `first` to
    // `last` must be as read (`read`: the newest version the days were read in), else
    // SaveConflict (TTblRec::EnsureUnchanged).
    void EnsureDaysUnchanged(const QString &driver, const QDate &first, const QDate &last,
                             const LiveVersion &read, bool deleting = false);

    // The history step of Rec_del(driver, day) on `table`, its parameters :KEYWORD1 (the
    // driver) and :KEYWORD2 (the day).
    static QString shiftSql(const QString &table);

protected:
    // The driver and the day.
    QList<LiveKeyPart> LiveKey() const override;

private:
    // Queue the day's history step and new row in a one-statement save.
    friend class TNippouSaveWrites;
    friend class TKinmuDaysWrites;
    void clearFields(const QString &driver, const QDate &day);
    QString logKey() const;

    FieldValues f_{Def()};
};

// A month of work-schedule days saved in one statement (db::WriteBlock): for each day in turn
// its history step and its new row, as RecWrite writes them (the same SQL and values). Made
// once by the work schedule entry and kept for its saves: the block is prepared on the first
// save and not again.
class TKinmuDaysWrites {
public:
    TKinmuDaysWrites();
    ~TKinmuDaysWrites();
    TKinmuDaysWrites(const TKinmuDaysWrites &) = delete;
    TKinmuDaysWrites &operator=(const TKinmuDaysWrites &) = delete;

    // Inside the caller's transaction: writes every day of `days` (SYSINFO set by the caller),
    // then the action-log lines of their RecWrite. Answers false, having stored nothing and
    // logged nothing, when a day would not be written by its RecWrite (no driver, a text too
    // long under RefuseCutTexts) or the database refused one of the writes: the caller then
    // writes the days by RecWrite, and the day that fails names itself as it always has. The
    // days' own check of a key registered meanwhile (EnsureNoneRegistered) is the caller's,
    // as with RecWrite of days whose key was checked as a whole.
    bool Write(const QList<TKinmuDataRec *> &days);

private:
    QString table_;
    std::unique_ptr<db::WriteBlock> block_;
};

} // namespace vornex
