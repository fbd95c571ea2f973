#include "CtrlMst.h"

#include "Calc45.h"
#include "Credentials.h"
#include "DataModuleFixture.h"
#include "DbConnect.h"
#include "IniFile.h"
#include "Internet.h"
#include "RecordingMessageSink.h"
#include "SettingsRec.h"
#include "TblRec.h"
#include "ctrl_About.h"
#include "ctrl_Kaisya.h"
#include "ctrl_Printer.h"
#include "ctrl_System.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace vornex;
using vornex::test::RecordingMessageSink;
using vornex::test::ScopedRecordingSink;
using vornex::test::TestDataModule;

namespace {

// Printers as a test sets them up: name -> trays, and the default.
class ListedPrinters final : public PrinterCatalog {
public:
    // The map is ordered by name, so printers() lists them in a fixed order whatever the order in
    // which a test added them.
    std::map<QString, QStringList> trayLists;
    QString fallback;
    QStringList printers() const override {
        QStringList names;
        for (const auto &[name, trays] : trayLists)
            names.append(name);
        return names;
    }
    QString defaultPrinter() const override { return fallback; }
    QStringList trays(const QString &printer) const override {
        // A printer that is not listed has no trays. This lets a test store the name of a removed
        // printer and look it up without a special case.
        const auto it = trayLists.find(printer);
        return it == trayLists.end() ? QStringList() : it->second;
    }
};

// Office-A4 has two trays and is the default, Slip-Printer has one. The different counts let a
// test see whether a tray list really followed the change of printer, and the second tray lets it
// see whether the selection went back to the first.
std::shared_ptr<ListedPrinters> officePrinters() {
    auto printers = std::make_shared<ListedPrinters>();
    printers->trayLists[QStringLiteral("Office-A4")] = {QStringLiteral("Upper Tray"),
                                                        QStringLiteral("Lower Tray")};
    printers->trayLists[QStringLiteral("Slip-Printer")] = {QStringLiteral("Manual Feed")};
    printers->fallback = QStringLiteral("Office-A4");
    return printers;
}

// A search that answers from a list and counts its calls.
class ListedSearch final : public HoujinSearch {
public:
    QList<THoujinRecord> answer;
    // While this holds a text, a search throws it as HoujinSearchError and answer is not used. Set
    // it back to nullopt to get answers again.
    std::optional<QString> failure;
    QStringList asked;
    QList<THoujinRecord> search(const QString &name) override {
        // Recorded before the failure is thrown, so a search that fails still counts as asked. The
        // tests rely on this to tell a failed search from one that was never made.
        asked.append(name);
        if (failure)
            throw HoujinSearchError(*failure);
        return answer;
    }
};

// The three parts of the address are the same for each record. The company page is expected to
// join them without separators to 東京都千代田区丸の内１丁目.
THoujinRecord corporation(const QString &sequence, const QString &number, const QString &name,
                          const QString &furigana, const QString &postCode) {
    THoujinRecord r;
    r.SequenceNumber = sequence;
    r.CorporateNumber = number;
    r.Name = name;
    r.Furigana = furigana;
    r.PostCode = postCode;
    r.PrefectureName = QStringLiteral("東京都");
    r.CityName = QStringLiteral("千代田区");
    r.StreetNumber = QStringLiteral("丸の内１丁目");
    return r;
}

// Types text as the keyboard would (QTest::keyClicks knows ASCII only).
void typeText(QWidget *widget, const QString &text) {
    // One key event per character, sent straight to the widget, so it need not have the focus. The
    // text goes in at the cursor: a box that already holds something needs selectAll() first if
    // the text is to replace it.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The texts in the order they were shown, so comparing the whole list also checks that nothing
// else was reported.
QStringList shownTexts(const RecordingMessageSink &sink) {
    QStringList texts;
    for (const auto &shown : sink.shown)
        texts.append(shown.text);
    return texts;
}

// The live row of a key in C30 and how many versions it has.
struct Stored {
    // Counts the rows of the key in C30, history included, while the other fields come from the
    // one row that the view C30V gives. Writing a setting again adds a version, so 1 means that
    // only the first value was stored, and 0 tells a missing key from a stored zero or empty text.
    int versions = 0;
    QString text;
    double number = 0;
    QString kind;
    QString hint;
};

// Reads the database directly and not through the data module's own getters, because those store a
// default for a key that is missing and would change the count being checked.
Stored stored(TestDataModule &t, const QString &key) {
    db::Statement count(t->FDConnection1,
                        QStringLiteral("select count(*) from C30 where C30_KEY = :k"));
    count.setParam(QStringLiteral("k"), key.toLower());
    Stored s;
    // Taken before the live row is looked up, so the count is filled in even when the view has no
    // row for the key; text and number then keep their empty defaults.
    s.versions = count.singleValue().toInt();
    db::Statement live(t->FDConnection1,
                       QStringLiteral("select C30_STR, C30_NUM, C30_KBN, C30_HINT from C30V "
                                      "where C30_KEY = :k"));
    live.setParam(QStringLiteral("k"), key.toLower());
    const DataSet rows = live.open();
    if (!rows.isEmpty()) {
        s.text = rows.value(0, 0).toString();
        s.number = rows.value(0, 1).toDouble();
        s.kind = rows.value(0, 2).toString().trimmed();
        s.hint = rows.value(0, 3).toString();
    }
    return s;
}

// Every test: a program folder with a database, the messages recorded, the machine online.
class SettingsDialog : public ::testing::Test {
protected:
    // The prepare function is handed to the data module, which lets a derived fixture change the
    // database before the dialog reads from it. The online state is forced because the search and
    // invoice buttons ask for it, and the results must not depend on the network of the machine
    // running the tests.
    explicit SettingsDialog(const TestDataModule::Prepare &prepare = {}) : t(prepare) {
        setInternetStateOverride(true);
    }
    // The override is state of the whole process and outlives the fixture, so it has to be taken
    // back here or it would reach the tests that follow.
    ~SettingsDialog() override { setInternetStateOverride(std::nullopt); }

    // The dialog as the menu opens it: made once, shown (which loads every page).
    TCtrlMstForm &open() {
        // Made on the first call and not in the constructor, so a test can write the ini file, the
        // report folders or the printers before the pages load. Later calls show the same form
        // again, which loads the pages anew; references to its widgets stay valid until the
        // fixture ends.
        if (!form) {
            form = std::make_unique<TCtrlMstForm>(printers);
            form->FrKaisya->setHoujinSearch(search);
        }
        form->show();
        return *form;
    }

    void save() {
        // Needs open() to have been called, since form is null before that. A failed ASSERT leaves
        // only this helper and not the calling test, which then goes on to its own checks.
        ASSERT_TRUE(form->SaveBtn->isVisible() && form->SaveBtn->isEnabled());
        // As the keyboard does: to the control that has the focus.
        QWidget *focused = form->focusWidget();
        // A dialog without a focused control gets the key itself. Otherwise F2 has to travel from
        // the field up to the dialog, as it does for the clerk.
        QTest::keyClick(focused ? focused : form.get(), Qt::Key_F2);
    }

    // The order of these members matters: they are destroyed from the last to the first. The form
    // goes before the search, the printers and the message sink it uses, and the data module with
    // its database goes last of all.
    TestDataModule t;
    ScopedRecordingSink sink;
    std::shared_ptr<ListedPrinters> printers = officePrinters();
    std::shared_ptr<ListedSearch> search = std::make_shared<ListedSearch>();
    std::unique_ptr<TCtrlMstForm> form;
};

} // namespace

// --- The dialog
// -----------------------------------------------------------------------------------

TEST_F(SettingsDialog, OpensOnTheCompanyPageWithOnlySaveClearAndBack) {
    TCtrlMstForm &f = open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("環境設定"));
    EXPECT_EQ(f.size(), QSize(694, 621));
    const QStringList captions = {QStringLiteral("会社情報"), QStringLiteral("システム情報"),
                                  QStringLiteral("プリンター設定"), QStringLiteral("システム情報")};
    ASSERT_EQ(f.TabSet1->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(f.TabSet1->tabText(i), captions[i]);
    EXPECT_TRUE(f.SaveBtn->isVisible());
    EXPECT_TRUE(f.ClearBtn->isVisible());
    EXPECT_TRUE(f.ESCBtn->isVisible());
    // The casts give the buttons and panels one common type, which the braced list needs.
    for (QWidget *hidden : {static_cast<QWidget *>(f.SearchBtn),
                            static_cast<QWidget *>(f.DeleteBtn), static_cast<QWidget *>(f.PrintBtn),
                            f.Panel0_5, static_cast<QWidget *>(f.SystemInfomationPanel)})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();

    // Each tab shows its own page and only that one, also after the clear brings tab 0 back.
    for (int tab : {2, 1, 3, 0, 3}) {
        // Switching the tab alone has to switch the page. The order 2, 1, 3, 0, 3 begins with a
        // real change from page 0, reaches each page, and ends on the about page so that the F4
        // below has somewhere to return from.
        f.TabSet1->setCurrentIndex(tab);
        for (int i = 0; i < f.pages.size(); ++i)
            EXPECT_EQ(f.pages[i]->isVisible(), i == tab) << "tab " << tab << " page " << i;
    }
    // F4 is sent to a button on the last page, so the clear has to work from a child of that page
    // and bring back tab 0.
    QTest::keyClick(f.FrAbout->InitBtn, Qt::Key_F4);
    EXPECT_EQ(f.TabSet1->currentIndex(), 0);
    EXPECT_TRUE(f.FrKaisya->isVisible());
    EXPECT_FALSE(f.FrAbout->isVisible());
}

TEST_F(SettingsDialog, ShowingAnEmptyStoreLoadsTheDefaults) {
    TCtrlMstForm &f = open();
    EXPECT_EQ(f.FrKaisya->KaisyaNM->text(), QStringLiteral("フェルンクロフト"));
    EXPECT_EQ(f.FrKaisya->Syurui->currentText(), QStringLiteral("(普)"));
    EXPECT_EQ(f.FrKaisya->Simebi->value(), 31);
    EXPECT_TRUE(f.FrKaisya->Address->text().isEmpty());
    EXPECT_EQ(f.FrSystem->tenka->currentText(), QStringLiteral("四捨五入"));
    EXPECT_EQ(f.FrSystem->zei->value(), 10);
    EXPECT_EQ(f.FrSystem->Gyousuu->value(), 30);
    EXPECT_EQ(f.FrSystem->EditBlock->value(), 2);
    EXPECT_EQ(f.FrSystem->SaveMonth->value(), 12);
    EXPECT_EQ(f.FrSystem->BKSedai->value(), 5);
    EXPECT_TRUE(f.FrSystem->PreviewChk->isChecked());
    EXPECT_FALSE(f.FrSystem->AutoBackupChk->isChecked());
    EXPECT_TRUE(f.FrSystem->Aimai->isChecked());
    // 4 is the stored code of 四捨五入, the rounding entry checked above; the dialog takes it over
    // while loading, before anything is saved.
    EXPECT_EQ(f.hasu, 4);
    // A read stores its default, so the keys exist from now on.
    EXPECT_EQ(stored(t, QStringLiteral("company")).text, QStringLiteral("フェルンクロフト"));
    EXPECT_TRUE(sink->shown.isEmpty());
}

TEST_F(SettingsDialog, SavingStoresTheEditedValuesAndCloses) {
    TCtrlMstForm &f = open();
    TFrKaisya *k = f.FrKaisya;
    TFrSystem *s = f.FrSystem;
    // The name box already holds the default company name, so it is selected first and the typing
    // replaces it. The fields typed into below start empty and need no selection.
    k->KaisyaNM->selectAll();
    typeText(k->KaisyaNM, QStringLiteral("株式会社つばめ交通"));
    typeText(k->Address, QStringLiteral("東京都港区芝１丁目２番３号"));
    typeText(k->TelNo, QStringLiteral("03-1234-5678"));
    typeText(k->Tourokubango, QStringLiteral("T1234567890123"));
    typeText(k->Meigi, QStringLiteral("ﾂﾊﾞﾒｺｳﾂｳ"));
    k->Syurui->setCurrentIndex(1);
    k->Simebi->setValue(20);
    s->tenka->setCurrentIndex(2);
    s->zei->setValue(8);
    s->Gyousuu->setValue(45);
    s->PreviewChk->setChecked(false);
    s->Aimai->setChecked(false);
    s->EditBlock->setValue(6);
    s->AutoBackupChk->setChecked(true);
    s->BKSedai->setValue(9);
    f.FrPrinter->SelectPrinter1->setCurrentIndex(
        f.FrPrinter->SelectPrinter1->findText(QStringLiteral("Slip-Printer")));
    // QComboBox emits activated for a choice made by the user and not for setCurrentIndex. The
    // signal is sent by hand so that the page lists the trays of Slip-Printer; without it the
    // check for "Manual Feed" below would meet the trays of the printer before.
    emit f.FrPrinter->SelectPrinter1->activated(f.FrPrinter->SelectPrinter1->currentIndex());

    save();
    EXPECT_TRUE(sink->shown.isEmpty()) << shownTexts(*sink).join(u'|').toStdString();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // The save runs in one transaction, which has to be finished by the time the dialog has
    // closed.
    EXPECT_FALSE(t->FDTransaction1.isActive());

    struct Expect {
        const char *key;
        QString text;
        double number;
    };
    // The number is not looked at in this table, nor the text in the next one. The rounding is
    // kept as a text code: entry 2 of the list is stored as "9".
    const Expect texts[] = {
        {"company", QStringLiteral("株式会社つばめ交通"), 0},
        {"address", QStringLiteral("東京都港区芝１丁目２番３号"), 0},
        {"telno", QStringLiteral("03-1234-5678"), 0},
        {"tourokubango", QStringLiteral("T1234567890123"), 0},
        {"meigi", QStringLiteral("ﾂﾊﾞﾒｺｳﾂｳ"), 0},
        {"syurui", QStringLiteral("(当)"), 0},
        {"tenka", QStringLiteral("9"), 0},
    };
    for (const Expect &e : texts)
        EXPECT_EQ(stored(t, QString::fromLatin1(e.key)).text, e.text) << e.key;
    // Check boxes are stored as 0 and 1. The key "seikyuhoji" was not edited here and keeps its
    // default of 12, the months shown in SaveMonth.
    const Expect numbers[] = {
        {"simebi", {}, 20},   {"zei", {}, 8},         {"gyou", {}, 45},      {"preview", {}, 0},
        {"editblock", {}, 6}, {"seikyuhoji", {}, 12}, {"autobackup", {}, 1}, {"backupsedai", {}, 9},
    };
    for (const Expect &e : numbers)
        EXPECT_EQ(stored(t, QString::fromLatin1(e.key)).number, e.number) << e.key;
    EXPECT_EQ(stored(t, QStringLiteral("zei")).hint, QStringLiteral("消費税（％）"));

    // Opened afresh from the disk, so the checks see what was written to the file and not what the
    // program's own IniFile object holds. The default passed for Aimai is true, so reading false
    // proves that the key was stored.
    IniFile ini(t.folder().file(QStringLiteral("vornex.ini")));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Edit"), QStringLiteral("Aimai"), true));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Printer"), QStringLiteral("Den"), QString()),
              QStringLiteral("Slip-Printer"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Printer"), QStringLiteral("DenBins"), QString()),
              QStringLiteral("Manual Feed"));
    // The rounding of the dialog follows the saved setting.
    EXPECT_EQ(f.hasu, 9);
    // With code 9 the amount goes up to the next ten thousand: 120001 is just over 12 units and
    // becomes 13, thus 130000. Rounding down or to the nearest would give 120000, so the value
    // tells the saved mode from the other two.
    EXPECT_EQ(f.Calc45(120001), 130000);

    // The next opening shows what was saved.
    open();
    EXPECT_EQ(f.FrKaisya->KaisyaNM->text(), QStringLiteral("株式会社つばめ交通"));
    EXPECT_EQ(f.FrSystem->tenka->currentText(), QStringLiteral("切り上げ"));
    EXPECT_FALSE(f.FrSystem->Aimai->isChecked());
}

