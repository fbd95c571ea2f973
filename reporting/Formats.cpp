/*
 * Turns numbers, dates and report values into text under Delphi-style format strings. formatValue
 * picks the route by the value's type and hands non-empty formats to FormatFloat or
 * FormatDateTime. FormatFloat works in stages: the format is split into sections, a section is
 * parsed into tokens, the magnitude is rounded to that section's decimals, and the digits are then
 * laid into the tokens. Rounding comes before the choice of section, because whether a number
 * counts as zero depends on its rounded digits. FormatDateTime instead reads its format once from
 * left to right, remembering the last format letter. The functions share only constant tables.
 */
#include "Formats.h"

#include "Common.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vornex::reporting {

namespace {

// Splits a format at ';' outside quotes.
QStringList splitSections(const QString &format) {
    // The quotes stay in the sections because parseNumberPattern needs them to recognise literals.
    // The result has at least one entry, even for an empty format, so callers may read the first
    // section without a check.
    QStringList sections;
    QString current;
    // Null while outside quotes, otherwise the character that opened them. The other kind of quote
    // is plain text until this one closes, and an unclosed quote keeps every later ';' in the same
    // section.
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// One element of a number section. Comma tokens are stored but print nothing; the separators come
// from NumberPattern::grouping.
struct NumberToken {
    enum Kind { Zero, Hash, Point, Comma, Literal } kind;
    QString text; // Literal only
};

struct NumberPattern {
    QList<NumberToken> intTokens;  // before the decimal point
    QList<NumberToken> fracTokens; // after it
    bool hasPoint = false;
    bool grouping = false;
    // Digits the integer part must show, counted from the leftmost '0' to the point: "#,##0" gives
    // 1 and "0,000" gives 4.
    int minInt = 0;
    // Position of the last '0' among the fraction placeholders, while maxDec counts them all:
    // "0.0#" gives 1 and 2.
    int minDec = 0;
    int maxDec = 0;
};

NumberPattern parseNumberPattern(const QString &section) {
    NumberPattern p;
    // Tokens go to the integer list until the first '.' redirects them to the fraction list. A
    // later '.', or a ',' after the point, becomes a literal.
    QList<NumberToken> *target = &p.intTokens;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'\'' || c == u'"') {
            const int end = section.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the section. Setting i to the closing quote
            // lets the loop's own increment step over it.
            const int stop = end < 0 ? int(section.size()) : end;
            target->append(NumberToken{NumberToken::Literal, section.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == u'0') {
            target->append(NumberToken{NumberToken::Zero, {}});
        } else if (c == u'#') {
            target->append(NumberToken{NumberToken::Hash, {}});
        } else if (c == u'.' && !p.hasPoint) {
            p.hasPoint = true;
            target = &p.fracTokens;
        } else if (c == u',' && target == &p.intTokens) {
            p.grouping = true;
            target->append(NumberToken{NumberToken::Comma, {}});
        } else {
            target->append(NumberToken{NumberToken::Literal, QString(c)});
        }
    }
    bool seenZero = false;
    for (const NumberToken &t : p.intTokens) {
        if (t.kind == NumberToken::Zero)
            seenZero = true;
        // Once a '0' has been seen, each '#' to its right also forces a digit, so "0##" prints 7
        // as "007".
        if (seenZero && (t.kind == NumberToken::Zero || t.kind == NumberToken::Hash))
            ++p.minInt;
    }
    int placeholder = 0;
    for (const NumberToken &t : p.fracTokens) {
        if (t.kind == NumberToken::Zero || t.kind == NumberToken::Hash) {
            ++placeholder;
            if (t.kind == NumberToken::Zero)
                p.minDec = placeholder;
        }
    }
    p.maxDec = placeholder;
    return p;
}

bool isPlaceholder(const NumberToken &t) {
    return t.kind == NumberToken::Zero || t.kind == NumberToken::Hash;
}

// The magnitude rounded to `decimals`, as integer digits and exactly `decimals` fraction digits.
void roundedDigits(double magnitude, int decimals, QString *intDigits, QString *fracDigits) {
    QString text;
    try {
        // If the Decimal conversion throws, Qt's fixed notation takes over, so a finite number
        // still yields digits.
        text = Decimal::fromDouble(magnitude, decimals).toString();
    } catch (const std::exception &) {
        text = QString::number(magnitude, 'f', decimals);
    }
    const int point = int(text.indexOf(u'.'));
    *intDigits = point < 0 ? text : text.left(point);
    *fracDigits = point < 0 ? QString() : text.mid(point + 1);
    // Leading zeros go, so 0.5 has no integer digits at all. FormatFloat's zero test relies on
    // this, and applyNumberPattern puts back only the zeros the pattern demands.
    while (intDigits->startsWith(u'0'))
        intDigits->remove(0, 1);
}

// Lays the digits from roundedDigits into the tokens of a section. 1234.5 under "#,##0.00" arrives
// as "1234" and "50"; the integer loop builds "432,1", which is reversed to "1,234" before ".50"
// is added. The sign is left to the caller.
QString applyNumberPattern(const NumberPattern &p, const QString &intDigitsIn,
                           const QString &fracDigitsIn) {
    QString intDigits = intDigitsIn;
    while (intDigits.size() < p.minInt)
        intDigits.prepend(u'0');
    QString fracDigits = fracDigitsIn;
    // Trailing zeros are dropped down to minDec: 1.5 under "0.0#" arrives with "50" and keeps "5".
    while (fracDigits.size() > p.minDec && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);

    // Integer part, right to left.
    int first = -1, last = -1;
    for (int i = 0; i < p.intTokens.size(); ++i) {
        if (isPlaceholder(p.intTokens.at(i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    QString out; // reversed
    int di = int(intDigits.size()) - 1;
    int emitted = 0;
    // Separators depend on how many digits have been written, not on where the commas stand in the
    // pattern, so "#,0" groups by thousands too.
    auto emitDigit = [&](QChar d) {
        if (p.grouping && emitted > 0 && emitted % 3 == 0)
            out += u',';
        out += d;
        ++emitted;
    };
    // Going right to left puts the units digit in the rightmost placeholder. The leftmost
    // placeholder takes all remaining digits, so none are lost when the number is longer than the
    // pattern: 12345 under "0-00" gives "123-45".
    for (int i = int(p.intTokens.size()) - 1; i >= 0; --i) {
        const NumberToken &t = p.intTokens.at(i);
        if (isPlaceholder(t)) {
            if (i == first) {
                while (di >= 0)
                    emitDigit(intDigits.at(di--));
            } else if (di >= 0) {
                emitDigit(intDigits.at(di--));
            }
        } else if (t.kind == NumberToken::Literal) {
            // A literal between placeholders needs a digit still to come on its left: 1234 under
            // "###-####" prints "1234" without the dash. Literals outside the placeholders print
            // regardless.
            const bool inner = first >= 0 && i > first && i < last;
            if (!inner || di >= 0) {
                for (int k = int(t.text.size()) - 1; k >= 0; --k)
                    out += t.text.at(k);
            }
        }
    }
    if (first < 0) {
        // No digit placeholder before the point: the integer digits still have to show.
        QString reversed;
        for (int k = int(intDigits.size()) - 1; k >= 0; --k)
            reversed += intDigits.at(k);
        // The text is still reversed here, so prepending puts the digits after the literals and
        // next to the point. 12.5 under ".00" prints "12.50".
        out.prepend(reversed);
    }
    // Must happen before the fraction is appended, since that part is built in reading order.
    std::reverse(out.begin(), out.end());

    // Fraction part, left to right.
    if (p.hasPoint) {
        QString frac;
        int fi = 0;
        for (const NumberToken &t : p.fracTokens) {
            if (isPlaceholder(t)) {
                if (fi < fracDigits.size())
                    frac += fracDigits.at(fi++);
            } else if (t.kind == NumberToken::Literal) {
                frac += t.text;
            }
        }
        // The point appears only when a fraction digit survived the trimming, while fraction
        // literals still print: 2 under "0.##%" gives "2%".
        if (!fracDigits.isEmpty())
            out += u'.';
        out += frac;
    }
    return out;
}

// Sunday comes first because Qt numbers Monday 1 to Sunday 7, and dayOfWeek() % 7 turns Sunday
// into 0.
const char16_t *const kDayShort[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
const char16_t *const kDayLong[] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日",
                                    u"木曜日", u"金曜日", u"土曜日"};

struct Era {
    QDate start;
    const char16_t *name;
    const char16_t *initial;
};

// The table must stay ordered from newest to oldest, as the first era that had begun by the date
// wins: 2019-04-30 falls in 平成 and 2019-05-01 in 令和. Dates before the oldest start give nullptr,
// which callers must check.
const Era *eraOf(const QDate &date) {
    static const Era eras[] = {{QDate(2019, 5, 1), u"令和", u"R"},
                               {QDate(1989, 1, 8), u"平成", u"H"},
                               {QDate(1926, 12, 25), u"昭和", u"S"},
                               {QDate(1912, 7, 30), u"大正", u"T"},
                               {QDate(1868, 9, 8), u"明治", u"M"}};
    for (const Era &era : eras) {
        if (date >= era.start)
            return &era;
    }
    return nullptr;
}

QString pad2(int v) {
    return QString::number(v).rightJustified(2, u'0');
}

// Length of the run of one letter from i, ignoring case, so "YYyy" counts as 4. The index must lie
// inside the format.
int runLength(const QString &f, int i) {
    const QChar c = f.at(i).toLower();
    int n = 1;
    while (i + n < f.size() && f.at(i + n).toLower() == c)
        ++n;
    return n;
}

QString longTime(const QTime &t) {
    return QString::number(t.hour()) + u':' + pad2(t.minute()) + u':' + pad2(t.second());
}

} // namespace

QString FormatFloat(const QString &format, double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    const QStringList sections = splitSections(format);
    // This does not loop back, because formatValue calls FormatFloat only with a non-empty format.
    if (format.isEmpty())
        return formatValue(Value(value));

    const NumberPattern positive = parseNumberPattern(sections.at(0));
    QString intDigits, fracDigits;
    roundedDigits(std::fabs(value), positive.maxDec, &intDigits, &fracDigits);
    // Tested on the rounded digits, not the value: -0.004 under "0.00" counts as zero and prints
    // "0.00" without a minus.
    const bool zero = intDigits.isEmpty() && fracDigits.count(u'0') == fracDigits.size();

    if (zero && sections.size() >= 3 && !sections.at(2).isEmpty()) {
        const NumberPattern p = parseNumberPattern(sections.at(2));
        // The digits are made again because the zero section may have its own number of decimals.
        roundedDigits(0, p.maxDec, &intDigits, &fracDigits);
        return applyNumberPattern(p, intDigits, fracDigits);
    }
    if (value < 0 && !zero) {
        if (sections.size() >= 2 && !sections.at(1).isEmpty()) {
            const NumberPattern p = parseNumberPattern(sections.at(1));
            // Rounded afresh from the value to this section's decimals: -3.7 under "0.00;(0)"
            // prints "(4)". No minus is added, so the section has to show the sign itself.
            roundedDigits(std::fabs(value), p.maxDec, &intDigits, &fracDigits);
            return applyNumberPattern(p, intDigits, fracDigits);
        }
        return u'-' + applyNumberPattern(positive, intDigits, fracDigits);
    }
    return applyNumberPattern(positive, intDigits, fracDigits);
}

QString FormatDateTime(const QString &formatIn, const QDateTime &value) {
    if (!value.isValid())
        return QString();
    const QString format = formatIn.isEmpty() ? QStringLiteral("c") : formatIn;
    const QDate date = value.date();
    const QTime time = value.time();
    // Looked up before the scan because a marker usually follows the hour it affects, as in "h:nn
    // am/pm".
    const bool twelveHour = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                            format.contains(QLatin1String("a/p"), Qt::CaseInsensitive) ||
                            format.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    auto hour = [&]() {
        int h = time.hour();
        // On the 12-hour clock both midnight and noon show as 12, and 13 becomes 1.
        if (twelveHour) {
            h %= 12;
            if (h == 0)
                h = 12;
        }
        return h;
    };

    QString out;
    // Lets 'm' tell minutes from months. Separators and quoted text leave it alone, so in "h:mm"
    // the 'm' still sees the 'h'.
    QChar lastLetter;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        if (c == u'\'' || c == u'"') {
            const int end = format.indexOf(c, i + 1);
            const int stop = end < 0 ? int(format.size()) : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // The case of the marker's first letter decides the case printed. An 'a' that starts no
        // marker prints alone, and the scan goes on with the next character.
        if (lc == u'a') {
            const QString rest = format.mid(i);
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                out += time.hour() < 12 ? (rest.at(0).isUpper() ? u"AM" : u"am")
                                        : (rest.at(0).isUpper() ? u"PM" : u"pm");
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                out += time.hour() < 12 ? (rest.at(0).isUpper() ? u"A" : u"a")
                                        : (rest.at(0).isUpper() ? u"P" : u"p");
                i += 3;
            } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                out += time.hour() < 12 ? u"午前" : u"午後";
                i += 4;
            } else {
                out += c;
                ++i;
            }
            lastLetter = u'a';
            continue;
        }
        if (!(lc >= u'a' && lc <= u'z')) {
            out += c; // '/', ':', 年, 月, spaces and every other character print as they are
            ++i;
            continue;
        }
        const int n = runLength(format, i);
        // Letters consumed by this pass. The cases z, t and c may take fewer than the run holds
        // and leave the rest for the next pass, so "cc" prints its text twice.
        int used = n;
        switch (lc.unicode()) {
        case 'y':
            out += n <= 2 ? pad2(date.year() % 100) : QString::number(date.year());
            break;
        case 'm':
            // Checked before the minutes rule, so "mmm" is a month name even right after an hour.
            if (n >= 3) {
                out += QString::number(date.month()) + u'月';
            } else if (lastLetter == u'h') {
                out += n == 1 ? QString::number(time.minute()) : pad2(time.minute());
            } else {
                out += n == 1 ? QString::number(date.month()) : pad2(date.month());
            }
            break;
        case 'd':
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += pad2(date.day());
            else if (n == 3)
                out += QString::fromUtf16(kDayShort[date.dayOfWeek() % 7]);
            else if (n == 4)
                out += QString::fromUtf16(kDayLong[date.dayOfWeek() % 7]);
            else if (n == 5)
                out += date.toString(QStringLiteral("yyyy/MM/dd"));
            else
                out += QString::number(date.year()) + u'年' + QString::number(date.month()) +
                       u'月' + QString::number(date.day()) + u'日';
            break;
        case 'g': {
            const Era *era = eraOf(date);
            if (era)
                out += QString::fromUtf16(n == 1 ? era->initial : era->name);
            break;
        }
        case 'e': {
            const Era *era = eraOf(date);
            // An era's first calendar year is year 1: 2024 in 令和 is 2024 - 2019 + 1 = 6. Dates
            // before the oldest era keep their Gregorian year.
            const int year = era ? date.year() - era->start.year() + 1 : date.year();
            out += n == 1 ? QString::number(year) : pad2(year);
            break;
        }
        case 'h':
            out += n == 1 ? QString::number(hour()) : pad2(hour());
            break;
        case 'n':
            out += n == 1 ? QString::number(time.minute()) : pad2(time.minute());
            break;
        case 's':
            out += n == 1 ? QString::number(time.second()) : pad2(time.second());
            break;
        case 'z':
            if (n >= 3) {
                out += QString::number(time.msec()).rightJustified(3, u'0');
                used = 3;
            } else {
                out += QString::number(time.msec());
                used = 1;
            }
            break;
        // Both lengths use the 24-hour clock, even when the format holds a 12-hour marker.
        case 't':
            if (n == 1) {
                out += QString::number(time.hour()) + u':' + pad2(time.minute());
            } else {
                out += longTime(time);
                used = 2;
            }
            break;
        case 'c':
            out += date.toString(QStringLiteral("yyyy/MM/dd"));
            if (time != QTime(0, 0))
                out += u' ' + longTime(time);
            used = 1;
            break;
        default:
            out += format.mid(i, n);
            break;
        }
        // Unknown letters are recorded as well, so one standing between 'h' and 'm' makes the 'm'
        // a month.
        lastLetter = lc;
        i += used;
    }
    return out;
}

// The range test is written as a negation because a NaN fails both comparisons and must end in the
// invalid result; testing for "below or above" would let it through.
QDateTime dateTimeFromSerial(double serial) {
    // Delphi's own range, the years 1 to 9999; beyond it (or not a number) the day count would
    // not even fit in an integer.
    if (!(serial >= -693593.0 && serial < 2958466.0))
        return {};
    const double days = std::floor(serial);
    // Rounds to the nearest millisecond to absorb floating-point error: 1.5 gives one day and
    // 43200000 ms, which is noon. A fraction that rounds up to a full day is carried over by
    // addMSecs, which a QTime could not hold.
    const qint64 msecs = std::llround((serial - days) * 86400000.0);
    return QDateTime(zeroDate().addDays(qint64(days)), QTime(0, 0)).addMSecs(msecs);
}

QString formatValue(const Value &value, const QString &format) {
    switch (value.type()) {
    case Value::Type::Null:
        return QString();
    case Value::Type::Bool:
    case Value::Type::Int:
        return format.isEmpty() ? QString::number(value.toInt64())
                                : FormatFloat(format, value.toDouble());
    case Value::Type::Double: {
        const double d = value.toDouble();
        if (!format.isEmpty())
            return FormatFloat(format, d);
        // The size limit keeps the cast to qint64 in range and exact. Going through the integer
        // also prints a negative zero as "0".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return value.toString();
    }
    case Value::Type::Decimal: {
        if (!format.isEmpty())
            return FormatFloat(format, value.toDouble());
        QString text = value.toString();
        // Zeros are trimmed only after a point: "1.50" becomes "1.5" and "2.00" becomes "2", while
        // "100" must keep its zeros.
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text;
    }
    case Value::Type::Date:
        return format.isEmpty() ? value.toDate().toString(QStringLiteral("yyyy/MM/dd"))
                                : FormatDateTime(format, QDateTime(value.toDate(), QTime(0, 0)));
    // FormatDateTime needs a full date-time, so a bare time is placed on zeroDate(); date letters
    // in the format would print that day.
    case Value::Type::Time:
        return format.isEmpty() ? longTime(value.toTime())
                                : FormatDateTime(format, QDateTime(zeroDate(), value.toTime()));
    case Value::Type::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!format.isEmpty())
            return FormatDateTime(format, dt);
        return FormatDateTime(QStringLiteral("c"), dt);
    }
    case Value::Type::Text:
    case Value::Type::Bytes:
        return value.toString();
    }
    return QString();
}

} // namespace vornex::reporting
