// The customer master as a clerk uses it: a new customer with every field, the checks, the next
// free code, the district look-up, the postcode look-up on a postcode table, the later invoices
// flagged by a save (and a save rolled back when they cannot be), a character the database
// refuses, history paging, delete, a save or delete of a customer another PC saved meanwhile.
// What was stored is read back through the record classes.

#include "DM_Hacyakuchi.h"
#include "DM_Tokuisaki.h"
#include "Kurikoshi.h"
#include "M_Tokuisaki.h"
#include "MasterScreenTest.h"
#include "MessageSink.h"
#include "TblRec.h"
#include "ZipNoKensaku.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// The customer screen with a postcode table of the test's own.
class PostcodeForm : public TM_TokuisakiForm {
public:
    // Null until a test sets it, and while it is null the screen uses its own table. The form owns
    // the table, so putting in another one destroys the table before it.
    std::unique_ptr<ZipNoKensaku> table;

protected:
    // Asked again at each call, so a test can change the table between two clicks. The result is a
    // reference into `table` and must not be kept across such a change.
    ZipNoKensaku &Postcodes() override { return table ? *table : TM_TokuisakiForm::Postcodes(); }
};

// The customer screen with one district in the database, plus helpers that put customers and
// invoices there without going through the screen.
class TokuisakiFormTest : public MasterScreenTest<PostcodeForm> {
protected:
    // District 0001 is the one a typed "1" resolves to. Without it the district check would stop
    // the saves below.
    void SetUp() override {
        MasterScreenTest::SetUp();
        store<THacyakuchiRec>(QStringLiteral("0001"),
                              {{"NAME", QStringLiteral("渋谷")}, {"KANA", QStringLiteral("ｼﾌﾞﾔ")}});
    }
    // Calling this again with the same code adds a version: the earlier one moves into history,
    // which the paging test relies on. The closing day is 20, so a test that changes it must pick
    // another day.
    void storeCustomer(const QString &code, const QString &name) {
        store<TTokuisakiRec>(code, {{"NAME", name},
                                    {"KANA", QStringLiteral("ﾃｽﾄ")},
                                    {"CHIKU", QStringLiteral("0001")},
                                    {"SIME", QStringLiteral("20")}});
    }
    // The boxes a new customer needs, then `code` in the code box.
    void typeCustomer(const QString &code, const QString &name) {
        type(form.TokuisakiName, name);
        type(form.TokuisakiKana, QStringLiteral("ｻﾝﾌﾟﾙ"));
        // The box completes "1" to "0001", the district stored in SetUp.
        type(form.TikuNo, QStringLiteral("1"));
        // An empty `code` leaves the box empty, and the save then picks the next free code.
        type(form.TokuisakiCode, code);
    }
    // An invoice of `customer` dated `date`, computed (CALC 0).
    void storeInvoice(double number, const QString &customer, const QDate &date) {
        // Written with plain SQL, so no screen logic touches the row. CALC starts at 0, so a 1
        // found later can come only from what the test did.
        db::Statement s(t->FDConnection1,
                        QStringLiteral("INSERT INTO T40 (T40_CODE, T40_DATE, T40_M10_CODE, "
                                       "T40_KURI, T40_NYUU, T40_URI, T40_CALC, T40_PRINT, "
                                       "T40_REPRINT) VALUES (:n, :d, :c, 0, 0, 0, 0, 0, 0)"));
        s.setParam(QStringLiteral("n"), number);
        // The date goes in as midnight, so the tests around the cut-off work in whole days.
        s.setParam(QStringLiteral("d"), QDateTime(date, QTime(0, 0)));
        s.setParam(QStringLiteral("c"), customer);
        s.execute();
    }
    // The invoices flagged for recalculation, by number.
    QStringList flaggedInvoices() {
        // Sorted by number, so the result can be compared with a fixed list. An empty list means
        // no invoice was flagged.
        const DataSet rows =
            db::Statement(t->FDConnection1, QStringLiteral("SELECT T40_CODE FROM T40 WHERE "
                                                           "T40_CALC = 1 ORDER BY T40_CODE"))
                .open();
        QStringList numbers;
        for (int r = 0; r < rows.rowCount(); ++r)
            numbers << rows.value(r, 0).toString();
        return numbers;
    }
};

