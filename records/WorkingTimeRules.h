#pragma once

// The working-time rules for taxi drivers (改善基準告示, the standards for improving the working
// time of motor vehicle drivers, as in force since 1 April 2024) checked on a driver's month of
// work schedule days. Pure calculation: no database, no window. The work schedule entry shows
// the result while the clerk types and the work schedule print prints it; neither ever refuses
// a save because of it.
//
// Restraint time (拘束時間) of a day is the time from clock-in to clock-out; a clock-out earlier
// than the clock-in ends on the next day (18:00 to 03:00 is 9 hours). A day counts as worked
// when its clock-in or its clock-out is not 0:00. The rest (休息期間) before a worked day is the
// time from the end of the previous worked day of the month to this day's clock-in; the first
// worked day of the month has none (the month before is not looked at).
//
// A change of the rules is a change of the constants below, each with the rule it comes from.

#include "DataSet.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace vornex::worktime {

// The driver's shift pattern, kept per driver in the control store (ctl::KinmuShiftKey).
enum class ShiftType {
    Day = 0,          // 日勤
    AlternateDay = 1, // 隔日勤務: one shift over two calendar days, written on its first day
};

enum class Level { Ok = 0, Caution = 1, Violation = 2 };

// --- The limits, in minutes ------------------------------------------------------------------

// Day shift, restraint of one day: 13 hours as a rule; it may be extended to 15 hours at most
// (and over 14 hours only about twice a week).
inline constexpr int kDayRestraintRule = 13 * 60;
inline constexpr int kDayRestraintMax = 15 * 60;
// Day shift, rest between two days: 11 hours in a row as a rule, never under 9 hours.
inline constexpr int kDayRestRule = 11 * 60;
inline constexpr int kDayRestMin = 9 * 60;
// Day shift, restraint of one month: 288 hours at most.
inline constexpr int kDayMonthRestraintMax = 288 * 60;

// Alternate-day shift, restraint of one shift (two calendar days): 22 hours at most, and
// 21 hours on average over two shifts (a shift over 21 hours is marked for that average).
inline constexpr int kAlternateRestraintRule = 21 * 60;
inline constexpr int kAlternateRestraintMax = 22 * 60;
// Alternate-day shift, rest after a shift: 24 hours in a row as a rule, never under 22 hours.
inline constexpr int kAlternateRestRule = 24 * 60;
inline constexpr int kAlternateRestMin = 22 * 60;
// Alternate-day shift, restraint of one month: 262 hours at most.
inline constexpr int kAlternateMonthRestraintMax = 262 * 60;

// One day as typed: clock-in and clock-out in minutes after 0:00 (a clock-out past 24:00, such
// as 25:30 = 1,530, is taken as it stands).
struct DayTimes {
    int clockIn = 0;
    int clockOut = 0;
    bool worked() const { return clockIn != 0 || clockOut != 0; }
};

struct DayCheck {
    bool worked = false;
    int restraint = 0; // minutes; 0 on a day not worked
    Level restraintLevel = Level::Ok;
    int restBefore = -1; // minutes since the previous worked day ended; -1 when none
    Level restLevel = Level::Ok;
};

struct MonthCheck {
    std::vector<DayCheck> days; // one per day given, in order
    int totalRestraint = 0;     // minutes
    int monthLimit = 0;         // minutes
    Level monthLevel = Level::Ok;
    int cautions = 0;   // days' restraint and rest cautions
    int violations = 0; // days' restraint and rest violations, and the month's total
};

// The restraint of a day: clock-out - clock-in, plus 24 hours when the clock-out is earlier.
int RestraintMinutes(int clockIn, int clockOut);
// The levels of one day's or shift's restraint, of a rest and of a month's total.
Level RestraintLevel(ShiftType shift, int minutes);
Level RestLevel(ShiftType shift, int minutes);
Level MonthLevel(ShiftType shift, int totalMinutes);
int MonthLimit(ShiftType shift);

// The checks of a month: `days` holds day 1 first, one entry per day of the month.
MonthCheck CheckMonth(ShiftType shift, const std::vector<DayTimes> &days);

// Minutes as hours and minutes: 810 -> "13:30", 17280 -> "288:00", 0 -> "0:00".
QString FormatHours(int minutes);
// "日勤" or "隔日勤務".
QString ShiftName(ShiftType shift);
// The one line under the grid and on the print: "拘束時間 月計 287:30／上限 288:00　注意 2件
// 違反 1件" (the limit of the shift type).
QString SummaryLine(const MonthCheck &check);
// What a day's marks say, for a tooltip and the print: "拘束13:30注意", "休息8:00違反", both
// joined by a space; empty when both are Ok.
QString DayRemark(const DayCheck &day);

// The checks added to the rows of the work schedule print of the month of `month`
// (query::WorkScheduleRows: rows sorted by driver, the times as 10,000 + hours x 100 + minutes):
// per row KOUSOKU (the day's restraint as "9:30", empty on a day not worked) and HANTEI
// (DayRemark, one mark a line); on every row of a driver KINMU_KEITAI (ShiftName of
// shiftOf(driver)), GETSU_KOUSOKU (the month's restraint as "287:30"), JOUGEN (the limit,
// "288:00"), CHUI and IHAN (the counts of cautions and violations) and KIJUN (SummaryLine). Days
// without a row count as not worked.
void AppendChecks(DataSet &rows, const QDate &month,
                  const std::function<ShiftType(const QString &driver)> &shiftOf);

} // namespace vornex::worktime
