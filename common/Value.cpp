/*
 * Implements Decimal, an int64 count of units with a number of decimals, and Value, which holds a
 * null, a boolean, a number, text, bytes or a date or time. fromVariant and toVariant link Value
 * to QVariant; the conversions between them switch on the stored type and report unusable content
 * through ok, a zero or an invalid date. Decimal throws when a result does not fit, and
 * Value::toDecimal turns that overflow into a zero. Doubles become decimals through their decimal
 * text, read by Decimal::fromString, which also serves Text and Bytes. compare orders mixed types
 * by rank first, then by these conversions.
 */
#include "Value.h"

#include "Common.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vornex {

namespace {

// Indexed by a number of decimals or a difference of two scales, so 0 to 18 must be the whole
// index range; 10^18 is also the largest power of ten an int64 holds.
constexpr std::int64_t kPowersOfTen[] = {1LL,
                                         10LL,
                                         100LL,
                                         1000LL,
                                         10000LL,
                                         100000LL,
                                         1000000LL,
                                         10000000LL,
                                         100000000LL,
                                         1000000000LL,
                                         10000000000LL,
                                         100000000000LL,
                                         1000000000000LL,
                                         10000000000000LL,
                                         100000000000000LL,
                                         1000000000000000LL,
                                         10000000000000000LL,
                                         100000000000000000LL,
                                         1000000000000000000LL};

// units / 10^drop, halves away from zero.
std::int64_t divideRounded(std::int64_t units, int drop) {
    const std::int64_t divisor = kPowersOfTen[drop];
    std::int64_t quotient = units / divisor;
    const std::int64_t remainder = units % divisor;
    // |remainder| >= divisor / 2 without overflowing for the largest divisors.
    const std::int64_t absRemainder = remainder < 0 ? -remainder : remainder;
    // The remainder is at least half the divisor exactly when it is no smaller than what is left
    // of the divisor. 145 with drop 1 gives 14 remainder 5, and 5 >= 10 - 5 makes it 15; -145
    // becomes -15 because the step follows the sign of units.
    if (absRemainder >= divisor - absRemainder)
        quotient += units < 0 ? -1 : 1;
    return quotient;
}

// The shortest text that reads back as the same double, in plain decimal notation for the
// magnitudes of money and counts ("10000000", not "1e+07").
QString doubleText(double v) {
    char buffer[64];
    const double magnitude = std::fabs(v);
    // NaN and the infinities fail these comparisons and take the general form below, as do 1e-7
    // and 1e21. The bounds also keep the fixed form short enough for the 64-character buffer.
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto result =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Parses a whole number, or a decimal number rounded to a whole one.
std::optional<std::int64_t> parseInteger(const QString &text) {
    bool ok = false;
    // Tried first because it covers the full int64 range; Decimal::fromString cannot read the
    // smallest int64, as it collects the digits as a positive number.
    const qlonglong whole = text.trimmed().toLongLong(&ok);
    if (ok)
        return whole;
    // "12.5" is read as 125 with one decimal and rounds to 13. Exponent forms such as "1e3" pass
    // neither attempt and give nullopt.
    if (const auto dec = Decimal::fromString(text.trimmed()))
        return dec->rescaled(0).units();
    return std::nullopt;
}

} // namespace

// Every Decimal is checked here, and the table lookups by scale rely on it: the difference of two
// valid scales stays within kPowersOfTen.
Decimal::Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {
    if (scale < 0 || scale > kMaxScale)
        throw std::out_of_range("Decimal scale outside 0 to 18");
}

// Writes the double as text, parses that with fromString and rounds with rescaled: 0.145 becomes
// 145 with three decimals, then 15 with two. A wrong scale throws out_of_range, while a value that
// cannot be held throws overflow_error, the one Value::toDecimal catches.
Decimal Decimal::fromDouble(double value, int scale) {
    if (scale < 0 || scale > kMaxScale)
        throw std::out_of_range("Decimal scale outside 0 to 18");
    // Round the shortest decimal form of the double, not its binary expansion: 0.145 with two
    // decimals is 0.15 as the user typed it, although the double lies just below.
    if (!std::isfinite(value))
        throw std::overflow_error("Decimal from a value that is not finite");
    // The longest fixed form of a double (a subnormal) has some 330 characters.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        throw std::overflow_error("Decimal from a double out of range");
    const auto parsed = fromString(QString::fromLatin1(buffer, int(result.ptr - buffer)));
    // The text is well formed at this point, so a failed parse means that its digits do not fit in
    // an int64.
    if (!parsed)
        throw std::overflow_error("Decimal from a double out of range");
    return parsed->rescaled(scale);
}

// Accepts an optional sign, digits and at most one point, which may come first or last (".5",
// "5."). Spaces, exponents and digit grouping give nullopt, so callers trim first. The number of
// decimals written becomes the scale: "12.50" is 1250 with scale 2.
std::optional<Decimal> Decimal::fromString(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t units = 0;
    int scale = 0;
    bool digits = false;
    bool point = false;
    // Trailing decimals beyond the 18 a Decimal holds are rounded away.
    int roundDigit = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        // A second point ends up here too, since only the first one is consumed above.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits = true;
        const int d = c.unicode() - u'0';
        // Only the first digit past the limit decides the rounding. Later ones are dropped, but
        // they have already passed the digit check, so a stray letter there still rejects the
        // text.
        if (point && scale == kMaxScale) {
            if (roundDigit < 0)
                roundDigit = d;
            continue;
        }
        // The limit counts all digits together, whole part and decimals: 12 followed by 18
        // decimals needs about 1.2e19 units and is refused, although 12 alone fits.
        if (__builtin_mul_overflow(units, 10, &units) || __builtin_add_overflow(units, d, &units))
            return std::nullopt;
        if (point)
            ++scale;
    }
    // Rejects an empty text, a lone sign and a lone point.
    if (!digits)
        return std::nullopt;
    // units is still without its sign, so adding one here rounds away from zero for negative
    // numbers as well.
    if (roundDigit >= 5 && __builtin_add_overflow(units, 1, &units))
        return std::nullopt;
    return Decimal(negative ? -units : units, scale);
}