TEST_F(TokuisakiFormTest, SavesANewCustomerWithEveryFieldAsTheRecordKeepsIt) {
    EXPECT_EQ(form.Simebi->text(), QStringLiteral("31")) << "a new customer closes at month end";
    // The expected date is worked out from today with the cut-off function itself, so no fixed
    // date is written into the test.
    EXPECT_EQ(form.Label1->text(),
              KurikoshiCutoff(QDate::currentDate(), 2).toString(QStringLiteral("yyyy/MM/dd")) +
                  QStringLiteral("現在"));
    // One answer, Yes, for the one question expected: the save.
    sink->answers = {true};
    type(form.TokuisakiName, QStringLiteral("東都物産"));
    type(form.TokuisakiKana, QStringLiteral("ﾄｳﾄﾌﾞｯｻﾝ"));
    type(form.TokuisakiPostNo, QStringLiteral("1000001"));
    type(form.Address1, QStringLiteral("東京都千代田区千代田1-1"));
    type(form.Address2, QStringLiteral("本館3階"));
    type(form.TelNo, QStringLiteral("0332140001"));
    type(form.TikuNo, QStringLiteral("1"));
    type(form.Zenzan, QStringLiteral("15000"));
    // Out of range on purpose: 45 is brought down to 31, which is the day read back from the
    // record below.
    type(form.Simebi, QStringLiteral("45"));
    // Typed short: the customer is stored under "0012", filled with zeros to four digits.
    type(form.TokuisakiCode, QStringLiteral("12"));
    press(Qt::Key_F2);

    // The save question alone: a new code and a new name raise no duplicate question.
    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    const auto saved = stored<TTokuisakiRec>(QStringLiteral("0012"));
    // Must be an ASSERT: the lines after it use the record, and there is none if the save failed.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->NAMES(), QStringLiteral("東都物産"));
    EXPECT_EQ(saved->KANAS(), QStringLiteral("ﾄｳﾄﾌﾞｯｻﾝ"));
    EXPECT_EQ(saved->POSTNO(), QStringLiteral("1000001"));
    EXPECT_EQ(saved->ADD1(), QStringLiteral("東京都千代田区千代田1-1"));
    EXPECT_EQ(saved->ADD2(), QStringLiteral("本館3階"));
    EXPECT_EQ(saved->TELS(), QStringLiteral("0332140001"));
    EXPECT_EQ(saved->CHIKU(), QStringLiteral("0001"));
    // The record keeps the balance as a whole number of ten-thousandths: 15000 is held as
    // 150000000.
    EXPECT_EQ(saved->KURI(), std::int64_t(15000) * 10000);
    EXPECT_EQ(saved->SIME(), 31);
    // The note tells a first save (登録) from a later one (更新). It is compared trimmed, so blanks
    // around it do not count.
    EXPECT_EQ(saved->SYSINFO().trimmed(), QStringLiteral("得意先マスタで登録"));
    EXPECT_EQ(form.TokuisakiCode->text(), QString()) << "cleared after the save";

    // Shown again as stored.
    load(QStringLiteral("0012"));
    // The record holds plain digits and the boxes add the punctuation: 1000001 is shown as
    // 100-0001, and the balance 15000 gets its comma. A look at the record alone would not cover
    // this.
    EXPECT_EQ(form.TokuisakiPostNo->text(), QStringLiteral("100-0001"));
    EXPECT_EQ(form.TelNo->text(), QStringLiteral("033214-0001-"));
    EXPECT_EQ(form.TiKuName->text(), QStringLiteral("渋谷"));
    EXPECT_EQ(form.Zenzan->text(), QStringLiteral("15,000"));
    EXPECT_EQ(form.Simebi->text(), QStringLiteral("31"));
}

