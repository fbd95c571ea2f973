// The driver master as a clerk uses it: a new driver and its update, the next free code, the
// checks in their order (the department first), the duplicate questions, the department look-up,
// history paging, a character the database refuses, a refused write rolled back, delete. What
// was stored is read back through the record class.

#include "DM_Busyo.h"
#include "DM_Untensya.h"
#include "M_Untensya.h"
#include "MasterScreenTest.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// Shown for an empty department as well as for one that does not exist.
const QString kDepartmentMissing = QStringLiteral("[必須]部署が正しく設定されていません");

// The driver screen with two departments in the database. The drivers stored by the helpers belong
// to 01, which leaves 02 for tests that need a different one.
class UntensyaFormTest : public MasterScreenTest<TM_UntensyaForm> {
protected:
    void SetUp() override {
        MasterScreenTest::SetUp();
        store<TBusyoRec>(QStringLiteral("01"), {{"NAME", QStringLiteral("営業")}});
        store<TBusyoRec>(QStringLiteral("02"), {{"NAME", QStringLiteral("総務")}});
    }

    // The note lets a test tell the versions of one driver apart when it reads them back. Storing
    // the same code again moves the earlier version into history.
    void storeDriver(const QString &code, const QString &name, const QString &note = {}) {
        store<TUntensyaRec>(
            code,
            {{"NAME", name}, {"KANA", QStringLiteral("ﾃｽﾄ")}, {"M20_CODE", QStringLiteral("01")}},
            note);
    }
    // A complete new driver typed in, its code last.
    void typeDriver(const QString &code, const QString &name) {
        type(form.UntensyaName, name);
        type(form.UntensyaKana, QStringLiteral("ﾔﾏﾀﾞ"));
        type(form.BuCode, QStringLiteral("01"));
        // An empty `code` leaves the box empty, and the save then looks for the next free one.
        type(form.UntensyaCode, code);
    }
};

