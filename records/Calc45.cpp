#include "Calc45.h"

#include "DataModule.h"

#include <limits>
#include <stdexcept>

namespace vornex {

std::int64_t Calc45(std::int64_t amount, int hasu) {
    // Integer arithmetic on the ten-thousandths: no floating value ever decides a yen.
    std::int64_t whole = amount / kCurrencyUnitsPerYen;          // towards zero
    const std::int64_t fraction = amount % kCurrencyUnitsPerYen; // the sign of amount
    int step = 0;                                                // one yen away from zero, or not
    if (hasu >= 0 && hasu <= 3) {
        step = 0;
    } else if (hasu == kHasuRound) {
        step = fraction >= kCurrencyUnitsPerYen / 2    ? 1
               : fraction <= -kCurrencyUnitsPerYen / 2 ? -1
                                                       : 0;
    } else if (hasu >= 5 && hasu <= 9) {
        step = fraction > 0 ? 1 : fraction < 0 ? -1 : 0;
    } else {
        return amount;
    }
    constexpr std::int64_t kMaxWhole =
        std::numeric_limits<std::int64_t>::max() / kCurrencyUnitsPerYen;
    if (step != 0 && (whole + step > kMaxWhole || whole + step < -kMaxWhole))
        step = 0; // no whole yen beyond in range: towards zero rather than overflow
    whole += step;
    return whole * kCurrencyUnitsPerYen;
}

int Calc45Hasu() {
    if (!DM)
        throw std::logic_error("Calc45 used without an installed data module (DM)");
    bool ok = false;
    const int hasu = DM->Setting(ctl::Tenka).trimmed().toInt(&ok);
    return ok ? hasu : kHasuRound;
}

std::int64_t Calc45(std::int64_t amount) {
    return Calc45(amount, Calc45Hasu());
}

} // namespace vornex
