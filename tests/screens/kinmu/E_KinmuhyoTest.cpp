// The work schedule entry driven as a clerk drives it: the driver typed with Enter, the month
// picked, the day rows typed key by key on the real window (offscreen, a fresh embedded
// database), the cursor keys, the computed other hours and the silver rows, the checks and the
// questions of a save, what a save or delete stored (read back through the record and the
// print's query), a day the database refuses, the working-time marks and the print.

#include "E_Kinmuhyo.h"
#include "Kinmuhyo.h"

#include "ClerkInput.h"
#include "ControlKeys.h"
#include "DM_Kinmu.h"
#include "DM_Nippou.h"
#include "DM_Untensya.h"
#include "DataModuleFixture.h"
#include "Kurikoshi.h"
#include "Queries.h"
#include "RecordingMessageSink.h"
#include "TblRec.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

using kinmu::TMeisaiData;

const QString kAskSave = QStringLiteral("保存してもよろしいですか？");
const QString kAskDelete = QStringLiteral("データを削除してもよろしいですか？");
const QDate kFeb2024(2024, 2, 1);

// The print screen the entry prints through, its preview read instead of shown.
class CapturedPrint : public TKinmuhyoForm {
public:
    int previews = 0;
    DataSet previewed;
    QString driver;
    QDate month;

protected:
    void PreviewReport() override {
        ++previews;
        previewed = frxRepo.dataSet();
        driver = UntensyuCD->text();
        month = YMHiduke->date();
    }
};

class Entry : public TE_KinmuhyoForm {
public:
    QString chosen;           // the driver chosen in the search list; none: nothing chosen
    QStringList searchedWith; // the keywords the search list was opened with
    std::unique_ptr<CapturedPrint> print = std::make_unique<CapturedPrint>();

protected:
    QString ChooseCode(const QString &, const QString &, const QString &keyword) override {
        searchedWith << keyword;
        return chosen;
    }
    TKinmuhyoForm &PrintScreen() override { return *print; }
};

class E_KinmuhyoTest : public ::testing::Test {
protected:
    void SetUp() override {
        TUntensyaRec driver;
        driver.setCODES(QStringLiteral("0007"));
        driver.SetField(QStringLiteral("NAME"), QStringLiteral("山田一郎"));
        ASSERT_TRUE(driver.RecWrite());
        // Months of 2024 may still be edited.
        t->SetCtlNum(QStringLiteral("editblock"), 240);
        form.show();
        form.activateWindow();
        QApplication::setActiveWindow(&form);
    }

    // Driver 7 typed with Enter, then the month picked.
    void openMonth(const QDate &month) { openMonthOf(QStringLiteral("7"), month); }
    void openMonthOf(const QString &code, const QDate &month) {
        typeInto(form.UntensyuCD, code);
        pressKey(Qt::Key_Return);
        form.YMHiduke->setDate(month);
    }
    static void storeDriver(const QString &code, const QString &name) {
        TUntensyaRec driver;
        driver.setCODES(code);
        driver.SetField(QStringLiteral("NAME"), name);
        ASSERT_TRUE(driver.RecWrite());
    }
    TMeisaiData *row(int day) { return form.ddat.at(day - 1); }
    // A day's clock-in and clock-out typed as the clerk types them.
    void typeTimes(int day, const QString &in, const QString &out) {
        typeInto(row(day)->Syusya, in);
        typeInto(row(day)->Taisya, out);
    }
    void save(std::initializer_list<bool> answers) {
        sink->shown.clear();
        sink->answers = answers;
        form.UntensyuCD->setFocus();
        pressKey(Qt::Key_F2);
    }
    QStringList shown() const {
        QStringList texts;
        for (const auto &s : sink->shown)
            texts << s.text;
        return texts;
    }
    // The live days of a driver (0007 unless named) in the month of `month`, as the print reads
    // them: "day|in|out".
    static QStringList storedDays(const QDate &month,
                                  const QString &driver = QStringLiteral("0007")) {
        const DataSet rows =
            query::WorkScheduleRows(month, month.addDays(month.daysInMonth() - 1), driver);
        QStringList days;
        for (int r = 0; r < rows.rowCount(); ++r)
            days << QStringLiteral("%1|%2|%3")
                        .arg(rows.value(r, u"HIDUKE").toString(),
                             rows.value(r, u"T30_SYUKKIN").toString(),
                             rows.value(r, u"T30_TAISYA").toString());
        return days;
    }
    TestDataModule t;
    ScopedRecordingSink sink;
    Entry form;
};

