/*
 * Parses expressions and bracketed text templates, evaluates them against a small in-memory table
 * and compares the printed results. The evaluator calls back into the context for fields, names
 * and aggregates, and an aggregate in turn evaluates its argument once per row through the same
 * context. Two kinds of failure are kept apart: malformed text throws ExpressionError with a
 * position, while a well-formed expression with no usable result prints as an empty string.
 */
#include "Expression.h"
#include "Formats.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;

namespace {

// Two rows under DatasetAlias, the first current; names from a table; aggregates over both rows.
class TableContext : public EvalContext {
public:
    // The rows differ where the cases need it: KIND lets a conditional sum pick one row, and the
    // null DATE in the second row lets COUNT skip one.
    QList<QHash<QString, Value>> rows{
        {{QStringLiteral("AMOUNT"), Value(1200.0)},
         {QStringLiteral("KIND"), Value(1)},
         {QStringLiteral("NAME"), Value(QStringLiteral("山田商事"))},
         {QStringLiteral("DATE"), Value(QDateTime(QDate(2024, 5, 31), QTime(0, 0)))}},
        {{QStringLiteral("AMOUNT"), Value(800.0)},
         {QStringLiteral("KIND"), Value(2)},
         {QStringLiteral("NAME"), Value(QStringLiteral("東和建設"))},
         {QStringLiteral("DATE"), Value()}}};
    QHash<QString, Value> names{{QStringLiteral("Title"), Value(QStringLiteral("請求書"))}};
    // The row that field() reads. aggregate() moves it and has to put it back.
    int current = 0;