// With Mozc left on: the numbers come in full-width and the holder's kana in hiragana; what is
// stored is half-width.
TEST_F(SettingsDialog, WhatTheInputMethodCommitsIsStoredHalfWidth) {
    TCtrlMstForm &f = open();
    TFrKaisya *k = f.FrKaisya;
    // Replaces the content of a box by committed text, as an input method does. No key events are
    // involved, so a conversion that hung on key presses would not be reached by this test.
    const auto commit = [](QLineEdit *box, const QString &text) {
        box->setFocus();
        box->selectAll();
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(box, &event);
    };
    // The dash here is the long vowel mark ー, which the input method gives for the minus key in
    // kana mode, while the telephone number below uses the full-width －. Both have to be stored as
    // a plain hyphen.
    commit(k->PostNo, QStringLiteral("１０５ー０００１"));
    commit(k->TelNo, QStringLiteral("０３－１２３４－５６７８"));
    commit(k->Kouzabangou, QStringLiteral("１２３４５６７"));
    // Hiragana becomes half-width katakana, where a voiced sound takes two characters: ば is stored
    // as ﾊ followed by ﾞ, so the seven characters typed become eight.
    commit(k->Meigi, QStringLiteral("つばめこうつう"));
    save();
    EXPECT_TRUE(sink->shown.isEmpty()) << shownTexts(*sink).join(u'|').toStdString();
    const struct {
        const char *key;
        QString text;
    } texts[] = {
        {"postno", QStringLiteral("105-0001")},
        {"telno", QStringLiteral("03-1234-5678")},
        {"kouzabangou", QStringLiteral("1234567")},
        {"meigi", QStringLiteral("ﾂﾊﾞﾒｺｳﾂｳ")},
    };
    for (const auto &e : texts)
        EXPECT_EQ(stored(t, QString::fromLatin1(e.key)).text, e.text) << e.key;
}