// The checks run on after a failure, and a later one replaces the message of an earlier one. The
// order that follows from the rows is district, reading, name: with all three wrong the name is
// reported, with the name filled in the reading, and the district only when it alone is wrong.
TEST_F(TokuisakiFormTest, TheLastFailingCheckSpeaks) {
    const struct {
        const char *name;
        const char *kana;
        const char *district;
        const char *closing;
        const char *message;
        // A pointer to member, so a row can name its box without a form at hand. `form.*c.focus`
        // turns it into the box that must have the focus.
        QLineEdit *PostcodeForm::*focus;
    } cases[] = {
        {"", "", "", "0", "[必須]得意先名が正しく設定されていません", &PostcodeForm::TokuisakiName},
        {"東都物産", "", "9", "5", "[必須]得意先名かなが正しく設定されていません",
         &PostcodeForm::TokuisakiKana},
        {"東都物産", "ﾄｳﾄ", "9", "5", "[必須]地区が正しく設定されていません",
         &PostcodeForm::TikuNo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // Clears what the row before left in the boxes, so each row fails for its own values only.
        form.ClearBtnClick();
        type(form.TokuisakiName, QString::fromUtf8(c.name));
        type(form.TokuisakiKana, QString::fromUtf8(c.kana));
        type(form.TikuNo, QString::fromUtf8(c.district));
        type(form.Simebi, QString::fromUtf8(c.closing));
        type(form.TokuisakiCode, QStringLiteral("0005"));
        expectCheckFails(QString::fromUtf8(c.message), form.*c.focus);
        // The std::string makes this compare the text; two plain literals would compare addresses.
        // "0" becomes "1", while "5" is in range and stays.
        EXPECT_EQ(form.Simebi->text(), c.closing == std::string("0") ? "1" : c.closing)
            << "the closing day is forced into 1 to 31";
    }
}

// With 0012 as the only customer, the empty code becomes 0013. The name is the same as that
// customer's, so two questions come, in this order: the duplicate, which names the stored
// customer, then the save. Each needs its own Yes.
TEST_F(TokuisakiFormTest, AnEmptyCodeTakesTheNextFreeOneAndADuplicateNameIsAsked) {
    storeCustomer(QStringLiteral("0012"), QStringLiteral("東都物産"));
    sink->answers = {true, true};
    typeCustomer(QString(), QStringLiteral("東都物産"));
    press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*sink), (QStringList{duplicateQuestion({"『0012』:東都物産"}), kAskSave}));
    ASSERT_TRUE(stored<TTokuisakiRec>(QStringLiteral("0013")));
}

TEST_F(TokuisakiFormTest, TheDistrictLookUpFillsCodeAndName) {
    // Stands in for the clerk's choice: a search on M40 returns this code.
    form.chosen[QStringLiteral("M40")] = QStringLiteral("0001");
    // The code box also takes kana, which serves as the keyword of the search.
    type(form.TikuNo, QStringLiteral("ｼ"));
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    // Each look-up is recorded as table, title and keyword, joined by bars.
    EXPECT_EQ(form.lookups, QStringList{QStringLiteral("M40|発着地マスタ検索|ｼ")});
    EXPECT_EQ(form.TikuNo->text(), QStringLiteral("0001"));
    EXPECT_EQ(form.TiKuName->text(), QStringLiteral("渋谷"));
}

