#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>
#include <variant>

namespace vornex {

// An exact decimal number: units / 10^scale, scale 0 to 18. NUMERIC and DECIMAL columns are
// read into this, so that a currency amount (4 decimals) travels between the database and the
// program without passing through a double.
class Decimal {
public:
    static constexpr int kMaxScale = 18;
    // Currency fields are fixed point with this many decimals.
    static constexpr int kCurrencyScale = 4;

    constexpr Decimal() = default;
    // Throws std::out_of_range when scale is outside 0 to 18.
    Decimal(std::int64_t units, int scale);

    // The nearest value with `scale` decimals, halves away from zero. Throws std::overflow_error
    // when the result does not fit (or the value is not finite).
    static Decimal fromDouble(double value, int scale);
    // "-12.345", "12", "+0.5"; answers nothing for any other text or a value that does not fit.
    // The scale is the number of decimals written.
    static std::optional<Decimal> fromString(QStringView text);

    std::int64_t units() const { return units_; }
    int scale() const { return scale_; }

    // The same value with `scale` decimals: exact when decimals are added, rounded halves away
    // from zero when decimals are dropped. Throws std::overflow_error when it does not fit.
    Decimal rescaled(int scale) const;
    double toDouble() const;
    // All decimals of the scale are written: Decimal(123400, 4) is "12.3400".
    QString toString() const;

    // Numeric comparison: 1.50 equals 1.5.
    friend bool operator==(const Decimal &a, const Decimal &b) {
        return (a <=> b) == std::strong_ordering::equal;
    }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);

private:
    std::int64_t units_ = 0;
    int scale_ = 0;
};

// One value of a column or parameter. Null is its own state, distinct from an empty text or 0.
// The getters convert where a conversion is obvious (an integer read as double, a text of
// digits read as a number, a timestamp read as a date) and answer 0, an empty text or an
// invalid date for Null; `ok` tells whether the value could be converted.
class Value {
public:
    enum class Type { Null, Bool, Int, Double, Decimal, Text, Bytes, Date, Time, DateTime };

    Value() = default;
    Value(bool v) : data_(v) {}
    Value(int v) : data_(std::int64_t(v)) {}
    Value(long v) : data_(std::int64_t(v)) {}
    Value(long long v) : data_(std::int64_t(v)) {}
    Value(double v) : data_(v) {}
    Value(const Decimal &v) : data_(v) {}
    Value(const QString &v) : data_(v) {}
    Value(const char *utf8) : data_(QString::fromUtf8(utf8)) {}
    Value(const QByteArray &bytes) : data_(bytes) {}
    Value(const QDate &v) : data_(v) {}
    Value(const QTime &v) : data_(v) {}
    Value(const QDateTime &v) : data_(v) {}

    static Value null() { return Value(); }
    // Null for a null or invalid QVariant; the matching type otherwise (strings, numbers,
    // dates, byte arrays); anything else as its text.
    static Value fromVariant(const QVariant &v);

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Text for messages, logs and the SQL error report: numbers in plain decimal notation
    // (doubles in their shortest exact form), dates as "yyyy/MM/dd", times as "hh:mm:ss",
    // timestamps as "yyyy/MM/dd hh:mm:ss" (".zzz" added when there are milliseconds), Bool as
    // "1" or "0", Null as an empty text.
    QString toString() const;
    // Doubles and decimals are rounded to the nearest integer, halves away from zero.
    std::int64_t toInt64(bool *ok = nullptr) const;
    int toInt(bool *ok = nullptr) const;
    double toDouble(bool *ok = nullptr) const;
    // The value with `scale` decimals; never passes through a double unless the value is one.
    Decimal toDecimal(int scale, bool *ok = nullptr) const;
    // The value as an exact decimal of its own scale: a Decimal as it is, an integer with no
    // decimals, a double or a text in its shortest decimal form; 0 when it is not a number.
    Decimal toDecimal() const;
    bool toBool(bool *ok = nullptr) const;
    QDate toDate() const;         // a timestamp gives its date; a text "yyyy-MM-dd" or "yyyy/MM/dd"
    QTime toTime() const;         // a timestamp gives its time
    QDateTime toDateTime() const; // a date gives its midnight
    QByteArray toBytes() const;   // a text gives its UTF-8 bytes
    QVariant toVariant() const;   // a null QVariant for Null

    // Same type and same value (decimals compared numerically).
    friend bool operator==(const Value &a, const Value &b) { return a.data_ == b.data_; }
    // Order for sorting: Null first; numbers (Bool, Int, Double, Decimal) by value; texts by
    // code point; dates and timestamps by time; values of unrelated types by type.
    static int compare(const Value &a, const Value &b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, Decimal, QString, QByteArray, QDate,
                 QTime, QDateTime>
        data_;
};

} // namespace vornex

Q_DECLARE_METATYPE(vornex::Decimal)
