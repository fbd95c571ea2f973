/*
 * Grades a month of clock-in and clock-out times against the limits and turns the result into
 * text. CheckMonth walks the days in order and carries the end of the last worked day along, so
 * that a rest can reach over midnight and over days off. AppendChecks is the way to the print: it
 * cuts the rows into runs of one driver, builds a full month from each run, has CheckMonth grade
 * it and writes the answers back into added columns. This needs a driver's rows to be adjacent; a
 * split run would be graded as two separate months.
 */
#include "WorkingTimeRules.h"

#include <QStringList>

namespace vornex::worktime {

namespace {

constexpr int kDayMinutes = 24 * 60;

// Both bounds still belong to the milder level. With 780 and 900, 780 is Ok, 781 to 900 is Caution
// and 901 is Violation.
Level levelOver(int minutes, int rule, int max) {
    if (minutes > max)
        return Level::Violation;
    return minutes > rule ? Level::Caution : Level::Ok;
}

// The mirror of levelOver, for values that must not be too small: with 660 and 540, 660 is Ok, 540
// to 659 is Caution and 539 is Violation.
Level levelUnder(int minutes, int rule, int min) {
    if (minutes < min)
        return Level::Violation;
    return minutes < rule ? Level::Caution : Level::Ok;
}

void count(MonthCheck &check, Level level) {
    if (level == Level::Caution)
        ++check.cautions;
    else if (level == Level::Violation)
        ++check.violations;
}

// Callers leave out Ok beforehand, as DayRemark does; here it would read as a caution.
QString levelName(Level level) {
    return level == Level::Violation ? QStringLiteral("違反") : QStringLiteral("注意");
}

} // namespace

// 18:00 to 03:00 is 180 + 1440 - 1080 = 540 minutes. Equal times give 0, not 24 hours.
int RestraintMinutes(int clockIn, int clockOut) {
    return clockOut < clockIn ? clockOut + kDayMinutes - clockIn : clockOut - clockIn;
}

Level RestraintLevel(ShiftType shift, int minutes) {
    return shift == ShiftType::AlternateDay
               ? levelOver(minutes, kAlternateRestraintRule, kAlternateRestraintMax)
               : levelOver(minutes, kDayRestraintRule, kDayRestraintMax);
}

Level RestLevel(ShiftType shift, int minutes) {
    return shift == ShiftType::AlternateDay
               ? levelUnder(minutes, kAlternateRestRule, kAlternateRestMin)
               : levelUnder(minutes, kDayRestRule, kDayRestMin);
}

int MonthLimit(ShiftType shift) {
    return shift == ShiftType::AlternateDay ? kAlternateMonthRestraintMax : kDayMonthRestraintMax;
}

// A month has no Caution step: a total exactly at the limit is Ok, one minute more is a Violation.
Level MonthLevel(ShiftType shift, int totalMinutes) {
    return totalMinutes > MonthLimit(shift) ? Level::Violation : Level::Ok;
}

MonthCheck CheckMonth(ShiftType shift, const std::vector<DayTimes> &days) {
    MonthCheck check;
    check.monthLimit = MonthLimit(shift);
    // Sized at once, so that entry i answers days[i]; days off keep the defaults of DayCheck.
    check.days.resize(days.size());
    // The end of the previous worked day, in minutes from 0:00 of day 1.
    bool previous = false;
    long long previousEnd = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const DayTimes &t = days[i];
        DayCheck &d = check.days[i];
        d.worked = t.worked();
        // A day off leaves previousEnd alone, so the rest grows across it: an end at 18:00 on day
        // 1 (1080) and a start at 8:00 on day 3 (3360) give 2280 minutes, 38 hours.
        if (!d.worked)
            continue;
        d.restraint = RestraintMinutes(t.clockIn, t.clockOut);
        d.restraintLevel = RestraintLevel(shift, d.restraint);
        const long long start = static_cast<long long>(i) * kDayMinutes + t.clockIn;
        if (previous) {
            d.restBefore = static_cast<int>(start - previousEnd);
            d.restLevel = RestLevel(shift, d.restBefore);
        }
        previous = true;
        // Built from the restraint rather than from clockOut, so that a shift over midnight ends
        // on the next day: 18:00 to 03:00 on day 1 ends at 1080 + 540 = 1620.
        previousEnd = start + d.restraint;
        check.totalRestraint += d.restraint;
        // Restraint and rest are counted apart, so one day can add two marks.
        count(check, d.restraintLevel);
        count(check, d.restLevel);
    }
    check.monthLevel = MonthLevel(shift, check.totalRestraint);
    count(check, check.monthLevel);
    return check;
}