TEST_F(SettingsDialog, SavingUntouchedWritesOnlyTheAlwaysWrittenKeys) {
    open();
    save();
    EXPECT_TRUE(sink->shown.isEmpty()) << shownTexts(*sink).join(u'|').toStdString();
    // Two versions: the default stored by the first read, and the one the save wrote.
    struct Case {
        const char *key;
        int versions;
    };
    // The keys with two versions are written on each save, edited or not. Those with one version
    // are written only when the dialog finds them changed, so an untouched save must leave their
    // first row alone. A new setting belongs in one of the two groups.
    const Case cases[] = {
        {"preview", 2}, {"editblock", 2}, {"seikyuhoji", 2}, {"autobackup", 2}, {"backupsedai", 2},
        {"simebi", 2},  {"syurui", 2},    {"company", 1},    {"address", 1},    {"meigi", 1},
        {"tenka", 1},   {"zei", 1},       {"gyou", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stored(t, QString::fromLatin1(c.key)).versions, c.versions) << c.key;
}

// Checks the lower bound that the save applies to the number of lines, and that the version count
// follows the typed value: 29 is raised to the 30 already stored but still adds a version, because
// the comparison comes before the raise.
TEST(SettingsDialogSave, LinesOfTheSlipScreensAreStoredBetween30And99) {
    ScopedRecordingSink sink;
    const auto printers = officePrinters();
    struct Case {
        int typed;
        int storedAndShown;
        int versions;
    };
    const Case cases[] = {
        {12, 30, 2}, // below 30: raised, and written since it differed from the stored 30
        {30, 30, 1}, // unchanged: not written
        {29, 30, 2}, {31, 31, 2}, {99, 99, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new database for each case: the first showing stores the default 30 as version 1, and
        // counts left by an earlier case would spoil the expected versions.
        TestDataModule fresh;
        TCtrlMstForm f(printers);
        f.show();
        f.FrSystem->Gyousuu->setValue(c.typed);
        QTest::keyClick(f.FrKaisya->KaisyaNM, Qt::Key_F2);
        // The raised value must also be put back into the box, so that the screen and the table
        // agree after the save.
        EXPECT_EQ(f.FrSystem->Gyousuu->value(), c.storedAndShown);
        const Stored s = stored(fresh, QStringLiteral("gyou"));
        EXPECT_EQ(s.number, c.storedAndShown);
        EXPECT_EQ(s.versions, c.versions);
    }
}

// The position in the list is not what is stored: entries 0, 1 and 2 become the codes "0", "4" and
// "9". Entry 1 is the default, so choosing it is no change and leaves the single version of the
// first read.
TEST(SettingsDialogSave, TheRoundingEntryIsStoredOnlyWhenChanged) {
    ScopedRecordingSink sink;
    const auto printers = officePrinters();
    struct Case {
        int entry;
        QString text;
        int hasu;
        int versions;
    };
    const Case cases[] = {
        {0, QStringLiteral("0"), 0, 2},
        {1, QStringLiteral("4"), 4, 1},
        {2, QStringLiteral("9"), 9, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        TestDataModule fresh;
        TCtrlMstForm f(printers);
        f.show();
        f.FrSystem->tenka->setCurrentIndex(c.entry);
        QTest::keyClick(f.FrKaisya->KaisyaNM, Qt::Key_F2);
        const Stored s = stored(fresh, QStringLiteral("tenka"));
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.versions, c.versions);
        // The hint is there also for the unchanged entry, so storing the default on the first read
        // has to write it as well as the text.
        EXPECT_EQ(s.hint, QStringLiteral("0:切り捨て、4:四捨五入、9:切り上げ"));
        EXPECT_EQ(f.hasu, c.hasu);
    }
}

namespace {

// A database that refuses to move the stored versions of "zei" into history.
void refuseZeiHistory(db::Connection &c) {
    // The exception has to exist before the trigger that names it can be created.
    db::Statement(c, QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"))
        .execute();
    // Only updates are refused, and only for rows whose key is "zei". The first read can therefore
    // still insert the default, and the failure comes when a save turns the existing row into
    // history. The key is compared in lower case because that is how keys are stored.
    db::Statement(c, QStringLiteral("CREATE TRIGGER C30_TEST_REFUSE FOR C30 ACTIVE BEFORE UPDATE "
                                    "AS BEGIN IF (OLD.C30_KEY = 'zei') THEN EXCEPTION "
                                    "E_TEST_REFUSED; END"))
        .execute();
}

// The base class passes the function to the data module, so the trigger is in place before a test
// opens the dialog.
class SettingsDialogOnARefusingDatabase : public SettingsDialog {
protected:
    SettingsDialogOnARefusingDatabase() : SettingsDialog(refuseZeiHistory) {}
};

} // namespace

// Fails a single insert in the middle of a save. Two messages are expected in this order: the data
// module names the key, then the dialog reports the save as a whole. The dialog closes all the
// same.
TEST_F(SettingsDialog, AFailedWriteRollsTheWholeSaveBack) {
    // "①" is outside the database's character set: the insert of "company" fails, which the data
    // module reports and passes over; the dialog must not commit what came before or after.
    TCtrlMstForm &f = open();
    f.FrKaisya->KaisyaNM->selectAll();
    typeText(f.FrKaisya->KaisyaNM, QStringLiteral("①交通"));
    f.FrKaisya->Simebi->setValue(20);
    f.FrSystem->EditBlock->setValue(7);
    save();

    EXPECT_EQ(shownTexts(*sink),
              (QStringList{QStringLiteral("コントロールマスタの更新に失敗しました[Key=company]"),
                           QStringLiteral("コントロールマスタの更新処理に失敗しました")}));
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(t->FDTransaction1.isActive());
    // The one version left is the default from the first read. The same holds for "simebi" and
    // "editblock", which are written on each save and would show two versions if any part had been
    // committed.
    const Stored company = stored(t, QStringLiteral("company"));
    EXPECT_EQ(company.text, QStringLiteral("フェルンクロフト"));
    EXPECT_EQ(company.versions, 1);
    EXPECT_EQ(stored(t, QStringLiteral("simebi")).number, 31);
    EXPECT_EQ(stored(t, QStringLiteral("simebi")).versions, 1);
    EXPECT_EQ(stored(t, QStringLiteral("editblock")).number, 2);
    EXPECT_EQ(stored(t, QStringLiteral("editblock")).versions, 1);
}

// Another PC saves a setting while the dialog is open: the save is refused naming that PC and
// nothing is written; the dialog stays open with what was typed; Yes reads the stored settings,
// and the next save keeps the other PC's value.
TEST_F(SettingsDialog, ASaveOverAnotherPCsSettingIsRefusedAndYesReadsTheStoredOnes) {
    // The dialog has to be open before the other PC writes, because the conflict is found by
    // comparing what was loaded at the opening with what is stored at the save.
    TCtrlMstForm &f = open();
    const QString me = t->MyNameIs;
    // The write below is stored under this name. It is set back before the save, so the dialog
    // acts as the first PC and meets a change made by another one.
    t->MyNameIs = QStringLiteral("PC-B");
    ASSERT_TRUE(t->SetCtlStr(QStringLiteral("address"), QStringLiteral("大阪府大阪市北区")));
    t->MyNameIs = me;
    // Built before the save from the version stored by PC-B, with the same function that makes the
    // message for the clerk. The text is then compared as a whole, while the line below checks
    // that the other PC is really named in it.
    const QString refusal = SaveConflict::messageFor(SaveConflict::Kind::Changed,
                                                     TSettingsRec().StoredVersion(), false);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("他の端末で変更されています（PC-B ")))
        << refusal.toStdString();

    f.FrKaisya->KaisyaNM->selectAll();
    typeText(f.FrKaisya->KaisyaNM, QStringLiteral("つばめ交通"));
    save();
    EXPECT_EQ(shownTexts(*sink), QStringList{refusal});
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(t->FDTransaction1.isActive());
    EXPECT_EQ(f.FrKaisya->KaisyaNM->text(), QStringLiteral("つばめ交通")) << "typed, kept";
    EXPECT_EQ(stored(t, QStringLiteral("company")).versions, 1) << "nothing written";

    sink->shown.clear();
    // The save is refused again because nothing was reloaded after the first refusal. This time
    // the question is answered with Yes: the typed name gives way to the stored default, and the
    // address of PC-B appears in its field.
    sink->answers = {true};
    save();
    EXPECT_EQ(shownTexts(*sink), QStringList{refusal});
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.FrKaisya->KaisyaNM->text(), QStringLiteral("フェルンクロフト"));
    EXPECT_EQ(f.FrKaisya->Address->text(), QStringLiteral("大阪府大阪市北区"));

    sink->shown.clear();
    // After the reload the dialog knows the current version, so this save meets no conflict. The
    // address was loaded from PC-B's row, so saving it does not bring back the old value.
    save();
    EXPECT_TRUE(sink->shown.isEmpty()) << shownTexts(*sink).join(u'|').toStdString();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(stored(t, QStringLiteral("address")).text, QStringLiteral("大阪府大阪市北区"));
}

