/*
 * Reads SQL text only as far as needed to know which characters are code and which belong to
 * literals, quoted names or comments. Both the parameter replacement and the script splitter walk
 * the text from left to right and ask skipLiteralOrComment at each position first; when it moves
 * on, the whole stretch is passed over, so a colon or terminator inside it is not seen. Neither
 * checks the SQL itself.
 */
#include "SqlText.h"

#include <QRegularExpression>

namespace vornex::db {

namespace {

bool isIdentifierChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$';
}

bool isNameStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// The index just past `closing` found from `from`, or the end of the text.
qsizetype pastClosing(const QString &s, qsizetype from, QStringView closing) {
    const qsizetype at = s.indexOf(closing, from);
    return at < 0 ? s.size() : at + closing.size();
}

// A quoted text whose quote is doubled inside it ('it''s', "a""b").
qsizetype pastQuoted(const QString &s, qsizetype pos, QChar quote) {
    // Starts after the opening quote. For 'it''s' the two quotes in the middle are stepped over as
    // a pair, and the one at the end closes the text.
    qsizetype i = pos + 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

} // namespace

qsizetype skipLiteralOrComment(const QString &s, qsizetype pos) {
    if (pos >= s.size())
        return pos;
    const QChar c = s[pos];
    const QChar next = pos + 1 < s.size() ? s[pos + 1] : QChar();
    if (c == u'\'' || c == u'"')
        return pastQuoted(s, pos, c);
    if (c == u'-' && next == u'-') {
        // The line break itself is left outside the comment, so the callers go on with it as
        // ordinary text.
        const qsizetype eol = s.indexOf(u'\n', pos);
        return eol < 0 ? s.size() : eol;
    }
    if (c == u'/' && next == u'*')
        return pastClosing(s, pos + 2, u"*/");
    // Alternative quoting: q'{...}', q'(...)', q'!...!' and so on.
    if ((c == u'q' || c == u'Q') && next == u'\'' && pos + 2 < s.size() &&
        (pos == 0 || !isIdentifierChar(s[pos - 1]))) {
        // The character after the quote picks its closing partner, and the literal ends only where
        // that partner is followed by a quote: q'{it's}' runs to "}'", past the quote inside.
        const QChar open = s[pos + 2];
        QChar close = open;
        if (open == u'(')
            close = u')';
        else if (open == u'[')
            close = u']';
        else if (open == u'{')
            close = u'}';
        else if (open == u'<')
            close = u'>';
        const QString closing = QString(close) + u'\'';
        return pastClosing(s, pos + 3, closing);
    }
    return pos;
}

PositionalSql toPositional(const QString &sql) {
    PositionalSql result;
    result.sql.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = skipLiteralOrComment(sql, i);
        if (skipped != i) {
            result.sql += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'?') {
            result.parameters << QString();
            result.sql += c;
            ++i;
            continue;
        }
        if (c == u':') {
            // Tested before the name, so "::X" gives ":X" in the SQL and no parameter.
            if (i + 1 < sql.size() && sql[i + 1] == u':') {
                result.sql += u':';
                i += 2;
                continue;
            }
            if (i + 1 < sql.size() && isNameStart(sql[i + 1])) {
                // For ":KEY)" `end` stops at the bracket; "KEY" is recorded and one "?" is
                // written, so the list and the question marks stay in step.
                qsizetype end = i + 2;
                while (end < sql.size() && isIdentifierChar(sql[end]))
                    ++end;
                result.parameters << sql.mid(i + 1, end - i - 1);
                result.sql += u'?';
                i = end;
                continue;
            }
        }
        result.sql += c;
        ++i;
    }
    return result;
}

QList<ScriptStatement> splitScript(const QString &script) {
    static const QRegularExpression setTerm(QStringLiteral(R"(^SET\s+TERM\s+(\S+)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<ScriptStatement> statements;
    QString terminator = QStringLiteral(";");
    qsizetype start = -1;
    int startLine = 0;
    int line = 1;
    qsizetype lineCountedTo = 0;
    // Lines are counted lazily up to the position asked for.
    const auto lineAt = [&](qsizetype pos) {
        // Counts only the line breaks between the last position asked for and this one, so
        // positions must be asked for in rising order.
        line += int(QStringView(script).mid(lineCountedTo, pos - lineCountedTo).count(u'\n'));
        lineCountedTo = pos;
        return line;
    };
    const auto finish = [&](qsizetype end) {
        const QString text = script.mid(start, end - start).trimmed();
        // Cleared before the early returns, so that an empty text or a SET TERM also leaves the
        // splitter between statements.
        start = -1;
        if (text.isEmpty())
            return;
        const auto m = setTerm.match(text);
        if (m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        statements.append(ScriptStatement{text, startLine});
    };

    qsizetype i = 0;
    while (i < script.size()) {
        const qsizetype skipped = skipLiteralOrComment(script, i);
        if (skipped != i) {
            // Among the skipped stretches only comments begin with these two characters; a literal
            // or quoted name can itself begin a statement.
            const bool comment = script[i] == u'-' || script[i] == u'/';
            if (start < 0 && !comment) {
                start = i;
                startLine = lineAt(i);
            }
            i = skipped;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(terminator)) {
            const qsizetype length = terminator.size(); // finish() may change the terminator
            if (start >= 0)
                finish(i);
            i += length;
            continue;
        }
        if (start < 0 && !script[i].isSpace()) {
            start = i;
            startLine = lineAt(i);
        }
        ++i;
    }
    if (start >= 0)
        finish(script.size());
    return statements;
}

} // namespace vornex::db
