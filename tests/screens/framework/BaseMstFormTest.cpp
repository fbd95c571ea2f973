// The entry-screen base: function keys, Esc, the double-click guard, the save and delete
// pattern on a real database (messages, change notes, versions, rollback), history paging,
// GetKana and the amount field.

#include "BaseKensaku.h"
#include "BaseMst.h"
#include "FrameworkTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace vornex::test {
namespace {

// A key typed into a field that has the focus, as a clerk types it.
void press(QWidget *field, int key) {
    // The focus moves first, so the key starts from the same state even when an earlier action
    // left the focus on another box or on none.
    field->setFocus();
    QTest::keyClick(field, Qt::Key(key));
}

// Counts which action ran, instead of doing it.
class CountingForm : public TBaseMstForm {
public:
    // Field becomes a child of MainPanel, so Qt deletes it with the form. Keys are sent to this
    // box rather than to a button, which means an action in ran was reached through the window's
    // own key handling.
    CountingForm() : TBaseMstForm(QStringLiteral("キー")) {
        Field = new QLineEdit(MainPanel);
        Field->setGeometry(10, 10, 200, 28);
    }
    // These overrides do not call the base action, so no database or message is involved. Closing
    // is not overridden, and the closing tests below therefore run the base's real path.
    void SaveBtnClick() override { ran << QStringLiteral("Save"); }
    void SearchBtnClick() override { ran << QStringLiteral("Search"); }
    void ClearBtnClick() override { ran << QStringLiteral("Clear"); }
    void DeleteBtnClick() override { ran << QStringLiteral("Delete"); }
    void PrintBtnClick() override { ran << QStringLiteral("Print"); }
    void CsvBtnClick() override { ran << QStringLiteral("Csv"); }
    void PreviousBtnClick() override { ran << QStringLiteral("Previous"); }
    void HomeBtnClick() override { ran << QStringLiteral("Home"); }
    void NextBtnClick() override { ran << QStringLiteral("Next"); }
    // Holds one label per action, in call order, so an action that runs twice shows up as two
    // entries. The form never empties it; a test that needs a fresh count clears it itself.
    QStringList ran;
    QLineEdit *Field = nullptr;
};

// Each row gets a fresh form, so enabled and visible states do not leak between rows. The whole
// list in ran is compared, so a second or a wrong action fails as well as a missing one.
TEST(BaseMstForm, AFunctionKeyActsOnlyWhileItsButtonIsEnabledAndVisible) {
    const TestProgramDir folder;
    struct Case {
        const char *name;
        int key;
        std::function<void(CountingForm &)> setUp;
        const char *expected; // "" for no action
    };
    // Making Panel0_3 visible is what puts the form in history mode for these rows. Some rows use
    // this function directly as their setup; others call it and then enable a button too, because
    // Page Up and Page Down need both the group and the button.
    auto history = [](CountingForm &f) { f.Panel0_3->show(); };
    const Case cases[] = {
        {"F2 enabled", Qt::Key_F2, [](CountingForm &) {}, "Save"},
        {"F2 disabled", Qt::Key_F2, [](CountingForm &f) { f.SaveBtn->setEnabled(false); }, ""},
        {"F2 hidden", Qt::Key_F2, [](CountingForm &f) { f.SaveBtn->hide(); }, ""},
        {"F3", Qt::Key_F3, [](CountingForm &) {}, "Search"},
        {"F4", Qt::Key_F4, [](CountingForm &) {}, "Clear"},
        {"F5 after clear", Qt::Key_F5, [](CountingForm &) {}, ""},
        {"F5 enabled", Qt::Key_F5, [](CountingForm &f) { f.DeleteBtn->setEnabled(true); },
         "Delete"},
        {"F8 group hidden", Qt::Key_F8, [](CountingForm &f) { f.PrintBtn->setEnabled(true); }, ""},
        {"F8 shown", Qt::Key_F8,
         [](CountingForm &f) {
             f.Panel0_2->show();
             f.PrintBtn->setEnabled(true);
         },
         "Print"},
        {"F9 is not bound", Qt::Key_F9, [](CountingForm &) {}, ""},
        {"Page Up outside history mode", Qt::Key_PageUp,
         [](CountingForm &f) { f.PreviousBtn->setEnabled(true); }, ""},
        {"Page Up in history mode", Qt::Key_PageUp,
         [&](CountingForm &f) {
             history(f);
             f.PreviousBtn->setEnabled(true);
         },
         "Previous"},
        {"Page Down, Next disabled", Qt::Key_PageDown, history, ""},
        {"Page Down in history mode", Qt::Key_PageDown,
         [&](CountingForm &f) {
             history(f);
             f.NextBtn->setEnabled(true);
         },
         "Next"},
        {"Home outside history mode", Qt::Key_Home, [](CountingForm &) {}, ""},
        {"Home in history mode", Qt::Key_Home, history, "Home"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingForm form;
        form.show();
        // Runs after show(), so the states the row sets are the ones in force when the key
        // arrives.
        c.setUp(form);
        form.Field->setFocus();
        QTest::keyClick(form.Field, Qt::Key(c.key));
        // An empty expected text becomes an empty list, not a list holding one empty string:
        // *c.expected is then the terminating zero, which counts as false.
        EXPECT_EQ(form.ran,
                  *c.expected ? QStringList{QString::fromLatin1(c.expected)} : QStringList{});
    }
}

// Running the window's action must not swallow the key. Home is recorded as an action and still
// moves the cursor in the box from 3 to 0.
TEST(BaseMstForm, FunctionKeysAlsoReachTheFocusedField) {
    const TestProgramDir folder;
    CountingForm form;
    form.show();
    form.Panel0_3->show();
    form.Field->setText(QStringLiteral("abc"));
    form.Field->setFocus();
    // Position 3 is the end of "abc". From position 0 the last check would pass even if the key
    // never reached the box.
    form.Field->setCursorPosition(3);
    QTest::keyClick(form.Field, Qt::Key_Home);
    EXPECT_EQ(form.ran, QStringList{QStringLiteral("Home")});
    EXPECT_EQ(form.Field->cursorPosition(), 0);
}

TEST(BaseMstForm, EscAsksBeforeClosing) {
    const TestProgramDir folder;
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        // Declared before the form, so it is destroyed after it and is still in place for anything
        // the form reports while closing down.
        ScopedRecordingSink sink;
        // The answer must be queued before the key is sent, because the question is asked and
        // answered inside the keyClick call.
        sink->answers = {answer};
        CountingForm form;
        form.show();
        form.Field->setText(QStringLiteral("入力中"));
        form.Field->setFocus();
        QTest::keyClick(form.Field, Qt::Key_Escape);
        EXPECT_EQ(shownTexts(*sink), QStringList{QStringLiteral("閉じてもよろしいですか？")});
        // No leaves the window open and Yes closes it. The typed text is unchanged in both cases,
        // because closing does not clear the boxes.
        EXPECT_EQ(form.isVisible(), !answer);
        EXPECT_EQ(form.Field->text(), QStringLiteral("入力中"));
    }
}

// The window's close button and Alt+F4 reach the window as a close event: the same question as
// Esc and 戻る, and nothing at all while 戻る is disabled.
TEST(BaseMstForm, EveryWayOfClosingAsksTheSameQuestion) {
    const TestProgramDir folder;
    const QString question = QStringLiteral("閉じてもよろしいですか？");
    const struct {
        const char *way;
        std::function<void(CountingForm &)> close;
    } ways[] = {
        {"close button", [](CountingForm &f) { f.close(); }},
        {"Esc", [](CountingForm &f) { QTest::keyClick(f.Field, Qt::Key_Escape); }},
        {"戻る", [](CountingForm &f) { QTest::mouseClick(f.ESCBtn, Qt::LeftButton); }},
    };
    // Three ways times two answers gives six runs, each with its own sink and form. Exactly one
    // question is expected per run, so a close that asks again from the close event would fail
    // here.
    for (const auto &way : ways) {
        for (const bool answer : {false, true}) {
            SCOPED_TRACE(std::string(way.way) + (answer ? " / Yes" : " / No"));
            ScopedRecordingSink sink;
            sink->answers = {answer};
            CountingForm form;
            form.show();
            form.Field->setText(QStringLiteral("入力中"));
            form.Field->setFocus();
            way.close(form);
            EXPECT_EQ(shownTexts(*sink), QStringList{question});
            EXPECT_EQ(form.isVisible(), !answer);
        }
    }
    ScopedRecordingSink sink;
    // Yes is queued although no question is expected. If one were asked after all, it would be
    // recorded and the window would close, so both checks below would notice it.
    sink->answers = {true};
    CountingForm form;
    form.show();
    form.ESCBtn->setEnabled(false);
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(sink->shown.isEmpty());
}

// A function key the window acted on is spent: an action that moves the focus (a record loaded
// from a list puts it on the code box) does not make the key run again at a parent.
TEST(BaseMstForm, AFunctionKeyRunsItsActionOnce) {
    const TestProgramDir folder;
    // Each override first calls the counting version and then disturbs the focus, so the action is
    // already recorded when the focus changes under the key that is still being handled.
    struct MovingForm : CountingForm {
        QLineEdit *Other = nullptr;
        MovingForm() {
            Other = new QLineEdit(MainPanel);
            Other->setGeometry(10, 50, 200, 28);
        }
        void SearchBtnClick() override {
            CountingForm::SearchBtnClick();
            // What a list that closed leaves: no box of the window has the focus.
            if (QWidget *focus = focusWidget())
                focus->clearFocus();
        }
        void SaveBtnClick() override {
            CountingForm::SaveBtnClick();
            Other->setFocus();
        }
    } form;
    form.show();
    // Qt gives keyboard focus only within the active window, so the window is made active before
    // the actions start moving the focus about.
    QApplication::setActiveWindow(&form);
    press(form.Field, Qt::Key_F3);
    EXPECT_EQ(form.ran, QStringList{QStringLiteral("Search")});
    // Emptied so that the next check counts the F2 press alone.
    form.ran.clear();
    press(form.Field, Qt::Key_F2);
    EXPECT_EQ(form.ran, QStringList{QStringLiteral("Save")});
}

TEST(BaseMstForm, ADoubleClickOnAToolbarButtonRunsItsActionOnce) {
    const TestProgramDir folder;
    CountingForm form;
    form.show();
    // The clicks below go to the native window, which has to exist and be on screen first. ASSERT
    // stops the test here instead of letting it use a window handle that may be null.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The events are sent to the window and not to the button, so the button's centre has to be
    // expressed in window coordinates.
    const QPoint at = form.SearchBtn->mapTo(&form, form.SearchBtn->rect().center());
    // A double click arrives as press, release, press, release. An ordinary Qt button treats that
    // as two clicks and would run its action twice.
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(form.ran, QStringList{QStringLiteral("Search")});
    // Ignoring the second press must not leave the button stuck in its pressed look.
    EXPECT_FALSE(form.SearchBtn->isDown());
    // An ordinary click afterwards works again.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    // Two entries in all: one from the whole double click and one from the single click after it.
    EXPECT_EQ(form.ran, (QStringList{QStringLiteral("Search"), QStringLiteral("Search")}));
}

TEST(BaseMstForm, StartsWithSaveOnAndTheOptionalGroupsHidden) {
    TestDataModule t;
    TestBusyoForm form;
    form.show();
    EXPECT_FALSE(form.StatusBar1->isVisible());
    EXPECT_TRUE(form.StatusBar->isVisible());
    EXPECT_FALSE(form.Panel0_2->isVisible());
    EXPECT_FALSE(form.Panel0_3->isVisible());
    EXPECT_TRUE(form.Panel0_5->isVisible());
    EXPECT_FALSE(form.KanriNo->isVisible());
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    EXPECT_FALSE(form.DeleteBtn->isEnabled());
    EXPECT_EQ(form.size(), QSize(894, 566));
    // The code box takes plain keyboard input, so the Japanese input method is switched off for
    // it.
    EXPECT_FALSE(form.CodeEdit->testAttribute(Qt::WA_InputMethodEnabled));
    // The captions the five status panels show before a record is loaded. Loading appends to them,
    // for example "履歴" becomes "履歴：0/2", and clearing brings the bare caption back.
    const QStringList blank = {"履歴", "更：", "更：", "作：", "作："};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.StatusText(i), blank.at(i));
}

