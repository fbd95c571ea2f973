#pragma once

// The amount rounding of the program: a currency amount (fixed point, four decimals, held in a
// 64-bit integer of ten-thousandths of a yen) rounded to whole yen by the company's rounding
// setting "tenka" of the control store. The daily report record rounds its consumption tax
// with it, and the settings dialog offers the same routine; it lives here so that no record
// depends on a window.

#include <cstdint>

namespace vornex {

// Ten-thousandths of a yen in one yen: the scale of every currency value.
inline constexpr std::int64_t kCurrencyUnitsPerYen = 10000;

// The rounding modes of the setting "tenka" ("hasu" on the settings dialog).
inline constexpr int kHasuTruncate = 0; // "切り捨て"
inline constexpr int kHasuRound = 4;    // "四捨五入"
inline constexpr int kHasuRoundUp = 9;  // "切り上げ"

// `amount` (ten-thousandths of a yen) rounded to whole yen by `hasu`; the answer is again in
// ten-thousandths, a multiple of 10,000:
//   0 to 3  the fraction dropped (towards zero): 12.9 -> 12, -12.9 -> -12;
//   4       halves away from zero: 12.5 -> 13, 12.4999 -> 12, -12.5 -> -13;
//   5 to 9  any fraction raised to the next whole yen away from zero: 12.0001 -> 13, 12 -> 12,
//           -12.5 -> -13 (a negative amount is rounded like its positive mirror, as the
//           other two modes do);
//   other   the amount unchanged.
// Never fails: every int64 amount has a whole-yen neighbour in range, except those within one
// yen of the int64 limits, which are answered towards zero instead of overflowing.
std::int64_t Calc45(std::int64_t amount, int hasu);

// The rounding mode in force: the control setting "tenka" (default "4", stored by a first read
// of a missing key) as an integer. A text that is not a whole number counts as the default 4.
// Needs an installed data module (DM); reads through DM->GetCtlStr, which never raises for
// database errors.
int Calc45Hasu();

// Calc45(amount, Calc45Hasu()): the rounding with the settings of the moment.
std::int64_t Calc45(std::int64_t amount);

} // namespace vornex
