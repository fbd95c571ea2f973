// The place master as a clerk uses it: the status of a place never stored, a new place and its
// update, the checks, the duplicate questions, history paging, a character the database
// refuses, a refused write rolled back, delete. What was stored is read back through the record
// class.

#include "DM_Hacyakuchi.h"
#include "M_Hacyakuchi.h"
#include "MasterScreenTest.h"

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

class HacyakuchiFormTest : public MasterScreenTest<TM_HacyakuchiForm> {
protected:
    // Calling it again with the same code adds a version and moves the earlier ones into the
    // history; the note tells the versions apart later.
    void storePlace(const QString &code, const QString &name, const QString &note = {}) {
        store<THacyakuchiRec>(code, {{"NAME", name}, {"KANA", QStringLiteral("ﾃｽﾄ")}}, note);
    }
    // The reading is the same for every name; it is there so that the check for a missing reading
    // does not stop the save.
    void typePlace(const QString &code, const QString &name) {
        type(form.TiCode, code);
        type(form.TiName, name);
        type(form.TiKana, QStringLiteral("ｼﾌﾞﾔ"));
    }
};

TEST_F(HacyakuchiFormTest, APlaceNeverStoredShowsAnEmptyHistory) {
    const QStringList empty = {"履歴：0/0", "更：", "更：", "作：", "作："};
    EXPECT_EQ(statusTexts(), empty);
    storePlace(QStringLiteral("0001"), QStringLiteral("渋谷駅"));
    load(QStringLiteral("0001"));
    EXPECT_EQ(form.StatusText(0), QStringLiteral("履歴：0/0"));
    // The history text alone cannot tell the two apart: a place with a single version also shows
    // 0/0. The difference lies in the other status texts.
    EXPECT_NE(statusTexts(), empty) << "a stored place shows its audit data";
    form.ClearBtnClick();
    EXPECT_EQ(statusTexts(), empty);
}