    // Dataset and field names match regardless of case. QHash lookup is case-sensitive, hence the
    // walk over the keys. An unknown dataset or field gives a null Value, not an error.
    Value field(const QString &dataset, const QString &field) override {
        if (dataset.compare(u"DatasetAlias", Qt::CaseInsensitive) != 0)
            return Value();
        for (auto it = rows[current].begin(); it != rows[current].end(); ++it) {
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return Value();
    }
    // Unlike fields, names must match in case: "title" misses "Title" and yields a default Value,
    // which prints as empty.
    Value name(const QString &n) override { return names.value(n); }
    // Evaluates the argument with each row current in turn. Nulls are skipped, so COUNT of DATE is
    // 1 although there are two rows. COUNT() arrives without an argument and counts 1 per row. For
    // the sum over KIND = 2 the rows give 0 and 800.
    Value aggregate(AggregateKind kind, const ExpressionNode *argument) override {
        const int saved = current;
        double sum = 0;
        int count = 0;
        for (current = 0; current < rows.size(); ++current) {
            const Value v = argument ? evaluateNode(*argument, *this) : Value(1);
            if (v.isNull())
                continue;
            sum += v.toDouble();
            ++count;
        }
        // Without this, current would stay at rows.size() and the next field() call would index
        // past the end.
        current = saved;
        // Any kind but Count gets the sum, which is enough for SUM and COUNT, the aggregates used
        // in these cases.
        return kind == AggregateKind::Count ? Value(count) : Value(sum);
    }
};

// An empty printed text is the expected result for a null or for a value that cannot be computed,
// such as 1 / 0.
struct EvalCase {
    const char *expression;
    const char *printed; // the value as a report prints it
};

class EvaluationCases : public testing::TestWithParam<EvalCase> {};

TEST_P(EvaluationCases, EvaluatesAsTemplatesExpect) {
    const EvalCase &c = GetParam();
    TableContext context;
    const auto expression = Expression::parse(QString::fromUtf8(c.expression));
    EXPECT_EQ(formatValue(expression->evaluate(context)), QString::fromUtf8(c.printed))
        << c.expression;
}

// Several cases fix a rounding direction: div and Trunc cut toward zero (-7 div 2 is -3), while
// Round takes halves away from zero (-2.5 becomes -3). Round(1.005, 2) must give 1.01 even though
// the nearest double lies slightly below 1.005. Comparisons yield 1 or 0. The extreme digit counts
// and day offsets check that large arguments do not overflow, and 9223372036854775807 + 1 must go
// beyond the signed 64-bit range instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Language, EvaluationCases,
    testing::Values(
        EvalCase{"1 + 2 * 3", "7"}, EvalCase{"(1 + 2) * 3", "9"}, EvalCase{"7 / 2", "3.5"},
        EvalCase{"7 div 2", "3"}, EvalCase{"7 mod 2", "1"}, EvalCase{"-7 div 2", "-3"},
        EvalCase{"1 / 0", ""}, EvalCase{"5 div 0", ""}, EvalCase{"5 mod 0", ""},
        EvalCase{"'a' + 'b'", "ab"}, EvalCase{"'金額' + 1000", "金額1000"},
        EvalCase{"'It''s'", "It's"}, EvalCase{"\"double\"", "double"},
        EvalCase{"DatasetAlias.\"AMOUNT\" * 2", "2400"},
        EvalCase{"<DatasetAlias.\"AMOUNT\">", "1200"}, EvalCase{"DatasetAlias.AMOUNT", "1200"},
        EvalCase{"datasetalias.\"amount\"", "1200"}, EvalCase{"DatasetAlias.\"MISSING\"", ""},
        EvalCase{"Other.\"AMOUNT\"", ""},
        EvalCase{"IIF(DatasetAlias.\"KIND\" = 1, '入金', '乗車')", "入金"},
        EvalCase{"Choose(3, '現金', '小切手', '振込')", "振込"}, EvalCase{"Choose(9, '現金')", ""},
        EvalCase{"Choose(0, '現金')", ""}, EvalCase{"Round(2.5)", "3"},
        EvalCase{"Round(-2.5)", "-3"}, EvalCase{"Round(1.005, 2)", "1.01"},
        EvalCase{"Round(1234, -2)", "1200"}, EvalCase{"Round(1234, -2147483648)", "0"},
        EvalCase{"Round(1.25, 2147483647)", "1.25"}, EvalCase{"Trunc(-7.8)", "-7"},
        EvalCase{"Trunc(1200 * 10 / 110)", "109"}, EvalCase{"Abs(-3)", "3"},
        EvalCase{"Copy('請求書一覧', 1, 3)", "請求書"}, EvalCase{"Copy('abc', 5, 2)", ""},
        EvalCase{"Length('請求書')", "3"}, EvalCase{"Trim('  a ')", "a"},
        EvalCase{"Str(12) + '件'", "12件"}, EvalCase{"FormatFloat('#,##0', 1234567)", "1,234,567"},
        EvalCase{"FormatDateTime('yyyy年mm月', DatasetAlias.\"DATE\")", "2024年05月"},
        EvalCase{"DatasetAlias.\"DATE\" + 1", "2024/06/01"}, EvalCase{"not 0", "1"},
        EvalCase{"1 < 2 and 2 < 3", "1"}, EvalCase{"1 > 2 or 2 > 3", "0"},
        EvalCase{"'abc' = 'abc'", "1"}, EvalCase{"'b' > 'a'", "1"},
        EvalCase{"DatasetAlias.\"KIND\" <> 1", "0"},
        EvalCase{"IsNull(DatasetAlias.\"MISSING\")", "1"}, EvalCase{"Title", "請求書"},
        EvalCase{"<Title>", "請求書"}, EvalCase{"title", ""},
        EvalCase{"SUM(DatasetAlias.\"AMOUNT\")", "2000"}, EvalCase{"COUNT()", "2"},
        EvalCase{"COUNT(DatasetAlias.\"DATE\")", "1"},
        EvalCase{"sum(IIF(DatasetAlias.\"KIND\" = 2, DatasetAlias.\"AMOUNT\", 0))", "800"},
        EvalCase{"9223372036854775807 + 1", "9223372036854775808"},
        // Beyond the years 1 to 9999: no date rather than an overflow.
        EvalCase{"DatasetAlias.\"DATE\" - (-9223372036854775807 - 1)", ""},
        EvalCase{"DatasetAlias.\"DATE\" + 99999999999", ""},
        EvalCase{"DatasetAlias.\"DATE\" + 2000000", "7500/03/25"},
        EvalCase{"FormatDateTime('yyyy', 99999999999 * 99999999999)", ""}));

class ParseErrorCases : public testing::TestWithParam<const char *> {};

// A position equal to the text's length is allowed, because input that breaks off is reported at
// its end: for "1 +" that is 3.
TEST_P(ParseErrorCases, ReportsTheFaultWithItsPosition) {
    const QString text = QString::fromUtf8(GetParam());
    try {
        Expression::parse(text);
        FAIL() << "parsed: " << GetParam();
    } catch (const ExpressionError &e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_GE(e.position(), 0);
        EXPECT_LE(e.position(), text.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, ParseErrorCases,
                         testing::Values("", "1 +", "(1", "Foo(1)", "IIF(1, 2)", "'abc", "<Title",
                                         "1 2", "DatasetAlias.", "Round()", "@", "Choose(1)",
                                         "COUNT(1, 2)"));

// Deeper than 200 levels: refused with a message rather than running out of stack, whether the
// depth comes from parentheses, unary operators, calls or a long chain of operators.
TEST(ExpressionDepth, TooDeepIsAParseError) {
    const auto repeated = [](const char *piece, int times) {
        QString s;
        for (int i = 0; i < times; ++i)
            s += QLatin1String(piece);
        return s;
    };
    const QString cases[] = {repeated("(", 5000) + u'1' + repeated(")", 5000),
                             repeated("-", 5000) + u'1',
                             repeated("not ", 5000) + u'1',
                             repeated("Abs(", 5000) + u'1' + repeated(")", 5000),
                             repeated("1 + ", 5000) + u'1',
                             repeated("+", 5000) + u'1'};
    for (const QString &text : cases)
        EXPECT_THROW(Expression::parse(text), ExpressionError) << text.left(10).toStdString();

    TableContext context;
    // Parentheses and chained operators each stay below 200 levels, and since they stand side by
    // side their depths must not be added up to 300. The result counts the ones: 1 in the
    // parentheses, 150 in the chain and 1 at the end.
    const QString deepEnough =
        repeated("(", 150) + u'1' + repeated(")", 150) + u'+' + repeated("1 + ", 150) + u'1';
    EXPECT_EQ(formatValue(Expression::parse(deepEnough)->evaluate(context)), "152");
}

// A doubled opening bracket stands for a literal one, and a closing bracket outside an expression
// is ordinary text. Both join the literal around them, so the tail is one part and the total is
// three.
TEST(TextTemplate, SplitsLiteralsAndExpressions) {
    const TextTemplate t =
        TextTemplate::parse(QStringLiteral("合計 [SUM(DatasetAlias.\"AMOUNT\")] 円 [[注] ]"));
    ASSERT_EQ(t.parts().size(), 3);
    EXPECT_EQ(t.parts()[0].literal, QStringLiteral("合計 "));
    ASSERT_TRUE(t.parts()[1].expression);
    EXPECT_EQ(t.parts()[2].literal, QStringLiteral(" 円 [注] ]"));
    EXPECT_TRUE(t.hasAggregate());
    EXPECT_FALSE(t.isConstant());
}

// Ending at the first closing bracket would cut the expression inside its string. The condition is
// true, so the quoted bracket itself is the result.
TEST(TextTemplate, BracketInsideQuotesDoesNotCloseTheExpression) {
    const TextTemplate t = TextTemplate::parse(QStringLiteral("[IIF(1 = 1, ']', 'x')]"));
    ASSERT_EQ(t.parts().size(), 1);
    TableContext context;
    EXPECT_EQ(t.parts()[0].expression->evaluate(context).toString(), QStringLiteral("]"));
}

TEST(TextTemplate, UnclosedBracketIsReportedWhereItOpens) {
    try {
        TextTemplate::parse(QStringLiteral("請求 [Title"));
        FAIL();
    } catch (const ExpressionError &e) {
        // Counted in QString characters, not UTF-8 bytes: two kanji and a space come before the
        // bracket.
        EXPECT_EQ(e.position(), 3);
    }
}

TEST(TextTemplate, ErrorPositionCountsFromTheWholeText) {
    try {
        TextTemplate::parse(QStringLiteral("ab [1 +]"));
        FAIL();
    } catch (const ExpressionError &e) {
        // The expression starts at 4 and its fault lies at 3 within it, so the offset of the
        // expression must be added.
        EXPECT_EQ(e.position(), 7);
    }
}

} // namespace