TEST_F(E_KinmuhyoTest, February2024ShowsAndSaves29DaysAndSavedAgainIsAnUpdate) {
    openMonth(kFeb2024);
    EXPECT_EQ(form.UntensyuCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("山田一郎"));
    EXPECT_FALSE(form.DeleteBtn->isEnabled()) << "nothing stored yet";
    for (int day = 1; day <= 31; ++day)
        EXPECT_EQ(row(day)->LinePanel->isVisible(), day <= 29) << day;

    typeInto(row(1)->YoteiSyusya, QStringLiteral("0800"));
    typeTimes(1, QStringLiteral("0830"), QStringLiteral("1745"));
    typeInto(row(29)->Tekiyou, QStringLiteral("有休"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});

    QStringList expected;
    for (int day = 1; day <= 29; ++day)
        expected << (day == 1 ? QStringLiteral("1|10830|11745")
                              : QStringLiteral("%1|10000|10000").arg(day));
    EXPECT_EQ(storedDays(kFeb2024), expected) << "every day of the month, empty ones included";
    EXPECT_TRUE(storedDays(QDate(2024, 3, 1)).isEmpty()) << "no 30th or 31st spilling over";
    TKinmuDataRec k;
    ASSERT_TRUE(k.RecRead(QStringLiteral("0007"), QDate(2024, 2, 29), 0));
    EXPECT_EQ(k.TEKIYOU(), QStringLiteral("有休"));
    EXPECT_EQ(k.SYSINFO().trimmed(), QStringLiteral("勤務表入力で登録"));
    EXPECT_TRUE(form.UntensyuCD->text().isEmpty()) << "a save clears the screen";

    // The month read again shows what was stored, as hours and minutes, and saves as an update.
    openMonth(kFeb2024);
    EXPECT_EQ(row(1)->Syusya->text(), QStringLiteral("08:30"));
    EXPECT_EQ(row(1)->YoteiSyusya->Digits(), QStringLiteral("0800"));
    EXPECT_TRUE(form.DeleteBtn->isEnabled());
    EXPECT_TRUE(form.PrintBtn->isEnabled());
    typeTimes(2, QStringLiteral("0900"), QStringLiteral("1800"));
    save({true});
    ASSERT_TRUE(k.RecRead(QStringLiteral("0007"), QDate(2024, 2, 2), 0));
    EXPECT_EQ(k.SYUKKIN(), QStringLiteral("0900"));
    EXPECT_EQ(k.SYSINFO().trimmed(), QStringLiteral("勤務表入力で更新"));
    EXPECT_TRUE(k.RecRead(QStringLiteral("0007"), QDate(2024, 2, 2), 1)) << "the first save kept";
}

TEST_F(E_KinmuhyoTest, CursorKeysWrapAtTheRowEndsAndAtTheMonthsLastDay) {
    openMonth(kFeb2024);
    row(1)->Syusya->setFocus();
    pressKey(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), row(29)->Syusya) << "from the 1st to the 29th";
    pressKey(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), row(1)->Syusya) << "from the 29th to the 1st";
    pressKey(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), row(2)->Syusya);
    row(2)->YoteiSyusya->setFocus();
    pressKey(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), row(2)->Tekiyou) << "from the planned start";
    pressKey(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), row(2)->YoteiSyusya) << "from the remark";

    // In a month of 31 days the wrap is at the 31st.
    form.YMHiduke->setDate(QDate(2024, 3, 1));
    row(31)->Handru->setFocus();
    pressKey(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), row(1)->Handru);
}