QString FormatHours(int minutes) {
    const QString sign = minutes < 0 ? QStringLiteral("-") : QString();
    // The sign is taken off first, because / and % on a negative number would put a minus into
    // both parts; -90 becomes "-1:30".
    const int m = minutes < 0 ? -minutes : minutes;
    return sign + QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString ShiftName(ShiftType shift) {
    return shift == ShiftType::AlternateDay ? QStringLiteral("隔日勤務") : QStringLiteral("日勤");
}

QString SummaryLine(const MonthCheck &check) {
    return QStringLiteral("拘束時間 月計 %1／上限 %2　注意 %3件　違反 %4件")
        .arg(FormatHours(check.totalRestraint), FormatHours(check.monthLimit))
        .arg(check.cautions)
        .arg(check.violations);
}

// The marks hold no space of their own, so the space between them is the only one. AppendChecks
// relies on this when it turns spaces into line breaks.
QString DayRemark(const DayCheck &day) {
    QStringList parts;
    if (day.restraintLevel != Level::Ok)
        parts << QStringLiteral("拘束") + FormatHours(day.restraint) +
                     levelName(day.restraintLevel);
    if (day.restLevel != Level::Ok)
        parts << QStringLiteral("休息") + FormatHours(day.restBefore) + levelName(day.restLevel);
    return parts.join(QLatin1Char(' '));
}

void AppendChecks(DataSet &rows, const QDate &month,
                  const std::function<ShiftType(const QString &driver)> &shiftOf) {
    const int day = rows.columnIndex(u"HIDUKE");
    const int driverColumn = rows.columnIndex(u"T30_M30_CODE");
    const int in = rows.columnIndex(u"T30_SYUKKIN");
    const int out = rows.columnIndex(u"T30_TAISYA");
    const int restraint = rows.addColumn(QStringLiteral("KOUSOKU"), Value::Type::Text);
    const int remark = rows.addColumn(QStringLiteral("HANTEI"), Value::Type::Text);
    const int shiftName = rows.addColumn(QStringLiteral("KINMU_KEITAI"), Value::Type::Text);
    const int total = rows.addColumn(QStringLiteral("GETSU_KOUSOKU"), Value::Type::Text);
    const int limit = rows.addColumn(QStringLiteral("JOUGEN"), Value::Type::Text);
    const int cautions = rows.addColumn(QStringLiteral("CHUI"), Value::Type::Int);
    const int violations = rows.addColumn(QStringLiteral("IHAN"), Value::Type::Int);
    const int summary = rows.addColumn(QStringLiteral("KIJUN"), Value::Type::Text);
    // 10,000 + hours x 100 + minutes back to minutes.
    const auto minutes = [](const Value &v) {
        // 11830 leaves 1830, which is 18 * 60 + 30 = 1110 minutes.
        const int hhmm = static_cast<int>(v.toInt64()) - 10000;
        return hhmm / 100 * 60 + hhmm % 100;
    };
    const int days = month.daysInMonth();
    int first = 0;
    while (first < rows.rowCount()) {
        const QString driver = rows.value(first, driverColumn).toString();
        int end = first;
        // Starts afresh for each driver with 0:00 in both times, which is how a day without a row
        // comes to count as not worked.
        std::vector<DayTimes> times(static_cast<std::size_t>(days));
        for (; end < rows.rowCount() && rows.value(end, driverColumn).toString() == driver; ++end) {
            const int d = static_cast<int>(rows.value(end, day).toInt64());
            // A day number outside the month is left out of the check, and its row later gets an
            // empty DayCheck. When two rows name the same day, the later one's times count for
            // both.
            if (d >= 1 && d <= days)
                times[static_cast<std::size_t>(d - 1)] = {minutes(rows.value(end, in)),
                                                          minutes(rows.value(end, out))};
        }
        const ShiftType shift = shiftOf(driver);
        const MonthCheck check = CheckMonth(shift, times);
        // A second pass over the same rows, because the month's total and counts are known only
        // once the whole run has been read.
        for (int r = first; r < end; ++r) {
            const int d = static_cast<int>(rows.value(r, day).toInt64());
            const DayCheck dc =
                d >= 1 && d <= days ? check.days[static_cast<std::size_t>(d - 1)] : DayCheck{};
            rows.setValue(r, restraint, Value(dc.worked ? FormatHours(dc.restraint) : QString()));
            // One mark a line, so that a day with both reads as two.
            rows.setValue(r, remark,
                          Value(DayRemark(dc).replace(QLatin1Char(' '), QLatin1Char('\n'))));
            rows.setValue(r, shiftName, Value(ShiftName(shift)));
            rows.setValue(r, total, Value(FormatHours(check.totalRestraint)));
            rows.setValue(r, limit, Value(FormatHours(check.monthLimit)));
            rows.setValue(r, cautions, Value(check.cautions));
            rows.setValue(r, violations, Value(check.violations));
            rows.setValue(r, summary, Value(SummaryLine(check)));
        }
        // The row at first matches its own driver, so end is at least one further and the loop
        // moves on.
        first = end;
    }
}

} // namespace vornex::worktime