TEST_F(HacyakuchiFormTest, SavesANewPlaceAndThenAnUpdateOfIt) {
    sink->answers = {true};
    typePlace(QStringLiteral("3"), QStringLiteral("渋谷駅東口"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    auto saved = stored<THacyakuchiRec>(QStringLiteral("0003"));
    // The result is empty when no row was found, so this must hold before it is dereferenced.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->NAMES(), QStringLiteral("渋谷駅東口"));
    EXPECT_EQ(saved->KANAS(), QStringLiteral("ｼﾌﾞﾔ"));
    EXPECT_EQ(saved->SYSINFO().trimmed(), QStringLiteral("発着地マスタで登録"));

    load(QStringLiteral("0003"));
    // Exactly one entry: loading opened the place search once, and the save before it opened none.
    EXPECT_EQ(form.lookups, QStringList{QStringLiteral("M40|発着地マスタ検索|")});
    // Drops the question of the first save, so the next check sees only those of the update.
    sink->shown.clear();
    sink->answers = {true};
    type(form.TiName, QStringLiteral("渋谷駅西口"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    saved = stored<THacyakuchiRec>(QStringLiteral("0003"));
    EXPECT_EQ(saved->NAMES(), QStringLiteral("渋谷駅西口"));
    EXPECT_EQ(saved->SYSINFO().trimmed(), QStringLiteral("発着地マスタで更新"));
    EXPECT_EQ(saved->HistoryMax(QStringLiteral("0003")), 1);
}

// The third case leaves both fields empty and gets the message about the name, the same as when
// only the name is missing.
TEST_F(HacyakuchiFormTest, TheLastFailingCheckSpeaksAndNothingIsSaved) {
    const struct {
        const char *name;
        const char *kana;
        const char *message;
        QLineEdit *TM_HacyakuchiForm::*focus;
    } cases[] = {
        {"渋谷", "", "[必須]得意先名かなが正しく設定されていません", &TM_HacyakuchiForm::TiKana},
        {"", "ｼﾌﾞﾔ", "[必須]得意先名が正しく設定されていません", &TM_HacyakuchiForm::TiName},
        {"", "", "[必須]得意先名が正しく設定されていません", &TM_HacyakuchiForm::TiName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        form.ClearBtnClick();
        form.TiCode->setText(QStringLiteral("0005"));
        form.TiName->setText(QString::fromUtf8(c.name));
        form.TiKana->setText(QString::fromUtf8(c.kana));
        expectCheckFails(QString::fromUtf8(c.message), form.*c.focus);
    }
}

TEST_F(HacyakuchiFormTest, ARegisteredCodeOrNameIsAskedAboutAndNoStops) {
    storePlace(QStringLiteral("0001"), QStringLiteral("渋谷駅"));
    // The same text serves both cases, since a code already in use and a name already in use both
    // point to place 0001.
    const QString registered = duplicateQuestion({QStringLiteral("『0001』:渋谷駅")});
    const struct {
        const char *code;
        const char *name;
        const char *storedName; // under the code typed afterwards; empty: none new
    } cases[] = {
        {"0001", "新宿駅", "渋谷駅"},
        {"0002", "渋谷駅", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        form.ClearBtnClick();
        sink->shown.clear();
        // No has to stop the save entirely: 0001 keeps 渋谷駅, and 0002 is never created.
        sink->answers = {false};
        typePlace(QString::fromLatin1(c.code), QString::fromUtf8(c.name));
        press(Qt::Key_F2);
        EXPECT_EQ(shownTexts(*sink), QStringList{registered});
        const auto saved = stored<THacyakuchiRec>(QString::fromLatin1(c.code));
        // A missing row counts as an empty name, which is how the second case states that nothing
        // was stored.
        EXPECT_EQ(saved ? saved->NAMES() : QString(), QString::fromUtf8(c.storedName));
    }
}

// Three saves give versions 0 to 2, with the newest as 0. PageUp goes one version back, PageDown
// one forward and Home to the newest. The list has five entries for four keys because the first is
// the state after loading.
TEST_F(HacyakuchiFormTest, HistoryModePagesThroughThreeVersions) {
    for (const char *name : {"第一", "第二", "第三"})
        storePlace(QStringLiteral("0001"), QString::fromUtf8(name));
    EXPECT_EQ(pageThroughHistory(QStringLiteral("0001"), form.TiName,
                                 {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home}),
              (QStringList{"履歴：0/2 第三", "履歴：1/2 第二", "履歴：2/2 第一", "履歴：1/2 第二",
                           "履歴：0/2 第三"}));
}

// The save is confirmed first, because the refusal comes from the database and not from the form's
// own checks.
TEST_F(HacyakuchiFormTest, ARefusedCharacterIsNamedAndNothingIsSaved) {
    sink->answers = {true};
    typePlace(QStringLiteral("0009"), QStringLiteral("渋谷😀"));
    press(Qt::Key_F2);

    expectRefusedCharacter(QStringLiteral("発着地マスタで登録に失敗しました"),
                           QStringLiteral("発着地名称"));
    EXPECT_EQ(form.TiName->text(), QStringLiteral("渋谷😀"));
}

TEST_F(HacyakuchiFormTest, AWriteTheDatabaseRefusesIsRolledBack) {
    storePlace(QStringLiteral("0001"), QStringLiteral("渋谷駅"), QStringLiteral("前"));
    EXPECT_EQ(
        refusedSaveAndDelete(QStringLiteral("0001"), form.TiName, QStringLiteral("新宿駅")),
        (QStringList{"発着地マスタで更新に失敗しました", "発着地マスタの削除に失敗しました"}));
    // One version with its first note: the refused update left neither a new version nor a copy in
    // the history, and the refused delete did not remove the row.
    EXPECT_EQ(storedNotes<THacyakuchiRec>(QStringLiteral("0001")), QStringList{"前"});
}

TEST_F(HacyakuchiFormTest, DeleteMovesEveryVersionIntoHistory) {
    storePlace(QStringLiteral("0001"), QStringLiteral("渋谷駅"), QStringLiteral("第一"));
    storePlace(QStringLiteral("0001"), QStringLiteral("渋谷駅"), QStringLiteral("第二"));
    load(QStringLiteral("0001"));
    sink->answers = {true};
    press(Qt::Key_F5);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskDelete});
    // Listed from version 0 upwards, where - means that there is no current version. The delete
    // adds an entry of its own with the deletion note, so two saved versions become three in the
    // history.
    EXPECT_EQ(storedNotes<THacyakuchiRec>(QStringLiteral("0001")),
              (QStringList{"-", "発着地マスタデータ削除", "第二", "第一"}));
}

} // namespace
} // namespace vornex::test
