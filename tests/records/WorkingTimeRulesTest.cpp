// The working-time rules of taxi drivers against answers worked out by hand: a day's restraint
// and its marks, the rest between two days, the month's total against its limit, for the day
// shift and the alternate-day shift.

#include "WorkingTimeRules.h"

#include <gtest/gtest.h>

namespace vornex::worktime {
namespace {

// Times of day and lengths alike are plain minutes, so they can be added and compared directly.
// Hours are not wrapped at 24: hm(25, 30) is 1530.
constexpr int hm(int hours, int minutes = 0) {
    return hours * 60 + minutes;
}

// One shift with the restraint and mark expected of it. A clockOut smaller than clockIn lies on
// the next day: 18:00 to 3:00 is 180 - 1080 + 1440 = 540 minutes, or 9 hours. A clockOut past
// 24:00 already includes that day and must not have another added, so 18:00 to 25:30 gives 7:30.
struct DayCase {
    const char *name;
    ShiftType shift;
    int clockIn;
    int clockOut;
    int restraint;
    Level level;
};

class RestraintOfADay : public ::testing::TestWithParam<DayCase> {};

// The length is checked first from RestraintMinutes alone and then through CheckMonth, so the two
// must agree. A month of one day has no earlier shift and hence no rest to mark, which leaves the
// counts at 0 or 1 from the restraint mark alone.
TEST_P(RestraintOfADay, IsMarkedByItsShiftsLimits) {
    const DayCase &c = GetParam();
    EXPECT_EQ(RestraintMinutes(c.clockIn, c.clockOut), c.restraint);
    const MonthCheck month = CheckMonth(c.shift, {{c.clockIn, c.clockOut}});
    // Stops the test here if the day is absent, since the lines below index days[0].
    ASSERT_EQ(month.days.size(), 1u);
    EXPECT_EQ(month.days[0].restraint, c.restraint);
    EXPECT_EQ(month.days[0].restraintLevel, c.level);
    EXPECT_EQ(month.cautions, c.level == Level::Caution ? 1 : 0);
    EXPECT_EQ(month.violations, c.level == Level::Violation ? 1 : 0);
}

// The cases sit on and just past the limits, which belong to the milder side: for the day shift
// exactly 13:00 is still Ok and exactly 15:00 still a Caution, while 15:30 is a Violation. The
// same 8:00 to 4:00 shift appears under both shift types, Ok for the alternate-day shift and a
// Violation for the day shift, so the type must select the limits.
INSTANTIATE_TEST_SUITE_P(
    WorkingTime, RestraintOfADay,
    ::testing::Values(
        DayCase{"eight_hours", ShiftType::Day, hm(8), hm(17), hm(9), Level::Ok},
        DayCase{"thirteen_hours_is_still_the_rule", ShiftType::Day, hm(7), hm(20), hm(13),
                Level::Ok},
        DayCase{"thirteen_thirty_is_a_caution", ShiftType::Day, hm(7), hm(20, 30), hm(13, 30),
                Level::Caution},
        DayCase{"fifteen_hours_is_the_last_caution", ShiftType::Day, hm(6), hm(21), hm(15),
                Level::Caution},
        DayCase{"fifteen_thirty_is_a_violation", ShiftType::Day, hm(6), hm(21, 30), hm(15, 30),
                Level::Violation},
        DayCase{"overnight_ends_next_day", ShiftType::Day, hm(18), hm(3), hm(9), Level::Ok},
        DayCase{"clock_out_past_24", ShiftType::Day, hm(18), hm(25, 30), hm(7, 30), Level::Ok},
        DayCase{"alternate_twenty_hours", ShiftType::AlternateDay, hm(8), hm(4), hm(20), Level::Ok},
        DayCase{"alternate_over_twenty_one", ShiftType::AlternateDay, hm(7), hm(4, 30), hm(21, 30),
                Level::Caution},
        DayCase{"alternate_over_twenty_two", ShiftType::AlternateDay, hm(7), hm(5, 30), hm(22, 30),
                Level::Violation},
        DayCase{"day_shift_twenty_hours", ShiftType::Day, hm(8), hm(4), hm(20), Level::Violation}),
    [](const auto &info) { return std::string(info.param.name); });

// Two worked days and the rest expected between them. The mark under test is that of the second
// day, because a rest is recorded on the day it precedes.
struct RestCase {
    const char *name;
    ShiftType shift;
    DayTimes first;
    int gapDays; // the second day's index after the first
    DayTimes second;
    int rest;
    Level level;
};

class RestBetweenDays : public ::testing::TestWithParam<RestCase> {};

TEST_P(RestBetweenDays, RunsFromOneClockOutToTheNextClockIn) {
    const RestCase &c = GetParam();
    // One entry per calendar day, the index being the day. With gapDays of 2 the middle entry
    // keeps its default value and stands for a day off, which adds 24 hours to the rest.
    std::vector<DayTimes> days(static_cast<std::size_t>(c.gapDays) + 1);
    days.front() = c.first;
    days.back() = c.second;
    const MonthCheck month = CheckMonth(c.shift, days);
    // -1 keeps "no earlier shift" apart from a real rest of 0 minutes.
    EXPECT_EQ(month.days.front().restBefore, -1) << "the first worked day has no rest before it";
    EXPECT_EQ(month.days.back().restBefore, c.rest);
    EXPECT_EQ(month.days.back().restLevel, c.level);
}

// The rest is measured across the day index, with overnight ends carried over. After 18:00 to 3:00
// the first shift ends at minute 1620, the next begins at 1440 + 720 = 2160, and the rest is 540
// minutes, 9 hours. With a day off between, 23:00 to 7:00 gives 8 + 24 = 32 hours. Limits depend
// on the shift type here too: 15 hours is Ok for the day shift, yet 23 hours is a Caution for the
// alternate-day shift.
INSTANTIATE_TEST_SUITE_P(WorkingTime, RestBetweenDays,
                         ::testing::Values(RestCase{"fifteen_hours",
                                                    ShiftType::Day,
                                                    {hm(8), hm(17)},
                                                    1,
                                                    {hm(8), hm(17)},
                                                    hm(15),
                                                    Level::Ok},
                                           RestCase{"ten_hours_is_a_caution",
                                                    ShiftType::Day,
                                                    {hm(8), hm(22)},
                                                    1,
                                                    {hm(8), hm(17)},
                                                    hm(10),
                                                    Level::Caution},
                                           RestCase{"eight_hours_is_a_violation",
                                                    ShiftType::Day,
                                                    {hm(8), hm(23)},
                                                    1,
                                                    {hm(7), hm(17)},
                                                    hm(8),
                                                    Level::Violation},
                                           RestCase{"after_an_overnight_shift",
                                                    ShiftType::Day,
                                                    {hm(18), hm(3)},
                                                    1,
                                                    {hm(12), hm(20)},
                                                    hm(9),
                                                    Level::Caution},
                                           RestCase{"a_day_off_between",
                                                    ShiftType::Day,
                                                    {hm(8), hm(23)},
                                                    2,
                                                    {hm(7), hm(17)},
                                                    hm(32),
                                                    Level::Ok},
                                           RestCase{"alternate_a_day_off_after_the_shift",
                                                    ShiftType::AlternateDay,
                                                    {hm(8), hm(4)},
                                                    2,
                                                    {hm(8), hm(4)},
                                                    hm(28),
                                                    Level::Ok},
                                           RestCase{"alternate_twenty_three_hours",
                                                    ShiftType::AlternateDay,
                                                    {hm(10), hm(9)},
                                                    2,
                                                    {hm(8), hm(4)},
                                                    hm(23),
                                                    Level::Caution},
                                           RestCase{"alternate_next_day_again",
                                                    ShiftType::AlternateDay,
                                                    {hm(8), hm(4)},
                                                    1,
                                                    {hm(8), hm(4)},
                                                    hm(4),
                                                    Level::Violation}),
                         [](const auto &info) { return std::string(info.param.name); });

// A month made of the same shift repeated workedDays times, so total must equal workedDays times
// the length of day.
struct MonthCase {
    const char *name;
    ShiftType shift;
    int workedDays;
    DayTimes day;
    int total;
    Level level;
};

class RestraintOfAMonth : public ::testing::TestWithParam<MonthCase> {};

TEST_P(RestraintOfAMonth, IsHeldAgainstTheShiftsLimit) {
    const MonthCase &c = GetParam();
    // Days worked from the 1st, every day for the day shift, every other day for the
    // alternate-day shift, in a month of 31 days.
    std::vector<DayTimes> days(31);
    // An alternate-day shift runs into the next calendar day, so the following entry is left
    // unworked.
    const int step = c.shift == ShiftType::AlternateDay ? 2 : 1;
    // The last index used is (workedDays - 1) * step, for example 26 for 14 alternate-day shifts.
    // A new case must keep it below 31, otherwise at() throws and the test fails.
    for (int i = 0; i < c.workedDays; ++i)
        days.at(static_cast<std::size_t>(i * step)) = c.day;
    const MonthCheck month = CheckMonth(c.shift, days);
    EXPECT_EQ(month.totalRestraint, c.total);
    EXPECT_EQ(month.monthLevel, c.level);
}

// The monthly limit is inclusive as well: exactly 288 hours is Ok for the day shift. The 260 and
// 280 hour cases show that the alternate-day shift has a lower limit of its own, since 280 would
// pass under 288.
INSTANTIATE_TEST_SUITE_P(
    WorkingTime, RestraintOfAMonth,
    ::testing::Values(
        // 24 days of 12.5 hours: 300 hours, over 288.
        MonthCase{
            "day_300_hours", ShiftType::Day, 24, {hm(6), hm(18, 30)}, hm(300), Level::Violation},
        // 23 of them: 287.5 hours.
        MonthCase{
            "day_287_5_hours", ShiftType::Day, 23, {hm(6), hm(18, 30)}, hm(287, 30), Level::Ok},
        MonthCase{"day_exactly_288", ShiftType::Day, 24, {hm(6), hm(18)}, hm(288), Level::Ok},
        // 13 shifts of 20 hours: 260 hours; 14 of them, 280.
        MonthCase{
            "alternate_260_hours", ShiftType::AlternateDay, 13, {hm(8), hm(4)}, hm(260), Level::Ok},
        MonthCase{"alternate_280_hours",
                  ShiftType::AlternateDay,
                  14,
                  {hm(8), hm(4)},
                  hm(280),
                  Level::Violation}),
    [](const auto &info) { return std::string(info.param.name); });

// Three shifts on consecutive days, chosen so that restraint marks and rest marks both occur and
// one day carries two marks at once. The other 27 entries stay at their defaults.
TEST(WorkingTime, TheMonthCountsEveryMarkAndSaysItInOneLine) {
    std::vector<DayTimes> days(30);
    days[0] = {hm(7), hm(20, 30)}; // 13:30 caution
    days[1] = {hm(6), hm(21, 30)}; // rest 9:30 caution, 15:30 violation
    days[2] = {hm(5, 30), hm(14)}; // rest 8:00 violation
    const MonthCheck month = CheckMonth(ShiftType::Day, days);
    // Cautions are the first day's 13:30 restraint and the 9:30 rest from 20:30 to 6:00.
    // Violations are the second day's 15:30 restraint and the 8:00 rest from 21:30 to 5:30. Marks
    // are counted, not days, so the second day adds one to each count.
    EXPECT_EQ(month.cautions, 2);
    EXPECT_EQ(month.violations, 2);
    // 13:30 + 15:30 + 8:30. Rest is not part of the total.
    EXPECT_EQ(month.totalRestraint, hm(37, 30));
    EXPECT_FALSE(month.days[3].worked);
    EXPECT_EQ(SummaryLine(month),
              QStringLiteral("拘束時間 月計 37:30／上限 288:00　注意 2件　違反 2件"));
    // Restraint comes before rest, each with its length and its own mark.
    EXPECT_EQ(DayRemark(month.days[1]), QStringLiteral("拘束15:30違反 休息9:30注意"));
    // A day without work has nothing to remark on and gives an empty text.
    EXPECT_EQ(DayRemark(month.days[3]), QString());
}

// Hours run on past 24 instead of turning into days, and minutes always take two digits.
TEST(WorkingTime, HoursAreShownAsHoursAndMinutes) {
    EXPECT_EQ(FormatHours(0), QStringLiteral("0:00"));
    EXPECT_EQ(FormatHours(hm(13, 30)), QStringLiteral("13:30"));
    EXPECT_EQ(FormatHours(hm(288)), QStringLiteral("288:00"));
    // The argument is -65 minutes. The sign must appear once, in front, and not on the minutes as
    // well.
    EXPECT_EQ(FormatHours(-hm(1, 5)), QStringLiteral("-1:05"));
}

} // namespace
} // namespace vornex::worktime