// The system page's restore: the clerk picks a backup, reads what will happen and says Yes; the
// database is then the backup's, the one replaced stays beside it, and every page shows the
// restored settings. Anything else changes nothing.
TEST(SettingsDialogRestore, TheRestoreButtonPutsTheDatabaseBackAsTheBackupHoldsIt) {
    // Each row describes what the clerk picks and answers, and what must follow. The column "yes"
    // is the answer to the question before the restore; it has no effect where the chooser is
    // cancelled, since no message comes up then.
    const struct {
        const char *name;
        const char *chosen; // "": cancelled; "backup": yesterday's copy; other: a file of that text
        bool yes;
        const char *shown; // start of the last message, "" for none
        bool restored;
    } cases[] = {
        {"restored", "backup", true, "データベースを戻しました。", true},
        {"the clerk says No", "backup", false, "データベースをバックアップの内容に戻します。",
         false},
        {"the chooser is cancelled", "", true, "", false},
        {"a file that is no backup", "not a backup at all", true, "このファイルからは戻せません。",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestDataModule db;
        ScopedRecordingSink messages;
        // The order of these steps gives the two states their names: the backup is made while
        // yesterday's company is stored, and today's is written afterwards. The company read at
        // the end then tells which database is in use.
        ASSERT_TRUE(db->SetCtlStr(QStringLiteral("company"), QStringLiteral("昨日の会社")));
        const QString backup = db.folder().file(QStringLiteral("dbbackup(1).fbk"));
        ASSERT_EQ(db->DataBackup(backup), backup);
        ASSERT_TRUE(db->SetCtlStr(QStringLiteral("company"), QStringLiteral("今日の会社")));
        const QString other = db.folder().file(QStringLiteral("other.fbk"));
        // Written in each case, with the text of the column "chosen", but picked only in the case
        // where that text is neither empty nor "backup".
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.chosen);
        file.close();

        setInternetStateOverride(true);
        TCtrlMstForm form(officePrinters());
        form.show();
        QString offeredFolder;
        // Takes the place of the file dialog, which would wait for a user. It captures locals of
        // this round by reference, so it must not be called after the round has ended.
        form.FrSystem->chooseBackup = [&](QWidget *, const QString &folder) {
            offeredFolder = folder;
            const QByteArray chosen(c.chosen);
            return chosen.isEmpty() ? QString() : chosen == "backup" ? backup : other;
        };
        // The restore button sits on the system page, which has to be the visible one for a real
        // mouse click.
        form.TabSet1->setCurrentIndex(1);
        messages->answers = {c.yes};
        QTest::mouseClick(form.FrSystem->RestoreBtn, Qt::LeftButton);

        EXPECT_EQ(offeredFolder, QFileInfo(db.database().path()).absolutePath());
        const QStringList texts = shownTexts(*messages);
        // Tests the first character: an empty text in the table means that no message at all may
        // appear.
        if (*c.shown) {
            ASSERT_FALSE(texts.isEmpty());
            EXPECT_TRUE(texts.last().startsWith(QString::fromUtf8(c.shown)))
                << texts.last().toStdString();
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
        }
        // A restore that went through shows exactly two messages, the question and the result. For
        // the other cases only the last message is checked.
        if (c.restored) {
            // Asked first, naming the backup and where the replaced database stays.
            ASSERT_EQ(texts.size(), 2);
            EXPECT_TRUE(texts[0].contains(backup));
            EXPECT_TRUE(texts[0].contains(db.database().path() + ".before-restore"));
        }
        const QString expected =
            c.restored ? QStringLiteral("昨日の会社") : QStringLiteral("今日の会社");
        EXPECT_EQ(db->GetCtlStr(QStringLiteral("company"), QString()), expected);
        // The page must agree with the database in each case. After a restore the open form has to
        // read its settings again, without being closed and shown anew.
        EXPECT_EQ(form.FrKaisya->KaisyaNM->text(), expected);
        EXPECT_EQ(QFileInfo::exists(db.database().path() + ".before-restore"), c.restored);
        EXPECT_TRUE(form.isVisible());
        setInternetStateOverride(std::nullopt);
    }
}

// Here the database refuses an update inside the save, and only the message for the whole save
// appears, without one naming the key. The defaults could be stored at the opening because the
// trigger lets inserts through. The edited closing day must be rolled back with the tax rate.
TEST_F(SettingsDialogOnARefusingDatabase, ARefusedHistoryShiftRollsTheWholeSaveBack) {
    TCtrlMstForm &f = open();
    f.FrKaisya->Simebi->setValue(20);
    f.FrSystem->zei->setValue(8);
    save();

    EXPECT_EQ(shownTexts(*sink),
              QStringList{QStringLiteral("コントロールマスタの更新処理に失敗しました")});
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(stored(t, QStringLiteral("simebi")).number, 31);
    EXPECT_EQ(stored(t, QStringLiteral("simebi")).versions, 1);
    EXPECT_EQ(stored(t, QStringLiteral("zei")).number, 10);
    EXPECT_EQ(f.hasu, 4);
}

// Tries the four ways out other than saving: the Escape key, the handler of the back button,
// close() and reject(). With back disabled none may hide the dialog or even ask the question.
TEST_F(SettingsDialog, TheBackButtonCanBeDisabledFromOutside) {
    TCtrlMstForm &f = open();
    f.setBackEnabled(false);
    EXPECT_FALSE(f.ESCBtn->isEnabled());
    QTest::keyClick(f.FrKaisya->KaisyaNM, Qt::Key_Escape);
    f.ESCBtnClick();
    f.close();
    f.reject();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(sink->shown.isEmpty());
    // Saving is the way out.
    save();
    EXPECT_FALSE(f.isVisible());

    // Once back is enabled again, Escape asks before closing, and the queued answer Yes lets it go
    // through.
    f.setBackEnabled(true);
    open();
    sink->answers = {true};
    QTest::keyClick(f.FrKaisya->KaisyaNM, Qt::Key_Escape);
    EXPECT_EQ(shownTexts(*sink), QStringList{QStringLiteral("閉じてもよろしいですか？")});
    EXPECT_FALSE(f.isVisible());
}

// The form is reused and not made anew, so the empty address after the second open() proves that
// showing it reloads the pages and does not keep what was typed.
TEST_F(SettingsDialog, ClosingWithoutSavingDropsTheEdits) {
    TCtrlMstForm &f = open();
    typeText(f.FrKaisya->Address, QStringLiteral("仮の住所"));
    sink->answers = {true};
    QTest::keyClick(f.FrKaisya->Address, Qt::Key_Escape);
    ASSERT_FALSE(f.isVisible());
    open();
    EXPECT_TRUE(f.FrKaisya->Address->text().isEmpty());
    EXPECT_EQ(stored(t, QStringLiteral("address")).versions, 1);
}

// --- Company page -----------------------------------------------------------------------------

TEST_F(SettingsDialog, LeavingTheCompanyNameFillsAnEmptyHolderKana) {
    // The readings come from the KAKASI dictionaries, so without them the test is skipped and not
    // failed. The same check stands in the next test.
    if (!QFile::exists(QStringLiteral("/usr/share/kakasi/kanwadict")))
        GTEST_SKIP() << "KAKASI dictionaries are not installed";
    struct Case {
        QString name;
        QString kanaBefore;
        QString kanaAfter;
    };
    // The expected kana leave out the company form 株式会社 and turn full-width letters into
    // half-width ones. A holder that is already filled in stays as it is, and a name of blanks
    // gives nothing.
    const Case cases[] = {
        {QStringLiteral("株式会社山田交通"), QString(), QStringLiteral("ﾔﾏﾀﾞｺｳﾂｳ")},
        {QStringLiteral("ＡＢＣ交通"), QString(), QStringLiteral("ABCｺｳﾂｳ")},
        {QStringLiteral("株式会社山田交通"), QStringLiteral("ｶﾌﾞｼｷｶﾞｲｼｬﾔﾏﾀﾞ"),
         QStringLiteral("ｶﾌﾞｼｷｶﾞｲｼｬﾔﾏﾀﾞ")},
        {QStringLiteral("   "), QString(), QString()},
    };
    TCtrlMstForm &f = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        f.FrKaisya->clear();
        f.FrKaisya->KaisyaNM->setText(c.name);
        f.FrKaisya->Meigi->setText(c.kanaBefore);
        // Cleared so that the check below shows the mark being set by KaisyaNMExit itself. This
        // also covers the rows where the text of the holder does not change.
        f.FrKaisya->Meigi->setModified(false);
        f.FrKaisya->KaisyaNMExit();
        EXPECT_EQ(f.FrKaisya->Meigi->text(), c.kanaAfter);
        // Marked for the save in any case.
        EXPECT_TRUE(f.FrKaisya->Meigi->isModified());
    }
}

