// The vehicle master as a clerk uses it: the status of a vehicle never stored, a new vehicle
// (its number cut to four characters) and its update, both noted as registrations, the next
// free three-digit code, the checks, the code question (and no name question), the department
// look-up, history paging, a character the database refuses, a refused write rolled back,
// delete. What was stored is read back through the record class.

#include "DM_Busyo.h"
#include "DM_Musen.h"
#include "M_MusenSyaryou.h"
#include "MasterScreenTest.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// The note expected in SYSINFO after a first save and after an update alike; the stored value is
// trimmed before it is compared.
const QString kRegistered = QStringLiteral("無線車両マスタで登録");

// The fixture adds one department to the shared screen set-up and two ways to make a vehicle:
// storeVehicle writes through the record class, past the screen and its questions, while
// typeVehicle goes through the boxes and still needs F2.
class MusenSyaryouFormTest : public MasterScreenTest<TM_MusenSyaryouForm> {
protected:
    void SetUp() override {
        // This override hides the base one, so it has to be called: it shows and activates the
        // window, and press sends its keys to whichever box has the focus.
        MasterScreenTest::SetUp();
        // The vehicles refer to department 01, and the screen refuses a department that is not
        // registered.
        store<TBusyoRec>(QStringLiteral("01"), {{"NAME", QStringLiteral("営業")}});
    }

    void storeVehicle(const QString &code, const QString &number, const QString &note = {}) {
        // Storing a code a second time makes the new row the live version and moves the earlier
        // one into history, which the paging and delete tests build on.
        store<TMusenRec>(
            code,
            {{"SYARYOU", number}, {"KANA", QStringLiteral("ﾃｽﾄ")}, {"BUSYO", QStringLiteral("01")}},
            note);
    }
    // A complete new vehicle typed in, its code last.
    void typeVehicle(const QString &code, const QString &number) {
        type(form.MusenName, number);
        type(form.MusenBuCode, QStringLiteral("01"));
        // The focus stays in the code box, so a following F2 is pressed there with the code not
        // yet left. An empty code just clears the box.
        type(form.MusenCode, code);
    }
};

TEST_F(MusenSyaryouFormTest, AVehicleNeverStoredShowsAnEmptyHistory) {
    EXPECT_EQ(statusTexts(), (QStringList{"履歴：0/0", "更：", "更：", "作：", "作："}));
    // isVisibleTo tells whether the box itself is hidden within the form, whatever the state of
    // the window.
    EXPECT_FALSE(form.MusenKana->isVisibleTo(&form));
}

