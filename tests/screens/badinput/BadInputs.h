#pragma once

// One table of bad inputs, walked over every field of every entry screen: each input typed into
// a field as a clerk types it, then saved. The save either stores the value exactly (read back
// from the database) or is refused with a message naming the field, keeps what was typed on the
// screen and leaves every row saved before as it was.

#include "BaseMst.h"
#include "ClerkInput.h"
#include "DataModule.h"
#include "RecordingMessageSink.h"
#include "Statement.h"

#include <QDateEdit>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace vornex::test {

struct BadInput {
    const char *name;
    QString text;
};

// The inputs for a field whose column holds `bytes` Shift-JIS bytes (0: not a text column):
// characters the database's Shift-JIS (JIS X 0208) cannot hold, half-width katakana, text in a
// number, numbers and dates out of range, a code with a space, SQL-looking text, and for a text
// column one ASCII and one full-width text a byte longer than the column.
inline QList<BadInput> badInputs(int bytes) {
    QList<BadInput> inputs = {
        {"circled digit (code page 932 only)", QStringLiteral("①")},
        {"variant kanji (code page 932 only)", QStringLiteral("髙橋")},
        {"emoji", QStringLiteral("😀")},
        {"half-width katakana", QStringLiteral("ﾀｸｼｰ")},
        {"letters in a number", QStringLiteral("12a")},
        {"number beyond any column", QStringLiteral("99999999999999999999")},
        {"negative number", QStringLiteral("-5")},
        {"date before the carry-over limit", QStringLiteral("20000101")},
        {"date far ahead", QStringLiteral("29991231")},
        {"impossible date", QStringLiteral("20231332")},
        {"code with a space", QStringLiteral("1 2")},
        {"SQL-looking text", QStringLiteral("'; DROP TABLE M10; --")},
    };
    if (bytes > 0) {
        inputs.append({"ASCII a byte longer than the column", QString(bytes + 1, u'x')});
        inputs.append({"full-width longer than the column", QString(bytes / 2 + 1, u'漢')});
    }
    return inputs;
}

// The messages that are not questions.
inline QStringList shownErrors(const RecordingMessageSink &sink) {
    QStringList texts;
    for (const auto &shown : sink.shown)
        if (shown.kind != MessageKind::Question)
            texts << shown.text;
    return texts;
}

// Figures of one screen's walk, printed at its end for the reliability notes.
struct Tally {
    const char *screen;
    int fields = 0;
    int cases = 0;
    int stored = 0;
    int refused = 0;
    int heldAtKey = 0; // the box took less than was typed (a mask, a length, digits only)
    ~Tally() {
        std::cout << "[bad input] " << screen << ": " << fields << " fields, " << cases
                  << " cases, " << stored << " stored exactly, " << refused
                  << " refused naming the field, " << heldAtKey << " held back at the key\n";
    }
};

// What `table` holds: its number of rows, then every live row (history 0), each as its values
// joined, sorted. A stored version pushed into history changes both.
inline QStringList tableRows(const QString &table) {
    db::Statement count(DM->FDConnection1, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    QStringList texts{QStringLiteral("rows=") + count.singleValue().toString()};
    db::Statement statement(DM->FDConnection1, QStringLiteral("SELECT * FROM ") + table +
                                                   QStringLiteral(" WHERE ") + table +
                                                   QStringLiteral("_HISTORY=0"));
    const DataSet rows = statement.open();
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList values;
        for (int c = 0; c < rows.columnCount(); ++c)
            values << rows.value(r, c).toString();
        texts << values.join(QLatin1Char('|'));
    }
    texts.sort();
    return texts;
}

// A number box's text as the number it stores ("1,234" -> "1234"); a text that is no number
// the program keeps stays as it is, marked, so that it never equals a stored value.
inline QString numberText(const QString &text, int decimals) {
    double number = 0;
    if (TNumberEdit::ParseNumber(text, decimals, &number) != TNumberEdit::Parsed::Amount)
        return QStringLiteral("(not a number: ") + text + QLatin1Char(')');
    return QString::number(number, 'f', decimals);
}

