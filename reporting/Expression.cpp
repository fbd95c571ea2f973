/*
 * Parses report expressions into a tree and evaluates that tree, and splits text templates into
 * plain text and bracketed expressions. Expression::parse runs the Parser once; afterwards the
 * tree is only read, so it can be evaluated again with another context. evalNode walks the tree,
 * asks the EvalContext for fields, names and aggregates, and passes functions to callFunction and
 * the remaining operators to compareValues or arithmetic. Bad syntax throws an ExpressionError
 * with its position, while a calculation without a usable result, such as a division by zero,
 * gives a null Value.
 */
#include "Expression.h"

#include "Formats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vornex::reporting {

// The kind decides which members count. A node owns its arguments, so destroying the root destroys
// the tree; that recurses too, and the limit on the height bounds it.
struct ExpressionNode {
    enum class Kind { Literal, Field, Name, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    Value literal;
    QString name;  // field: dataset; name: the name; call: function (upper case); ops: operator
    QString field; // field: field name
    std::vector<std::unique_ptr<ExpressionNode>> args;
    int height = 1; // of the tree under the node, the node included
};

namespace {

using Node = ExpressionNode;

bool isIdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}

// Also decides where a keyword operator ends, so "mod2" and "or#" are names and not operators
// followed by something.
bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'#';
}

struct FunctionInfo {
    const char *name;
    int minArgs;
    int maxArgs; // -1: any number
};

// The names are in upper case because the parser converts a name before the lookup. A new entry
// also needs its branch in callFunction, where a name that matches no branch is treated as SUM.
constexpr FunctionInfo kFunctions[] = {
    {"IIF", 3, 3},     {"FORMATFLOAT", 2, 2}, {"FORMATDATETIME", 2, 2},
    {"ROUND", 1, 2},   {"TRUNC", 1, 1},       {"ABS", 1, 1},
    {"CHOOSE", 2, -1}, {"TRIM", 1, 1},        {"COPY", 2, 3},
    {"LENGTH", 1, 1},  {"STR", 1, 1},         {"ISNULL", 1, 1},
    {"SUM", 1, 1},     {"COUNT", 0, 1},       {"AVG", 1, 1},
    {"MIN", 1, 1},     {"MAX", 1, 1},
};

