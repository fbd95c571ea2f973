#pragma once

// Driving a master screen as a clerk does, for the widget tests of the master screens: the
// window offscreen on a real embedded database, digits typed key by key, Japanese committed by
// the input method, F-keys on the focused box, message boxes answered by a recording sink, and
// what was stored read back through the record class.

#include "DataModuleFixture.h"
#include "MasterForm.h"
#include "RecordingMessageSink.h"
#include "Statement.h"

#include <QApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace vornex::test {

inline const QString kAskSave = QStringLiteral("保存してもよろしいですか？");
inline const QString kAskDelete = QStringLiteral("削除してもよろしいですか？");

// The question about a code or name already registered, for the lines "『<code>』:<name>".
inline QString duplicateQuestion(const QStringList &lines) {
    QString list;
    for (const QString &line : lines)
        list += line + QLatin1Char('\n');
    return list + QStringLiteral("がすでに登録されていますが登録を続行しますか？");
}

// A master screen whose search lists and file dialog answer from the test instead of a clerk:
// `chosen` gives the code chosen in the list of each table (none: nothing chosen), and every
// list opened is noted in `lookups` as "table|title|keyword".
template <typename Form> class Scripted : public Form {
public:
    QHash<QString, QString> chosen;
    QStringList lookups;
    // The CSV file dialog's answer: empty is Cancel.
    QString csvFile;
    int csvFilter = 0;

protected:
    QString ChooseCode(const QString &table, const QString &title,
                       const QString &keyword) override {
        lookups << table + QLatin1Char('|') + title + QLatin1Char('|') + keyword;
        return chosen.value(table);
    }
    bool ChooseCsvFile(QString &file, int &filter) override {
        file = csvFile;
        filter = csvFilter;
        return !file.isEmpty();
    }
};

// One version of a master row written through its record class, outside any screen: the code,
// then fields by name ("NAME").
template <typename Rec>
void store(const QString &code, std::initializer_list<std::pair<const char *, QString>> fields,
           const QString &note = {}) {
    Rec rec;
    rec.setCODES(code);
    for (const auto &[field, value] : fields)
        rec.SetField(QString::fromLatin1(field), value);
    rec.setSYSINFO(note);
    ASSERT_TRUE(rec.RecWrite());
}

// Version `version` of `code` as stored (0 the live one), null when there is none.
template <typename Rec> std::unique_ptr<Rec> stored(const QString &code, int version = 0) {
    auto rec = std::make_unique<Rec>();
    if (!rec->RecRead(code, version))
        return nullptr;
    return rec;
}

// The change notes of every stored version of `code`, newest first: the live one's, or "-"
// when the code has no live version, then those in history.
template <typename Rec> QStringList storedNotes(const QString &code) {
    QStringList notes;
    const auto live = stored<Rec>(code);
    notes << (live ? live->SYSINFO().trimmed() : QStringLiteral("-"));
    for (int version = 1;; ++version) {
        const auto old = stored<Rec>(code, version);
        if (!old)
            return notes;
        notes << old->SYSINFO().trimmed();
    }
}

// The texts of the message boxes shown so far.
inline QStringList shownTexts(const RecordingMessageSink &sink) {
    QStringList texts;
    for (const auto &shown : sink.shown)
        texts << shown.text;
    return texts;
}

template <typename Form> class MasterScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        QApplication::setActiveWindow(&form);
    }

    // Types into a box as a clerk does, focus first, no Enter: digits and Latin letters key by
    // key, anything else as the input method hands it over (one committed string).
    void type(QLineEdit *box, const QString &text) {
        box->setFocus();
        box->clear();
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(box, text);
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
    }
    // A key on the box that has the focus.
    void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }

    // F3 with `code` chosen in the search list: the code's live version on the screen.
    void load(const QString &code) {
        form.chosen[form.Record().TBLNM] = code;
        form.Bindings().first().edit->setFocus();
        press(Qt::Key_F3);
    }

    // Loads `code`, enters history check mode (answering Yes) and pages with `keys` (Page Up
    // toward older versions, Page Down toward newer ones, Home to the live one): after the load
    // and after each key, the first status panel and the text of `box`.
    QStringList pageThroughHistory(const QString &code, QLineEdit *box,
                                   std::initializer_list<int> keys) {
        load(code);
        QStringList seen{form.StatusText(0) + QLatin1Char(' ') + box->text()};
        sink->answers = {true};
        QTest::mouseClick(form.StatusBar, Qt::LeftButton);
        EXPECT_TRUE(form.HistoryCheckMode());
        for (int key : keys) {
            press(key);
            seen << form.StatusText(0) + QLatin1Char(' ') + box->text();
        }
        return seen;
    }

    // F2 from the code box with a check failing: `message` alone is shown, the focus is on
    // `box`, and nothing is stored under the code typed.
    void expectCheckFails(const QString &message, QWidget *box) {
        sink->shown.clear();
        QLineEdit *code = form.Bindings().first().edit;
        code->setFocus();
        press(Qt::Key_F2);
        EXPECT_EQ(shownTexts(*sink), QStringList{message});
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_LT(form.Record().HistoryMax(code->text()), 0) << "nothing stored";
    }

    // After a save the database refused for a character: the question, `failure`, then the
    // message naming the field by its caption. Nothing is stored under the code typed.
    void expectRefusedCharacter(const QString &failure, const QString &caption) {
        const QStringList shown = shownTexts(*sink);
        ASSERT_EQ(shown.size(), 3);
        EXPECT_EQ(shown.at(1), failure);
        EXPECT_TRUE(shown.at(2).startsWith(QStringLiteral("「") + caption +
                                           QStringLiteral("」の内容を保存できません。")))
            << shown.at(2).toStdString();
        EXPECT_LT(form.Record().HistoryMax(form.Bindings().first().edit->text()), 0);
    }

    // With `code` loaded and the database refusing new rows of the record's table: a save (F2
    // after `edit` was typed into `box`) and a delete (F5), each answered Yes. Answers the
    // message each showed after its question; no transaction may be left open.
    QStringList refusedSaveAndDelete(const QString &code, QLineEdit *box, const QString &edit) {
        load(code);
        refuseNewRows(t.dm(), form.Record().TBLNM);
        QStringList failures;
        for (int key : {Qt::Key_F2, Qt::Key_F5}) {
            sink->shown.clear();
            sink->answers = {true};
            type(box, edit);
            press(key);
            const QStringList shown = shownTexts(*sink);
            failures << (shown.size() >= 2 ? shown.at(1) : QString());
            EXPECT_FALSE(t->FDTransaction1.isActive());
        }
        return failures;
    }

    // The five status panels.
    QStringList statusTexts() const {
        QStringList texts;
        for (int i = 0; i < 5; ++i)
            texts << form.StatusText(i);
        return texts;
    }

    TestDataModule t;
    ScopedRecordingSink sink;
    Scripted<Form> form;
};

} // namespace vornex::test
