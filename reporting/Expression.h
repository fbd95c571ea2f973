#pragma once

#include "Value.h"

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vornex::reporting {

// A syntax error in an expression; `position` is the offset of the fault in the text parsed.
class ExpressionError : public std::runtime_error {
public:
    ExpressionError(const QString &message, int position)
        : std::runtime_error(message.toStdString()), message_(message), position_(position) {}
    const QString &message() const { return message_; }
    int position() const { return position_; }

private:
    QString message_;
    int position_;
};

enum class AggregateKind { Sum, Count, Avg, Min, Max };

// A parsed piece of an expression; aggregates hand their argument to the context as one.
struct ExpressionNode;

// What an expression reads while it is evaluated: the current row's fields, named values
// (built-in names and the screen's variables) and aggregates over the rows in scope.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    // The field of the current row; Null when the dataset or the field is unknown or there is
    // no current row.
    virtual Value field(const QString &dataset, const QString &field) = 0;
    // A name without a dataset: a built-in (Page#, Line#, Date, ...) or a variable; Null when
    // nobody answers it.
    virtual Value name(const QString &name) = 0;
    // The aggregate of `argument` over the rows in scope; `argument` is null for COUNT().
    // The context evaluates the argument per row with evaluateNode.
    virtual Value aggregate(AggregateKind kind, const ExpressionNode *argument) = 0;
};

// Evaluates one node (an aggregate's argument) against the context.
Value evaluateNode(const ExpressionNode &node, EvalContext &context);

// An expression of the template language (see docs/report-templates.md):
//   literals      123  1.5  'text' ('' inside for a quote)  "text"
//   fields        DatasetAlias."T40_KURI"   <DatasetAlias."T40_KURI">   DatasetAlias.T40_KURI
//   names         Title  <Title>  Page#  TotalPages#  Line#  Date  Time
//   operators     + - * /  div mod  = <> < > <= >=  and or not  ( )
//                 ('+' joins texts when either side is a text)
//   functions     IIF(c, a, b)  FormatFloat(f, v)  FormatDateTime(f, v)  Round(x [, d])
//                 Trunc(x)  Abs(x)  Choose(i, a, b, ...)  Trim(s)  Copy(s, start, count)
//                 Length(s)  Str(v)  IsNull(v)  SUM(x)  COUNT([x])  AVG(x)  MIN(x)  MAX(x)
// Names of functions and operators are case-insensitive; variable names are not.
// Evaluation never throws: a division by zero or an impossible conversion gives Null.
// An expression nested deeper than 200 levels (parentheses, operators, calls) does not parse.
class Expression {
public:
    // Throws ExpressionError.
    static std::shared_ptr<const Expression> parse(const QString &text);

    Value evaluate(EvalContext &context) const;

    const QString &text() const { return text_; }
    // True when a SUM, COUNT, AVG, MIN or MAX appears anywhere in it.
    bool hasAggregate() const;
    // True when it mentions the name (a built-in such as "TotalPages#"), compared
    // case-insensitively.
    bool mentionsName(const QString &name) const;

    ~Expression();
    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;

private:
    Expression() = default;
    QString text_;
    std::unique_ptr<ExpressionNode> root_;
};

// A text with expressions in square brackets: "合計 [SUM(DatasetAlias.\"RAMOUNT\")] 円".
// "[[" prints one '['; a ']' outside an expression prints as it is.
class TextTemplate {
public:
    struct Part {
        QString literal;                              // when expression is null
        std::shared_ptr<const Expression> expression; // otherwise
    };

    TextTemplate() = default;
    // Throws ExpressionError with the position in `text`.
    static TextTemplate parse(const QString &text);

    const QList<Part> &parts() const { return parts_; }
    bool isConstant() const;
    bool hasAggregate() const;
    bool mentionsName(const QString &name) const;

private:
    QList<Part> parts_;
};

// Truth of a value as conditions read it: Bool as it is, numbers when not 0, texts when not
// empty, dates when valid; Null is false.
bool isTrue(const Value &value);
// Numbers, Bool and Null count as numeric for arithmetic.
bool isNumeric(const Value &value);

} // namespace vornex::reporting