TEST_F(SettingsDialog, TheFocusLeavingTheCompanyNameRunsTheKanaFill) {
    if (!QFile::exists(QStringLiteral("/usr/share/kakasi/kanwadict")))
        GTEST_SKIP() << "KAKASI dictionaries are not installed";
    TCtrlMstForm &f = open();
    // Focus events reach the fields only while the window is active. Without waiting for that,
    // leaving the name with Return would not run the fill.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.FrKaisya->KaisyaNM->setFocus();
    f.FrKaisya->KaisyaNM->setText(QStringLiteral("株式会社山田交通"));
    QTest::keyClick(f.FrKaisya->KaisyaNM, Qt::Key_Return); // to the next field
    EXPECT_EQ(f.FrKaisya->Meigi->text(), QStringLiteral("ﾔﾏﾀﾞｺｳﾂｳ"));
    save();
    EXPECT_EQ(stored(t, QStringLiteral("meigi")).text, QStringLiteral("ﾔﾏﾀﾞｺｳﾂｳ"));
}

// Follows one search result into five fields. The number gets a "T" in front, the full-width
// furigana becomes half-width, and the postcode 1000005 gets its hyphen after the third digit.
TEST_F(SettingsDialog, OneCorporationFoundFillsTheCompanyFields) {
    search->answer = {corporation(QStringLiteral("1"), QStringLiteral("1234567890123"),
                                  QStringLiteral("株式会社山田交通"),
                                  QStringLiteral("ヤマダコウツウ"), QStringLiteral("1000005"))};
    TCtrlMstForm &f = open();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    TFrKaisya *k = f.FrKaisya;
    k->KaisyaNM->setText(QStringLiteral("  山田交通 "));
    QTest::mouseClick(k->HoujinBtn, Qt::LeftButton);

    EXPECT_EQ(search->asked, QStringList{QStringLiteral("山田交通")});
    EXPECT_EQ(k->Tourokubango->text(), QStringLiteral("T1234567890123"));
    EXPECT_EQ(k->KaisyaNM->text(), QStringLiteral("株式会社山田交通"));
    EXPECT_EQ(k->Meigi->text(), QStringLiteral("ﾔﾏﾀﾞｺｳﾂｳ"));
    EXPECT_EQ(k->PostNo->text(), QStringLiteral("100-0005"));
    EXPECT_EQ(k->Address->text(), QStringLiteral("東京都千代田区丸の内１丁目"));
    // The focus goes on to the telephone number, the next thing to type. hasFocus() is true only
    // in an active window, hence the wait above.
    EXPECT_TRUE(k->TelNo->hasFocus());
    EXPECT_TRUE(sink->shown.isEmpty());

    // Text set by the program does not count as edited in a QLineEdit, so the stored values also
    // show that the page marks the filled fields for saving.
    save();
    EXPECT_EQ(stored(t, QStringLiteral("tourokubango")).text, QStringLiteral("T1234567890123"));
    EXPECT_EQ(stored(t, QStringLiteral("company")).text, QStringLiteral("株式会社山田交通"));
    EXPECT_EQ(stored(t, QStringLiteral("meigi")).text, QStringLiteral("ﾔﾏﾀﾞｺｳﾂｳ"));
    EXPECT_EQ(stored(t, QStringLiteral("postno")).text, QStringLiteral("100-0005"));
    EXPECT_EQ(stored(t, QStringLiteral("address")).text,
              QStringLiteral("東京都千代田区丸の内１丁目"));
}

TEST_F(SettingsDialog, SeveralCorporationsAreOfferedForAChoice) {
    search->answer = {corporation(QStringLiteral("1"), QStringLiteral("1111111111111"),
                                  QStringLiteral("山田交通株式会社"),
                                  QStringLiteral("ヤマダコウツウ"), QStringLiteral("1000001")),
                      corporation(QStringLiteral("2"), QStringLiteral("2222222222222"),
                                  QStringLiteral("山田交通有限会社"),
                                  QStringLiteral("ヤマダコウツウ"), QString())};
    struct Case {
        int choice;
        QString registration;
        QString postcode;
    };
    // The choice is the position in the list offered, and -1 means cancelled. The order of the
    // rows puts a record without a postcode first.
    const Case cases[] = {
        {1, QStringLiteral("T2222222222222"), QString()}, // abroad: no postcode, no "-"
        {0, QStringLiteral("T1111111111111"), QStringLiteral("100-0001")},
        {-1, QString(), QString()}, // cancelled: nothing changes
    };
    TCtrlMstForm &f = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        f.FrKaisya->clear();
        f.FrKaisya->KaisyaNM->setText(QStringLiteral("山田交通"));
        QList<THoujinRecord> offered;
        // Set again in each round because the function refers to the variables of that round.
        f.FrKaisya->setChooser([&](const QList<THoujinRecord> &found) {
            offered = found;
            return c.choice;
        });
        f.FrKaisya->HoujinBtnClick();
        EXPECT_EQ(offered, search->answer);
        EXPECT_EQ(f.FrKaisya->Tourokubango->text(), c.registration);
        EXPECT_EQ(f.FrKaisya->PostNo->text(), c.postcode);
        // Only a choice that was made may mark the number for the save; after a cancel the flag
        // stays clear, so the stored number would not be written again.
        EXPECT_EQ(f.FrKaisya->Tourokubango->isModified(), c.choice >= 0);
    }
    EXPECT_TRUE(sink->shown.isEmpty());
}

TEST_F(SettingsDialog, ASearchThatFindsNothingOrCannotBeMadeChangesNothing) {
    struct Case {
        const char *what;
        QString name;
        bool online;
        std::optional<QString> failure;
        QStringList asked;
        QStringList shown;
    };
    // The column "asked" shows how far each case gets. Offline the search is not made at all,
    // while a failed one was made and its text is shown as it came. The blank name holds a
    // full-width and a half-width space; it ends without a search and without a message.
    const Case cases[] = {
        {"no corporation",
         QStringLiteral("該当なし交通"),
         true,
         std::nullopt,
         {QStringLiteral("該当なし交通")},
         {QStringLiteral("該当する法人が見つかりませんでした")}},
        {"search failed",
         QStringLiteral("山田"),
         true,
         QStringLiteral("法人番号システムに接続できませんでした"),
         {QStringLiteral("山田")},
         {QStringLiteral("法人番号システムに接続できませんでした")}},
        {"offline",
         QStringLiteral("山田"),
         false,
         std::nullopt,
         {},
         {QStringLiteral(
             "インターネットに接続されていません!!\r\nこの機能はご利用いただけません")}},
        {"blank name", QStringLiteral("　 "), true, std::nullopt, {}, {}},
    };
    TCtrlMstForm &f = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        f.FrKaisya->clear();
        sink->shown.clear();
        search->asked.clear();
        search->failure = c.failure;
        setInternetStateOverride(c.online);
        f.FrKaisya->KaisyaNM->setText(c.name);
        f.FrKaisya->HoujinBtnClick();
        EXPECT_EQ(search->asked, c.asked);
        EXPECT_EQ(shownTexts(*sink), c.shown);
        // The name stays exactly as typed, blanks included; trimming is for the search and not for
        // the field.
        EXPECT_EQ(f.FrKaisya->KaisyaNM->text(), c.name);
        EXPECT_TRUE(f.FrKaisya->Tourokubango->text().isEmpty());
        EXPECT_FALSE(f.FrKaisya->Tourokubango->isModified());
    }
}

