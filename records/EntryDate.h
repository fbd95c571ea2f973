#pragma once

// The entry-date rule: which dates a daily report, a payment voucher or a work schedule month
// may carry when it is saved or deleted. GUI-free; the screens and the ride import ask it and
// show its message.
//
// Data before the carry-over cut-off is closed: the data carry-over archives it, and nothing may
// write or delete it any more. The cut-off is the first day of the month that lies "editblock"
// months (the edit period of the settings dialog, 編集可能期間) before today's month. A new
// entry may also not lie 50 days or more after today: such a date is a typing slip.

#include <QDate>
#include <QString>

namespace vornex {

// The edit period in months: the control setting "editblock" (default 2, as the settings dialog
// shows it), read through the installed data module; the first read stores the default. Raises
// std::logic_error without a data module.
double EditPeriodMonths();

// First day of the month that lies RoundToInt(months) months before the month of `today`
// (calendar month arithmetic). 17 May 2024 with 2 -> 1 March 2024; with 0 -> 1 May 2024. An
// invalid `today` answers an invalid date.
QDate EditPeriodStart(const QDate &today, double months);

class EntryDateRule {
public:
    // How far ahead of today an entry may be dated: less than this many days.
    static constexpr int kDaysAhead = 50;

    enum class Action { Save, Delete };

    // The rule on `today` for an edit period of `months`.
    EntryDateRule(const QDate &today, double months);
    // The rule today, with the stored edit period (EditPeriodMonths).
    static EntryDateRule Today();

    // The first day that is still open (the carry-over cut-off).
    QDate FirstOpenDay() const { return firstOpen_; }
    // The last closed day, shown in the refusal: the day before FirstOpenDay.
    QDate LastClosedDay() const { return firstOpen_.addDays(-1); }

    bool IsClosed(const QDate &day) const { return day < firstOpen_; }
    bool IsTooFarAhead(const QDate &day) const { return today_.daysTo(day) >= kDaysAhead; }

    // Why an entry dated `day` may not be saved or deleted, as the clerk reads it; empty when it
    // may. A closed day: "データ繰越日より前の日付(yyyy/MM/dd以前)は指定できません" with the last
    // closed day. A day 50 or more days ahead (saves only; deleting such an entry is allowed):
    // "日付の範囲がシステム日付から大きく離れています".
    QString Refusal(const QDate &day, Action action = Action::Save) const;

    // The refusal of a closed day alone.
    QString ClosedMessage() const;
    static QString TooFarAheadMessage();

private:
    QDate today_;
    QDate firstOpen_;
};

} // namespace vornex
