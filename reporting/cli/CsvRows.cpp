/*
 * Turns CSV bytes into a typed DataSet in two passes. The bytes are decoded to text and the text
 * is split into records; a first pass over the data records then settles one type per column by
 * merging the kinds of its non-empty values. The second pass converts the values to that type and
 * can rely on the patterns having accepted them already. The whole file is held in memory, and the
 * helpers share nothing but the compiled patterns.
 */
#include "CsvRows.h"

#include "Errors.h"
#include "Sjis.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>
#include <vector>

namespace vornex::reporting {

namespace {

// UTF-8 goes first because it can be checked: a faulty sequence shows that the file is something
// else, and the same bytes are then read as Shift-JIS.
QString decode(const QByteArray &content) {
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the input count as an error instead of
    // being kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // The decoder runs when its result is converted to the QString above, so the error flag means
    // nothing before that.
    if (!utf8.hasError())
        return text;
    return fromSjis(bytes);
}

// Walks the text once with two flags: `quoted` inside quotes, where separators and line breaks are
// data, and `fieldStarted` once the field has begun, even with an empty pair of quotes. The line
// a,"b,""c""" gives one record with the fields a and b,"c".
QList<QStringList> splitRecords(const QString &text, QChar separator) {
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    // Stays at the line where the record began while `line` runs on through quoted line breaks;
    // the error for an unclosed quote names this one.
    int recordLine = 1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote is special at the start of a field; further in, as in 5"x, it is an ordinary
        // character.
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            fields << field;
            field.clear();
            fieldStarted = false;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one break; taken as two, it would advance the line number twice.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            fields << field;
            // A single empty field means a blank line, which yields no record.
            if (!(fields.size() == 1 && fields.front().isEmpty()))
                records << fields;
            fields.clear();
            field.clear();
            fieldStarted = false;
            recordLine = line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw VornexError(
            QStringLiteral("CSV の %1 行目の引用符 \" が閉じていません").arg(recordLine));
    // The last record when no line break ends the text. After "a," the field has not started but
    // `fields` is not empty, so the empty last field still counts.
    if (fieldStarted || !fields.isEmpty()) {
        fields << field;
        records << fields;
    }
    return records;
}

enum class Kind { Int, Double, Date, DateTime, Text };

// At most 18 digits, so the value fits the 64-bit toLongLong(); a longer whole number matches no
// number pattern and counts as text.
const QRegularExpression &intPattern() {
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]{0,17})$"));
    return re;
}
const QRegularExpression &doublePattern() {
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]*)\\.[0-9]+$"));
    return re;
}
const QRegularExpression &datePattern() {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    return re;
}

// Gives an invalid QDateTime for anything that is no date, also for the right shape with an
// impossible day such as 2024/02/30. `hasTime` is written only when the pattern matches, so
// callers set it beforehand. Without a time the result is at midnight.
QDateTime parseDateTime(const QString &s, bool *hasTime) {
    const QRegularExpressionMatch m = datePattern().match(s);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    *hasTime = !m.captured(4).isEmpty();
    const QTime time = *hasTime ? QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                        m.captured(6).isEmpty() ? 0 : m.captured(6).toInt())
                                : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

Kind kindOf(const QString &s) {
    if (intPattern().match(s).hasMatch())
        return Kind::Int;
    if (doublePattern().match(s).hasMatch())
        return Kind::Double;
    bool hasTime = false;
    if (parseDateTime(s, &hasTime).isValid())
        return hasTime ? Kind::DateTime : Kind::Date;
    return Kind::Text;
}

// Finds the kind that can hold both: 1 and 2.5 give Double, a date and a timestamp give DateTime,
// 1 and a date give Text. Text absorbs the other kinds, so the order of the rows does not matter.
Kind merge(Kind a, Kind b) {
    if (a == b)
        return a;
    const bool numbers =
        (a == Kind::Int || a == Kind::Double) && (b == Kind::Int || b == Kind::Double);
    if (numbers)
        return Kind::Double;
    const bool dates =
        (a == Kind::Date || a == Kind::DateTime) && (b == Kind::Date || b == Kind::DateTime);
    if (dates)
        return Kind::DateTime;
    return Kind::Text;
}

} // namespace

DataSet readCsvRows(const QByteArray &content) {
    const QString text = decode(content);
    // Looks at the raw first line, because splitting into fields already needs the separator.
    const int firstBreak = int(text.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
    const QString header = firstBreak < 0 ? text : text.left(firstBreak);
    const QChar separator = header.contains(u'\t') ? u'\t' : u',';
    const QList<QStringList> records = splitRecords(text, separator);
    if (records.isEmpty())
        return DataSet();

    const QStringList names = records.front();
    const int columns = int(names.size());
    // Unset until the column has a non-empty value; a column without one becomes Text.
    std::vector<std::optional<Kind>> kinds(columns);
    for (int r = 1; r < records.size(); ++r) {
        if (records[r].size() > columns)
            throw VornexError(
                QStringLiteral("CSV の %1 件目のデータの項目が見出しより多くあります").arg(r));
        for (int c = 0; c < records[r].size(); ++c) {
            const QString &v = records[r][c];
            if (v.isEmpty())
                continue;
            const Kind k = kindOf(v);
            kinds[c] = kinds[c] ? merge(*kinds[c], k) : k;
        }
    }

    QList<Column> cols;
    for (int c = 0; c < columns; ++c) {
        Column col;
        col.name = names[c].trimmed();
        switch (kinds[c].value_or(Kind::Text)) {
        case Kind::Int:
            col.type = Value::Type::Int;
            break;
        case Kind::Double:
            col.type = Value::Type::Double;
            break;
        case Kind::Date:
            col.type = Value::Type::Date;
            break;
        case Kind::DateTime:
            col.type = Value::Type::DateTime;
            break;
        case Kind::Text:
            col.type = Value::Type::Text;
            break;
        }
        cols << col;
    }
    DataSet data(cols);
    // The merged type suits each non-empty value of the column, so these conversions need no error
    // check. In a DateTime column a plain date becomes midnight of that day.
    for (int r = 1; r < records.size(); ++r) {
        QList<Value> values;
        for (int c = 0; c < records[r].size(); ++c) {
            const QString &v = records[r][c];
            if (v.isEmpty()) {
                values << Value();
                continue;
            }
            bool hasTime = false;
            switch (cols[c].type) {
            case Value::Type::Int:
                values << Value(v.toLongLong());
                break;
            case Value::Type::Double:
                values << Value(v.toDouble());
                break;
            case Value::Type::Date:
                values << Value(parseDateTime(v, &hasTime).date());
                break;
            case Value::Type::DateTime:
                values << Value(parseDateTime(v, &hasTime));
                break;
            default:
                values << Value(v);
                break;
            }
        }
        data.appendRow(values);
    }
    return data;
}

DataSet readCsvRowsFile(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VornexError(
            QStringLiteral("CSV ファイル %1 を読めません（%2）").arg(fileName, file.errorString()));
    return readCsvRows(file.readAll());
}

} // namespace vornex::reporting
