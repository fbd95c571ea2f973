/*
 * Pins down the exact arithmetic of Decimal, a 64-bit count of units with a decimal scale, and the
 * conversions of Value, which holds null, text, numbers, decimals or dates. The Decimal tests come
 * first because the Value getters are checked against the same rule: halves round away from zero.
 * Results that do not fit in 64 bits must throw, while text that is no number gives an empty
 * result or clears the ok flag.
 */
#include "Value.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace vornex;

TEST(Decimal, ParsesRescalesAndWritesWithoutRounding) {
    const struct {
        const char *text;
        int scale;
        const char *expected; // empty: not a number
    } cases[] = {
        {"12.3456", 4, "12.3456"},
        {"12.34565", 4, "12.3457"}, // half away from zero
        {"-12.34565", 4, "-12.3457"},
        {"-0.00004", 4, "0.0000"},
        {"12", 4, "12.0000"},
        {"+0.5", 0, "1"},
        {"-2.5", 0, "-3"},
        {"922337203685477.5807", 4, "922337203685477.5807"}, // the largest currency value
        {"99999999999999.9999", 4, "99999999999999.9999"},   // beyond a double's digits
        {"0.1234567890123456789", 18, "0.123456789012345679"},
        {"1.2.3", 2, ""},
        {"", 2, ""},
        {"12a", 2, ""},
        {"99999999999999999999", 0, ""},
    };
    for (const auto &c : cases) {
        const auto parsed = Decimal::fromString(QString::fromUtf8(c.text));
        // An empty expected string marks text that must be refused, either malformed or too large,
        // such as twenty nines against a 64-bit limit of about 9.2e18.
        if (!*c.expected) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // For example, 12.34565 at scale 4 lies halfway between 12.3456 and 12.3457 and goes to
        // the latter; -0.00004 becomes zero and must lose its sign.
        EXPECT_EQ(parsed->rescaled(c.scale).toString(), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(Decimal, FromDoubleRoundsTheDecimalFormTheUserSaw) {
    // The double nearest 0.145 lies slightly below it, so rounding the binary value would give
    // 0.14; rounding the shortest decimal form gives 0.15. The same holds for -1.005.
    EXPECT_EQ(Decimal::fromDouble(0.145, 2).toString(), QStringLiteral("0.15"));
    EXPECT_EQ(Decimal::fromDouble(-1.005, 2).toString(), QStringLiteral("-1.01"));
    EXPECT_EQ(Decimal::fromDouble(1e-300, 4).toString(), QStringLiteral("0.0000"));
    EXPECT_EQ(Decimal::fromDouble(123456789.0, 4).units(), 1234567890000);
    EXPECT_THROW(Decimal::fromDouble(1e30, 4), std::overflow_error);
    EXPECT_THROW(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN(), 4),
                 std::overflow_error);
    // Going from scale 4 to 6 multiplies the units by 100, giving about 9.2e19, ten times what 64
    // bits hold.
    EXPECT_THROW(Decimal(922337203685477580LL, 4).rescaled(6), std::overflow_error);
}

TEST(Decimal, ComparesByValueAcrossScales) {
    EXPECT_EQ(Decimal(150, 2), Decimal(15, 1));
    EXPECT_LT(Decimal(-1, 0), Decimal(1, 4));
    // Bringing both sides to scale 18 would multiply the largest 64-bit number by 10^18, so the
    // comparison must not depend on that product fitting in 64 bits.
    EXPECT_GT(Decimal(std::numeric_limits<std::int64_t>::max(), 0), Decimal(1, 18));
    // The smallest 64-bit number has no positive counterpart, so writing it must not simply negate
    // it.
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min(), 4).toString(),
              QStringLiteral("-922337203685477.5808"));
}

TEST(Value, NullIsNeitherEmptyTextNorZero) {
    EXPECT_TRUE(Value().isNull());
    // A null QString still makes a text value; only a default-constructed Value is null here.
    EXPECT_FALSE(Value(QString()).isNull());
    EXPECT_FALSE(Value(0).isNull());
    EXPECT_NE(Value(), Value(QString()));
    EXPECT_NE(Value(), Value(0));
    EXPECT_EQ(Value().toString(), QString());
    EXPECT_EQ(Value().toInt(), 0);
    EXPECT_FALSE(Value().toDate().isValid());
}

TEST(Value, GettersConvertWhereTheMeaningIsPlain) {
    bool ok = false;
    EXPECT_EQ(Value(QStringLiteral(" 42 ")).toInt(&ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Value(QStringLiteral("abc")).toInt(&ok), 0);
    EXPECT_FALSE(ok);
    // Rounding half to even would give 2 here.
    EXPECT_EQ(Value(2.5).toInt64(), 3);
    EXPECT_EQ(Value(-2.5).toInt64(), -3);
    EXPECT_EQ(Value(Decimal(125, 1)).toInt64(), 13);
    EXPECT_EQ(Value(7).toDouble(), 7.0);
    EXPECT_EQ(Value(QStringLiteral("1234.5678")).toDecimal(4).units(), 12345678);
    EXPECT_EQ(Value(0.1).toDecimal(4).units(), 1000);
    EXPECT_EQ(Value(Decimal(123456, 4)).toDecimal(2).toString(), QStringLiteral("12.35"));
    EXPECT_EQ(Value(QDateTime(QDate(2024, 2, 29), QTime(13, 5))).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Value(QDate(2024, 2, 29)).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(Value(QStringLiteral("2024/02/29")).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Value(0.1).toString(), QStringLiteral("0.1"));
    EXPECT_EQ(Value(12.0).toString(), QStringLiteral("12"));
    // Qt's default number format, with six significant digits, would write 1e+07.
    EXPECT_EQ(Value(10000000.0).toString(), QStringLiteral("10000000"));
    EXPECT_EQ(Value(-1234.5).toString(), QStringLiteral("-1234.5"));
    EXPECT_EQ(Value(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7))).toString(),
              QStringLiteral("2024/02/29 13:05:07"));
    EXPECT_EQ(Value::fromVariant(QVariant()), Value());
    EXPECT_EQ(Value::fromVariant(QVariant(12)), Value(12));
    EXPECT_EQ(Value::fromVariant(Value(Decimal(5, 1)).toVariant()), Value(Decimal(5, 1)));
}