Decimal Decimal::rescaled(int scale) const {
    if (scale < 0 || scale > kMaxScale)
        throw std::out_of_range("Decimal scale outside 0 to 18");
    if (scale == scale_)
        return *this;
    // Dropping decimals rounds and cannot overflow, so rescaled(0) never throws; Value::toInt64
    // depends on that.
    if (scale < scale_)
        return Decimal(divideRounded(units_, scale_ - scale), scale);
    std::int64_t units = 0;
    // Adding decimals multiplies the units: 10 at scale 18 would need 10^19, which is more than an
    // int64 holds.
    if (__builtin_mul_overflow(units_, kPowersOfTen[scale - scale_], &units))
        throw std::overflow_error("Decimal value does not fit with more decimals");
    return Decimal(units, scale);
}

double Decimal::toDouble() const {
    // Through the decimal text, so that 0.1 (1, scale 1) is the double nearest to 0.1.
    const QByteArray text = toString().toLatin1();
    double v = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), v);
    return v;
}

QString Decimal::toString() const {
    // Work on the magnitude as unsigned, so that the smallest int64 has a positive form.
    const bool negative = units_ < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(units_) : std::uint64_t(units_);
    QString digits = QString::number(magnitude);
    if (scale_ > 0) {
        // Pads with zeros so that at least one digit stands before the point: 5 with scale 3
        // becomes "0005", then "0.005".
        if (digits.size() <= scale_)
            digits = QString(scale_ - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - scale_, u'.');
    }
    return negative ? u'-' + digits : digits;
}

// Orders by numeric value, not by representation: 1.5 (15, scale 1) and 1.50 (150, scale 2) are
// equal, because 15 is widened to 150 before the comparison.
std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) {
    if (a.scale_ == b.scale_)
        return a.units_ <=> b.units_;
    // Compare at the larger scale; a value too large to rescale is larger than any that fits.
    const int scale = std::max(a.scale_, b.scale_);
    const auto widen = [scale](const Decimal &d, std::int64_t &out) {
        return !__builtin_mul_overflow(d.units_, kPowersOfTen[scale - d.scale_], &out);
    };
    std::int64_t ua = 0;
    std::int64_t ub = 0;
    const bool fitA = widen(a, ua);
    const bool fitB = widen(b, ub);
    if (fitA && fitB)
        return ua <=> ub;
    // At most one side can fail to fit, since the side that already has the larger scale is
    // multiplied by 1. The sign of the failing side therefore settles the order: 5e18 with scale 0
    // against 1.5 overflows when widened and is the greater.
    if (!fitA)
        return a.units_ < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return b.units_ < 0 ? std::strong_ordering::greater : std::strong_ordering::less;
}