TEST_F(E_KinmuhyoTest, OtherHoursAreComputedAndEmptyRowsShowInSilver) {
    openMonth(QDate(2024, 5, 1));
    TMeisaiData *r = row(3);
    const QColor silver(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(r->Tekiyou->palette().color(QPalette::Text), silver);
    EXPECT_NE(r->GyouNumber->palette().color(QPalette::WindowText), silver)
        << "the day number keeps its colour";

    typeInto(r->Soujikan, QStringLiteral("8.0"));
    typeInto(r->Jikangai, QStringLiteral("1.5"));
    typeInto(r->Sinya, QStringLiteral("0.5"));
    typeInto(r->Handru, QStringLiteral("5.0"));
    pressKey(Qt::Key_Right); // leaving the wheel hours
    EXPECT_DOUBLE_EQ(r->Sonota->value(), 1.0);
    EXPECT_NE(r->Soujikan->palette().color(QPalette::Text), silver);
    typeInto(r->Handru, QStringLiteral("10"));
    pressKey(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(r->Sonota->value(), -4.0) << "a negative result stands";

    // A remark alone makes a row no longer empty.
    TMeisaiData *other = row(4);
    typeInto(other->Tekiyou, QStringLiteral("公休"));
    EXPECT_EQ(other->YoteiSyusya->palette().color(QPalette::Text), silver) << "until it is left";
    pressKey(Qt::Key_Left);
    EXPECT_NE(other->YoteiSyusya->palette().color(QPalette::Text), silver);

    save({true});
    TKinmuDataRec k;
    ASSERT_TRUE(k.RecRead(QStringLiteral("0007"), QDate(2024, 5, 3), 0));
    EXPECT_DOUBLE_EQ(k.SOUJIKAN(), 8.0);
    EXPECT_DOUBLE_EQ(k.HANDLE(), 10.0);
    EXPECT_DOUBLE_EQ(k.SONOTA(), -4.0);
}

TEST_F(E_KinmuhyoTest, TheCarryOverLimitAndTheDriverAreCheckedBeforeAnyQuestion) {
    t->SetCtlNum(QStringLiteral("editblock"), 12);
    form.ClearBtnClick();
    const QDate limit =
        KurikoshiCutoff(QDate::currentDate(), 12).addDays(-1); // the carry-over date
    const QString refused = QStringLiteral("データ繰越日より前の日付(") +
                            limit.toString(QStringLiteral("yyyy/MM/dd")) +
                            QStringLiteral("以前)は指定できません");
    EXPECT_EQ(form.Kurikoshibi, limit);

    // No driver: the driver's message; no driver and an old month: the month's, the later.
    save({});
    EXPECT_EQ(shown(), QStringList{QStringLiteral("[必須]運転者コードが正しく設定されていません")});
    EXPECT_EQ(QApplication::focusWidget(), form.UntensyuCD);

    openMonth(QDate(limit.year(), limit.month(), 1));
    save({});
    EXPECT_EQ(shown(), QStringList{refused});
    EXPECT_EQ(QApplication::focusWidget(), form.YMHiduke);
    EXPECT_TRUE(storedDays(QDate(limit.year(), limit.month(), 1)).isEmpty());

    const QDate next = limit.addDays(1);
    form.YMHiduke->setDate(next);
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    EXPECT_EQ(storedDays(next).size(), next.daysInMonth());
}

TEST_F(E_KinmuhyoTest, AnUnknownCodeOpensTheDriverSearchWithThatCode) {
    form.chosen = QStringLiteral("0007");
    typeInto(form.UntensyuCD, QStringLiteral("99"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(form.searchedWith, QStringList{QStringLiteral("0099")});
    EXPECT_EQ(form.UntensyuCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("山田一郎"));
}

TEST_F(E_KinmuhyoTest, DeleteKeepsTheDaysOfADailyReport) {
    const QDate may(2024, 5, 1);
    openMonth(may);
    for (int day : {2, 3, 10, 11})
        typeTimes(day, QStringLiteral("0800"), QStringLiteral("1700"));
    save({true});
    ASSERT_EQ(storedDays(may).size(), 31);
    // Daily reports of the driver on the 3rd and 10th (their clock-in and clock-out live in the
    // work schedule), and one of another driver on the 11th.
    double number = 1;
    for (const auto &[day, driver] :
         {std::pair{3, "0007"}, std::pair{10, "0007"}, std::pair{11, "0008"}}) {
        TNippouHederRec h;
        h.RecRead(0, 0);
        h.setCODES(number++);
        h.setDATES(QDate(2024, 5, day));
        h.setUNNTENNS(QString::fromLatin1(driver));
        ASSERT_TRUE(h.RecWrite());
    }

    openMonth(may);
    sink->shown.clear();
    sink->answers = {false};
    form.UntensyuCD->setFocus();
    pressKey(Qt::Key_F5);
    EXPECT_EQ(shown(), QStringList{kAskDelete});
    EXPECT_EQ(storedDays(may).size(), 31) << "No deletes nothing";

    sink->shown.clear();
    sink->answers = {true};
    pressKey(Qt::Key_F5);
    EXPECT_EQ(storedDays(may),
              (QStringList{QStringLiteral("3|10800|11700"), QStringLiteral("10|10800|11700")}));
    TKinmuDataRec k;
    EXPECT_TRUE(k.RecRead(QStringLiteral("0007"), QDate(2024, 5, 2), 1))
        << "a deleted day keeps its history";
    EXPECT_TRUE(form.UntensyuCD->text().isEmpty());
}

TEST_F(E_KinmuhyoTest, ADayTheDatabaseRefusesCancelsTheWholeMonthAndKeepsTheScreen) {
    const QDate may(2024, 5, 1);
    openMonth(may);
    typeTimes(1, QStringLiteral("0830"), QStringLiteral("1730"));
    save({true});
    ASSERT_EQ(storedDays(may).size(), 31);

    // The 1st changed and a remark the database cannot hold on the 15th.
    openMonth(may);
    typeTimes(1, QStringLiteral("0900"), QStringLiteral("1800"));
    typeInto(row(15)->Tekiyou, QStringLiteral("①番乗場"));
    save({true});
    const QStringList messages = shown();
    ASSERT_EQ(messages.size(), 3) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.at(1), QStringLiteral("勤務表入力で更新に失敗しました"));
    EXPECT_TRUE(messages.at(2).startsWith(QStringLiteral("「15日の摘要」")))
        << messages.at(2).toStdString();
    EXPECT_FALSE(t->FDTransaction1.isActive());

    EXPECT_EQ(storedDays(may).first(), QStringLiteral("1|10830|11730"))
        << "the days written before the refused one were rolled back";
    TKinmuDataRec k;
    ASSERT_TRUE(k.RecRead(QStringLiteral("0007"), QDate(2024, 5, 1), 0));
    EXPECT_FALSE(k.RecRead(QStringLiteral("0007"), QDate(2024, 5, 1), 1)) << "no second version";

    EXPECT_EQ(row(1)->Syusya->text(), QStringLiteral("09:00")) << "the screen as typed";
    EXPECT_EQ(row(15)->Tekiyou->text(), QStringLiteral("①番乗場"));
    EXPECT_EQ(QApplication::focusWidget(), row(15)->Tekiyou);

    // A remark corrected, the same screen saves.
    typeInto(row(15)->Tekiyou, QStringLiteral("一番乗場"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    EXPECT_EQ(storedDays(may).first(), QStringLiteral("1|10900|11800"));
}

TEST_F(E_KinmuhyoTest, WorkingTimeMarksFollowTheTypingAndTheDriversShiftType) {
    const QDate may(2024, 5, 1);
    openMonth(may);
    EXPECT_EQ(form.KinmuKeitai->currentText(), QStringLiteral("日勤"));
    typeTimes(1, QStringLiteral("0700"), QStringLiteral("2030")); // 13:30, a caution
    typeTimes(2, QStringLiteral("0430"), QStringLiteral("1500")); // 8:00 of rest, a violation
    const QColor white(Qt::white);
    EXPECT_NE(row(1)->Taisya->palette().color(QPalette::Base), white);
    EXPECT_NE(row(2)->Syusya->palette().color(QPalette::Base), white);
    EXPECT_EQ(row(2)->Taisya->palette().color(QPalette::Base), white) << "10:30 is within";
    EXPECT_EQ(row(1)->Taisya->toolTip(), QStringLiteral("拘束時間 13:30"));
    EXPECT_EQ(form.KijunPanel->text(),
              QStringLiteral("日勤　拘束時間 月計 24:00／上限 288:00　注意 1件　違反 1件"));

    // As an alternate-day driver the 13:30 is within; the rest is under 22 hours.
    form.KinmuKeitai->setCurrentIndex(1);
    EXPECT_EQ(form.KijunPanel->text(),
              QStringLiteral("隔日勤務　拘束時間 月計 24:00／上限 262:00　注意 0件　違反 1件"));
    save({true});
    EXPECT_EQ(t->GetCtlNum(ctl::KinmuShiftKey(QStringLiteral("0007")), 0), 1)
        << "the shift type is the driver's, saved with the month";
    openMonth(may);
    EXPECT_EQ(form.KinmuKeitai->currentIndex(), 1);
    EXPECT_EQ(storedDays(may).size(), 31) << "marks never refuse a save";
}

TEST_F(E_KinmuhyoTest, PrintShowsTheDriversMonthThroughThePrintScreen) {
    const QDate may(2024, 5, 1);
    openMonth(may);
    EXPECT_FALSE(form.PrintBtn->isEnabled());
    typeTimes(1, QStringLiteral("0830"), QStringLiteral("1730"));
    save({true});
    openMonth(may);
    form.UntensyuCD->setFocus();
    pressKey(Qt::Key_F8);
    ASSERT_EQ(form.print->previews, 1);
    EXPECT_EQ(form.print->driver, QStringLiteral("0007"));
    EXPECT_EQ(form.print->month.month(), 5);
    EXPECT_EQ(form.print->previewed.rowCount(), 31);
    EXPECT_FALSE(form.print->isVisible()) << "the print screen's own window is not shown";

    // From a day's box as from the code: one key, one print.
    row(1)->Syusya->setFocus();
    pressKey(Qt::Key_F8);
    EXPECT_EQ(form.print->previews, 2);
}

TEST_F(E_KinmuhyoTest, LeavingThePickerKeepsWhatWasTypedUnlessTheMonthChanged) {
    const QDate may(2024, 5, 1);
    openMonth(may);
    typeTimes(5, QStringLiteral("0800"), QStringLiteral("1700"));
    // Back to the picker and out again, the month unchanged: the typed day stays.
    form.YMHiduke->setFocus();
    row(1)->YoteiSyusya->setFocus();
    EXPECT_EQ(row(5)->Syusya->Digits(), QStringLiteral("0800"));
    // Another month is read.
    form.YMHiduke->setDate(QDate(2024, 6, 1));
    EXPECT_TRUE(row(5)->Syusya->IsEmptyTime());
}

// A code typed over the driver shown, without Enter, is never the driver a save or a delete acts
// on: F2 and F5 refuse it naming the box and leave both drivers' days as they were. Leaving the
// box looks the new driver up; a code that is the shown driver's by the code rule ("7") saves.
TEST_F(E_KinmuhyoTest, ACodeTypedOverTheShownDriverIsLookedUpNeverSavedOrDeletedUnderIt) {
    storeDriver(QStringLiteral("0008"), QStringLiteral("佐藤二郎"));
    const QDate may(2024, 5, 1);
    openMonthOf(QStringLiteral("8"), may);
    typeInto(row(1)->YoteiSyusya, QStringLiteral("0800"));
    typeTimes(1, QStringLiteral("0810"), QStringLiteral("1700"));
    save({true});
    openMonth(may);
    typeTimes(1, QStringLiteral("0900"), QStringLiteral("1800"));
    save({true});
    const QStringList days7 = storedDays(may);
    const QStringList days8 = storedDays(may, QStringLiteral("0008"));
    ASSERT_EQ(days8.size(), 31);
    ASSERT_EQ(days8.first(), QStringLiteral("1|10810|11700"));

    const struct {
        const char *name;
        int key;
        QString action;
    } cases[] = {{"F2", Qt::Key_F2, QStringLiteral("保存")},
                 {"F5", Qt::Key_F5, QStringLiteral("削除")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openMonth(may);
        ASSERT_EQ(form.ShownDriver(), QStringLiteral("0007"));
        typeInto(form.UntensyuCD, QStringLiteral("0008")); // no Enter
        sink->shown.clear();
        sink->answers = {true, true};
        pressKey(c.key);
        EXPECT_EQ(shown(), QStringList{QStringLiteral("運転者コード(0008)は表示中の運転者(0007)と"
                                                      "異なります。\r\nEnterキーで運転者を読み込"
                                                      "んでから") +
                                       c.action + QStringLiteral("してください")});
        EXPECT_EQ(QApplication::focusWidget(), form.UntensyuCD);
        EXPECT_EQ(storedDays(may, QStringLiteral("0008")), days8);
        EXPECT_EQ(storedDays(may), days7);
        TKinmuDataRec k;
        EXPECT_FALSE(k.RecRead(QStringLiteral("0008"), may, 1)) << "no version pushed aside";
    }

    // Leaving the box looks the code up: 0008's month is shown.
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(form.ShownDriver(), QStringLiteral("0008"));
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("佐藤二郎"));
    EXPECT_EQ(row(1)->YoteiSyusya->Digits(), QStringLiteral("0800"));

    // "7" over driver 0007 is 0007 by the code rule: it saves, under 0007.
    openMonth(may);
    typeTimes(2, QStringLiteral("0700"), QStringLiteral("1600"));
    typeInto(form.UntensyuCD, QStringLiteral("7"));
    save({true});
    EXPECT_EQ(shown(), QStringList{kAskSave});
    EXPECT_EQ(storedDays(may).at(1), QStringLiteral("2|10700|11600"));
    EXPECT_EQ(storedDays(may, QStringLiteral("0008")), days8);
}

// Another driver looked up over a month with typed days asks first; No keeps the days and the
// driver shown.
TEST_F(E_KinmuhyoTest, LookingUpAnotherDriverAsksBeforeDroppingWhatWasTyped) {
    storeDriver(QStringLiteral("0008"), QStringLiteral("佐藤二郎"));
    const QString question = QStringLiteral(
        "入力した内容は保存されていません。\r\n破棄して運転者を読み込んでもよろしいですか？");
    const QDate may(2024, 5, 1);
    openMonth(may);
    typeTimes(3, QStringLiteral("0800"), QStringLiteral("1700"));
    for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Return)}) {
        typeInto(form.UntensyuCD, QStringLiteral("8"));
        sink->shown.clear();
        sink->answers = {false};
        pressKey(key);
        EXPECT_EQ(shown(), QStringList{question});
        EXPECT_EQ(form.UntensyuCD->text(), QStringLiteral("0007"));
        EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("山田一郎"));
        EXPECT_EQ(form.ShownDriver(), QStringLiteral("0007"));
        EXPECT_EQ(row(3)->Syusya->Digits(), QStringLiteral("0800"));
    }
    typeInto(form.UntensyuCD, QStringLiteral("8"));
    sink->shown.clear();
    sink->answers = {true};
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_EQ(form.ShownDriver(), QStringLiteral("0008"));
    EXPECT_TRUE(row(3)->Syusya->IsEmptyTime());
    EXPECT_TRUE(storedDays(may).isEmpty()) << "nothing was saved";
}

// A month of the closed period cannot be deleted, as it cannot be saved.
TEST_F(E_KinmuhyoTest, AMonthBeforeTheCarryOverLimitCannotBeDeleted) {
    const QDate limit = KurikoshiCutoff(QDate::currentDate(), 2).addDays(-1);
    const QDate closed(limit.year(), limit.month(), 1);
    openMonth(closed);
    typeTimes(1, QStringLiteral("0800"), QStringLiteral("1700"));
    save({true});
    ASSERT_EQ(storedDays(closed).size(), closed.daysInMonth());

    t->SetCtlNum(QStringLiteral("editblock"), 2);
    pressKey(Qt::Key_F4);
    openMonth(closed);
    ASSERT_TRUE(form.DeleteBtn->isEnabled());
    sink->shown.clear();
    sink->answers = {true};
    pressKey(Qt::Key_F5);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("データ繰越日より前の日付(") +
                                   limit.toString(QStringLiteral("yyyy/MM/dd")) +
                                   QStringLiteral("以前)は指定できません")});
    EXPECT_EQ(QApplication::focusWidget(), form.YMHiduke);
    EXPECT_EQ(storedDays(closed).size(), closed.daysInMonth());
}