TEST_F(TokuisakiFormTest, ThePostcodeLookUpFillsTheFirstAddressLineOnly) {
    // The folder and its file go when the test ends, so it is declared before anything that reads
    // from it.
    QTemporaryDir dir;
    const QString file = dir.filePath(kPostcodeTableFile);
    // A table of one postcode, so any other number is unknown to it.
    WritePostcodeTable(file, {{1000001, "13", QStringLiteral("東京都"), QStringLiteral("千代田区"),
                               QStringLiteral("千代田"), "", "", ""}});
    form.table = std::make_unique<LocalPostcodeTable>(file);
    const struct {
        const char *postcode;
        const char *address1;
        const char *address2;
    } cases[] = {
        {"1000001", "東京都千代田区千代田", ""},
        {"1000002", "旧住所1", "旧住所2"}, // unknown: nothing changes
        {"", "旧住所1", "旧住所2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.postcode);
        type(form.TokuisakiPostNo, QString::fromUtf8(c.postcode));
        // Both lines are reset for each row. Otherwise the address found by the first row would
        // still be there when the unknown and the empty postcode are tried.
        form.Address1->setText(QStringLiteral("旧住所1"));
        form.Address2->setText(QStringLiteral("旧住所2"));
        QTest::mouseClick(form.Irai_YoubinKen, Qt::LeftButton);
        EXPECT_EQ(form.Address1->text(), QString::fromUtf8(c.address1));
        EXPECT_EQ(form.Address2->text(), QString::fromUtf8(c.address2));
    }
    // An unknown or empty postcode passes without a message. This also makes sure that the message
    // counted below comes from the missing table.
    EXPECT_TRUE(sink->shown.isEmpty());

    // A missing table is said, and the screen keeps what was typed.
    form.table = std::make_unique<LocalPostcodeTable>(dir.filePath(QStringLiteral("none.dat")));
    // A postcode the first table knew, so the missing file is the one reason why nothing is found.
    // The address is still the one set in the last row of the loop.
    type(form.TokuisakiPostNo, QStringLiteral("1000001"));
    QTest::mouseClick(form.Irai_YoubinKen, Qt::LeftButton);
    ASSERT_EQ(sink->shown.size(), 1);
    // Only the opening sentence is compared, which leaves the rest of the message free to change.
    EXPECT_TRUE(sink->shown[0].text.startsWith(QStringLiteral("郵便番号データがありません。")));
    EXPECT_EQ(form.Address1->text(), QStringLiteral("旧住所1"));
}

// A clerk who leaves Mozc on all day: the code, postcode, telephone and balance come in
// full-width, the kana in hiragana; what is stored is what the columns hold.
TEST_F(TokuisakiFormTest, WhatTheInputMethodCommitsIsStoredHalfWidth) {
    QTemporaryDir dir;
    const QString file = dir.filePath(kPostcodeTableFile);
    WritePostcodeTable(file, {{1000001, "13", QStringLiteral("東京都"), QStringLiteral("千代田区"),
                               QStringLiteral("千代田"), "", "", ""}});
    // Set before the look-up below, which must find the postcode although it was typed in
    // full-width.
    form.table = std::make_unique<LocalPostcodeTable>(file);
    sink->answers = {true};
    type(form.TokuisakiName, QStringLiteral("山田交通"));
    // Hiragana becomes half-width kana, where a voiced sound takes two characters: だ is stored as
    // ﾀ followed by ﾞ, so three characters typed make four in the column.
    type(form.TokuisakiKana, QStringLiteral("やまだ"));
    // The mark between the digits is dropped along with the width: the record holds 1000001, the
    // same as for a half-width entry.
    type(form.TokuisakiPostNo, QStringLiteral("１００ー０００１"));
    QTest::mouseClick(form.Irai_YoubinKen, Qt::LeftButton);
    // The look-up already works on the converted digits, before any save. The address is not typed
    // in this test, so the stored one further down can come only from here.
    EXPECT_EQ(form.Address1->text(), QStringLiteral("東京都千代田区千代田"));
    type(form.TelNo, QStringLiteral("０３３２１４０００１"));
    type(form.TikuNo, QStringLiteral("１"));
    type(form.Zenzan, QStringLiteral("１５０００"));
    type(form.TokuisakiCode, QStringLiteral("９００１"));
    press(Qt::Key_F2);

    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    const auto saved = stored<TTokuisakiRec>(QStringLiteral("9001"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->KANAS(), QStringLiteral("ﾔﾏﾀﾞ"));
    EXPECT_EQ(saved->POSTNO(), QStringLiteral("1000001"));
    EXPECT_EQ(saved->ADD1(), QStringLiteral("東京都千代田区千代田"));
    EXPECT_EQ(saved->TELS(), QStringLiteral("0332140001"));
    EXPECT_EQ(saved->CHIKU(), QStringLiteral("0001"));
    // The full-width digits give the same scaled number as half-width ones do.
    EXPECT_EQ(saved->KURI(), std::int64_t(15000) * 10000);

    load(QStringLiteral("9001"));
    EXPECT_EQ(form.TokuisakiPostNo->text(), QStringLiteral("100-0001"));

    // A character no code can hold is refused at once, naming the box; nothing is stored.
    sink->shown.clear();
    // The commit is sent as a raw input method event, the way such a program delivers it. The
    // whole code is selected first, so an accepted text would replace it, and the unchanged 9001
    // at the end proves the refusal.
    form.TokuisakiCode->setFocus();
    form.TokuisakiCode->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("田中"));
    QApplication::sendEvent(form.TokuisakiCode, &commit);
    // Lets anything the commit put in the event queue run before the messages are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTexts(*sink),
              QStringList{QStringLiteral("得意先コードに「田中」は入力できません")});
    EXPECT_EQ(form.TokuisakiCode->text(), QStringLiteral("9001"));
}