// An invalid or null variant becomes a null Value, and integer types narrow into the one int64
// form. Types without a case of their own are kept as the text QVariant gives for them.
Value Value::fromVariant(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return Value();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Value(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Int is signed 64-bit, so an unsigned number from 2^63 upwards is stored as a double and
        // may lose its last digits.
        if (v.toULongLong() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return Value(v.toDouble());
        return Value(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::QString:
        return Value(v.toString());
    case QMetaType::QByteArray:
        return Value(v.toByteArray());
    case QMetaType::QDate:
        return Value(v.toDate());
    case QMetaType::QTime:
        return Value(v.toTime());
    case QMetaType::QDateTime:
        return Value(v.toDateTime());
    default:
        break;
    }
    // Decimal is not one of Qt's built-in types and has no constant id for a case label, so it is
    // matched by its metatype. This is what lets a Decimal written by toVariant come back
    // unchanged.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return Value(v.value<Decimal>());
    return Value(v.toString());
}

// Also the first step for reading Text and Bytes as numbers or booleans, so Bytes are taken as
// UTF-8 there. A null gives the same empty text as an empty string.
QString Value::toString() const {
    switch (type()) {
    case Type::Null:
        return QString();
    case Type::Bool:
        return std::get<bool>(data_) ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Int:
        return QString::number(std::get<std::int64_t>(data_));
    case Type::Double:
        return doubleText(std::get<double>(data_));
    case Type::Decimal:
        return std::get<Decimal>(data_).toString();
    case Type::Text:
        return std::get<QString>(data_);
    case Type::Bytes:
        return QString::fromUtf8(std::get<QByteArray>(data_));
    case Type::Date:
        return std::get<QDate>(data_).toString(QStringLiteral("yyyy/MM/dd"));
    case Type::Time:
        // Milliseconds appear only when they are not zero, so whole seconds keep the short form;
        // DateTime below follows the same rule.
        return std::get<QTime>(data_).toString(std::get<QTime>(data_).msec()
                                                   ? QStringLiteral("hh:mm:ss.zzz")
                                                   : QStringLiteral("hh:mm:ss"));
    case Type::DateTime: {
        const QDateTime &dt = std::get<QDateTime>(data_);
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz")
                                            : QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    }
    }
    return QString();
}

// Null counts as a successful 0, whereas empty or unreadable text gives 0 with ok false. Dates and
// times have no whole-number form and fail.
std::int64_t Value::toInt64(bool *ok) const {
    bool good = true;
    std::int64_t result = 0;
    switch (type()) {
    case Type::Null:
        break;
    case Type::Bool:
        result = std::get<bool>(data_) ? 1 : 0;
        break;
    case Type::Int:
        result = std::get<std::int64_t>(data_);
        break;
    case Type::Double: {
        const double d = std::get<double>(data_);
        // The bound lies just under 2^63, about 9.223e18, so the rounded result stays in range;
        // NaN and the infinities are refused as well.
        good = std::isfinite(d) && std::fabs(d) < 9.2e18;
        result = good ? RoundToInt(d) : 0;
        break;
    }
    case Type::Decimal:
        result = std::get<Decimal>(data_).rescaled(0).units();
        break;
    case Type::Text:
    case Type::Bytes: {
        const auto parsed = parseInteger(toString());
        good = parsed.has_value();
        result = parsed.value_or(0);
        break;
    }
    default:
        good = false;
        break;
    }
    if (ok)
        *ok = good;
    return result;
}

int Value::toInt(bool *ok) const {
    bool good = false;
    const std::int64_t v = toInt64(&good);
    // A number outside int gives 0 with ok false instead of being cut to its low bits.
    const bool fits = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    if (ok)
        *ok = good && fits;
    return good && fits ? int(v) : 0;
}

double Value::toDouble(bool *ok) const {
    bool good = true;
    double result = 0;
    switch (type()) {
    case Type::Null:
        break;
    case Type::Bool:
        result = std::get<bool>(data_) ? 1 : 0;
        break;
    case Type::Int:
        result = double(std::get<std::int64_t>(data_));
        break;
    case Type::Double:
        result = std::get<double>(data_);
        break;
    case Type::Decimal:
        result = std::get<Decimal>(data_).toDouble();
        break;
    case Type::Text:
    case Type::Bytes:
        // Qt's parser also takes exponents, so the text "1e3" is 1000 here but fails in toInt64
        // and toDecimal.
        result = toString().trimmed().toDouble(&good);
        break;
    default:
        good = false;
        break;
    }
    if (ok)
        *ok = good;
    return result;
}

// The result has the requested scale on success and on failure alike; failures give zero with ok
// false. A scale out of range is not handled that way: the Decimal built before the try throws
// out_of_range to the caller.
Decimal Value::toDecimal(int scale, bool *ok) const {
    bool good = true;
    Decimal result(0, scale);
    try {
        switch (type()) {
        case Type::Null:
            break;
        case Type::Bool:
            result = Decimal(std::get<bool>(data_) ? 1 : 0, 0).rescaled(scale);
            break;
        case Type::Int:
            result = Decimal(std::get<std::int64_t>(data_), 0).rescaled(scale);
            break;
        case Type::Double:
            result = Decimal::fromDouble(std::get<double>(data_), scale);
            break;
        case Type::Decimal:
            result = std::get<Decimal>(data_).rescaled(scale);
            break;
        case Type::Text:
        case Type::Bytes:
            if (const auto parsed = Decimal::fromString(toString().trimmed()))
                result = parsed->rescaled(scale);
            else
                good = false;
            break;
        default:
            good = false;
            break;
        }
    } catch (const std::overflow_error &) {
        // Reached when the value is readable but too large for the scale, such as the integer 10
        // with 18 decimals, or when a double is not finite.
        good = false;
        result = Decimal(0, scale);
    }
    if (ok)
        *ok = good;
    return result;
}

// Keeps the decimals the value already has instead of rounding to a given number: the text "12.50"
// stays 1250 with scale 2. Without an ok flag, a caller cannot tell unreadable text from a default
// result.
Decimal Value::toDecimal() const {
    try {
        switch (type()) {
        case Type::Decimal:
            return std::get<Decimal>(data_);
        case Type::Double: {
            char buffer[400];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                              std::get<double>(data_), std::chars_format::fixed);
            // An infinity or NaN is written as letters, which fromString refuses, so it ends at
            // the default Decimal, as does a number with too many digits.
            if (result.ec == std::errc()) {
                if (const auto parsed =
                        Decimal::fromString(QString::fromLatin1(buffer, int(result.ptr - buffer))))
                    return *parsed;
            }
            return Decimal();
        }
        case Type::Text:
        case Type::Bytes:
            return Decimal::fromString(toString().trimmed()).value_or(Decimal());
        default:
            return Decimal(toInt64(), 0);
        }
    } catch (const std::overflow_error &) {
        return Decimal();
    }
}

// Words are matched after trimming and without regard to case, and blank text is a successful
// false. Other text must be a number: "2" is true, "abc" is false with ok false.
bool Value::toBool(bool *ok) const {
    bool good = true;
    bool result = false;
    switch (type()) {
    case Type::Null:
        break;
    case Type::Bool:
        result = std::get<bool>(data_);
        break;
    case Type::Text:
    case Type::Bytes: {
        const QString t = toString().trimmed().toLower();
        if (t == u"true" || t == u"t" || t == u"y" || t == u"yes")
            result = true;
        else if (t == u"false" || t == u"f" || t == u"n" || t == u"no" || t.isEmpty())
            result = false;
        else
            result = toInt64(&good) != 0;
        break;
    }
    case Type::Int:
    case Type::Double:
    case Type::Decimal:
        // No non-zero value is lost on the way: neither an int64 nor the smallest Decimal step,
        // 10^-18, becomes 0 as a double.
        result = toDouble() != 0;
        break;
    default:
        good = false;
        break;
    }
    if (ok)
        *ok = good;
    return result;
}

QDate Value::toDate() const {
    switch (type()) {
    case Type::Date:
        return std::get<QDate>(data_);
    case Type::DateTime:
        return std::get<QDateTime>(data_).date();
    case Type::Text: {
        // Ten characters are the length of both accepted date forms, so a time after the date is
        // cut off: "2024-03-05 10:30:00" is read as "2024-03-05". The dash form is tried before
        // the slash form.
        const QString t = std::get<QString>(data_).trimmed().left(10);
        QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
        return d;
    }
    default:
        return QDate();
    }
}

QTime Value::toTime() const {
    switch (type()) {
    case Type::Time:
        return std::get<QTime>(data_);
    case Type::DateTime:
        return std::get<QDateTime>(data_).time();
    case Type::Text:
        // Text that is not an ISO time gives an invalid QTime, which the caller has to test with
        // isValid.
        return QTime::fromString(std::get<QString>(data_).trimmed(), Qt::ISODateWithMs);
    default:
        return QTime();
    }
}

QDateTime Value::toDateTime() const {
    switch (type()) {
    case Type::DateTime:
        return std::get<QDateTime>(data_);
    case Type::Date:
        // A plain date stands for its midnight, which is also how compare places it among
        // date-times.
        return QDateTime(std::get<QDate>(data_), QTime(0, 0));
    case Type::Text: {
        QString t = std::get<QString>(data_).trimmed();
        // toString writes dates with slashes; turning them into dashes lets its output be read
        // back by the patterns below.
        t.replace(u'/', u'-');
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        return dt;
    }
    default:
        return QDateTime();
    }
}

// Text leaves as UTF-8, the encoding toString assumes for Bytes, so text survives the way there
// and back. Other types give the bytes of their text form.
QByteArray Value::toBytes() const {
    if (type() == Type::Bytes)
        return std::get<QByteArray>(data_);
    return toString().toUtf8();
}

QVariant Value::toVariant() const {
    switch (type()) {
    case Type::Null:
        return QVariant();
    case Type::Bool:
        return QVariant(std::get<bool>(data_));
    case Type::Int:
        // int64_t may be long or long long depending on the platform; the cast fixes the variant's
        // type to LongLong.
        return QVariant(qlonglong(std::get<std::int64_t>(data_)));
    case Type::Double:
        return QVariant(std::get<double>(data_));
    case Type::Decimal:
        return QVariant::fromValue(std::get<Decimal>(data_));
    case Type::Text:
        return QVariant(std::get<QString>(data_));
    case Type::Bytes:
        return QVariant(std::get<QByteArray>(data_));
    case Type::Date:
        return QVariant(std::get<QDate>(data_));
    case Type::Time:
        return QVariant(std::get<QTime>(data_));
    case Type::DateTime:
        return QVariant(std::get<QDateTime>(data_));
    }
    return QVariant();
}

// Answers -1, 0 or 1. The rank decides first, so null precedes numbers, then text and bytes, then
// dates, then times: the number 5 sorts before the text "1" with no attempt to convert it.
int Value::compare(const Value &a, const Value &b) {
    const auto rank = [](Type t) {
        switch (t) {
        case Type::Null:
            return 0;
        case Type::Bool:
        case Type::Int:
        case Type::Double:
        case Type::Decimal:
            return 1;
        case Type::Text:
        case Type::Bytes:
            return 2;
        case Type::Date:
        case Type::DateTime:
            return 3;
        case Type::Time:
            return 4;
        }
        return 5;
    };
    const int ra = rank(a.type());
    const int rb = rank(b.type());
    if (ra != rb)
        return ra < rb ? -1 : 1;
    const auto sign = [](auto ordering) { return ordering < 0 ? -1 : (ordering > 0 ? 1 : 0); };
    switch (ra) {
    case 0:
        return 0;
    case 1: {
        // Exact where both sides are exact; through double only when one side is a double.
        if (a.type() != Type::Double && b.type() != Type::Double) {
            // Booleans and integers become Decimals without decimals, so large int64 values are
            // not rounded as they would be in a double. Integer 2 equals 2.00, and true equals 1.
            const auto exact = [](const Value &v) {
                if (v.type() == Type::Decimal)
                    return std::get<Decimal>(v.data_);
                return Decimal(v.toInt64(), 0);
            };
            return sign(exact(a) <=> exact(b));
        }
        const double da = a.toDouble();
        const double db = b.toDouble();
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    case 2:
        // Two byte arrays are compared byte by byte without decoding; when one side is text, the
        // bytes are decoded as UTF-8 first.
        if (a.type() == Type::Bytes && b.type() == Type::Bytes)
            return sign(std::get<QByteArray>(a.data_).compare(std::get<QByteArray>(b.data_)));
        return sign(a.toString().compare(b.toString()));
    case 3: {
        // Both sides are widened to date-times, so a date equals the date-time at its own midnight
        // and precedes later times of that day.
        const QDateTime da = a.toDateTime();
        const QDateTime db = b.toDateTime();
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    case 4: {
        const QTime ta = a.toTime();
        const QTime tb = b.toTime();
        return ta < tb ? -1 : (ta > tb ? 1 : 0);
    }
    }
    return 0;
}

} // namespace vornex