TEST_F(SettingsDialog, TheInvoiceCheckOpensTheAgencysPageForAValidNumberOnly) {
    const QString notSet = QStringLiteral("法人番号が未設定のデータです");
    const QString badFormat = QStringLiteral("登録番号は「T」と13桁の数字で入力してください");
    const QString offline =
        QStringLiteral("インターネットに接続されていません!!\r\nこの機能はご利用いただけません");
    struct Case {
        QString number;
        bool online;
        QString opened;
        QString shown;
    };
    // The rows fix the order of the checks. The number of zeros is reported as not set even when
    // offline, so the number is judged before the connection. T12345678901&x has 14 characters
    // like a valid number, so counting the length is not enough: the 13 characters after the "T"
    // must be digits.
    const Case cases[] = {
        {QStringLiteral("T1234567890123"), true,
         QStringLiteral("https://www.invoice-kohyo.nta.go.jp/regno-search/"
                        "detail?selRegNo=1234567890123"),
         QString()},
        {QStringLiteral("T0000000000000"), true, QString(), notSet},
        {QStringLiteral("T0000000000000"), false, QString(), notSet},
        {QString(), true, QString(), badFormat},
        {QStringLiteral("T12345"), true, QString(), badFormat},
        {QStringLiteral("X1234567890123"), true, QString(), badFormat},
        {QStringLiteral("T12345678901&x"), true, QString(), badFormat},
        {QStringLiteral("T1234567890123"), false, QString(), offline},
    };
    TCtrlMstForm &f = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        sink->shown.clear();
        setInternetStateOverride(c.online);
        QStringList opened;
        // Collects the address in place of starting a browser. It is set in each round since it
        // writes to the list of that round. The "T" is not part of the number passed to the page.
        f.FrKaisya->setUrlOpener([&](const QUrl &url) {
            opened.append(url.toString(QUrl::FullyEncoded));
            return true;
        });
        f.FrKaisya->Tourokubango->setText(c.number);
        QTest::mouseClick(f.FrKaisya->InvoiceBtn, Qt::LeftButton);
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        EXPECT_EQ(shownTexts(*sink), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
    }
}

// The function does no checking of its own and must encode whatever it gets: & becomes %26, =
// becomes %3D, the space %20 and # becomes %23. Otherwise the text could end the parameter or add
// another one.
TEST(InvoiceRegistrationUrl, EscapesTheNumber) {
    EXPECT_EQ(InvoiceRegistrationUrl(QStringLiteral("12&a=b #")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.invoice-kohyo.nta.go.jp/regno-search/"
                             "detail?selRegNo=12%26a%3Db%20%23"));
}

TEST(HoujinSettingsFromIni, TakesTheApplicationIdFromTheConfiguration) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("vornex.ini")));
    // The file does not exist yet. A missing entry has to give an empty id and not an error.
    EXPECT_TRUE(HoujinSettingsFromIni(ini).applicationId.isEmpty());
    // The blanks around the id are dropped on reading, as the check for "abc" below shows. The
    // endpoint has no entry in this file and stays the built-in one.
    ini.WriteString(QStringLiteral("WebAPI"), QStringLiteral("HoujinAppId"),
                    QStringLiteral(" abc "));
    ini.WriteString(QStringLiteral("WebAPI"), QStringLiteral("HoujinCaFile"),
                    QStringLiteral("/x.pem"));
    const HoujinApiSettings settings = HoujinSettingsFromIni(ini);
    EXPECT_EQ(settings.applicationId, QStringLiteral("abc"));
    EXPECT_EQ(settings.caFile, QStringLiteral("/x.pem"));
    EXPECT_EQ(settings.endpoint, kHoujinApiEndpoint);
}

TEST_F(SettingsDialog, WithoutAnApplicationIdTheRealSearchSaysSo) {
    TCtrlMstForm &f = open();
    f.FrKaisya->setHoujinSearch(nullptr);
    f.FrKaisya->KaisyaNM->setText(QStringLiteral("山田交通"));
    f.FrKaisya->HoujinBtnClick();
    EXPECT_EQ(shownTexts(*sink), QStringList{QStringLiteral(
                                     "法人番号システムのアプリケーションIDが設定されていません")});
    EXPECT_TRUE(f.FrKaisya->Tourokubango->text().isEmpty());
}

// --- Printer page -----------------------------------------------------------------------------

TEST_F(SettingsDialog, PrinterRowsShowTheStoredPrinterAndTray) {
    // The prefixes Den, A4R, Sei and Ctm belong to the rows 0 to 3 of the page, each with a second
    // entry ending in "Bins" for the tray.
    IniFile &ini = *t->ini;
    const QString P = QStringLiteral("Printer");
    ini.WriteString(P, QStringLiteral("Den"), QStringLiteral("Slip-Printer"));
    ini.WriteString(P, QStringLiteral("DenBins"), QStringLiteral("Manual Feed"));
    // A4R not set: the default printer, its first tray.
    ini.WriteString(P, QStringLiteral("Sei"), QStringLiteral("Removed-Printer"));
    ini.WriteString(P, QStringLiteral("SeiBins"), QStringLiteral("Upper Tray"));
    ini.WriteString(P, QStringLiteral("Ctm"), QStringLiteral("Office-A4"));
    ini.WriteString(P, QStringLiteral("CtmBins"), QStringLiteral("Lower Tray"));

    struct Case {
        int row;
        QString printer;
        QStringList trays;
        QString tray;
    };
    const QStringList officeTrays = {QStringLiteral("Upper Tray"), QStringLiteral("Lower Tray")};
    // Row 2 names a printer that is no longer installed. Neither printer nor tray may be selected
    // there, although a tray of the stored name exists on Office-A4; falling back to the default
    // is meant for a row that was never set.
    const Case cases[] = {
        {0,
         QStringLiteral("Slip-Printer"),
         {QStringLiteral("Manual Feed")},
         QStringLiteral("Manual Feed")},
        {1, QStringLiteral("Office-A4"), officeTrays, QStringLiteral("Upper Tray")},
        {2, QString(), {}, QString()},
        {3, QStringLiteral("Office-A4"), officeTrays, QStringLiteral("Lower Tray")},
    };
    TCtrlMstForm &f = open();
    TFrPrinter *p = f.FrPrinter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        QComboBox *printer = p->printerLists[size_t(c.row)];
        QComboBox *tray = p->trayLists[size_t(c.row)];
        EXPECT_EQ(printer->currentIndex() >= 0 ? printer->currentText() : QString(), c.printer);
        QStringList trays;
        for (int i = 0; i < tray->count(); ++i)
            trays.append(tray->itemText(i));
        EXPECT_EQ(trays, c.trays);
        EXPECT_EQ(tray->currentIndex() >= 0 ? tray->currentText() : QString(), c.tray);
    }

    // Saving writes what the rows show. The removed printer becomes an empty entry, and the row
    // that was not set gets the default printer and its first tray by name.
    save();
    IniFile after(t.folder().file(QStringLiteral("vornex.ini")));
    // The default "?" tells an entry stored empty from one that is missing.
    EXPECT_EQ(after.ReadString(P, QStringLiteral("Sei"), QStringLiteral("?")), QString());
    EXPECT_EQ(after.ReadString(P, QStringLiteral("SeiBins"), QStringLiteral("?")), QString());
    EXPECT_EQ(after.ReadString(P, QStringLiteral("A4R"), QString()), QStringLiteral("Office-A4"));
    EXPECT_EQ(after.ReadString(P, QStringLiteral("A4RBins"), QString()),
              QStringLiteral("Upper Tray"));
    EXPECT_EQ(after.ReadString(P, QStringLiteral("CtmBins"), QString()),
              QStringLiteral("Lower Tray"));
}

TEST_F(SettingsDialog, ChoosingAnotherPrinterListsItsTraysWithTheFirstSelected) {
    TCtrlMstForm &f = open();
    TFrPrinter *p = f.FrPrinter;
    QComboBox *printer = p->SelectPrinter3;
    QComboBox *tray = p->SelectPrinter3a;
    // The second tray is selected first, so that finding index 0 after the printer has been
    // changed away and back proves a reset and not a selection that never moved.
    tray->setCurrentIndex(1);
    printer->setCurrentIndex(printer->findText(QStringLiteral("Slip-Printer")));
    emit printer->activated(printer->currentIndex());
    EXPECT_EQ(tray->count(), 1);
    EXPECT_EQ(tray->currentText(), QStringLiteral("Manual Feed"));
    printer->setCurrentIndex(printer->findText(QStringLiteral("Office-A4")));
    emit printer->activated(printer->currentIndex());
    EXPECT_EQ(tray->count(), 2);
    EXPECT_EQ(tray->currentIndex(), 0);
    EXPECT_EQ(p->SelectPrinter1a->currentText(), QStringLiteral("Upper Tray")); // other rows stay
}