TEST_F(TokuisakiFormTest, ASaveFlagsThatCustomersLaterInvoicesOnly) {
    storeCustomer(QStringLiteral("0001"), QStringLiteral("東都物産"));
    storeCustomer(QStringLiteral("0002"), QStringLiteral("西都物産"));
    // The cut-off is taken from the form, so the invoices lie around the very date the screen
    // works with.
    const QDate cutoff = form.Kurikoshibi;
    storeInvoice(1, QStringLiteral("0001"), cutoff.addDays(-2)); // before the editable months
    storeInvoice(2, QStringLiteral("0001"), cutoff.addDays(-1)); // the day before: not after it
    storeInvoice(3, QStringLiteral("0001"), cutoff.addDays(30));
    // Late enough to be flagged, so its absence from the result shows that the save goes by
    // customer as well as by date.
    storeInvoice(4, QStringLiteral("0002"), cutoff.addDays(30)); // another customer
    load(QStringLiteral("0001"));
    sink->answers = {true};
    type(form.Simebi, QStringLiteral("10"));
    press(Qt::Key_F2);
    // Invoice 3 alone: 1 and 2 are dated before the cut-off, and 4 belongs to customer 0002.
    EXPECT_EQ(flaggedInvoices(), QStringList{QStringLiteral("3")});
    EXPECT_EQ(stored<TTokuisakiRec>(QStringLiteral("0001"))->SIME(), 10);
}