// One field of an entry screen in the walk.
struct EntryField {
    // The field as the screen's messages name it ("金額", "2行目の備考" ...): a refusal must
    // contain it.
    QString name;
    // A QLineEdit typed into, or a QDateEdit set to the date typed (a picker holds only dates).
    QWidget *box = nullptr;
    // The width of the column a text lands in, in Shift-JIS bytes; 0 for numbers, dates and
    // codes.
    int bytes = 0;
    // The field of the record the case saved, read back from the database, as text.
    std::function<QString()> stored;
    // What the box held as the field must store it; none: the text itself.
    std::function<QString(const QString &held)> expected = {};
    // Walked in the bounded run of the test suite: one box of each kind per screen of many
    // boxes alike (the day rows, the header numbers). Every box is walked when the environment
    // sets VORNEX_BADINPUT_ALL=1.
    bool bounded = true;
};

inline bool walkEveryBox() {
    return qEnvironmentVariableIntValue("VORNEX_BADINPUT_ALL") == 1;
}

// One entry screen in the walk.
struct EntryScreen {
    // The tables a refused save must leave as they were.
    QStringList tables;
    // A fresh, complete record typed in; the save of it alone would succeed.
    std::function<void()> prepare;
    // Called just before F2, for a screen that must note where the case will be saved.
    std::function<void()> beforeSave = {};
};

// A time box's text as the record keeps it: "0000" for no time; a time with minutes of 60 or
// more must never be stored.
inline QString timeText(const QString &held) {
    if (!TimeBoxMessage(held, QString()).isEmpty())
        return QStringLiteral("(not a time: ") + held + QLatin1Char(')');
    const QString digits = TimeBoxDigits(held);
    return digits.isEmpty() ? QStringLiteral("0000") : digits;
}

// The text a box holds: a picker's date as eight digits.
inline QString heldText(QWidget *box) {
    if (auto *date = qobject_cast<QDateEdit *>(box))
        return date->date().toString(QStringLiteral("yyyyMMdd"));
    return qobject_cast<QLineEdit *>(box)->text();
}

// Walks the table over `fields`: each case a fresh record (prepare), the input typed into the
// field, F2 from the field with every question answered Yes.
inline void walkEntryScreen(Tally &tally, RecordingMessageSink &sink, const EntryScreen &screen,
                            const QList<EntryField> &fields) {
    for (const EntryField &field : fields) {
        if (!field.bounded && !walkEveryBox())
            continue;
        ++tally.fields;
        QStringList triedTexts;
        for (const BadInput &input : badInputs(field.bytes)) {
            SCOPED_TRACE(std::string(tally.screen) + " / " + field.name.toStdString() + " / " +
                         input.name);
            screen.prepare();
            if (auto *date = qobject_cast<QDateEdit *>(field.box)) {
                const QDate typed = QDate::fromString(input.text, QStringLiteral("yyyyMMdd"));
                if (!typed.isValid()) {
                    ++tally.heldAtKey; // a picker cannot hold it: nothing to save
                    continue;
                }
                date->setFocus();
                date->setDate(typed);
            } else {
                typeInto(qobject_cast<QLineEdit *>(field.box), input.text);
            }
            const QString held = heldText(field.box);
            if (held != input.text)
                ++tally.heldAtKey;
            if (triedTexts.contains(held))
                continue; // the box took the same text as an earlier case
            triedTexts << held;
            ++tally.cases;
            QStringList before;
            for (const QString &table : screen.tables)
                before << tableRows(table);
            if (screen.beforeSave)
                screen.beforeSave();
            sink.shown.clear();
            sink.answers = {true, true, true};
            field.box->setFocus();
            pressKey(Qt::Key_F2);
            const QStringList errors = shownErrors(sink);
            if (!errors.isEmpty()) {
                ++tally.refused;
                EXPECT_TRUE(errors.join(QLatin1Char('\n')).contains(field.name))
                    << errors.join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(heldText(field.box), held) << "the box keeps what was typed";
                QStringList after;
                for (const QString &table : screen.tables)
                    after << tableRows(table);
                EXPECT_EQ(after, before) << "rows saved before are unchanged";
            } else {
                ++tally.stored;
                EXPECT_EQ(field.stored(), field.expected ? field.expected(held) : held)
                    << "typed " << held.toStdString();
            }
        }
    }
}

} // namespace vornex::test
