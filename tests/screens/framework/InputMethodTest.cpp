// The boxes of every screen with the input method left on, as a clerk typing Japanese all day
// leaves it: code, number, amount, date and time boxes tell the input method they do not want it,
// and what it still commits (or what is pasted) arrives half-width or is refused with a message
// naming the box; kana boxes turn hiragana and full-width katakana into half-width katakana.
// The input method is played by the events the platform's input context sends (the ImEnabled
// query, a committed string).

#include "Base.h"
#include "BaseMst.h"
#include "ClerkInput.h"
#include "DataModuleFixture.h"
#include "DateBox.h"
#include "InputRules.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QGridLayout>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// A window of boxes of every kind, each with its label beside it.
class BoxesForm : public TBaseForm {
public:
    BoxesForm() : TBaseForm(QStringLiteral("入力テスト"), nullptr) {
        auto *grid = new QGridLayout(ClientPanel);
        int row = 0;
        const auto add = [&](const QString &caption, QWidget *box) {
            grid->addWidget(new QLabel(caption, ClientPanel), row, 0);
            grid->addWidget(box, row, 1);
            ++row;
            return box;
        };
        add(QStringLiteral("得意先コード："), Code);
        TBaseMstForm::ImeOff(Code);
        Code->setMaxLength(4);
        add(QStringLiteral("〒"), Postcode);
        Postcode->setInputMask(QStringLiteral("999-9999;_"));
        TBaseMstForm::ImeOff(Postcode);
        add(QStringLiteral("前月残高"), Amount);
        add(QStringLiteral("区分"), Digits);
        Digits->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,3}")), Digits));
        TBaseMstForm::ImeOff(Digits);
        add(QStringLiteral("得意先名"), Name);
        add(QStringLiteral("得意先カナ"), Kana);
        KeepHalfWidthKana(Kana);
        add(QStringLiteral("伝票日付"), Date);
        TDateBox::Attach(Date, QStringLiteral("伝票日付"));
        add(QStringLiteral("行数"), Count);
    }
    QLineEdit *Code = new QLineEdit;
    QLineEdit *Postcode = new QLineEdit;
    TAmountEdit *Amount = new TAmountEdit;
    QLineEdit *Digits = new QLineEdit;
    QLineEdit *Name = new QLineEdit;
    QLineEdit *Kana = new QLineEdit;
    QDateEdit *Date = new QDateEdit(QDate(2026, 12, 1));
    QSpinBox *Count = new QSpinBox;
};

// What the input method is told when it asks `box` whether it is wanted.
bool wantsInputMethod(QWidget *box) {
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
    QApplication::sendEvent(box, &query);
    return query.value(Qt::ImEnabled).toBool();
}

void commit(QWidget *box, const QString &text) {
    box->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(box, &event);
}

void paste(QWidget *box, const QString &text) {
    box->setFocus();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

class InputMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // The messages shown once the events in flight are over.
    QStringList shown() {
        QCoreApplication::processEvents();
        QStringList texts;
        for (const auto &m : sink->shown)
            texts << m.text;
        sink->shown.clear();
        return texts;
    }
    TestDataModule t;
    ScopedRecordingSink sink;
    BoxesForm form;
};

TEST_F(InputMethodTest, BoxesForDigitsAndCodesRefuseTheInputMethodAndTextBoxesTakeIt) {
    const struct {
        const char *name;
        QWidget *box;
        bool wanted;
    } cases[] = {
        {"code", form.Code, false},        {"postcode", form.Postcode, false},
        {"amount", form.Amount, false},    {"digits", form.Digits, false},
        {"date picker", form.Date, false}, {"spin box", form.Count, false},
        {"name", form.Name, true},         {"kana", form.Kana, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.box->setFocus();
        EXPECT_EQ(wantsInputMethod(c.box), c.wanted);
        EXPECT_EQ(c.box->testAttribute(Qt::WA_InputMethodEnabled), c.wanted);
    }
}

TEST_F(InputMethodTest, WhatTheInputMethodCommitsArrivesHalfWidth) {
    const struct {
        const char *name;
        QLineEdit *box;
        const char *committed;
        const char *text;
    } cases[] = {
        {"code", form.Code, "９００１", "9001"},
        {"postcode with a long-vowel mark", form.Postcode, "１００ー０００１", "100-0001"},
        {"postcode digits only", form.Postcode, "１０００００１", "100-0001"},
        {"amount", form.Amount, "１２，３４５", "12,345"},
        {"negative amount", form.Amount, "－５００", "-500"},
        {"kana from hiragana", form.Kana, "やまだ", "ﾔﾏﾀﾞ"},
        {"kana from katakana", form.Kana, "ヤマダ　タロー", "ﾔﾏﾀﾞ ﾀﾛｰ"},
        {"name as typed", form.Name, "山田交通", "山田交通"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.box->clear();
        commit(c.box, QString::fromUtf8(c.committed));
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(shown().isEmpty());
    }
    EXPECT_EQ(form.Amount->value(), -500);
}

TEST_F(InputMethodTest, ACharacterABoxCannotTakeIsRefusedNamingTheBox) {
    const struct {
        const char *name;
        QLineEdit *box;
        const char *committed;
        const char *message;
    } cases[] = {
        {"kanji in a code", form.Code, "田中", "得意先コードに「田中」は入力できません"},
        {"letters in an amount", form.Amount, "ａｂｃ", "前月残高に「ａｂｃ」は入力できません"},
        {"too many digits", form.Digits, "１２３４", "区分に「１２３４」は入力できません"},
        {"kana in a postcode", form.Postcode, "ひゃく", "〒に「ひゃく」は入力できません"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool pasted : {false, true}) {
            c.box->setText(QStringLiteral("12"));
            const QString before = c.box->text();
            if (pasted)
                paste(c.box, QString::fromUtf8(c.committed));
            else
                commit(c.box, QString::fromUtf8(c.committed));
            EXPECT_EQ(shown(), QStringList{QString::fromUtf8(c.message)}) << pasted;
            EXPECT_EQ(c.box->text(), before) << "the box keeps its text";
        }
    }
}

TEST_F(InputMethodTest, PastedTextIsMadeHalfWidthAndKanaIsConvertedOnLeaving) {
    form.Amount->clear();
    paste(form.Amount, QStringLiteral("１，２００"));
    EXPECT_EQ(form.Amount->value(), 1200);
    form.Code->clear();
    paste(form.Code, QStringLiteral("0012"));
    EXPECT_EQ(form.Code->text(), QStringLiteral("0012")) << "a half-width paste as before";
    form.Kana->clear();
    paste(form.Kana, QStringLiteral("とうと"));
    EXPECT_EQ(form.Kana->text(), QStringLiteral("ﾄｳﾄ"));

    // Text put in some other way (the box's menu, a program) is made half-width when the clerk
    // leaves the box, and counts as the clerk's change.
    form.Kana->setText(QStringLiteral("ぶっさん"));
    form.Kana->setModified(false);
    form.Kana->setFocus();
    QTest::keyClick(form.Kana, Qt::Key_Tab);
    EXPECT_EQ(form.Kana->text(), QStringLiteral("ﾌﾞｯｻﾝ"));
    EXPECT_TRUE(form.Kana->isModified());

    // A date committed in full-width is still read by the picker's own rules.
    commit(form.Date, QStringLiteral("２０２６年１２月２４日"));
    QTest::keyClick(form.Date, Qt::Key_Return);
    EXPECT_EQ(form.Date->date(), QDate(2026, 12, 24));
    EXPECT_TRUE(shown().isEmpty());
}

} // namespace
} // namespace vornex::test
