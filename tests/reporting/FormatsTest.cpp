/*
 * Checks number, date and value formatting by running tables of format, input and expected text
 * through three parameterized fixtures, with plain tests for an invalid date and for serial day
 * numbers. Formats and expected texts are narrow literals that the test bodies decode as UTF-8, so
 * era names, weekdays and currency signs compare as Unicode text. The fixtures hold no state, and
 * the shared date-times are constants, so cases can run alone or in any order.
 */
#include "Formats.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;

namespace {

// The pointers refer to string literals, so copies of a case stay valid. Integer constants such as
// 1234567890123 may initialize value inside braces because a double holds them exactly; an int
// variable there would be a narrowing error.
struct FloatCase {
    const char *format;
    double value;
    const char *expected;
};

class FormatFloatCases : public testing::TestWithParam<FloatCase> {};

// The failure message adds the format and the value because generated case names carry just an
// index.
TEST_P(FormatFloatCases, AsDelphiPrintsIt) {
    const FloatCase &c = GetParam();
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
        << c.format << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Money, FormatFloatCases,
    testing::Values(
        FloatCase{"###,###,##0", 0, "0"}, FloatCase{"###,###,##0", 1234567, "1,234,567"},
        FloatCase{"###,###,##0", -1234567, "-1,234,567"}, FloatCase{"###,###,##0", 999, "999"},
        FloatCase{"###,###,##0", 1000, "1,000"},
        // more digits than placeholders go to the leftmost one
        FloatCase{"###,###,##0", 1234567890123, "1,234,567,890,123"},
        // halves away from zero; a negative that rounds to 0 loses its sign
        FloatCase{"###,###,##0", 1234.5, "1,235"}, FloatCase{"###,###,##0", -1234.5, "-1,235"},
        FloatCase{"###,###,##0", -0.4, "0"}, FloatCase{"#,##0.00", 1234.5, "1,234.50"},
        FloatCase{"#,##0.##", 1234.5, "1,234.5"}, FloatCase{"#,##0.##", 1234, "1,234"},
        FloatCase{"0.0", 0.05, "0.1"}, FloatCase{"0.00", 0.145, "0.15"}, FloatCase{"#", 0, ""},
        FloatCase{"000", 7, "007"}, FloatCase{"000-0000", 1234567, "123-4567"},
        FloatCase{"'No.'000", 5, "No.005"}, FloatCase{"￥#,##0", 5000, "￥5,000"},
        FloatCase{"#,##0円", 5000, "5,000円"}, FloatCase{"0.0%", 12.34, "12.3%"},
        FloatCase{"#,##0;(#,##0)", -5000, "(5,000)"}, FloatCase{"#,##0;(#,##0)", 5000, "5,000"},
        FloatCase{"#,##0;-#,##0;ゼロ", 0, "ゼロ"}, FloatCase{"#,##0;;'-'", 0, "-"},
        FloatCase{"#,##0;;'-'", -20, "-20"}, FloatCase{"", 1234.5, "1234.5"}));

struct DateCase {
    const char *format;
    QDateTime value;
    const char *expected;
};

class FormatDateTimeCases : public testing::TestWithParam<DateCase> {};

TEST_P(FormatDateTimeCases, AsDelphiPrintsItOnJapaneseWindows) {
    const DateCase &c = GetParam();
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
        << c.format;
}

// 2024-05-01 is a Wednesday.
const QDateTime kMorning(QDate(2024, 5, 1), QTime(9, 5, 7, 8));
// An hour past noon, so that 12-hour formats have something to convert: 15:30 becomes 3:30.
const QDateTime kAfternoon(QDate(2024, 5, 1), QTime(15, 30));
// A zero time of day, for which the c format and the empty format leave the time out.
const QDateTime kMidnight(QDate(2024, 5, 1), QTime(0, 0));

// Era years count from the era's first year, so 2024 is year 6 of 令和 (2024 - 2018), while
// 2019-04-30, the last day of 平成, is still year 31. The ampm token takes the Japanese words and
// am/pm the literal ones. In the c format the hour is unpadded but minutes and seconds are not:
// 9:05:07.
INSTANTIATE_TEST_SUITE_P(
    Dates, FormatDateTimeCases,
    testing::Values(DateCase{"yyyy/mm/dd", kMorning, "2024/05/01"},
                    DateCase{"yyyy年mm月dd日", kMorning, "2024年05月01日"},
                    DateCase{"yyyy年m月d日", kMorning, "2024年5月1日"},
                    DateCase{"yyyy年mm月分", kMorning, "2024年05月分"},
                    DateCase{"(yyyy年mm月dd日", kMorning, "(2024年05月01日"},
                    DateCase{"yy/m/d", kMorning, "24/5/1"}, DateCase{"mm/dd", kMorning, "05/01"},
                    DateCase{"YYYY/MM/DD", kMorning, "2024/05/01"},
                    DateCase{"hh:nn:ss", kMorning, "09:05:07"},
                    // m right after h is the minute
                    DateCase{"hh:mm", kMorning, "09:05"}, DateCase{"h時mm分", kMorning, "9時05分"},
                    DateCase{"yyyy/mm/dd hh:nn", kMorning, "2024/05/01 09:05"},
                    DateCase{"zzz", kMorning, "008"}, DateCase{"ddd", kMorning, "水"},
                    DateCase{"(ddd)", kMorning, "(水)"}, DateCase{"dddd", kMorning, "水曜日"},
                    DateCase{"mmm", kMorning, "5月"}, DateCase{"ddddd", kMorning, "2024/05/01"},
                    DateCase{"dddddd", kMorning, "2024年5月1日"},
                    DateCase{"ggee年mm月dd日", kMorning, "令和06年05月01日"},
                    DateCase{"gge年", kMorning, "令和6年"}, DateCase{"ge", kMorning, "R6"},
                    DateCase{"gge年", QDateTime(QDate(2019, 4, 30), QTime(0, 0)), "平成31年"},
                    DateCase{"ampm h:nn", kAfternoon, "午後 3:30"},
                    DateCase{"h:nn am/pm", kAfternoon, "3:30 pm"},
                    DateCase{"'Date:' yyyy", kMorning, "Date: 2024"},
                    DateCase{"c", kMorning, "2024/05/01 9:05:07"},
                    DateCase{"c", kMidnight, "2024/05/01"}, DateCase{"", kMidnight, "2024/05/01"}));

// A default-constructed QDateTime is invalid. Qt compares null and empty strings as equal, so
// either result passes.
TEST(FormatDateTime, InvalidDateIsEmpty) {
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd"), QDateTime()), QString());
}

struct ValueCase {
    Value value;
    const char *format;
    const char *expected;
};

class FormatValueCases : public testing::TestWithParam<ValueCase> {};

TEST_P(FormatValueCases, PrintsByTheValuesType) {
    const ValueCase &c = GetParam();
    EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
}

// A null value prints nothing, not 0, even under a numeric format. Decimal(123400, 4) is 123400 /
// 10^4, printed as 12.34 without its trailing zeros. Text ignores a numeric format, which keeps
// the leading zeros of codes such as 0012.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatValueCases,
    testing::Values(ValueCase{Value(), "###,###,##0", ""}, ValueCase{Value(1234.0), "", "1234"},
                    ValueCase{Value(1.5), "", "1.5"},
                    ValueCase{Value(1234), "###,###,##0", "1,234"},
                    ValueCase{Value(Decimal(123400, 4)), "", "12.34"},
                    ValueCase{Value(Decimal(123400, 4)), "#,##0.0", "12.3"},
                    ValueCase{Value(QDate(2024, 5, 31)), "", "2024/05/31"},
                    ValueCase{Value(QDateTime(QDate(2024, 5, 31), QTime(0, 0))), "", "2024/05/31"},
                    ValueCase{Value(QDateTime(QDate(2024, 5, 31), QTime(0, 0))), "yyyy年mm月dd日",
                              "2024年05月31日"},
                    ValueCase{Value(QDateTime(QDate(2024, 5, 31), QTime(8, 3))), "",
                              "2024/05/31 8:03:00"},
                    ValueCase{Value(QStringLiteral("0012")), "###,###,##0", "0012"}));

// The whole part counts days and the fraction is the time of day, so 45443.5 is noon on day 45443.
// The last two serials are the first and last days accepted.
TEST(DateSerial, DelphiDayNumbersCountFrom18991230) {
    EXPECT_EQ(dateTimeFromSerial(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(dateTimeFromSerial(45443.5), QDateTime(QDate(2024, 5, 31), QTime(12, 0)));
    EXPECT_EQ(dateTimeFromSerial(-693593), QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    EXPECT_EQ(dateTimeFromSerial(2958465), QDateTime(QDate(9999, 12, 31), QTime(0, 0)));
}

// The first two serials lie one day beyond each limit. 1e22 and -1e300 do not fit an integer day
// count, so the range has to be checked before any conversion. NaN fails every ordered comparison,
// so a check that merely rejects values below or above the limits would let it through.
TEST(DateSerial, OutsideTheYears1To9999IsNoDate) {
    for (const double serial : {-693594.0, 2958466.0, 1e22, -1e300, std::nan("")})
        EXPECT_FALSE(dateTimeFromSerial(serial).isValid()) << serial;
}

} // namespace
