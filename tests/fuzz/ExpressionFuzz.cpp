// The expression parser of the report templates on any text, and the evaluation of what parses
// against fields and names of every type.
#include "FuzzSupport.h"

#include "Expression.h"

#include <QDateTime>

#include <limits>

using namespace vornex;
using namespace vornex::reporting;

namespace {

// Values of every type, the extremes among them.
Value sample(const QString &name) {
    // The value depends on the name alone, so a name used twice in one expression gets the same
    // type and value both times.
    switch (qHash(name) % 12) {
    case 0:
        return Value();
    case 1:
        return Value(qint64(1234));
    case 2:
        return Value(std::numeric_limits<qint64>::max());
    case 3:
        return Value(std::numeric_limits<qint64>::min());
    case 4:
        return Value(1.5);
    case 5:
        return Value(-1e300);
    case 6:
        return Value(QStringLiteral("東京 abc"));
    case 7:
        return Value(QDate(2024, 5, 31));
    case 8:
        return Value(QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    case 9:
        return Value(QTime(23, 59, 59));
    case 10:
        return Value(true);
    default:
        return Value(QString());
    }
}

class Context : public EvalContext {
public:
    Value field(const QString &dataset, const QString &field) override {
        // Field "b" of dataset "a" is looked up as "a.b", so fields of the same name in two
        // datasets can differ in type.
        return sample(dataset + u'.' + field);
    }
    Value name(const QString &name) override { return sample(name); }
    Value aggregate(AggregateKind, const ExpressionNode *argument) override {
        // The kind is ignored and the argument is evaluated once, in this same context, so a
        // nested aggregate comes back here. Without an argument the result is 3.
        return argument ? evaluateNode(*argument, *this) : Value(qint64(3));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Invalid UTF-8 becomes replacement characters, so error positions below count UTF-16 units of
    // this text, not input bytes.
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    try {
        const auto expression = Expression::parse(text);
        Context context;
        (void)expression->evaluate(context);
        (void)expression->hasAggregate();
        (void)expression->mentionsName(QStringLiteral("TotalPages#"));
    } catch (const ExpressionError &e) {
        // Covers errors from parsing and evaluation alike; a position equal to the size is the end
        // of the text.
        FUZZ_CHECK(e.position() >= 0 && e.position() <= text.size());
    }
    // A separate try, so text refused as an expression is still parsed as a template.
    try {
        const TextTemplate t = TextTemplate::parse(text);
        Context context;
        for (const TextTemplate::Part &part : t.parts())
            if (part.expression)
                (void)part.expression->evaluate(context);
        (void)t.isConstant();
    } catch (const ExpressionError &e) {
        FUZZ_CHECK(e.position() >= 0 && e.position() <= text.size());
    }
    return 0;
}