TEST_F(SettingsDialog, ReportFoldersAreTheProgramsSubfoldersAndCanBeAdded) {
    // The folders must be there before open(), since the page lists them while loading. "doc" and
    // "intl" must not be offered but "DOC2" must, so the names are left out as whole names and not
    // by their beginning.
    QDir folder(t.folder().path());
    for (const char *name : {"Report", "Report2", "doc", "intl", "DOC2"})
        ASSERT_TRUE(folder.mkpath(QString::fromLatin1(name)));
    // Written in other letters than the folder on the disk. The page has to find it regardless of
    // case and show the name of the real folder.
    t->ini->WriteString(QStringLiteral("System"), QStringLiteral("ReportPath"),
                        QStringLiteral("REPORT2"));
    TCtrlMstForm &f = open();
    TFrPrinter *p = f.FrPrinter;
    QStringList listed;
    for (int i = 0; i < p->ReportPath->count(); ++i)
        listed.append(p->ReportPath->itemText(i));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("DOC2"), QStringLiteral("Report"),
                                   QStringLiteral("Report2")}));
    EXPECT_EQ(p->ReportPath->currentText(), QStringLiteral("Report2"));

    struct Case {
        QString typed;
        QString selected;
        QString shown;
    };
    const QString bad = QStringLiteral("フォルダ名に使用できない文字が含まれています");
    // The rows build on each other: the second selects "Report", and the refused ones after it
    // must leave that selection as it is. "report" matches the folder already listed and adds no
    // second entry.
    const Case cases[] = {
        {QStringLiteral("新帳票"), QStringLiteral("新帳票"), QString()},
        {QStringLiteral("report"), QStringLiteral("Report"), QString()}, // listed once
        {QStringLiteral("../outside"), QStringLiteral("Report"), bad},
        {QStringLiteral("a/b"), QStringLiteral("Report"), bad},
        {QStringLiteral(".."), QStringLiteral("Report"), bad},
        {QStringLiteral("  "), QStringLiteral("Report"),
         QStringLiteral("追加するフォルダ名を入力してください")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        sink->shown.clear();
        p->TuikaReport->setText(c.typed);
        QTest::mouseClick(p->TuikaBtn, Qt::LeftButton);
        EXPECT_EQ(p->ReportPath->currentText(), c.selected);
        EXPECT_EQ(shownTexts(*sink), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
    }
    // Three folders were found and only 新帳票 was added: the other five attempts must not have
    // lengthened the list.
    EXPECT_EQ(p->ReportPath->count(), 4);

    // Adding a name a second time selects the entry already there, and the save then stores it.
    p->TuikaReport->setText(QStringLiteral("新帳票"));
    QTest::mouseClick(p->TuikaBtn, Qt::LeftButton);
    save();
    EXPECT_EQ(IniFile(t.folder().file(QStringLiteral("vornex.ini")))
                  .ReadString(QStringLiteral("System"), QStringLiteral("ReportPath"), QString()),
              QStringLiteral("新帳票"));
}

TEST_F(SettingsDialog, AReportFolderThatIsNotThereStaysTheSetting) {
    // No such folder is made here. The name must still be listed and selected, or saving the
    // dialog untouched would replace the setting with another folder.
    t->ini->WriteString(QStringLiteral("System"), QStringLiteral("ReportPath"),
                        QStringLiteral("Branch"));
    TCtrlMstForm &f = open();
    EXPECT_EQ(f.FrPrinter->ReportPath->currentText(), QStringLiteral("Branch"));
    save();
    EXPECT_EQ(IniFile(t.folder().file(QStringLiteral("vornex.ini")))
                  .ReadString(QStringLiteral("System"), QStringLiteral("ReportPath"), QString()),
              QStringLiteral("Branch"));
}

// --- About page -------------------------------------------------------------------------------

TEST(SplashSize, TheLongSideBecomesHalfTheScreenWidth) {
    struct Case {
        QSize source;
        int screen;
        QSize expected;
    };
    // The long side becomes the screen width divided by two in whole numbers, and the short side
    // follows in proportion. For 1600 x 1200 on 1920 that is 960 and 1200 * 960 / 1600 = 720. For
    // 333 x 100 on 1000 it is 500 and 150.15, cut to 150. A source without width, or a screen so
    // narrow that half of it is 0, gives an invalid QSize.
    const Case cases[] = {
        {{400, 200}, 800, {400, 200}},  {{1600, 1200}, 1920, {960, 720}},
        {{300, 600}, 1000, {250, 500}}, // portrait: the height is the long side
        {{100, 50}, 1000, {500, 250}},  // small pictures are enlarged
        {{333, 100}, 1000, {500, 150}}, // fraction dropped
        {{500, 500}, 1001, {500, 500}}, // odd screen width: a = 500
        {{0, 100}, 1000, {}},           {{100, 100}, 1, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFrAbout::SplashSize(c.source, c.screen), c.expected)
            << c.source.width() << "x" << c.source.height() << " on " << c.screen;
}

TEST_F(SettingsDialog, TheAboutPageShowsTheVersionFields) {
    TCtrlMstForm &f = open();
    // Compared with the version functions and not with fixed texts, so a new version number does
    // not break the test.
    EXPECT_EQ(f.FrAbout->ProductLabel->text(), QStringLiteral("製品名: ") + GetVersionInfoText(4));
    EXPECT_EQ(f.FrAbout->VersionLabel->text(),
              QStringLiteral("バージョン ") + GetVersionInfoText(3));
    EXPECT_TRUE(f.FrAbout->CopyrightLabel->text().endsWith(QLatin1Char(' ') + GetLegalNotice()));
    EXPECT_EQ(f.FrAbout->Memo1->toPlainText(),
              GetVersionInfoText(2) + QLatin1Char('\n') + GetVersionInfoText(0));
}

TEST_F(SettingsDialog, TheSplashPictureIsScaledStoredAndCleared) {
    TCtrlMstForm &f = open();
    TFrAbout *a = f.FrAbout;
    EXPECT_TRUE(a->Image1->pixmap().isNull());

    QTemporaryDir pictures;
    const QString photo = pictures.filePath(QStringLiteral("photo.jpeg"));
    // A portrait picture, so the height is the long side that becomes half of the width passed
    // below.
    QImage source(300, 600, QImage::Format_RGB32);
    source.fill(QColor(200, 40, 40));
    ASSERT_TRUE(source.save(photo, "JPG"));
    const QString notAPicture = pictures.filePath(QStringLiteral("notes.jpg"));
    {
        // Named like a picture but holding plain text, so the end of the name alone would not tell
        // the two apart.
        QFile file(notAPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    a->setFileChooser([&] { return photo; });
    // 1000 stands for the screen width, which makes the result independent of the machine: 300 x
    // 600 becomes 250 x 500.
    a->ImageBtnClick(1000);
    // From here on this name hides the helper stored() in this test.
    const QString stored = t.folder().file(QStringLiteral("Sprash.jpg"));
    QImageReader reader(stored);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(250, 500));
    EXPECT_FALSE(a->Image1->pixmap().isNull());

    // Cancelled: nothing changes.
    a->setFileChooser([] { return QString(); });
    // An empty path from the chooser means cancelled, so the picture stored before must still have
    // its size.
    a->ImageBtnClick(1000);
    EXPECT_EQ(QImageReader(stored).size(), QSize(250, 500));

    // A file that is no picture is kept as it is.
    a->setFileChooser([&] { return notAPicture; });
    a->ImageBtnClick(1000);
    // The bytes must be those of the source, with no attempt to scale or to encode them again.
    QFile copied(stored);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("not a picture"));
    copied.close();

    // Cleared: the preview falls back to "Sprash.png", then to nothing.
    QImage png(40, 20, QImage::Format_RGB32);
    png.fill(Qt::blue);
    // The second file is written while "Sprash.jpg" is still there, so the clear has something to
    // fall back to. It must delete the jpg alone and leave this one.
    ASSERT_TRUE(png.save(t.folder().file(QStringLiteral("Sprash.png"))));
    QTest::mouseClick(a->ImageClearBtn, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_FALSE(a->Image1->pixmap().isNull());
    QFile::remove(t.folder().file(QStringLiteral("Sprash.png")));
    // The file was removed behind the page's back, so the preview has to be asked to look again.
    a->ShowSplashPreview();
    EXPECT_TRUE(a->Image1->pixmap().isNull());
    EXPECT_TRUE(sink->shown.isEmpty()) << shownTexts(*sink).join(u'|').toStdString();
}

TEST_F(SettingsDialog, InitialSettingsRunTheConfiguredProgramAndWaitForIt) {
    const QString marker = t.folder().file(QStringLiteral("option-ran"));
    const QString script = t.folder().file(QStringLiteral("option.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script sleeps before it writes the marker. A dialog that started it without waiting
        // would go on while the file is still missing, and the check below would notice. The block
        // around this closes the file before it is run.
        file.write("#!/bin/sh\nsleep 0.2\necho done > \"" + QFile::encodeName(marker) + "\"\n");
    }
    // A newly written file is not executable, and the script could not be started without this
    // permission.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    t->ini->WriteString(QStringLiteral("System"), QStringLiteral("OptionProgram"), script);

    TCtrlMstForm &f = open();
    QTest::mouseClick(f.FrAbout->InitBtn, Qt::LeftButton);
    // RunProgram waited for the end: the file is there, and the dialog usable again.
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(sink->shown.isEmpty()) << shownTexts(*sink).join(u'|').toStdString();

    // A program that cannot be found must give one error message and leave the dialog enabled, as
    // it is after a successful run.
    const QString missing = t.folder().file(QStringLiteral("no-such-option"));
    t->ini->WriteString(QStringLiteral("System"), QStringLiteral("OptionProgram"), missing);
    QTest::mouseClick(f.FrAbout->InitBtn, Qt::LeftButton);
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->shown[0].text.startsWith(
        QStringLiteral("指定されたプログラムまたはファイルが見つかりません")));
    EXPECT_TRUE(f.isEnabled());
}

// --- Look -------------------------------------------------------------------------------------

// The fields stacked under one another on a page start at one left edge, also where some of them
// sit in a group box.
TEST_F(SettingsDialog, FieldsStackedUnderOneAnotherLineUp) {
    TCtrlMstForm &f = open();
    const TFrKaisya *k = f.FrKaisya;
    const TFrSystem *s = f.FrSystem;
    // Each row is a tab and the fields that form one column on its page. A field added to such a
    // column belongs in this list.
    const struct {
        int tab;
        QList<QWidget *> fields;
    } columns[] = {
        {0,
         {k->KaisyaNM, k->PostNo, k->Address, k->TelNo, k->FaxNo, k->Simebi, k->Tourokubango,
          k->Ginkou, k->Siten, k->Syurui, k->Kouzabangou, k->Meigi}},
        {1, {s->tenka, s->zei}},
    };
    for (const auto &c : columns) {
        f.TabSet1->setCurrentIndex(c.tab);
        // Lets the layout of the page just shown settle; positions read earlier could be those
        // from before it was visible.
        QApplication::processEvents();
        const QWidget *page = f.pages[c.tab];
        // Measured in the coordinates of the page, because a field inside a group box has a
        // position relative to that box. The first field sets the edge for the others.
        const int left = c.fields.first()->mapTo(page, QPoint(0, 0)).x();
        for (const QWidget *field : c.fields)
            EXPECT_EQ(field->mapTo(page, QPoint(0, 0)).x(), left)
                << "tab " << c.tab << ": " << field->objectName().toStdString();
    }
}

// Every caption of every page fits its widget, in the Japanese screen font. With
// VORNEX_SCREENSHOT_DIR set, the pages are also written there as PNG files to be looked at.
TEST_F(SettingsDialog, EveryCaptionFitsOnEveryPage) {
    TCtrlMstForm &f = open();
    // Without the variable this is empty and no picture is written; the checks are the same either
    // way.
    const QString shots = qEnvironmentVariable("VORNEX_SCREENSHOT_DIR");
    for (int tab = 0; tab < f.TabSet1->count(); ++tab) {
        f.TabSet1->setCurrentIndex(tab);
        QApplication::processEvents();
        if (!shots.isEmpty())
            f.grab().save(QDir(shots).filePath(QStringLiteral("settings-page%1.png").arg(tab)));
        const QWidget *page = f.pages[tab];
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            // Only widgets that show a caption are measured. Others, such as line edits, are
            // covered by the overlap check below.
            const bool captioned = qobject_cast<QLabel *>(w) ||
                                   qobject_cast<QAbstractButton *>(w) ||
                                   qobject_cast<QComboBox *>(w);
            if (!captioned)
                continue;
            SCOPED_TRACE(w->objectName().toStdString());
            // Compared with the smallest size the widget says it needs for its caption, which
            // depends on the font in use.
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << "tab " << tab;
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << "tab " << tab;
            // Inside the page, not cut off at its edges.
            const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
            EXPECT_TRUE(page->rect().contains(inPage)) << "tab " << tab;
        }
        // No two visible widgets of the page cover each other unless one holds the other.
        const QList<QWidget *> all = page->findChildren<QWidget *>();
        for (QWidget *a : all) {
            for (QWidget *b : all) {
                // Comparing the pointers takes each pair once and skips a widget paired with
                // itself. Only widgets with the same parent are compared, since geometry() is
                // relative to the parent, and windows are left out because theirs is relative to
                // the screen.
                if (a >= b || !a->isVisible() || !b->isVisible() || a->isAncestorOf(b) ||
                    b->isAncestorOf(a) || a->parentWidget() != b->parentWidget() || a->isWindow() ||
                    b->isWindow())
                    continue;
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << "tab " << tab << ": " << a->objectName().toStdString() << " ("
                    << a->metaObject()->className() << ") and " << b->objectName().toStdString()
                    << " (" << b->metaObject()->className() << ")";
            }
        }
    }
    for (QToolButton *button : {f.SaveBtn, f.ClearBtn, f.ESCBtn})
        EXPECT_GE(button->width(), button->sizeHint().width());
}

// This PC's database connection from the system page: tried before anything is stored, each
// refusal named, and once it works the database and user in vornex.ini, the password in the
// credential store and nowhere else.
TEST_F(SettingsDialog, TheDatabaseConnectionIsStoredOnlyOnceItWorks) {
    // The store is shared by the whole process. It is exchanged for one in memory, so the test
    // neither reads nor changes the real passwords, and the last line of the test puts the
    // previous one back.
    const auto store = std::make_shared<MemoryCredentialStore>();
    const auto previousStore = setCredentialStore(store);
    TCtrlMstForm &f = open();
    f.TabSet1->setCurrentIndex(1);
    TFrSystem *s = f.FrSystem;
    const QString iniFile = t.folder().file(QStringLiteral("vornex.ini"));
    const QString database = t.database().path();
    EXPECT_TRUE(s->DbLabel->text().contains(database)) << s->DbLabel->text().toStdString();
    EXPECT_TRUE(s->DbLabel->text().contains(QStringLiteral("SYSDBA")));

    QTest::mouseClick(s->DbConnectBtn, Qt::LeftButton);
    // The click returns with the form still open, so the form does not wait in a loop of its own
    // and the test can work with it directly.
    TDbConnectForm *d = s->DbConnectForm;
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->DatabaseEdit->text(), database);
    EXPECT_EQ(d->UserEdit->text(), QStringLiteral("SYSDBA"));
    // The box starts empty: the password is not read back into the form, and the echo mode hides
    // what is typed.
    EXPECT_TRUE(d->PasswordEdit->text().isEmpty());
    EXPECT_EQ(d->PasswordEdit->echoMode(), QLineEdit::Password);

    // Fills in the three boxes and presses connect. The boxes are cleared first, since after a
    // refusal they keep their content, and the messages are cleared so that each attempt can be
    // checked for exactly one.
    const auto attempt = [&](const QString &path, const QString &user, const QString &password) {
        for (auto [edit, text] : {std::pair{d->DatabaseEdit, path}, std::pair{d->UserEdit, user},
                                  std::pair{d->PasswordEdit, password}}) {
            edit->clear();
            QTest::keyClicks(edit, text);
        }
        sink->shown.clear();
        QTest::mouseClick(d->ConnectBtn, Qt::LeftButton);
    };
    const struct {
        const char *name;
        QString path;
        QString user;
        QString says;
    } refusals[] = {
        {"missing file", QDir(t.folder().path()).filePath(QStringLiteral("none.fdb")),
         QStringLiteral("sysdba"), QStringLiteral("none.fdb」がありません")},
        {"not the owner", database, QStringLiteral("clerk"),
         QStringLiteral("利用者 CLERK にはこのデータベースを使う権限がありません")},
        {"no database", QString(), QStringLiteral("sysdba"),
         QStringLiteral("接続先を入力してください。")},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        attempt(r.path, r.user, QStringLiteral("secret"));
        ASSERT_EQ(sink->shown.size(), 1u);
        EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
        EXPECT_TRUE(sink->shown[0].text.contains(r.says)) << sink->shown[0].text.toStdString();
        // A refused attempt must leave no trace: no user name in vornex.ini and no password under
        // that user's key in the store.
        EXPECT_FALSE(
            IniFile(iniFile).ValueExists(QStringLiteral("database"), QStringLiteral("UserName")));
        EXPECT_FALSE(store->read(QStringLiteral("database/") + r.user.toUpper()).has_value());
        EXPECT_EQ(d->PasswordEdit->text(), QStringLiteral("secret")); // kept for a correction
    }

    // The same password as before, now with the right path and user. The user typed as "sysdba" is
    // stored in upper case, both in the ini file and in the key of the credential store.
    attempt(database, QStringLiteral("sysdba"), QStringLiteral("secret"));
    ASSERT_EQ(sink->shown.size(), 1u);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Information);
    EXPECT_TRUE(sink->shown[0].text.startsWith(QStringLiteral("接続できました")));
    IniFile ini(iniFile);
    EXPECT_EQ(ini.ReadString(QStringLiteral("database"), QStringLiteral("DatabaseName"), {}),
              database);
    EXPECT_EQ(ini.ReadString(QStringLiteral("database"), QStringLiteral("UserName"), {}),
              QStringLiteral("SYSDBA"));
    EXPECT_EQ(store->read(QStringLiteral("database/SYSDBA")), QStringLiteral("secret"));
    // Searches the raw bytes of the file, so the password would be noticed under any section or
    // key.
    QFile written(iniFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains("secret"));
    // After a success the box is emptied, unlike after a refusal, where the password stays for a
    // correction.
    EXPECT_TRUE(d->PasswordEdit->text().isEmpty());

    QTest::mouseClick(d->CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    setCredentialStore(previousStore);
}