TEST_F(MusenSyaryouFormTest, SavesANewVehicleAndItsUpdateBothAsRegistrations) {
    form.chosen[QStringLiteral("M20")] = QStringLiteral("01");
    sink->answers = {true};
    type(form.MusenCode, QStringLiteral("7"));
    // The box takes the four bytes its column stores.
    type(form.MusenName, QStringLiteral("123456"));
    EXPECT_EQ(form.MusenName->text(), QStringLiteral("1234"));
    // An incomplete department code: Enter opens the department list with "0" as its keyword, and
    // the scripted choice 01 replaces it and brings the name.
    type(form.MusenBuCode, QStringLiteral("0"));
    press(Qt::Key_Return);
    EXPECT_EQ(form.lookups, QStringList{QStringLiteral("M20|部署検索|0")});
    EXPECT_EQ(form.MusenBuName->text(), QStringLiteral("営業"));
    // A number longer than its four bytes that reached the box all the same is not saved cut:
    // the box is named with its limit and keeps it.
    form.MusenName->setText(QStringLiteral("123456"));
    press(Qt::Key_F2);

    // The length check comes before the save question, so its message is the only one and the
    // prepared answer is not needed.
    EXPECT_EQ(shownTexts(*sink),
              QStringList{QStringLiteral("車両№は全角2文字（4バイト）までです")});
    EXPECT_EQ(QApplication::focusWidget(), form.MusenName);
    EXPECT_FALSE(stored<TMusenRec>(QStringLiteral("007")));
    EXPECT_EQ(form.MusenName->text(), QStringLiteral("123456"));
    sink->shown.clear();
    sink->answers = {true};
    // Only the number is typed again; the code and the department are still in their boxes from
    // before.
    type(form.MusenName, QStringLiteral("1234"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    auto saved = stored<TMusenRec>(QStringLiteral("007"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->SYARYOU(), QStringLiteral("1234"));
    EXPECT_EQ(saved->BUSYO(), QStringLiteral("01"));
    EXPECT_EQ(saved->SYSINFO().trimmed(), kRegistered);

    // Stored outside the screen so that it has a reading, which the screen does not show and the
    // update must not lose.
    storeVehicle(QStringLiteral("008"), QStringLiteral("5555"));
    load(QStringLiteral("008"));
    EXPECT_EQ(form.lookups.last(), QStringLiteral("M50|無線車両マスタ検索|"));
    EXPECT_EQ(form.MusenBuName->text(), QStringLiteral("営業"));
    sink->shown.clear();
    sink->answers = {true};
    type(form.MusenName, QStringLiteral("5556"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    saved = stored<TMusenRec>(QStringLiteral("008"));
    EXPECT_EQ(saved->SYARYOU(), QStringLiteral("5556"));
    EXPECT_EQ(saved->KANAS(), QStringLiteral("ﾃｽﾄ")) << "the hidden reading is kept";
    EXPECT_EQ(saved->SYSINFO().trimmed(), kRegistered);
    // The live version counts as 0, so one update gives 1: 5556 is live and 5555 is version 1.
    EXPECT_EQ(saved->HistoryMax(QStringLiteral("008")), 1);
}

TEST_F(MusenSyaryouFormTest, AnEmptyCodeTakesTheNextThreeDigitCode) {
    // The next code follows the highest one stored and does not fill gaps: 001 to 011 are free,
    // yet 012 leads to 013.
    storeVehicle(QStringLiteral("012"), QStringLiteral("1111"));
    sink->answers = {true};
    typeVehicle(QString(), QStringLiteral("2222"));
    press(Qt::Key_F2);
    auto saved = stored<TMusenRec>(QStringLiteral("013"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->SYARYOU(), QStringLiteral("2222"));
}

TEST_F(MusenSyaryouFormTest, TheLastFailingCheckSpeaksAndNothingIsSaved) {
    const QString department = QStringLiteral("[必須]部署コードが正しく設定されていません");
    const QString number = QStringLiteral("[必須]無線車両名が正しく設定されていません");
    const struct {
        const char *department;
        const char *number;
        QString message;
        // A pointer to member lets the table name a box without a form; it is resolved on the
        // fixture's form in the loop.
        QLineEdit *TM_MusenSyaryouForm::*focus;
    } cases[] = {
        {"99", "1234", department, &TM_MusenSyaryouForm::MusenBuCode},
        {"", "1234", department, &TM_MusenSyaryouForm::MusenBuCode},
        {"01", "", number, &TM_MusenSyaryouForm::MusenName},
        {"99", "", number, &TM_MusenSyaryouForm::MusenName},
    };
    // The number is checked after the department, so in the last row, where both fail, the
    // number's message and box win. Code 005 is never stored, as expectCheckFails requires.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.department) + "/" + c.number);
        form.ClearBtnClick();
        form.MusenCode->setText(QStringLiteral("005"));
        form.MusenName->setText(QString::fromLatin1(c.number));
        form.MusenBuCode->setText(QString::fromLatin1(c.department));
        expectCheckFails(c.message, form.*c.focus);
    }
}

// A registered code is asked about; a vehicle number already registered is not.
TEST_F(MusenSyaryouFormTest, OnlyARegisteredCodeIsAskedAbout) {
    storeVehicle(QStringLiteral("001"), QStringLiteral("1234"));
    sink->answers = {false};
    typeVehicle(QStringLiteral("001"), QStringLiteral("9999"));
    press(Qt::Key_F2);
    // The question shows the number already stored, 1234, not the 9999 just typed.
    EXPECT_EQ(shownTexts(*sink), QStringList{duplicateQuestion({QStringLiteral("『001』:1234")})});
    EXPECT_EQ(stored<TMusenRec>(QStringLiteral("001"))->SYARYOU(), QStringLiteral("1234"));

    form.ClearBtnClick();
    sink->shown.clear();
    sink->answers = {true};
    typeVehicle(QStringLiteral("002"), QStringLiteral("1234"));
    press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    ASSERT_TRUE(stored<TMusenRec>(QStringLiteral("002")));
}

TEST_F(MusenSyaryouFormTest, HistoryModePagesThroughThreeVersions) {
    // After the loop 3333 is live, 2222 is version 1 and 1111 is version 2.
    for (const char *number : {"1111", "2222", "3333"})
        storeVehicle(QStringLiteral("001"), QString::fromLatin1(number));
    // Four keys give five entries, the first taken right after the load: 0, up to 1, up to 2, down
    // to 1, then Home back to 0.
    EXPECT_EQ(pageThroughHistory(QStringLiteral("001"), form.MusenName,
                                 {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home}),
              (QStringList{"履歴：0/2 3333", "履歴：1/2 2222", "履歴：2/2 1111", "履歴：1/2 2222",
                           "履歴：0/2 3333"}));
}

TEST_F(MusenSyaryouFormTest, ARefusedCharacterIsNamedAndNothingIsSaved) {
    sink->answers = {true};
    // The full-width character takes two bytes and the digits one each, four in all, so the length
    // check passes and the refusal comes from the database.
    typeVehicle(QStringLiteral("009"), QStringLiteral("①12"));
    press(Qt::Key_F2);

    expectRefusedCharacter(QStringLiteral("無線車両マスタで登録に失敗しました"),
                           QStringLiteral("車両№"));
}

TEST_F(MusenSyaryouFormTest, AWriteTheDatabaseRefusesIsRolledBack) {
    storeVehicle(QStringLiteral("001"), QStringLiteral("1234"), QStringLiteral("前"));
    EXPECT_EQ(
        refusedSaveAndDelete(QStringLiteral("001"), form.MusenName, QStringLiteral("5678")),
        (QStringList{"無線車両マスタで登録に失敗しました", "無線車両マスタの削除に失敗しました"}));
    // A single note means that neither attempt left a trace: the live version is still the first
    // one and nothing went into history.
    EXPECT_EQ(storedNotes<TMusenRec>(QStringLiteral("001")), QStringList{"前"});
}

TEST_F(MusenSyaryouFormTest, DeleteMovesEveryVersionIntoHistory) {
    // The two versions differ only in their notes, which is how they are told apart after the
    // delete.
    storeVehicle(QStringLiteral("001"), QStringLiteral("1234"), QStringLiteral("第一"));
    storeVehicle(QStringLiteral("001"), QStringLiteral("1234"), QStringLiteral("第二"));
    load(QStringLiteral("001"));
    sink->answers = {true};
    press(Qt::Key_F5);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskDelete});
    // The delete adds a version of its own on top: "-" for no live row, then the deletion note,
    // then the former live version and the one before it.
    EXPECT_EQ(storedNotes<TMusenRec>(QStringLiteral("001")),
              (QStringList{"-", "無線車両マスタデータ削除", "第二", "第一"}));
}

} // namespace
} // namespace vornex::test
