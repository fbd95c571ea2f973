// The amount rounding: every mode on positive, negative, whole and fractional amounts, the
// limits of the currency range, and the mode read from the control setting "tenka".
#include "Calc45.h"
#include "MasterRecordsSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vornex;
using namespace vornex::test;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct RoundCase {
    int hasu;
    std::int64_t amount; // ten-thousandths of a yen
    std::int64_t result;
};

TEST(Calc45, RoundsToWholeYenByMode) {
    const RoundCase cases[] = {
        // Half away from zero.
        {4, 125000, 130000},
        {4, -125000, -130000},
        {4, 124999, 120000},
        {4, -124999, -120000},
        {4, 5000, 10000},
        {4, 4999, 0},
        {4, 120000, 120000},
        {4, 0, 0},
        // Up: any fraction to the next yen away from zero.
        {9, 120001, 130000},
        {9, 120000, 120000},
        {9, -125000, -130000},
        {9, -120001, -130000},
        {9, 1, 10000},
        {5, 120001, 130000},
        {7, 129999, 130000},
        // Truncation towards zero.
        {0, 129000, 120000},
        {0, -129000, -120000},
        {0, 9999, 0},
        {1, 129999, 120000},
        {3, 125000, 120000},
        // Unknown modes leave the amount alone.
        {10, 123456, 123456},
        {-1, 123456, 123456},
        {99, -5, -5},
        // The ends of the currency range: no whole yen lies beyond them.
        {9, kMax, kMax / 10000 * 10000},
        {4, kMax, kMax / 10000 * 10000},
        {0, kMax, kMax / 10000 * 10000},
        {9, kMin, kMin / 10000 * 10000},
        {4, kMin, kMin / 10000 * 10000},
        {9, kMax / 10000 * 10000 - 1, kMax / 10000 * 10000},
    };
    for (const RoundCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "hasu " << c.hasu << " amount " << c.amount);
        EXPECT_EQ(Calc45(c.amount, c.hasu), c.result);
    }
}

TEST(Calc45, ModeComesFromTheTenkaSetting) {
    TestDataModule t;
    // A first read stores the default "4".
    EXPECT_EQ(Calc45Hasu(), kHasuRound);
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("tenka"), QStringLiteral("x")), QStringLiteral("4"));
    struct Case {
        const char *stored;
        int hasu;
        std::int64_t rounded; // of 12.5 yen
    };
    const Case cases[] = {
        {"0", 0, 120000},   {"4", 4, 130000},   {"9", 9, 130000},
        {" 9 ", 9, 130000}, {"abc", 4, 130000}, {"2", 2, 120000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        t->SetCtlStr(QStringLiteral("tenka"), QString::fromUtf8(c.stored));
        EXPECT_EQ(Calc45Hasu(), c.hasu);
        EXPECT_EQ(Calc45(125000), c.rounded);
    }
    t->SetCtlStr(QStringLiteral("tenka"), QStringLiteral("0"));
    EXPECT_EQ(Calc45(-125000), -120000);
}

} // namespace