// The month is typed into its picker as digits, as the clerk types dates.
TEST_F(E_KinmuhyoTest, TheMonthIsTypedAsDigits) {
    const QDate may(2024, 5, 1);
    openMonth(may);
    typeTimes(1, QStringLiteral("0800"), QStringLiteral("1700"));
    save({true});
    openMonth(QDate(2024, 6, 1));
    form.YMHiduke->setFocus();
    QTest::keyClicks(form.YMHiduke, QStringLiteral("202405"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(form.YMHiduke->date(), may);
    EXPECT_EQ(row(1)->Syusya->Digits(), QStringLiteral("0800"));
}

TEST_F(E_KinmuhyoTest, TheWheelScrollsTheDays) {
    openMonth(QDate(2024, 5, 1));
    QWidget *over = row(4)->Tekiyou;
    const QPointF at(5, 5);
    QWheelEvent down(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &down);
    EXPECT_EQ(form.ScrollBox1->verticalScrollBar()->value(), 24);
}

// A day of the month shown gets a daily report's clock-in and clock-out on another PC: the save of
// the month is refused naming that PC, what was typed stays and nothing is written; Yes reads the
// month again, with the report's times.
TEST_F(E_KinmuhyoTest, AMonthChangedMeanwhileIsRefusedKeepsWhatWasTypedAndYesReadsItAgain) {
    openMonth(kFeb2024);
    typeTimes(1, QStringLiteral("0830"), QStringLiteral("1745"));
    save({true});
    openMonth(kFeb2024);
    {
        const QString me = t->MyNameIs;
        t->MyNameIs = QStringLiteral("PC-B");
        TKinmuDataRec day5;
        ASSERT_TRUE(day5.RecRead(QStringLiteral("0007"), QDate(2024, 2, 5), 0));
        day5.setSYUKKIN(QStringLiteral("0700"));
        day5.setTAISYA(QStringLiteral("1600"));
        ASSERT_TRUE(day5.RecWrite());
        t->MyNameIs = me;
    }
    TKinmuDataRec day5;
    ASSERT_TRUE(day5.RecRead(QStringLiteral("0007"), QDate(2024, 2, 5), 0));
    const QString refusal =
        SaveConflict::messageFor(SaveConflict::Kind::Changed, day5.ReadVersion(), false);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("他の端末で変更されています（PC-B ")));

    typeTimes(2, QStringLiteral("0900"), QStringLiteral("1800"));
    save({true, false});
    EXPECT_EQ(shown(), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(row(2)->Syusya->text(), QStringLiteral("09:00")) << "typed, kept";
    const QStringList days = storedDays(kFeb2024);
    ASSERT_EQ(days.size(), 29);
    EXPECT_EQ(days.at(1), QStringLiteral("2|10000|10000")) << "nothing written";
    EXPECT_EQ(days.at(4), QStringLiteral("5|10700|11600"));

    save({true, true});
    EXPECT_EQ(shown(), (QStringList{kAskSave, refusal}));
    EXPECT_EQ(form.UntensyuCD->text(), QStringLiteral("0007"));
    EXPECT_EQ(row(5)->Syusya->text(), QStringLiteral("07:00"));
    EXPECT_EQ(row(2)->Syusya->text(), row(3)->Syusya->text()) << "as stored, as every other day";
}

} // namespace
} // namespace vornex::test