TEST_F(UntensyaFormTest, SavesANewDriverAndThenAnUpdateOfIt) {
    sink->answers = {true};
    // The code comes first here, unlike in typeDriver, so the save is also covered with the boxes
    // filled in this order.
    type(form.UntensyaCode, QStringLiteral("12"));
    type(form.UntensyaName, QStringLiteral("山田太郎"));
    type(form.UntensyaKana, QStringLiteral("ﾔﾏﾀﾞﾀﾛｳ"));
    // Completed to two digits: "2" is saved as department 02, while the driver's code 12 is filled
    // to four, 0012.
    type(form.BuCode, QStringLiteral("2"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    auto saved = stored<TUntensyaRec>(QStringLiteral("0012"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->NAMES(), QStringLiteral("山田太郎"));
    EXPECT_EQ(saved->KANAS(), QStringLiteral("ﾔﾏﾀﾞﾀﾛｳ"));
    EXPECT_EQ(saved->M20_CODE(), QStringLiteral("02"));
    EXPECT_EQ(saved->SYSINFO().trimmed(), QStringLiteral("運転者マスタで登録"));
    EXPECT_TRUE(form.UntensyaCode->text().isEmpty()) << "cleared after the save";
    // The department's name has to go along with its code, or it would stand beside an empty box.
    EXPECT_TRUE(form.BuNAME->text().isEmpty());

    load(QStringLiteral("0012"));
    // Loading goes through the driver search. The keyword is empty because the save has cleared
    // the code box.
    EXPECT_EQ(form.lookups, QStringList{QStringLiteral("M30|運転者検索|")});
    EXPECT_EQ(form.BuNAME->text(), QStringLiteral("総務"));
    sink->shown.clear();
    // One Yes is enough: a loaded driver's code is of course registered already, and the screen
    // must not ask about it.
    sink->answers = {true};
    type(form.UntensyaName, QStringLiteral("山田一郎"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave}) << "no duplicate question when loaded";
    saved = stored<TUntensyaRec>(QStringLiteral("0012"));
    EXPECT_EQ(saved->NAMES(), QStringLiteral("山田一郎"));
    // The note changes from 登録 to 更新, which shows that the screen knew the driver was already
    // stored.
    EXPECT_EQ(saved->SYSINFO().trimmed(), QStringLiteral("運転者マスタで更新"));
    // The first version was moved into history, not overwritten.
    EXPECT_EQ(saved->HistoryMax(QStringLiteral("0012")), 1);
}

TEST_F(UntensyaFormTest, AnEmptyCodeTakesTheNextFourDigitCode) {
    // The highest code in use is 0012, so the next is 0013. The names differ, so the save question
    // is the only one to answer.
    storeDriver(QStringLiteral("0012"), QStringLiteral("山田"));
    sink->answers = {true};
    typeDriver(QString(), QStringLiteral("佐藤"));
    press(Qt::Key_F2);
    auto saved = stored<TUntensyaRec>(QStringLiteral("0013"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->NAMES(), QStringLiteral("佐藤"));
}

// The department is checked first, then the reading, then the name, and a later failure replaces
// the message of an earlier one. In the fourth row department and reading are both wrong and the
// reading is reported; in the last row the name takes over from both.
TEST_F(UntensyaFormTest, TheLastFailingCheckSpeaksAndNothingIsSaved) {
    const QString kana = QStringLiteral("[必須]得意先名かなが正しく設定されていません");
    const QString name = QStringLiteral("[必須]得意先名が正しく設定されていません");
    const struct {
        const char *department;
        const char *kana;
        const char *name;
        QString message;
        QLineEdit *TM_UntensyaForm::*focus;
    } cases[] = {
        {"99", "ﾔﾏﾀﾞ", "山田", kDepartmentMissing, &TM_UntensyaForm::BuCode},
        {"", "ﾔﾏﾀﾞ", "山田", kDepartmentMissing, &TM_UntensyaForm::BuCode},
        {"01", "", "山田", kana, &TM_UntensyaForm::UntensyaKana},
        {"99", "", "山田", kana, &TM_UntensyaForm::UntensyaKana},
        {"99", "", "", name, &TM_UntensyaForm::UntensyaName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.department) + "/" + c.kana + "/" + c.name);
        form.ClearBtnClick();
        // Set from code and not typed, so no key handling stands between these values and the
        // checks.
        form.UntensyaCode->setText(QStringLiteral("0005"));
        form.UntensyaName->setText(QString::fromUtf8(c.name));
        form.UntensyaKana->setText(QString::fromUtf8(c.kana));
        form.BuCode->setText(QString::fromUtf8(c.department));
        expectCheckFails(c.message, form.*c.focus);
    }
}

// A match on the code or on the name alone is enough for the question. In each row the match is
// driver 0001, so the text asked is the same. No ends the save before its own question comes.
TEST_F(UntensyaFormTest, ARegisteredCodeOrNameIsAskedAboutAndNoStops) {
    storeDriver(QStringLiteral("0001"), QStringLiteral("山田太郎"));
    const QString registered = duplicateQuestion({QStringLiteral("『0001』:山田太郎")});
    const struct {
        const char *what;
        const char *code;
        const char *name;
        // One answer for each question expected, in order. The third row needs two: one for the
        // duplicate, one for the save.
        std::deque<bool> answers;
        QStringList asked;
        const char *storedName; // under the code typed afterwards; empty: none new
    } cases[] = {
        {"code, No", "0001", "佐藤次郎", {false}, {registered}, "山田太郎"},
        {"name, No", "0002", "山田太郎", {false}, {registered}, ""},
        {"name, Yes", "0002", "山田太郎", {true, true}, {registered, kAskSave}, "山田太郎"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        form.ClearBtnClick();
        sink->shown.clear();
        sink->answers = c.answers;
        typeDriver(QString::fromLatin1(c.code), QString::fromUtf8(c.name));
        press(Qt::Key_F2);
        EXPECT_EQ(shownTexts(*sink), c.asked);
        const auto saved = stored<TUntensyaRec>(QString::fromLatin1(c.code));
        // A missing driver counts as an empty name, as Qt treats a null and an empty string as
        // equal.
        EXPECT_EQ(saved ? saved->NAMES() : QString(), QString::fromUtf8(c.storedName));
    }
    // No second version of 0001: the row that typed its code over with another name wrote nothing.
    EXPECT_EQ(TUntensyaRec().HistoryMax(QStringLiteral("0001")), 0);
}

// The button or Enter in the department's code box: the search list on the departments with
// the box's text as keyword; the chosen code and its name are shown and saved.
TEST_F(UntensyaFormTest, TheDepartmentLookUpFillsCodeAndName) {
    form.chosen[QStringLiteral("M20")] = QStringLiteral("02");
    // Half a code, which the search takes as its keyword; the chosen 02 then replaces it.
    type(form.BuCode, QStringLiteral("0"));
    QTest::mouseClick(form.BuKensakuBtn, Qt::LeftButton);
    EXPECT_EQ(form.lookups, QStringList{QStringLiteral("M20|部署検索|0")});
    EXPECT_EQ(form.BuCode->text(), QStringLiteral("02"));
    EXPECT_EQ(form.BuNAME->text(), QStringLiteral("総務"));

    form.chosen[QStringLiteral("M20")] = QStringLiteral("01");
    // No department has the code 9. The text is only a keyword here, so the choice replaces it
    // without a complaint.
    type(form.BuCode, QStringLiteral("9"));
    press(Qt::Key_Return);
    EXPECT_EQ(form.lookups.last(), QStringLiteral("M20|部署検索|9"));
    EXPECT_EQ(form.BuCode->text(), QStringLiteral("01"));
    EXPECT_EQ(form.BuNAME->text(), QStringLiteral("営業"));
    EXPECT_NE(QApplication::focusWidget(), form.BuCode) << "Enter moves on as well";

    // With no choice prepared, the search ends as if the clerk had closed it.
    form.chosen.remove(QStringLiteral("M20"));
    QTest::mouseClick(form.BuKensakuBtn, Qt::LeftButton);
    EXPECT_EQ(form.BuCode->text(), QStringLiteral("01")) << "nothing chosen, nothing changed";

    sink->answers = {true};
    type(form.UntensyaName, QStringLiteral("山田"));
    type(form.UntensyaKana, QStringLiteral("ﾔﾏﾀﾞ"));
    type(form.UntensyaCode, QStringLiteral("0001"));
    press(Qt::Key_F2);
    auto saved = stored<TUntensyaRec>(QStringLiteral("0001"));
    ASSERT_TRUE(saved);
    // The department taken from the look-up is what the record gets, not the keyword typed before
    // it.
    EXPECT_EQ(saved->M20_CODE(), QStringLiteral("01"));
}

TEST_F(UntensyaFormTest, HistoryModePagesThroughThreeVersions) {
    for (const char *name : {"第一", "第二", "第三"})
        storeDriver(QStringLiteral("0001"), QString::fromUtf8(name));
    // Five entries for four keys, the first being the version shown on entering. Page Down goes
    // back towards the newer versions: from 2/2 to 1/2.
    EXPECT_EQ(pageThroughHistory(QStringLiteral("0001"), form.UntensyaName,
                                 {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home}),
              (QStringList{"履歴：0/2 第三", "履歴：1/2 第二", "履歴：2/2 第一", "履歴：1/2 第二",
                           "履歴：0/2 第三"}));
}

TEST_F(UntensyaFormTest, ARefusedCharacterIsNamedAndNothingIsSaved) {
    sink->answers = {true};
    // The refused character is at the start of the name, and the rest is ordinary text.
    typeDriver(QStringLiteral("0009"), QStringLiteral("①山田"));
    press(Qt::Key_F2);

    expectRefusedCharacter(QStringLiteral("運転者マスタで登録に失敗しました"),
                           QStringLiteral("運転者名"));
    // The name stays as typed, so the clerk can correct the one character.
    EXPECT_EQ(form.UntensyaName->text(), QStringLiteral("①山田"));
}

TEST_F(UntensyaFormTest, AWriteTheDatabaseRefusesIsRolledBack) {
    // The note 前 marks this version, so it can be recognised after the two refused writes.
    storeDriver(QStringLiteral("0001"), QStringLiteral("山田"), QStringLiteral("前"));
    EXPECT_EQ(
        refusedSaveAndDelete(QStringLiteral("0001"), form.UntensyaName, QStringLiteral("佐藤")),
        (QStringList{"運転者マスタで更新に失敗しました", "運転者マスタの削除に失敗しました"}));
    // A single entry with the old note: the save added no version, and the delete did not remove
    // the live row.
    EXPECT_EQ(storedNotes<TUntensyaRec>(QStringLiteral("0001")), QStringList{"前"});
    EXPECT_EQ(form.UntensyaName->text(), QStringLiteral("佐藤")) << "the screen stays";
}

TEST_F(UntensyaFormTest, DeleteMovesEveryVersionIntoHistory) {
    storeDriver(QStringLiteral("0001"), QStringLiteral("山田"), QStringLiteral("第一"));
    storeDriver(QStringLiteral("0001"), QStringLiteral("山田"), QStringLiteral("第二"));
    load(QStringLiteral("0001"));
    sink->answers = {true};
    press(Qt::Key_F5);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskDelete});
    // "-" stands for the missing live row. Two versions were stored and three are in history, as
    // the delete adds one with its own note in front of them.
    EXPECT_EQ(storedNotes<TUntensyaRec>(QStringLiteral("0001")),
              (QStringList{"-", "運転者マスタデータ削除", "第二", "第一"}));
    EXPECT_TRUE(form.UntensyaCode->text().isEmpty());
}

} // namespace
} // namespace vornex::test