// --- Save ---------------------------------------------------------------------------------------

// Reads a stored version of a department.
struct Stored {
    bool found = false;
    QString name;
    QString note;
};
// Version 0 is the live record and higher numbers lie further back in history. Callers that expect
// a record check found as well, since name and note are filled in whether or not the read
// succeeded. The note is trimmed so that surrounding blanks do not affect comparisons.
Stored storedVersion(const QString &code, int version) {
    TBusyoRec rec;
    Stored s;
    s.found = rec.RecRead(code, version);
    s.name = rec.NAMES();
    s.note = rec.SYSINFO().trimmed();
    return s;
}

// Follows one save from key press to stored versions. For the loaded record, "営業部" moves to
// history and "総務部" becomes version 0 with the update note, so HistoryMax is 1. In the new record
// row nothing was loaded, so the note says 登録 and HistoryMax stays 0.
TEST(BaseMstForm, SavePatternAsksWritesAVersionAndRollsBackOnFailure) {
    struct Case {
        const char *name;
        bool existing;     // department 01 "営業部" stored before
        bool answer;       // answer to the save question
        const char *typed; // the name typed before saving
        QStringList messages;
        const char *liveName;
        const char *liveNote;
        int historyMax;
        bool cleared; // the screen was cleared afterwards
    };
    const QString ask = QStringLiteral("保存してもよろしいですか？");
    const Case cases[] = {
        {"new record", false, true, "総務部", {ask}, "総務部", "部署テストで登録", 0, true},
        {"loaded record", true, true, "総務部", {ask}, "総務部", "部署テストで更新", 1, true},
        {"answered No", true, false, "総務部", {ask}, "営業部", "前", 0, false},
        // "①" is outside what the database stores: the write fails after the old version was
        // pushed into history, and the rollback must bring it back as the live one.
        {"unstorable character",
         true,
         true,
         "①総務",
         {ask, QStringLiteral("部署テストで更新に失敗しました"), QStringLiteral("<detail>")},
         "営業部",
         "前",
         0,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected version counts hold only if department 01 starts without rows from the
        // previous case, so the data module is built anew for each one.
        TestDataModule t;
        if (c.existing)
            storeBusyo(QStringLiteral("01"), QStringLiteral("営業部"), QStringLiteral("前"));
        ScopedRecordingSink sink;
        sink->answers = {c.answer};
        TestBusyoForm form;
        form.showActive();
        form.CodeEdit->setText(QStringLiteral("01"));
        // Loading with F3 is what makes the later save an update instead of a registration. The
        // two ASSERTs make sure the load worked before the save is judged.
        if (c.existing) {
            press(form.CodeEdit, Qt::Key_F3);
            ASSERT_TRUE(form.RecordLoaded);
            ASSERT_TRUE(form.DeleteBtn->isEnabled());
        }
        form.NameEdit->setText(QString::fromUtf8(c.typed));
        press(form.NameEdit, Qt::Key_F2);

        QStringList shown = shownTexts(*sink);
        // The wording of the third message comes from the database, so it is only required to be
        // non-empty and is then replaced by the placeholder used in the table. With any other
        // number of messages the list stays as it is, and the comparison below shows the real
        // texts.
        if (c.messages.size() == 3 && shown.size() == 3) {
            // The database's own text names what it refused.
            EXPECT_FALSE(shown.at(2).isEmpty());
            shown[2] = QStringLiteral("<detail>");
        }
        EXPECT_EQ(shown, c.messages);
        // No path may leave a transaction open, whether the save was committed, rolled back or
        // answered with No.
        EXPECT_FALSE(t->FDTransaction1.isActive());
        const Stored live = storedVersion(QStringLiteral("01"), 0);
        EXPECT_TRUE(live.found);
        EXPECT_EQ(live.name, QString::fromUtf8(c.liveName));
        EXPECT_EQ(live.note, QString::fromUtf8(c.liveNote));
        TBusyoRec rec;
        EXPECT_EQ(rec.HistoryMax(QStringLiteral("01")), c.historyMax);
        // A completed save empties the screen for the next record. After No or a failed write the
        // typed name stays, so the clerk can correct it and save again.
        if (c.cleared) {
            EXPECT_TRUE(form.CodeEdit->text().isEmpty());
            EXPECT_FALSE(form.DeleteBtn->isEnabled());
            EXPECT_FALSE(form.RecordLoaded);
        } else {
            EXPECT_EQ(form.NameEdit->text(), QString::fromUtf8(c.typed));
        }
    }
}

// A character the database refuses: the clerk reads which field holds it, by the screen's own
// caption, and the typed values stay.
TEST(BaseMstForm, ARefusedCharacterIsNamedByTheScreensCaption) {
    class CaptionedForm : public TestBusyoForm {
    public:
        // The base passes the column's name and gets back the caption to show. Columns this screen
        // does not name return an empty string.
        QString FieldCaption(const QString &column) const override {
            return column == u"M20_NAME" ? QStringLiteral("部署名") : QString();
        }
    };
    TestDataModule t;
    ScopedRecordingSink sink;
    sink->answers = {true};
    CaptionedForm form;
    form.showActive();
    form.CodeEdit->setText(QStringLiteral("01"));
    form.NameEdit->setText(QStringLiteral("①総務"));
    press(form.NameEdit, Qt::Key_F2);

    const QStringList shown = shownTexts(*sink);
    // The question, the failure and the detail, in that order. ASSERT is needed because the lines
    // below index into the list.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(1), QStringLiteral("部署テストで登録に失敗しました"));
    EXPECT_TRUE(shown.at(2).startsWith(QStringLiteral("「部署名」の内容を保存できません。")))
        << shown.at(2).toStdString();
    EXPECT_TRUE(shown.at(2).contains(u'①')) << shown.at(2).toStdString();
    EXPECT_EQ(form.NameEdit->text(), QStringLiteral("①総務"));
    // Nothing was stored before the save, so after the rollback the code must have no live version
    // at all.
    EXPECT_FALSE(TBusyoRec().RecRead(QStringLiteral("01"), 0));
    EXPECT_FALSE(t->FDTransaction1.isActive());
}

// The code box is left empty, so the check stops the save before the question. The single expected
// message proves this: a question would appear as a second entry, which is also why no answer is
// queued.
TEST(BaseMstForm, AFailedCheckSavesNothingAndAsksNothing) {
    TestDataModule t;
    ScopedRecordingSink sink;
    TestBusyoForm form;
    form.showActive();
    form.NameEdit->setText(QStringLiteral("総務部"));
    press(form.NameEdit, Qt::Key_F2);
    EXPECT_EQ(shownTexts(*sink), QStringList{QStringLiteral("コードを入力してください")});
}

// --- Delete -------------------------------------------------------------------------------------

// Refuses every insert of a deletion version, as a database rule might.
void refuseDeletionVersions(db::Connection &c) {
    db::Statement(c, QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"))
        .execute();
    db::Statement(c, QStringLiteral("CREATE TRIGGER M20_TEST_REFUSE FOR M20 ACTIVE BEFORE INSERT "
                                    "POSITION 0 AS BEGIN IF (NEW.M20_SYSINFO STARTING WITH '") +
                         kDeletionNote + QStringLiteral("') THEN EXCEPTION E_TEST_REFUSED; END"))
        .execute();
}

// Deleting keeps the data: the live "前" ends up as version 2, a version carrying the deletion note
// becomes version 1, and version 0 is gone. When the write is refused, the rollback must leave "前"
// as version 0 with no history.
TEST(BaseMstForm, DeletePatternKeepsHistoryAndRollsBackOnFailure) {
    struct Case {
        const char *name;
        bool refuse;
        bool answer;
        QStringList messages;
        bool liveAfter;
        // What HistoryMax returns, which is not simply the highest version number: the deleted row
        // expects 1 although versions 1 and 2 can both be read.
        int historyMax;
    };
    const QString ask = QStringLiteral("削除してもよろしいですか？");
    const Case cases[] = {
        {"deleted", false, true, {ask}, false, 1},
        {"answered No", false, false, {ask}, true, 0},
        {"write refused",
         true,
         true,
         {ask, QStringLiteral("部署マスタの削除に失敗しました")},
         true,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger is installed while the database is prepared, before any department is
        // stored.
        TestDataModule t(c.refuse ? TestDataModule::Prepare(refuseDeletionVersions)
                                  : TestDataModule::Prepare());
        storeBusyo(QStringLiteral("01"), QStringLiteral("営業部"), QStringLiteral("前"));
        ScopedRecordingSink sink;
        sink->answers = {c.answer};
        TestBusyoForm form;
        form.showActive();
        form.CodeEdit->setText(QStringLiteral("01"));
        // F5 works only while the delete button is enabled, and loading the record with F3 is what
        // enables it.
        press(form.CodeEdit, Qt::Key_F3);
        press(form.CodeEdit, Qt::Key_F5);

        EXPECT_EQ(shownTexts(*sink), c.messages);
        EXPECT_FALSE(t->FDTransaction1.isActive());
        TBusyoRec rec;
        // An empty name stands for "no live version": Code2Name does not find a code whose
        // versions are all in history.
        EXPECT_EQ(rec.Code2Name(QStringLiteral("01")).isEmpty(), !c.liveAfter);
        EXPECT_EQ(rec.HistoryMax(QStringLiteral("01")), c.historyMax);
        if (!c.liveAfter) {
            // The deletion version lies just behind where the live one was, the old one
            // behind it.
            EXPECT_EQ(storedVersion(QStringLiteral("01"), 1).note, kDeletionNote);
            EXPECT_EQ(storedVersion(QStringLiteral("01"), 2).note, QStringLiteral("前"));
            EXPECT_FALSE(form.DeleteBtn->isEnabled());
        } else {
            EXPECT_EQ(storedVersion(QStringLiteral("01"), 0).note, QStringLiteral("前"));
            EXPECT_EQ(form.CodeEdit->text(), QStringLiteral("01"));
        }
    }
}

// --- History ------------------------------------------------------------------------------------

TEST(BaseMstForm, HistoryModePagesThroughTheStoredVersions) {
    TestDataModule t;
    // Each store pushes the previous version one place back. After three of them "第三" is version
    // 0, "第二" is 1 and "第一" is 2, which gives the "0/2" checked below.
    storeBusyo(QStringLiteral("01"), QStringLiteral("第一"), QStringLiteral("n1"));
    storeBusyo(QStringLiteral("01"), QStringLiteral("第二"), QStringLiteral("n2"));
    storeBusyo(QStringLiteral("01"), QStringLiteral("第三"), QStringLiteral("n3"));
    ScopedRecordingSink sink;
    TestBusyoForm form;
    form.showActive();
    form.CodeEdit->setText(QStringLiteral("01"));
    press(form.CodeEdit, Qt::Key_F3);
    EXPECT_EQ(form.StatusText(0), QStringLiteral("履歴：0/2"));
    EXPECT_EQ(form.SystemInfomationPanel->text().trimmed(), QStringLiteral("n3"));
    // Panels 1 and 2 describe the last update and panel 4 the creator. The version was stored a
    // moment ago, so panel 1 carries today's date.
    EXPECT_EQ(form.StatusText(2), QStringLiteral("更：") + form.rec->REGISTERS());
    EXPECT_EQ(form.StatusText(4), QStringLiteral("作：") + form.rec->CREATER());
    EXPECT_TRUE(form.StatusText(1).contains(QDate::currentDate().toString("yyyy/MM/dd")));

    // Outside history mode the paging keys do nothing.
    press(form.CodeEdit, Qt::Key_PageUp);
    EXPECT_EQ(form.NameEdit->text(), QStringLiteral("第三"));

    // Answering No to the status bar's question changes nothing.
    sink->answers = {false, true};
    QTest::mouseClick(form.StatusBar, Qt::LeftButton);
    EXPECT_FALSE(form.HistoryCheckMode());
    EXPECT_TRUE(form.DeleteBtn->isEnabled());
    QTest::mouseClick(form.StatusBar, Qt::LeftButton);
    EXPECT_EQ(shownTexts(*sink),
              QStringList(2, QStringLiteral("履歴確認モードに移行してもよろしいですか？")));
    EXPECT_TRUE(form.HistoryCheckMode());
    // Delete and print are switched off in history mode, so neither can act while old versions are
    // being paged through.
    EXPECT_FALSE(form.DeleteBtn->isEnabled());
    EXPECT_FALSE(form.PrintBtn->isEnabled());

    struct Step {
        int key;
        const char *name;
        const char *note;
        const char *status;
        bool previous;
        bool next;
    };
    // The rows are one continuous walk and depend on their order. The position goes 0, 1, 2, 2, 1,
    // 0, 0: the third Page Up and the last Page Down find their button disabled and change
    // nothing.
    const Step steps[] = {
        {Qt::Key_PageUp, "第二", "n2", "履歴：1/2", true, true},
        {Qt::Key_PageUp, "第一", "n1", "履歴：2/2", false, true},
        {Qt::Key_PageUp, "第一", "n1", "履歴：2/2", false, true}, // oldest: Previous is off
        {Qt::Key_PageDown, "第二", "n2", "履歴：1/2", true, true},
        {Qt::Key_Home, "第三", "n3", "履歴：0/2", true, false},
        {Qt::Key_PageDown, "第三", "n3", "履歴：0/2", true, false}, // newest: Next is off
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.status);
        press(form.CodeEdit, s.key);
        EXPECT_EQ(form.NameEdit->text(), QString::fromUtf8(s.name));
        EXPECT_EQ(form.SystemInfomationPanel->text().trimmed(), QString::fromUtf8(s.note));
        EXPECT_EQ(form.StatusText(0), QString::fromUtf8(s.status));
        EXPECT_EQ(form.PreviousBtn->isEnabled(), s.previous);
        EXPECT_EQ(form.NextBtn->isEnabled(), s.next);
    }
    // Clearing also leaves history mode and returns the first panel to its bare caption.
    press(form.CodeEdit, Qt::Key_F4);
    EXPECT_FALSE(form.HistoryCheckMode());
    EXPECT_EQ(form.StatusText(0), QStringLiteral("履歴"));
}

// With only the live version there is nothing to page to in either direction, so both buttons stay
// disabled after the load.
TEST(BaseMstForm, ACodeWithOneVersionShowsZeroOfZero) {
    TestDataModule t;
    storeBusyo(QStringLiteral("02"), QStringLiteral("単独"));
    TestBusyoForm form;
    form.showActive();
    form.CodeEdit->setText(QStringLiteral("02"));
    press(form.CodeEdit, Qt::Key_F3);
    EXPECT_EQ(form.StatusText(0), QStringLiteral("履歴：0/0"));
    EXPECT_FALSE(form.PreviousBtn->isEnabled());
    EXPECT_FALSE(form.NextBtn->isEnabled());
}

// --- Input helpers ------------------------------------------------------------------------------

TEST(BaseMstForm, GetKanaReadsTheNameWithoutItsCorporateForm) {
    const bool dictionaries = QFileInfo::exists(QStringLiteral("/usr/share/kakasi/kanwadict"));
    const struct {
        const char *name;
        const char *reading;
        bool needsDictionary;
    } cases[] = {
        {"", "", false},
        {"   ", "", false},
        {"　　", "", false},
        {"株式会社山田交通", "ﾔﾏﾀﾞｺｳﾂｳ", true},
        {"山田交通(株)", "ﾔﾏﾀﾞｺｳﾂｳ", true},
        {"山田交通 有限会社", "ﾔﾏﾀﾞｺｳﾂｳ", true},
        {"ＡＢＣ交通", "ABCｺｳﾂｳ", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Readings of kanji need the kakasi dictionary. Without it these rows are passed over and
        // only the blank names are tested.
        if (c.needsDictionary && !dictionaries)
            continue;
        EXPECT_EQ(TBaseMstForm::GetKana(QString::fromUtf8(c.name)), QString::fromUtf8(c.reading));
    }
}

// The static formatter and the field must produce the same text. Commas fall every three digits
// from the right and a minus sign stays in front, as in -1500 to "-1,500". value() has to return
// the same number although the text holds commas.
TEST(TAmountEdit, ShowsAmountsWithSeparators) {
    const struct {
        double yen;
        const char *text;
    } cases[] = {{0, "0"},          {999, "999"},           {1000, "1,000"},
                 {-1500, "-1,500"}, {1234567, "1,234,567"}, {123456789, "123,456,789"}};
    for (const auto &c : cases) {
        EXPECT_EQ(TAmountEdit::FormatAmount(c.yen), QString::fromLatin1(c.text));
        TAmountEdit edit;
        edit.setValue(c.yen);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(edit.value(), c.yen);
    }
    // A field that was never given a value shows that the alignment and the disabled input method
    // come from construction, not from setValue.
    TAmountEdit edit;
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
    EXPECT_FALSE(edit.testAttribute(Qt::WA_InputMethodEnabled));
}

} // namespace
} // namespace vornex::test

namespace vornex::test {
namespace {

// Every caption of the toolbar, the status bar and the search list fits its control at the
// screen font (IPAexGothic 16 px), so no Japanese text is cut. With VORNEX_SCREENSHOT_DIR set
// the windows are also written there as PNG files to look at.
TEST(FrameworkLook, CaptionsFitTheirControls) {
    TestDataModule t;
    storeBusyo(QStringLiteral("01"), QStringLiteral("営業部"), QStringLiteral("部署テストで登録"));
    TestBusyoForm form;
    form.showActive();
    // These groups start hidden. They are shown so that they take part in the layout and their
    // widths are the ones a clerk would see.
    form.Panel0_2->show();
    form.Panel0_3->show();
    form.KanriPanel->show();
    form.KanriNo->show();
    form.CodeEdit->setText(QStringLiteral("01"));
    // Loading a record fills the status panels with their longer texts, which are a harder test of
    // the widths than the bare captions.
    press(form.CodeEdit, Qt::Key_F3);
    // Pending layout and resize events have to run before any width is read.
    QApplication::processEvents();
    for (QToolButton *b : form.findChildren<QToolButton *>()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
    }
    for (int i = 0; i < 5; ++i) {
        // The panels are looked up by object name, StatusPanel0 to StatusPanel4, so renaming one
        // makes the ASSERT below end the test.
        auto *panel = form.StatusBar->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        SCOPED_TRACE(panel->text().toStdString());
        EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()));
    }
    EXPECT_GE(form.KanriPanel->width(),
              form.KanriPanel->fontMetrics().horizontalAdvance(form.KanriPanel->text()));

    TBaseKensakuForm search(QStringLiteral("部署検索"));
    // The table is set before the search runs, so the list and its column captions are those of
    // the departments.
    search.TBLNM = QStringLiteral("M20");
    search.SearchBtnClick();
    search.show();
    QApplication::processEvents();
    for (QWidget *w :
         {static_cast<QWidget *>(search.KanaJyunChk), static_cast<QWidget *>(search.Aimai),
          static_cast<QWidget *>(search.ESCBtn), static_cast<QWidget *>(search.SearchBtn)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // The size hint covers the whole control, including its frame or check mark, where the
        // text width alone would be too small a measure.
        EXPECT_GE(w->width(), w->sizeHint().width());
    }
    auto *header = search.DataList->horizontalHeader();
    for (int c = 0; c < search.DataModel->columnCount(); ++c) {
        const QString caption = search.DataModel->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        // Eight pixels are kept free beyond the caption, so a caption 64 pixels wide needs a
        // column of at least 72.
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption) + 8);
    }

    // An unset variable and an empty one both mean no pictures. The folder must already exist,
    // since saving does not create it, and the result of saving has no effect on the test.
    const QString shots = qEnvironmentVariable("VORNEX_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        form.grab().save(QDir(shots).filePath(QStringLiteral("BaseMst.png")));
        search.grab().save(QDir(shots).filePath(QStringLiteral("BaseKensaku.png")));
    }
}

} // namespace
} // namespace vornex::test