const FunctionInfo *findFunction(const QString &upper) {
    for (const FunctionInfo &f : kFunctions) {
        if (upper == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

// Must name the same functions that callFunction hands to ctx.aggregate, or hasAggregate would
// give a wrong answer.
bool isAggregateName(const QString &upper) {
    return upper == u"SUM" || upper == u"COUNT" || upper == u"AVG" || upper == u"MIN" ||
           upper == u"MAX";
}

// Parsing and evaluating recurse once per level of parentheses, operators and calls: beyond this
// many levels an expression is refused, long before the stack could run out.
constexpr int kMaxDepth = 200;

// Recursive descent with one method per precedence level, from loosest to tightest: or, and, not,
// comparison, + and -, * / div mod, sign, primary. Each method asks the next tighter one for its
// operands, so in "1 + 2 * 3" parseAdd receives 2 * 3 as one finished node.
class Parser {
public:
    explicit Parser(const QString &text) : s_(text) {}

    std::unique_ptr<Node> parseAll() {
        skipSpace();
        if (atEnd())
            fail(QStringLiteral("式が空です"));
        auto node = parseOr();
        // Parsing stops at the first thing that cannot continue the expression. In "1 2" that is
        // the 2, which is refused here instead of being dropped silently.
        skipSpace();
        if (!atEnd())
            fail(QStringLiteral("式の終わりに余分な文字 \"%1\" があります").arg(s_.mid(pos_)));
        return node;
    }

private:
    // Reports the current position; callers that want to point at the start of a number or
    // function name set pos_ back first.
    [[noreturn]] void fail(const QString &message) const { throw ExpressionError(message, pos_); }
    bool atEnd() const { return pos_ >= s_.size(); }
    // Past the end this gives a null character, which equals none of the symbols asked for, so
    // callers need no test for the end.
    QChar peek(int ahead = 0) const {
        return pos_ + ahead < s_.size() ? s_.at(pos_ + ahead) : QChar();
    }
    void skipSpace() {
        while (!atEnd() && s_.at(pos_).isSpace())
            ++pos_;
    }
    // A keyword operator (and, or, not, div, mod) at the current position, as a whole word.
    bool keyword(const char *word) {
        // The space stays skipped even when the word does not match; this does no harm, because
        // the next token skips space anyway.
        skipSpace();
        const QLatin1String w(word);
        if (s_.mid(pos_, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        // Without this test a name such as "order" would be read as "or" followed by "der".
        if (pos_ + w.size() < s_.size() && isIdentChar(s_.at(pos_ + w.size())))
            return false;
        pos_ += int(w.size());
        return true;
    }
    // Matches a prefix and does not look at what follows, so longer operators have to be tried
    // before shorter ones.
    bool symbol(const char *sym) {
        skipSpace();
        const QLatin1String w(sym);
        if (s_.mid(pos_, w.size()) != w)
            return false;
        pos_ += int(w.size());
        return true;
    }

    [[noreturn]] void tooDeep() const {
        fail(QStringLiteral("式の入れ子が深すぎます（%1 段まで）").arg(kMaxDepth));
    }

    // One more level of parentheses, unary operators or call arguments while it lives.
    class Nesting {
    public:
        // Counts on the way down, before any node exists. Parentheses and a plus sign leave no
        // node behind, so the height of the tree alone would not notice them.
        explicit Nesting(Parser &p) : p_(p) {
            if (++p_.nesting_ > kMaxDepth)
                p_.tooDeep();
        }
        // Gives the level back, so that neighbours such as "(1) + (2)" do not add up.
        ~Nesting() { --p_.nesting_; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &p_;
    };

    // The node with its height set from its arguments'; refused when the tree grows too deep
    // (a long chain "1 + 1 + ..." grows one level per operator).
    std::unique_ptr<Node> withHeight(std::unique_ptr<Node> n) const {
        // Works on the way up and so catches chains, which the loops build without nesting. One
        // operator on leaves has height 2, so 199 in a chain reach the limit of 200 and one more
        // is refused.
        for (const auto &a : n->args)
            n->height = std::max(n->height, a->height + 1);
        if (n->height > kMaxDepth)
            tooDeep();
        return n;
    }

    std::unique_ptr<Node> binary(const QString &op, std::unique_ptr<Node> a,
                                 std::unique_ptr<Node> b) const {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Binary;
        n->name = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return withHeight(std::move(n));
    }

    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        while (keyword("or"))
            left = binary(QStringLiteral("or"), std::move(left), parseAnd());
        return left;
    }
    std::unique_ptr<Node> parseAnd() {
        auto left = parseNot();
        while (keyword("and"))
            left = binary(QStringLiteral("and"), std::move(left), parseNot());
        return left;
    }
    // Looser than a comparison: "not a = b" negates the result of a = b. "not(x)" is read here as
    // well, since a parenthesis ends the keyword, and so never looks like a function call.
    std::unique_ptr<Node> parseNot() {
        if (keyword("not")) {
            const Nesting nesting(*this);
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Unary;
            n->name = QStringLiteral("not");
            n->args.push_back(parseNot());
            return withHeight(std::move(n));
        }
        return parseComparison();
    }
    std::unique_ptr<Node> parseComparison() {
        auto left = parseAdd();
        // The two-character operators come first; otherwise "<=" would match "<" and leave "=" at
        // the start of the right operand. At most one comparison is taken, so "a < b < c" fails to
        // parse unless it has parentheses.
        static const char *const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char *op : ops) {
            if (symbol(op))
                return binary(QLatin1String(op), std::move(left), parseAdd());
        }
        return left;
    }
    std::unique_ptr<Node> parseAdd() {
        auto left = parseMul();
        // The tree so far becomes the left operand of the next operator, which groups from the
        // left: "10 - 3 - 2" is (10 - 3) - 2 = 5.
        for (;;) {
            if (symbol("+"))
                left = binary(QStringLiteral("+"), std::move(left), parseMul());
            else if (symbol("-"))
                left = binary(QStringLiteral("-"), std::move(left), parseMul());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseMul() {
        auto left = parseUnary();
        // The four operators share one level and group from the left, so "7 div 2 * 2" is 3 * 2 =
        // 6.
        for (;;) {
            if (symbol("*"))
                left = binary(QStringLiteral("*"), std::move(left), parseUnary());
            else if (symbol("/"))
                left = binary(QStringLiteral("/"), std::move(left), parseUnary());
            else if (keyword("div"))
                left = binary(QStringLiteral("div"), std::move(left), parseUnary());
            else if (keyword("mod"))
                left = binary(QStringLiteral("mod"), std::move(left), parseUnary());
            else
                return left;
        }
    }
    // A sign binds tighter than multiplication and may be repeated, so "2 - -3" is valid. A plus
    // sign makes no node, and its operand is returned as it is.
    std::unique_ptr<Node> parseUnary() {
        if (symbol("-")) {
            const Nesting nesting(*this);
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Unary;
            n->name = QStringLiteral("-");
            n->args.push_back(parseUnary());
            return withHeight(std::move(n));
        }
        if (symbol("+")) {
            const Nesting nesting(*this);
            return parseUnary();
        }
        return parsePrimary();
    }

    QString quoted(QChar quote) {
        // At the opening quote; a doubled quote inside stands for one.
        ++pos_;
        QString text;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("文字列の終わりの %1 がありません").arg(quote));
            const QChar c = s_.at(pos_++);
            if (c == quote) {
                // pos_ is already past the quote, so this looks at the character after it: 'it''s'
                // gives it's. The other kind of quote needs no doubling.
                if (peek() == quote) {
                    text += quote;
                    ++pos_;
                    continue;
                }
                return text;
            }
            text += c;
        }
    }

    QString identifier() {
        skipSpace();
        if (atEnd() || !isIdentStart(s_.at(pos_)))
            fail(QStringLiteral("名前がありません"));
        const int start = pos_;
        while (!atEnd() && isIdentChar(s_.at(pos_)))
            ++pos_;
        return s_.mid(start, pos_ - start);
    }

    // After "Name.": the field name, quoted or bare.
    std::unique_ptr<Node> fieldAfterDot(const QString &dataset) {
        skipSpace();
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Field;
        n->name = dataset;
        // The quoted form allows field names that identifier() would not take, such as one with a
        // space or a leading digit.
        if (peek() == u'"' || peek() == u'\'')
            n->field = quoted(peek());
        else
            n->field = identifier();
        return n;
    }

    std::unique_ptr<Node> parseReference() {
        // "<Name>" or "<Dataset."Field">"; the '<' is consumed.
        const QString name = identifier();
        std::unique_ptr<Node> n;
        skipSpace();
        if (peek() == u'.') {
            ++pos_;
            n = fieldAfterDot(name);
        } else {
            n = std::make_unique<Node>();
            n->kind = Node::Kind::Name;
            n->name = name;
        }
        // Takes the ">" alone, so "<Total>=5" goes on with "=" and compares the name with 5.
        if (!symbol(">"))
            fail(QStringLiteral("\"<%1\" を閉じる \">\" がありません").arg(name));
        return n;
    }

    std::unique_ptr<Node> parsePrimary() {
        skipSpace();
        if (atEnd())
            fail(QStringLiteral("式が途中で終わっています"));
        const QChar c = s_.at(pos_);
        if (c == u'(') {
            const Nesting nesting(*this);
            ++pos_;
            auto inner = parseOr();
            if (!symbol(")"))
                fail(QStringLiteral("\")\" がありません"));
            return inner;
        }
        if (c == u'\'' || c == u'"') {
            auto n = std::make_unique<Node>();
            // The kind stays at its default, Literal; the same holds for numbers below.
            n->literal = Value(quoted(c));
            return n;
        }
        // An operand is expected at this point, so "<" opens a reference. As less-than it is met
        // in parseComparison, after an operand, which is why "a < <b>" can be read.
        if (c == u'<') {
            ++pos_;
            return parseReference();
        }
        if (c.isDigit() || (c == u'.' && peek(1).isDigit())) {
            const int start = pos_;
            while (!atEnd() && (s_.at(pos_).isDigit() || s_.at(pos_) == u'.'))
                ++pos_;
            const QString digits = s_.mid(start, pos_ - start);
            auto n = std::make_unique<Node>();
            bool ok = false;
            if (!digits.contains(u'.')) {
                const qlonglong v = digits.toLongLong(&ok);
                if (ok)
                    n->literal = Value(v);
            }
            // Reached with a decimal point or with a whole number too large for 64 bits, such as
            // 9223372036854775808, which becomes a double.
            if (!ok) {
                const double d = digits.toDouble(&ok);
                if (!ok) {
                    pos_ = start;
                    fail(QStringLiteral("数値 \"%1\" が正しくありません").arg(digits));
                }
                n->literal = Value(d);
            }
            return n;
        }
        if (isIdentStart(c)) {
            const int start = pos_;
            const QString name = identifier();
            // What follows the name decides: a point makes it a dataset with a field, a
            // parenthesis a function, anything else a plain name. Space may stand in between.
            skipSpace();
            if (peek() == u'.') {
                ++pos_;
                return fieldAfterDot(name);
            }
            if (peek() == u'(') {
                ++pos_;
                const QString upper = name.toUpper();
                const FunctionInfo *info = findFunction(upper);
                if (!info) {
                    pos_ = start;
                    fail(QStringLiteral("関数 \"%1\" はありません").arg(name));
                }
                const Nesting nesting(*this);
                auto n = std::make_unique<Node>();
                n->kind = Node::Kind::Call;
                n->name = upper;
                if (!symbol(")")) {
                    do {
                        n->args.push_back(parseOr());
                    } while (symbol(","));
                    if (!symbol(")"))
                        fail(QStringLiteral("関数 %1 の \")\" がありません").arg(name));
                }
                const int count = int(n->args.size());
                // Checked while parsing, so that callFunction can use the required arguments
                // without testing for them.
                if (count < info->minArgs || (info->maxArgs >= 0 && count > info->maxArgs)) {
                    pos_ = start;
                    fail(QStringLiteral("関数 %1 の引数の数が正しくありません").arg(name));
                }
                return withHeight(std::move(n));
            }
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Name;
            n->name = name;
            return n;
        }
        fail(QStringLiteral("\"%1\" は式に使えません").arg(c));
    }

    // A reference and not a copy, so the text must outlive the parser; Expression::parse passes
    // the string kept in the Expression.
    const QString &s_;
    int pos_ = 0;
    int nesting_ = 0;
};

// Decides who takes the exact 64-bit path in compareValues and arithmetic. Null and Bool belong to
// it, whereas Double and Decimal are calculated as doubles.
bool isIntegral(const Value &v) {
    return v.type() == Value::Type::Int || v.type() == Value::Type::Bool ||
           v.type() == Value::Type::Null;
}

bool isDateLike(const Value &v) {
    return v.type() == Value::Type::Date || v.type() == Value::Type::DateTime;
}

// Turns infinity and NaN into null, so that a result too large for a double does not travel on as
// a number.
Value numeric(double d) {
    if (!std::isfinite(d))
        return Value();
    return Value(d);
}

int compareValues(const Value &a, const Value &b) {
    if (isNumeric(a) && isNumeric(b)) {
        // Doubles cannot tell 9007199254740993 from 9007199254740992, so two whole numbers are
        // compared as integers.
        if (isIntegral(a) && isIntegral(b)) {
            const auto x = a.toInt64(), y = b.toInt64();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isDateLike(a) && isDateLike(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Any other pair, a number with a text included, is compared by its formatted text. That is
    // character order and case-sensitive: the text "10" comes before "9".
    return formatValue(a).compare(formatValue(b));
}

// The order of the tests matters. Text with + is joined before anything else is tried, then come
// the date cases, and what remains must be a number or a text on both sides. A number minus a date
// therefore gives null.
Value arithmetic(const QString &op, const Value &a, const Value &b) {
    if (op == u"+" && (a.type() == Value::Type::Text || b.type() == Value::Type::Text))
        return Value(formatValue(a) + formatValue(b));
    if (isDateLike(a) && isNumeric(b) && (op == u"+" || op == u"-")) {
        // More days than the years 1 to 9999 hold lead to no date (and never to an overflow).
        constexpr qint64 kMaxDays = 10000 * 366;
        bool ok = false;
        const qint64 days = b.toInt64(&ok);
        // The bound is 3,660,000 days either way. Testing it before the subtraction below also
        // keeps -days from overflowing.
        if (!ok || days > kMaxDays || days < -kMaxDays)
            return Value();
        return Value(a.toDateTime().addDays(op == u"+" ? days : -days));
    }
    // Positive when the left date is the later one. Changes of the calendar day are counted, not
    // spans of 24 hours: from 23:00 to 01:00 the next day is 1.
    if (isDateLike(a) && isDateLike(b) && op == u"-")
        return Value(qint64(b.toDateTime().daysTo(a.toDateTime())));
    if (!isNumeric(a) && a.type() != Value::Type::Text)
        return Value();
    if (!isNumeric(b) && b.type() != Value::Type::Text)
        return Value();
    if (op == u"div" || op == u"mod") {
        const std::int64_t x = a.toInt64(), y = b.toInt64();
        // The smallest 64-bit number divided by -1 does not fit into 64 bits, and C++ leaves that
        // undefined, so it gives null like a division by zero.
        if (y == 0 || (x == std::numeric_limits<std::int64_t>::min() && y == -1))
            return Value();
        // Both follow C++: the quotient is cut towards zero and the remainder takes the sign of
        // the left side, so -7 div 2 is -3 and -7 mod 2 is -1.
        return Value(op == u"div" ? qint64(x / y) : qint64(x % y));
    }
    // "/" is left out so that 7 / 2 gives 3.5. When an operation overflows, the code falls through
    // to the doubles and returns a rounded large number instead of a wrapped one.
    if (isIntegral(a) && isIntegral(b) && op != u"/") {
        const std::int64_t x = a.toInt64(), y = b.toInt64();
        std::int64_t r = 0;
        bool overflow = false;
        if (op == u"+")
            overflow = __builtin_add_overflow(x, y, &r);
        else if (op == u"-")
            overflow = __builtin_sub_overflow(x, y, &r);
        else
            overflow = __builtin_mul_overflow(x, y, &r);
        if (!overflow)
            return Value(qint64(r));
    }
    const double x = a.toDouble(), y = b.toDouble();
    if (op == u"+")
        return numeric(x + y);
    if (op == u"-")
        return numeric(x - y);
    if (op == u"*")
        return numeric(x * y);
    if (y == 0)
        return Value();
    return numeric(x / y);
}

// Halves away from zero, as the program rounds money.
double roundTo(double x, int digits) {
    // Beyond the range of a double, rounding changes nothing more (and -digits cannot overflow).
    digits = std::clamp(digits, -308, 308);
    // Negative digits round in front of the decimal point: 1250 with -2 has the unit 100, 12.5
    // rounds to 13 and the result is 1300.
    if (digits < 0) {
        const double unit = std::pow(10.0, -digits);
        return std::round(x / unit) * unit;
    }
    try {
        return Decimal::fromDouble(x, std::min(digits, Decimal::kMaxScale)).toDouble();
    } catch (const std::exception &) {
        // The way out when Decimal throws: the same rounding in plain doubles, where std::round
        // also takes halves away from zero.
        const double scale = std::pow(10.0, digits);
        return std::round(x * scale) / scale;
    }
}

Value evalNode(const Node &n, EvalContext &ctx);

Value callFunction(const Node &n, EvalContext &ctx) {
    // Evaluates an argument at the moment it is asked for, and again on each call. Values needed
    // more than once are therefore kept in a variable, and IIF and CHOOSE evaluate just the branch
    // they return.
    auto arg = [&](int i) { return evalNode(*n.args.at(i), ctx); };
    const QString &f = n.name;
    if (f == u"IIF")
        return isTrue(arg(0)) ? arg(1) : arg(2);
    if (f == u"FORMATFLOAT") {
        const Value v = arg(1);
        return v.isNull() ? Value(QString()) : Value(FormatFloat(arg(0).toString(), v.toDouble()));
    }
    if (f == u"FORMATDATETIME") {
        const Value v = arg(1);
        QDateTime dt;
        // isNumeric accepts null as well, so null is excluded here and not read as a date serial.
        // A bare time needs some date to become a QDateTime, and gets 30 December 1899.
        if (isNumeric(v) && !v.isNull())
            dt = dateTimeFromSerial(v.toDouble());
        else if (v.type() == Value::Type::Time)
            dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        else
            dt = v.toDateTime();
        return Value(FormatDateTime(arg(0).toString(), dt));
    }
    if (f == u"ROUND") {
        const Value v = arg(0);
        if (!isNumeric(v))
            return Value();
        const int digits = n.args.size() > 1 ? arg(1).toInt() : 0;
        const double r = roundTo(v.toDouble(), digits);
        // Without decimals the result becomes an integer. Below 9e15 a double still holds whole
        // numbers exactly and the cast cannot overflow; larger results stay doubles.
        return digits <= 0 && std::fabs(r) < 9e15 ? Value(qint64(r)) : numeric(r);
    }
    if (f == u"TRUNC") {
        const Value v = arg(0);
        if (!isNumeric(v))
            return Value();
        // Cuts towards zero, so -2.7 gives -2.
        const double t = std::trunc(v.toDouble());
        return std::fabs(t) < 9e15 ? Value(qint64(t)) : numeric(t);
    }
    if (f == u"ABS") {
        const Value v = arg(0);
        // The smallest 64-bit number has no positive counterpart in 64 bits, so its absolute value
        // is returned as a double.
        if (v.type() == Value::Type::Int)
            return v.toInt64() == std::numeric_limits<std::int64_t>::min()
                       ? numeric(std::fabs(v.toDouble()))
                       : Value(qint64(std::llabs(v.toInt64())));
        return isNumeric(v) ? numeric(std::fabs(v.toDouble())) : Value();
    }
    if (f == u"CHOOSE") {
        const std::int64_t index = arg(0).toInt64();
        // Counts from 1, and argument 0 is the index itself: CHOOSE(2, 'a', 'b', 'c') returns
        // args[2], 'b'. An index of 0 or of 4 gives null here.
        if (index < 1 || index >= std::int64_t(n.args.size()))
            return Value();
        return arg(int(index));
    }
    if (f == u"TRIM")
        return Value(formatValue(arg(0)).trimmed());
    if (f == u"COPY") {
        const QString s = formatValue(arg(0));
        // Positions count from 1, so COPY('ABCDE', 2, 3) is mid(1, 3), "BCD". A start below 1 is
        // raised to 1 without shortening the count, and a count past the end stops at the end.
        const qint64 start = std::max<qint64>(1, arg(1).toInt64());
        const qint64 count = n.args.size() > 2 ? arg(2).toInt64() : qint64(s.size());
        if (count <= 0 || start > s.size())
            return Value(QString());
        return Value(s.mid(start - 1, count));
    }
    if (f == u"LENGTH")
        return Value(qint64(formatValue(arg(0)).size()));
    if (f == u"STR")
        return Value(formatValue(arg(0)));
    if (f == u"ISNULL") {
        const Value v = arg(0);
        // An empty text counts as null too, though a text of spaces does not.
        return Value(v.isNull() || (v.type() == Value::Type::Text && v.toString().isEmpty()));
    }
    AggregateKind kind = AggregateKind::Sum;
    if (f == u"COUNT")
        kind = AggregateKind::Count;
    else if (f == u"AVG")
        kind = AggregateKind::Avg;
    else if (f == u"MIN")
        kind = AggregateKind::Min;
    else if (f == u"MAX")
        kind = AggregateKind::Max;
    // The argument goes over as a node and not as a value, so the context can evaluate it as often
    // as it needs through evaluateNode. COUNT() without an argument passes a null pointer.
    return ctx.aggregate(kind, n.args.empty() ? nullptr : n.args.front().get());
}

Value evalNode(const Node &n, EvalContext &ctx) {
    switch (n.kind) {
    case Node::Kind::Literal:
        return n.literal;
    case Node::Kind::Field:
        return ctx.field(n.name, n.field);
    case Node::Kind::Name:
        return ctx.name(n.name);
    case Node::Kind::Unary: {
        const Value v = evalNode(*n.args.front(), ctx);
        if (n.name == u"not")
            return Value(!isTrue(v));
        // As with ABS, the smallest 64-bit number cannot be negated in 64 bits and goes through a
        // double.
        if (v.type() == Value::Type::Int)
            return v.toInt64() == std::numeric_limits<std::int64_t>::min()
                       ? numeric(-v.toDouble())
                       : Value(qint64(-v.toInt64()));
        return isNumeric(v) ? numeric(-v.toDouble()) : Value();
    }
    case Node::Kind::Binary: {
        const QString &op = n.name;
        if (op == u"and") {
            // Handled before both operands are evaluated below, because the right side is left
            // alone once the left side has settled the result. The same goes for "or".
            return Value(isTrue(evalNode(*n.args[0], ctx)) && isTrue(evalNode(*n.args[1], ctx)));
        }
        if (op == u"or") {
            return Value(isTrue(evalNode(*n.args[0], ctx)) || isTrue(evalNode(*n.args[1], ctx)));
        }
        const Value a = evalNode(*n.args[0], ctx);
        const Value b = evalNode(*n.args[1], ctx);
        if (op == u"=")
            return Value(compareValues(a, b) == 0);
        if (op == u"<>")
            return Value(compareValues(a, b) != 0);
        if (op == u"<")
            return Value(compareValues(a, b) < 0);
        if (op == u">")
            return Value(compareValues(a, b) > 0);
        if (op == u"<=")
            return Value(compareValues(a, b) <= 0);
        if (op == u">=")
            return Value(compareValues(a, b) >= 0);
        return arithmetic(op, a, b);
    }
    case Node::Kind::Call:
        return callFunction(n, ctx);
    }
    return Value();
}

bool nodeHasAggregate(const Node &n) {
    if (n.kind == Node::Kind::Call && isAggregateName(n.name))
        return true;
    for (const auto &a : n.args) {
        if (nodeHasAggregate(*a))
            return true;
    }
    return false;
}

// Looks at plain names, written bare or as "<Name>", and ignores case. The dataset and field of a
// field reference and the names of functions do not count.
bool nodeMentions(const Node &n, const QString &name) {
    if (n.kind == Node::Kind::Name && n.name.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    for (const auto &a : n.args) {
        if (nodeMentions(*a, name))
            return true;
    }
    return false;
}

} // namespace

Value evaluateNode(const ExpressionNode &node, EvalContext &context) {
    return evalNode(node, context);
}

// Defined here, where ExpressionNode is complete, so that the tree under root_ can be destroyed.
Expression::~Expression() = default;

std::shared_ptr<const Expression> Expression::parse(const QString &text) {
    std::shared_ptr<Expression> e(new Expression());
    e->text_ = text;
    // Parses the stored copy and not the argument, since the parser keeps a reference to its
    // string.
    Parser parser(e->text_);
    e->root_ = parser.parseAll();
    return e;
}

Value Expression::evaluate(EvalContext &context) const {
    return evalNode(*root_, context);
}

bool Expression::hasAggregate() const {
    return nodeHasAggregate(*root_);
}

bool Expression::mentionsName(const QString &name) const {
    return nodeMentions(*root_, name);
}

// Builds parts in reading order: "Sum [<A> + 1] yen" gives a text, an expression and a text. A
// part with a null expression is plain text. "[[" stands for one "[", and a "]" outside brackets
// is ordinary text.
TextTemplate TextTemplate::parse(const QString &text) {
    TextTemplate t;
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        // Find the closing ']' outside quotes.
        int j = i + 1;
        // The open quote, or null outside quotes, so that a "]" inside a string does not end the
        // expression. A doubled quote closes and opens again at once, which comes to the same.
        QChar quote;
        while (j < text.size()) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'\'' || d == u'"') {
                quote = d;
            } else if (d == u']') {
                break;
            }
            ++j;
        }
        if (j >= text.size())
            throw ExpressionError(QStringLiteral("\"[\" を閉じる \"]\" がありません"), i);
        // The text collected so far has to go in before the expression, or the parts would change
        // places.
        if (!literal.isEmpty()) {
            t.parts_.append({literal, nullptr});
            literal.clear();
        }
        try {
            t.parts_.append({QString(), Expression::parse(text.mid(i + 1, j - i - 1))});
        } catch (const ExpressionError &e) {
            // Moves the position from the expression to the whole template: in "ab[+]" the bracket
            // is at 2 and the parser fails at 1, so the error is reported at 2 + 1 + 1 = 4.
            throw ExpressionError(e.message(), i + 1 + e.position());
        }
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.parts_.append({literal, nullptr});
    return t;
}

// An empty template has no parts and is constant as well.
bool TextTemplate::isConstant() const {
    for (const Part &p : parts_) {
        if (p.expression)
            return false;
    }
    return true;
}

bool TextTemplate::hasAggregate() const {
    for (const Part &p : parts_) {
        if (p.expression && p.expression->hasAggregate())
            return true;
    }
    return false;
}

bool TextTemplate::mentionsName(const QString &name) const {
    for (const Part &p : parts_) {
        if (p.expression && p.expression->mentionsName(name))
            return true;
    }
    return false;
}

// Null counts as a number, so code that must tell it apart has to ask isNull() itself. Text does
// not count, even when it holds digits.
bool isNumeric(const Value &value) {
    switch (value.type()) {
    case Value::Type::Null:
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::Double:
    case Value::Type::Decimal:
        return true;
    default:
        return false;
    }
}

bool isTrue(const Value &value) {
    switch (value.type()) {
    case Value::Type::Null:
        return false;
    case Value::Type::Bool:
        return value.toBool();
    case Value::Type::Int:
    case Value::Type::Double:
    case Value::Type::Decimal:
        return value.toDouble() != 0;
    case Value::Type::Text:
    case Value::Type::Bytes:
        // Any character makes a text true, so "0" and "false" are true as well.
        return !value.toString().isEmpty();
    case Value::Type::Date:
    case Value::Type::Time:
    case Value::Type::DateTime:
        // Either half is enough, so that a time without a date can be true too.
        return value.toDateTime().isValid() || value.toTime().isValid();
    }
    return false;
}

} // namespace vornex::reporting
