#pragma once

// What both sales reports compute alike: sums kept exact to a ten-thousandth (the currency
// precision of the records), so that a month of a hundred vehicles adds up to the yen, and the
// ratios of a totals line, which divide summed columns and answer 0 where nothing was summed
// below the line.

#include "Value.h"

#include <cstdint>

namespace vornex {

class ExactSum {
public:
    // Adds a column's value; Null adds nothing.
    void add(const Value &value) { units_ += value.toDecimal(Decimal::kCurrencyScale).units(); }
    double value() const { return double(units_) / 10000.0; }

private:
    std::int64_t units_ = 0;
};

// part / whole, or 0 when the whole is 0: never an infinite or undefined ratio.
inline double RatioOf(double part, double whole) {
    return whole == 0 ? 0 : part / whole;
}

} // namespace vornex