TEST_F(TokuisakiFormTest, AFlagThatCannotBeSetRollsTheSaveBack) {
    storeCustomer(QStringLiteral("0001"), QStringLiteral("東都物産"));
    // The invoice must be one the save would flag. Without a row to update, the trigger below
    // would never fire and the save would succeed.
    storeInvoice(3, QStringLiteral("0001"), form.Kurikoshibi.addDays(30));
    // Created before the trigger, whose body refers to it by name.
    db::Statement(t->FDConnection1, QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused'"))
        .execute();
    // Refuses updates of T40 and nothing else, so the customer's own write is not what fails. The
    // test thus covers a save that breaks at its second step.
    db::Statement(t->FDConnection1,
                  QStringLiteral("CREATE TRIGGER T40_TEST FOR T40 ACTIVE BEFORE UPDATE AS "
                                 "BEGIN EXCEPTION E_TEST_REFUSED; END"))
        .execute();
    load(QStringLiteral("0001"));
    sink->answers = {true};
    type(form.TokuisakiName, QStringLiteral("新東都物産"));
    press(Qt::Key_F2);
    // Two messages follow the question: first that the update failed, then which step was the
    // cause.
    EXPECT_EQ(shownTexts(*sink), (QStringList{kAskSave, "得意先マスタで更新に失敗しました",
                                              "請求データの再計算指示に失敗しました"}));
    EXPECT_EQ(stored<TTokuisakiRec>(QStringLiteral("0001"))->NAMES(), QStringLiteral("東都物産"));
    // One entry is the live row alone. A save that had been kept would have moved the old version
    // into history and made it two.
    EXPECT_EQ(storedNotes<TTokuisakiRec>(QStringLiteral("0001")).size(), 1) << "no new version";
    EXPECT_EQ(form.TokuisakiName->text(), QStringLiteral("新東都物産")) << "the typed name stays";
    // A transaction left open here would carry the failed work into the next save.
    EXPECT_FALSE(t->FDTransaction1.isActive());
}

TEST_F(TokuisakiFormTest, ARefusedCharacterNamesItsField) {
    sink->answers = {true};
    typeCustomer(QStringLiteral("0007"), QStringLiteral("東都物産"));
    // The bad text goes into the address while the name is fine, so the message has to find the
    // right field and not just the first one.
    type(form.Address1, QStringLiteral("髙島屋①"));
    press(Qt::Key_F2);
    expectRefusedCharacter(QStringLiteral("得意先マスタで登録に失敗しました"),
                           QStringLiteral("住所"));
}

TEST_F(TokuisakiFormTest, HistoryModePagesThroughThreeVersionsAndDeleteKeepsThemAll) {
    // Three saves under one code give one live version and two in history, numbered from the
    // newest: 0 is 三代目, 1 is 二代目 and 2 is 一代目.
    for (const char *name : {"一代目", "二代目", "三代目"})
        storeCustomer(QStringLiteral("0001"), QString::fromUtf8(name));
    // The list has one entry more than there are keys, as it starts with what is shown on entering
    // history mode. Page Up goes to older versions, and Home returns to the live one.
    EXPECT_EQ(pageThroughHistory(QStringLiteral("0001"), form.TokuisakiName,
                                 {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Home}),
              (QStringList{"履歴：0/2 三代目", "履歴：1/2 二代目", "履歴：2/2 一代目",
                           "履歴：0/2 三代目"}));
    // Dated so that a save would flag it, which makes the empty list below mean something: a
    // delete leaves invoices alone.
    storeInvoice(7, QStringLiteral("0001"), form.Kurikoshibi.addDays(30));
    form.ClearBtnClick();
    load(QStringLiteral("0001"));
    sink->answers = {true};
    press(Qt::Key_F5);
    EXPECT_TRUE(flaggedInvoices().isEmpty()) << "the customer's invoice is left as it was";
    // The deleted customer's invoice can still be found under its code.
    EXPECT_EQ(db::Statement(t->FDConnection1,
                            QStringLiteral("SELECT count(*) FROM T40V WHERE T40_M10_CODE = '0001'"))
                  .singleValue()
                  .toInt(),
              1);
    // The first entry is the live row, "-" when there is none. The versions follow, newest first:
    // the one the delete adds with its own note, then the three stored above, which have empty
    // notes.
    EXPECT_EQ(storedNotes<TTokuisakiRec>(QStringLiteral("0001")),
              (QStringList{"-", "得意先マスタデータ削除", "", "", ""}));
}

// A box holds what its column stores, counted in Shift-JIS bytes: 20 full-width or 40 half-width
// characters of the name (40 bytes), 10 full-width characters of the reading (20 bytes). A text
// that still arrives too long (set by a look-up, say) is named with its limit at the save, the
// focus on its box, and nothing is written.
TEST_F(TokuisakiFormTest, ABoxHoldsWhatItsColumnStores) {
    // Counted at two bytes for a full-width and one for a half-width character: 21 × 2 = 42 is cut
    // to 20 characters, while 19 × 2 + 2 = 40 just fits and stays whole. A limit counted in
    // characters would get one of these rows wrong.
    const struct {
        QLineEdit *box;
        QString typed;
        QString held;
    } cases[] = {
        {form.TokuisakiName, QString(21, u'漢'), QString(20, u'漢')},
        {form.TokuisakiName, QString(41, u'x'), QString(40, u'x')},
        {form.TokuisakiName, QString(19, u'漢') + QStringLiteral("ab"),
         QString(19, u'漢') + QStringLiteral("ab")},
        {form.TokuisakiKana, QString(11, u'漢'), QString(10, u'漢')},
        {form.Address1, QString(25, u'漢'), QString(20, u'漢')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.box, c.typed);
        EXPECT_EQ(c.box->text(), c.held);
    }
    // A key beyond the limit does nothing, also in the middle of the text.
    type(form.TokuisakiName, QString(20, u'漢'));
    // The box is full at 40 bytes. In the middle of the text, a limit that cuts at the end would
    // let the key in and push the last character out.
    form.TokuisakiName->setCursorPosition(3);
    QTest::keyClicks(form.TokuisakiName, QStringLiteral("x"));
    EXPECT_EQ(form.TokuisakiName->text(), QString(20, u'漢'));

    typeCustomer(QStringLiteral("0005"), QStringLiteral("東都物産"));
    // Set from code, the text is not cut, so the box now holds 42 bytes. It must come after
    // typeCustomer, which fills the same box.
    form.TokuisakiName->setText(QString(21, u'漢'));
    // Yes is ready for two questions that must not come. Without the length check the save would
    // go ahead, and the checks below would show it.
    sink->answers = {true, true};
    press(Qt::Key_F2);
    EXPECT_EQ(shownTexts(*sink),
              QStringList{QStringLiteral("得意先名称は全角20文字（40バイト）までです")});
    EXPECT_EQ(QApplication::focusWidget(), form.TokuisakiName);
    EXPECT_FALSE(stored<TTokuisakiRec>(QStringLiteral("0005")));
}

// --- Another PC's save behind the screen's back ------------------------------------------------

// Answers as the recording sink does; the first time the clerk is asked `question`, another PC
// acts first (`act`), as if it saved while the clerk read the question.
class ActingSink : public MessageSink {
public:
    // The recording sink is held by reference and must outlive this one.
    ActingSink(RecordingMessageSink &recording, QString question, std::function<void()> act)
        : recording_(recording), question_(std::move(question)), act_(std::move(act)) {}
    bool show(MessageKind kind, const QString &text) override {
        // The action is taken out of `act_` before it runs, so it happens once, even if it raises
        // the same question itself. It ends before the answer is given, so the other save is
        // already stored when the screen goes on.
        if (act_ && text == question_)
            std::exchange(act_, nullptr)();
        return recording_.show(kind, text);
    }

private:
    // Keeps the messages and gives the answers, so a test reads its own sink as usual.
    RecordingMessageSink &recording_;
    QString question_;
    std::function<void()> act_;
};

// Adds a second PC to the customer tests: a save that goes past the screen, after the screen has
// loaded its customer or checked its code.
class TokuisakiConflictTest : public TokuisakiFormTest {
protected:
    // Another PC's save of customer `code` (its live row as stored, `name` and `phone` set),
    // written through the record class under the user name "PC-B". Answers its live version.
    LiveVersion saveElsewhere(const QString &code, const QString &name, const QString &phone) {
        const QString me = t->MyNameIs;
        // The name is switched only for this write and put back afterwards. Left as it is, the
        // screen's own later saves would also count as PC-B's.
        t->MyNameIs = QStringLiteral("PC-B");
        TTokuisakiRec rec;
        // Version 0 is the live row. If there is one, its other fields are kept; if not, a new
        // customer is begun with a reading and a district.
        if (!rec.RecRead(code, 0)) {
            rec.setCODES(code);
            rec.setKANAS(QStringLiteral("ﾎｶ"));
            rec.setCHIKU(QStringLiteral("0001"));
        }
        rec.setNAMES(name);
        rec.setTELS(phone);
        // An EXPECT, as an ASSERT cannot be used in a function that returns a value. It also lets
        // the user name be put back when the write fails.
        EXPECT_TRUE(rec.RecWrite());
        t->MyNameIs = me;
        // Read back after the write, as the refusal message quotes the user and time that were
        // stored.
        const auto live = stored<TTokuisakiRec>(code);
        return live ? live->ReadVersion() : LiveVersion();
    }
    QString liveNameAndPhone(const QString &code) {
        const auto live = stored<TTokuisakiRec>(code);
        // Name and telephone joined by a bar, so one comparison covers both. An empty telephone
        // leaves the bar at the end, and "-" means there is no live customer.
        return live ? live->NAMES() + QLatin1Char('|') + live->TELS() : QStringLiteral("-");
    }
    void pressAnswering(int key, std::initializer_list<bool> answers) {
        // Clears the earlier messages, so the list read afterwards belongs to this key alone. The
        // answers are used in the order given.
        sink->shown.clear();
        sink->answers = answers;
        press(key);
    }
};

TEST_F(TokuisakiConflictTest, ASaveOverAnotherPCsChangeIsRefusedKeepsWhatWasTypedAndYesReloads) {
    storeCustomer(QStringLiteral("0001"), QStringLiteral("東都物産"));
    load(QStringLiteral("0001"));
    // After the load, so the version the screen holds is now out of date.
    const LiveVersion other = saveElsewhere(QStringLiteral("0001"), QStringLiteral("東都物産"),
                                            QStringLiteral("0311112222"));
    const QString refusal =
        SaveConflict::messageFor(SaveConflict::Kind::Changed, other, /*deleting=*/false);
    // The wording is checked in full once here. The later checks compare with the same function's
    // result and would not notice a wrong text by themselves.
    EXPECT_EQ(refusal,
              QStringLiteral("他の端末で変更されています（PC-B ") +
                  other.update.toString(QStringLiteral("yyyy/MM/dd hh:mm")) +
                  QStringLiteral("）。\n保存できませんでした。最新の内容を読み込みますか？"));

    type(form.TokuisakiName, QStringLiteral("東都物産販売"));
    // Yes to the save, then No to reading the stored customer again.
    pressAnswering(Qt::Key_F2, {true, false});
    EXPECT_EQ(shownTexts(*sink), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(form.TokuisakiName->text(), QStringLiteral("東都物産販売")) << "typed, kept";
    EXPECT_EQ(form.LoadedCode(), QStringLiteral("0001"));
    EXPECT_EQ(liveNameAndPhone(QStringLiteral("0001")), QStringLiteral("東都物産|0311112222"));
    // 1 is the version PC-B's save moved into history. A write from the screen would have made it
    // 2.
    EXPECT_EQ(form.Record().HistoryMax(QStringLiteral("0001")), 1) << "nothing written";

    // Refused again until the clerk reads the stored customer: Yes shows it.
    pressAnswering(Qt::Key_F2, {true, true});
    // The No left the screen on its old version, so the same save meets the same refusal.
    EXPECT_EQ(shownTexts(*sink), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(form.TokuisakiName->text(), QStringLiteral("東都物産"));
    EXPECT_EQ(form.LoadedCode(), QStringLiteral("0001"));

    // Saved on top of the other PC's work, which stays.
    type(form.TokuisakiName, QStringLiteral("東都物産販売"));
    pressAnswering(Qt::Key_F2, {true});
    EXPECT_EQ(shownTexts(*sink), QStringList{kAskSave});
    // The telephone comes from PC-B and the name from this screen: the reload brought the other
    // change in before the new save.
    EXPECT_EQ(liveNameAndPhone(QStringLiteral("0001")), QStringLiteral("東都物産販売|0311112222"));
}

TEST_F(TokuisakiConflictTest, ADeleteOfACustomerChangedMeanwhileIsRefused) {
    storeCustomer(QStringLiteral("0001"), QStringLiteral("東都物産"));
    load(QStringLiteral("0001"));
    const LiveVersion other = saveElsewhere(QStringLiteral("0001"), QStringLiteral("東都物産"),
                                            QStringLiteral("0311112222"));
    // Yes to the delete, No to the reload. The message is the one for a delete, which the last
    // argument of messageFor selects.
    pressAnswering(Qt::Key_F5, {true, false});
    EXPECT_EQ(shownTexts(*sink),
              (QStringList{kAskDelete, SaveConflict::messageFor(SaveConflict::Kind::Changed, other,
                                                                /*deleting=*/true)}));
    EXPECT_EQ(liveNameAndPhone(QStringLiteral("0001")), QStringLiteral("東都物産|0311112222"));
}

// A new code another PC registers while the clerk confirms the save: refused naming that PC,
// the clerk's customer kept on the screen; Yes shows the one registered.
TEST_F(TokuisakiConflictTest, ANewCodeRegisteredMeanwhileIsRefusedAndYesShowsTheStoredOne) {
    // Filled in by the action while the key is handled, so it has its value only after
    // pressAnswering returns.
    LiveVersion other;
    const auto acting = std::make_shared<ActingSink>(*sink, kAskSave, [&] {
        // Runs while the save question is open. The code was still free when the screen checked
        // it, so the clash can be found only at the write itself.
        other = saveElsewhere(QStringLiteral("0005"), QStringLiteral("乙商事"), QString());
    });
    // The sink before it is kept and put back at the end. The action refers to variables of this
    // test and must not stay installed after it.
    const auto previous = setMessageSink(acting);
    typeCustomer(QStringLiteral("5"), QStringLiteral("甲商事"));
    pressAnswering(Qt::Key_F2, {true, true});
    // The kind is Registered, not Changed, as the screen had loaded no customer under this code.
    EXPECT_EQ(shownTexts(*sink),
              (QStringList{kAskSave, SaveConflict::messageFor(SaveConflict::Kind::Registered, other,
                                                              /*deleting=*/false)}));
    EXPECT_TRUE(shownTexts(*sink).last().startsWith(
        QStringLiteral("このコードは他の端末で登録されました（PC-B ")));
    EXPECT_EQ(liveNameAndPhone(QStringLiteral("0005")), QStringLiteral("乙商事|"));
    // 0 means the live row is the sole version, and that one is PC-B's.
    EXPECT_EQ(form.Record().HistoryMax(QStringLiteral("0005")), 0) << "nothing written";
    EXPECT_EQ(form.TokuisakiName->text(), QStringLiteral("乙商事"));
    EXPECT_EQ(form.LoadedCode(), QStringLiteral("0005"));
    setMessageSink(previous);
}

} // namespace
} // namespace vornex::test
