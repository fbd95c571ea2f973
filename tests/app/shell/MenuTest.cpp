// The main menu on real embedded databases, offscreen: its buttons, what its creation, showing,
// buttons and exit do, and what it leaves behind when destroyed.
#include "menu.h"

#include "Credentials.h"
#include "CtrlMst.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "Errors.h"
#include "Internet.h"
#include "Kurikoshi.h"
#include "MasterForm.h"
#include "RecordingMessageSink.h"
#include "ShellTestSupport.h"
#include "SingleInstance.h"
#include "SysUpdate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vornex {
namespace {

using test::ProbeScreen;

// Stands in for the updater: a test chooses the answer in update and reads from the counters how
// often the menu checked for an update or started one. Nothing is downloaded or installed.
class FakeSUM final : public TSUM {
public:
    bool update = false;
    int checks = 0;
    int runs = 0;
    bool UpdateChk() override {
        ++checks;
        return update;
    }
    void RunUpdate() override { ++runs; }
};

// The answer IsInternetConnected gives for the life of the object.
class ScopedInternet {
public:
    explicit ScopedInternet(bool connected) { setInternetStateOverride(connected); }
    // Removes the override again, so that the chosen state does not leak into the next test.
    ~ScopedInternet() { setInternetStateOverride(std::nullopt); }
};

// Runs one statement, binding values to the question marks by position from 0. With no values it
// also serves for statements without parameters, such as the DDL of the carry-over test.
void execute(db::Connection &c, const QString &sql, const QList<Value> &values = {}) {
    db::Statement s(c, sql);
    for (int i = 0; i < values.size(); ++i)
        s.setParam(i, values[i]);
    s.execute();
}

// The common ground of the menu tests: a test data module, a sink that records messages and
// supplies queued answers to questions, and a fake updater. GoogleTest builds a new fixture for
// each test, so settings, rows and messages of one test do not reach the next.
class MenuTest : public testing::Test {
protected:
    // A menu on the test's database; `screens` replace the factories of the menu's table.
    std::unique_ptr<TMenuForm> makeMenu(QHash<QString, ScreenFactory> screens = {}) {
        TMenuOptions options;
        options.screens = std::move(screens);
        return std::make_unique<TMenuForm>(std::move(options));
    }

    test::TestDataModule t;
    test::ScopedRecordingSink sink;
    FakeSUM sum;
    // Declared after sum because it refers to it: members are destroyed in reverse order, so the
    // fake outlives its installation.
    ScopedSUM installSum{sum};
};

// --- Buttons and captions
// -------------------------------------------------------------------------

TEST_F(MenuTest, ButtonsCaptionsAndGroups) {
    // One row for each button of the menu. An empty group means that the button must lie directly
    // on ClientPanel, and its groupCaption is then not looked at.
    const struct {
        const char *button;
        const char *caption;
        const char *group; // empty: directly on the menu
        const char *groupCaption;
    } cases[] = {
        {"SpeedButton1", "運転日報入力", "GroupBox1", "入力処理"},
        {"SpeedButton2", "入金入力", "GroupBox1", "入力処理"},
        {"SpeedButton4", "運転日報", "GroupBox2", "日次処理"},
        {"SpeedButton5", "入金日報", "GroupBox2", "日次処理"},
        {"SpeedButton6", "運転者別売上順位表", "GroupBox3", "月次処理"},
        {"SpeedButton7", "車両別売上月報", "GroupBox3", "月次処理"},
        {"SpeedButton8", "得意先元帳", "GroupBox3", "月次処理"},
        {"SpeedButton9", "得意先未収集金合計表", "GroupBox3", "月次処理"},
        {"SpeedButton11", "請求書", "GroupBox3", "月次処理"},
        {"SpeedButton12", "得意先マスタ", "GroupBox4", "マスタ処理"},
        {"SpeedButton13", "部署", "GroupBox4", "マスタ処理"},
        {"SpeedButton14", "運転者マスタ", "GroupBox4", "マスタ処理"},
        {"SpeedButton15", "発着地マスタ", "GroupBox4", "マスタ処理"},
        {"SpeedButton16", "無線車両マスタ", "GroupBox4", "マスタ処理"},
        {"SpeedButton3", "勤務表入力", "GroupBox5", "勤務処理"},
        {"SpeedButton10", "勤務表", "GroupBox5", "勤務処理"},
        {"SpeedButton18", "環境設定", "GroupBox6", "環境設定"},
        {"SpeedButton19", "データ繰越", "GroupBox6", "環境設定"},
        {"UpdateBtn", "オンライン・アップデート", "", ""},
        {"SpeedButton17", "終了", "", ""},
    };
    auto menu = makeMenu();
    menu->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = menu->findChild<QPushButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.caption));
        // All buttons share one size. With a width of 203 the next check allows a caption of at
        // most 194 pixels in the font in use.
        EXPECT_EQ(button->size(), QSize(203, 53));
        // The caption fits its button.
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8);
        if (*c.group) {
            // The group must be the direct parent, not just some ancestor; a button placed
            // elsewhere gives a null cast or another object name.
            auto *group = qobject_cast<QGroupBox *>(button->parentWidget());
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->objectName(), QString::fromLatin1(c.group));
            EXPECT_EQ(group->title(), QString::fromUtf8(c.groupCaption));
            // A widget's geometry is given in its parent's coordinates, so it is compared with the
            // group's own rect.
            EXPECT_TRUE(group->rect().contains(button->geometry()));
        } else {
            EXPECT_EQ(button->parentWidget(), menu->ClientPanel);
        }
    }
}

TEST_F(MenuTest, LayoutOfThreeColumnsInsideTheClientArea) {
    // Stored before the menu is made, since the window title is expected to carry the company's
    // name.
    t->SetCtlStr(QStringLiteral("company"), QStringLiteral("東都タクシー"));
    auto menu = makeMenu();
    menu->show();
    EXPECT_EQ(menu->size(), QSize(744, 511));
    EXPECT_EQ(menu->windowTitle(), GetVersionInfoText(9) + QStringLiteral("【東都タクシー】"));

    const QRect client = menu->ClientPanel->rect();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A panel with top 0 and
    // height 480 has bottom 479, and the status bar must then start at 480, without gap or
    // overlap.
    EXPECT_EQ(menu->ClientPanel->geometry().bottom() + 1, menu->StatusBar1->geometry().top());
    for (QWidget *w : menu->ClientPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Skips widgets hidden on purpose. The update button is one of them here, because the fake
        // updater reports no update; its position is still checked at the end of the test.
        if (w->isHidden())
            continue;
        EXPECT_TRUE(client.contains(w->geometry())) << w->objectName().toStdString();
    }
    // Input, daily and work on the left; monthly and settings in the middle; masters right.
    const int left = menu->GroupBox1->x();
    // Equal x values make a column, and the y comparisons fix the order within it. The columns
    // themselves are told apart by x lying beyond the right edge of the column before.
    EXPECT_EQ(menu->GroupBox2->x(), left);
    EXPECT_EQ(menu->GroupBox5->x(), left);
    EXPECT_LT(menu->GroupBox1->y(), menu->GroupBox2->y());
    EXPECT_LT(menu->GroupBox2->y(), menu->GroupBox5->y());
    const int middle = menu->GroupBox3->x();
    EXPECT_GT(middle, menu->GroupBox1->geometry().right());
    EXPECT_EQ(menu->GroupBox6->x(), middle);
    EXPECT_LT(menu->GroupBox3->y(), menu->GroupBox6->y());
    EXPECT_GT(menu->GroupBox4->x(), menu->GroupBox3->geometry().right());
    // Update above exit, at the lower right.
    EXPECT_GT(menu->UpdateBtn->x(), menu->GroupBox3->geometry().right());
    // The button has a valid geometry even while it is hidden, so its place can be checked without
    // an update on offer.
    EXPECT_EQ(menu->UpdateBtn->x(), menu->SpeedButton17->x());
    EXPECT_LT(menu->UpdateBtn->geometry().bottom(), menu->SpeedButton17->y());
    EXPECT_GT(menu->UpdateBtn->y(), menu->GroupBox4->geometry().bottom());
}

TEST_F(MenuTest, WithoutScreensTheirButtonsStayDisabled) {
    // No factory is replaced, so the menu works with its own table. An entry's button must be
    // enabled exactly when the entry has a factory, and Screen() must return null exactly when it
    // has none.
    auto menu = makeMenu();
    for (const MenuScreen &screen : MenuScreens()) {
        auto *button = menu->findChild<QPushButton *>(screen.button);
        ASSERT_NE(button, nullptr) << screen.button.toStdString();
        EXPECT_EQ(button->isEnabled(), bool(screen.create)) << screen.button.toStdString();
        EXPECT_EQ(menu->Screen(screen.form) != nullptr, bool(screen.create));
    }
    // A new entry in the table needs this number changed, and also the expected order in the
    // creation test below.
    EXPECT_EQ(MenuScreens().size(), 16);
    EXPECT_TRUE(menu->SpeedButton17->isEnabled());
    EXPECT_TRUE(menu->SpeedButton19->isEnabled());
    EXPECT_FALSE(menu->SpeedButton18->isEnabled()); // no settings dialog handed over
    // The fake updater reports no update, so the menu has nothing to offer.
    EXPECT_TRUE(menu->UpdateBtn->isHidden());
}

TEST_F(MenuTest, ScreensAreCreatedOnceInTheirOrderAndDestroyedWithTheMenu) {
    QStringList created;
    QHash<QString, ScreenFactory> factories;
    for (const MenuScreen &screen : MenuScreens()) {
        const QString form = screen.form;
        // The form's name is captured by value because it is a local of this loop pass, while the
        // factory runs later, when the menu is created. The shared list is captured by reference
        // and collects the names in the order of the calls.
        factories.insert(form, [&created, form](QWidget *menu) {
            created << form;
            return std::make_unique<ProbeScreen>(menu);
        });
    }
    // A QPointer turns null when its object is deleted. The inner block ends the menu's life, so
    // the checks after it show that the menu took its screens along.
    QList<QPointer<QDialog>> screens;
    {
        auto menu = makeMenu(factories);
        for (const MenuScreen &screen : MenuScreens()) {
            screens << menu->Screen(screen.form);
            EXPECT_NE(screens.last(), nullptr);
            EXPECT_TRUE(menu->findChild<QPushButton *>(screen.button)->isEnabled());
        }
    }
    const QStringList order = {
        "TE_UntenNippouForm",  "TE_NyukinForm",      "TE_KinmuhyoForm",    "TUntenNippouForm",
        "TNyukinNippouForm",   "TUntenUriJyuniForm", "TSyaryoUriRepoForm", "TTokuisakiMotochoForm",
        "TMisyukinGoukeiForm", "TKinmuhyoForm",      "TSeikyuReportForm",  "TM_TokuisakiForm",
        "TM_BusyoForm",        "TM_UntensyaForm",    "TM_HacyakuchiForm",  "TM_MusenSyaryouForm"};
    // Comparing the whole list covers both rules at once: a screen created twice would lengthen
    // it, and a changed order would shift it.
    EXPECT_EQ(created, order);
    for (const auto &screen : screens)
        EXPECT_TRUE(screen.isNull());
}

// The buttons of the masters and of the payment screens open their screens themselves,
// modally; the menu stays on screen for the departments only.
TEST_F(MenuTest, TheScreenButtonsOpenTheirScreens) {
    // Here the menu's own factories are used, so the captions are the window titles of the real
    // screens and may differ from the button texts, as 入金日報指示 does from 入金日報.
    const struct {
        QPushButton *TMenuForm::*button;
        const char *caption;
        bool menuStays;
    } cases[] = {
        {&TMenuForm::SpeedButton2, "入金入力", false},
        {&TMenuForm::SpeedButton3, "勤務表入力", false},
        {&TMenuForm::SpeedButton5, "入金日報指示", false},
        {&TMenuForm::SpeedButton10, "勤務表印刷", false},
        {&TMenuForm::SpeedButton12, "得意先マスタ", false},
        {&TMenuForm::SpeedButton13, "部署マスタ", true},
        {&TMenuForm::SpeedButton14, "運転者マスタ", false},
        {&TMenuForm::SpeedButton15, "発着地マスタ", false},
        {&TMenuForm::SpeedButton16, "無線車両マスタ", false},
    };
    auto menu = makeMenu();
    menu->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        QString opened;
        bool menuVisible = false;
        // Queued before the click, because the click does not return while the modal screen is
        // open. The timer fires in the screen's own event loop, notes the state and closes the
        // screen. If no TBaseForm is open then, opened stays empty and the title check fails.
        QTimer::singleShot(0, [&] {
            if (auto *screen = qobject_cast<TBaseForm *>(QApplication::activeModalWidget())) {
                opened = screen->windowTitle();
                menuVisible = menu->isVisible();
                screen->done(QDialog::Accepted);
            }
        });
        // Returns only after the timer above has closed the screen.
        QTest::mouseClick(menu.get()->*c.button, Qt::LeftButton);
        EXPECT_EQ(opened, QString::fromUtf8(c.caption));
        EXPECT_EQ(menuVisible, c.menuStays);
        EXPECT_TRUE(menu->isVisible()) << "shown again afterwards";
        // The button has to be usable again, or the screen could be opened only once per start of
        // the program.
        EXPECT_TRUE((menu.get()->*c.button)->isEnabled());
    }
}

// --- The menu-button pattern --------------------------------------------------------------------

struct ButtonCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the suite.
    const char *name;
    const char *button;
    // The key under which the probe replaces the menu's own factory; it must belong to the same
    // table entry as button.
    const char *form;
    bool menuStaysVisible;
    const char *failure; // empty: the screen closes normally
};

// Joins the fixture with a parameter, so each case gets its own database, sink and menu.
class MenuButtonTest : public MenuTest, public testing::WithParamInterface<ButtonCase> {};

TEST_P(MenuButtonTest, MenuAndButtonComeBackAfterTheScreen) {
    const ButtonCase &c = GetParam();
    ProbeScreen *screen = nullptr;
    // Both flags start as true, so a callback that never runs shows up: the normal path expects
    // the button to be disabled while the screen is open.
    bool menuVisibleWhileOpen = true;
    bool buttonEnabledWhileOpen = true;
    // The menu calls the factory while it is being created, so screen is set once makeMenu()
    // returns. The menu owns the probe; the raw pointer is valid as long as the menu is.
    auto menu = makeMenu({{QString::fromLatin1(c.form), [&](QWidget *parent) {
                               auto s = std::make_unique<ProbeScreen>(parent);
                               screen = s.get();
                               return s;
                           }}});
    auto *button = menu->findChild<QPushButton *>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(screen, nullptr);
    // Set after creation and before the click. With an empty text the probe closes normally;
    // otherwise the menu has to report exactly this text as an error.
    screen->failure = QString::fromUtf8(c.failure);
    screen->whileOpen = [&] {
        menuVisibleWhileOpen = menu->isVisible();
        buttonEnabledWhileOpen = button->isEnabled();
    };
    menu->show();

    QTest::mouseClick(button, Qt::LeftButton);

    EXPECT_EQ(screen->opened, 1);
    // The state while open is compared only for a normal run. For a failing screen what counts is
    // the single error message and the recovery checked below.
    if (!*c.failure) {
        EXPECT_EQ(menuVisibleWhileOpen, c.menuStaysVisible);
        EXPECT_FALSE(buttonEnabledWhileOpen);
        EXPECT_TRUE(sink->shown.isEmpty());
    } else {
        ASSERT_EQ(sink->shown.size(), 1);
        EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
        EXPECT_EQ(sink->shown[0].text, QString::fromUtf8(c.failure));
    }
    // Holds for both paths: a screen that fails must not leave the clerk with a hidden menu or a
    // dead button.
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(screen->isVisible());
}

// Covers both kinds of screen, those that hide the menu and those that leave it, once with a
// normal end and once with a failure.
INSTANTIATE_TEST_SUITE_P(
    Screens, MenuButtonTest,
    testing::Values(
        ButtonCase{"entry_hides_menu", "SpeedButton1", "TE_UntenNippouForm", false, ""},
        ButtonCase{"work_schedule_hides_menu", "SpeedButton10", "TKinmuhyoForm", false, ""},
        ButtonCase{"invoices_keep_menu", "SpeedButton11", "TSeikyuReportForm", true, ""},
        ButtonCase{"departments_keep_menu", "SpeedButton13", "TM_BusyoForm", true, ""},
        ButtonCase{"failing_screen", "SpeedButton12", "TM_TokuisakiForm", false,
                   "得意先マスタの読込に失敗しました"},
        ButtonCase{"failing_screen_menu_kept", "SpeedButton11", "TSeikyuReportForm", true,
                   "請求書の作成に失敗しました"}),
    [](const testing::TestParamInfo<ButtonCase> &info) { return std::string(info.param.name); });

TEST_F(MenuTest, SettingsButtonOpensTheSettingsDialog) {
    auto menu = makeMenu();
    ProbeScreen settings(nullptr);
    bool menuVisibleWhileOpen = true;
    // Starts from true and must come back false, so this also proves that the callback ran while
    // the dialog was open.
    settings.whileOpen = [&] { menuVisibleWhileOpen = menu->isVisible(); };
    // Handing over the dialog is what enables the settings button; without it the button stays
    // disabled. The empty second argument means that nobody is told about the state of the
    // dialog's back button.
    menu->setSettingsDialog(&settings, {});
    menu->show();
    ASSERT_TRUE(menu->SpeedButton18->isEnabled());
    QTest::mouseClick(menu->SpeedButton18, Qt::LeftButton);
    EXPECT_EQ(settings.opened, 1);
    EXPECT_FALSE(menuVisibleWhileOpen);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->SpeedButton18->isEnabled());
}

// --- Tax correction at every showing
// --------------------------------------------------------------

TEST_F(MenuTest, TaxOfTheDailyReportsOfAutumn2021IsCorrectedAtEveryShowing) {
    // The expected tax is ten times the count within 2021-09-01 to 2021-10-27, both days included:
    // 3 gives 30, 2 gives 20. Rows outside the range, or without a count, keep the tax they were
    // inserted with.
    const struct {
        int code;
        QDate date;
        std::optional<double> count;
        double tax;
        double expected;
    } rows[] = {
        {1, {2021, 9, 1}, 3, 0, 30},   // first day
        {2, {2021, 10, 27}, 2, 5, 20}, // last day
        {3, {2021, 9, 15}, 4, 40, 40}, // already right
        {4, {2021, 8, 31}, 3, 0, 0},   // the day before
        {5, {2021, 10, 28}, 3, 0, 0},  // the day after
        {6, {2021, 9, 15}, {}, 7, 7},  // no count: nothing to compare with
        {7, {2022, 9, 15}, 3, 0, 0},   // a year later
    };
    // Inserted before the menu exists, so the first showing finds them uncorrected.
    for (const auto &r : rows)
        execute(t->FDConnection1,
                QStringLiteral("insert into T10 (T10_CODE, T10_DATE, T10_ZEI_CNT, T10_ZEI) "
                               "values (?, ?, ?, ?)"),
                {r.code, r.date, r.count ? Value(*r.count) : Value(), r.tax});
    auto taxOf = [&](int code) {
        db::Statement s(t->FDConnection1,
                        QStringLiteral("select T10_ZEI from T10 where T10_CODE = ?"));
        s.setParam(0, code);
        return s.singleValue().toDouble();
    };

    // Screens that spoil a row again while the menu is away (hidden or not).
    QHash<QString, ScreenFactory> screens;
    // Filled by the factories below during makeMenu(). One probe sits behind a button that hides
    // the menu, the other behind one that leaves it on screen.
    ProbeScreen *hiding = nullptr;
    ProbeScreen *keeping = nullptr;
    screens.insert(QStringLiteral("TM_TokuisakiForm"), [&](QWidget *parent) {
        auto s = std::make_unique<ProbeScreen>(parent);
        hiding = s.get();
        return s;
    });
    screens.insert(QStringLiteral("TM_BusyoForm"), [&](QWidget *parent) {
        auto s = std::make_unique<ProbeScreen>(parent);
        keeping = s.get();
        return s;
    });
    auto menu = makeMenu(screens);
    menu->show();
    for (const auto &r : rows)
        EXPECT_EQ(taxOf(r.code), r.expected) << "row " << r.code;

    // Sets the tax of row 1 to a wrong value while a screen is open; whether it is put right
    // afterwards tells whether the menu was shown anew.
    auto spoil = [&] {
        execute(t->FDConnection1, QStringLiteral("update T10 set T10_ZEI = 1 where T10_CODE = 1"));
    };
    hiding->whileOpen = spoil;
    QTest::mouseClick(menu->SpeedButton12, Qt::LeftButton);
    // The spoiled 1 is back at 3 * 10 = 30.
    EXPECT_EQ(taxOf(1), 30); // the menu was shown again

    keeping->whileOpen = spoil;
    QTest::mouseClick(menu->SpeedButton13, Qt::LeftButton);
    // Without a new showing there is no correction, so the spoiled value remains.
    EXPECT_EQ(taxOf(1), 1); // the menu never left the screen
}

// Credit-sale lines that wait for the billing calculation longer than the company's
// 「自社締日」 days are pointed out once, after the menu is on screen.
TEST_F(MenuTest, UnbilledLinesOlderThanTheCompanysDaysAreAlertedOnceAtTheStart) {
    // The ages are counted back from the current day, so the cases do not depend on when the test
    // runs.
    const QDate today = QDate::currentDate();
    const struct {
        const char *name;
        int days;          // "Simebi"
        int age;           // of the daily report, in days
        bool billed;       // the lines are on an invoice
        const char *alert; // "" for none
    } cases[] = {
        {"older than the days", 31, 40, false,
         "伝票日付から 31 日を超えて、請求計算がまだ済んでいない売上明細が 2 件あります（得意先 2 "
         "件、最も古い伝票日付 %1）。"},
        {"within the days", 50, 40, false, ""},
        {"billed", 31, 40, true, ""},
        {"exactly the days", 31, 31, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own data module and sink, used instead of those of the fixture, so
        // rows and messages of the case before cannot count.
        test::TestDataModule db;
        test::ScopedRecordingSink messages;
        db->SetSetting(ctl::Simebi, c.days);
        const QDate reported = today.addDays(-c.age);
        execute(db->FDConnection1,
                QStringLiteral("insert into T10 (T10_CODE, T10_DATE) values (1, ?)"), {reported});
        // Two lines of one report for two customers, 0001 and 0002, which gives the two figures of
        // 2 in the expected text.
        for (int line = 1; line <= 2; ++line)
            execute(db->FDConnection1,
                    QStringLiteral("insert into T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_AMOUNT, "
                                   "T11_SDATE, T11_SYSEIF, T11_T40_CODE) "
                                   "values (1, ?, ?, 1000, ?, ?, ?)"),
                    {line, QStringLiteral("000%1").arg(line), reported, c.billed ? 0 : 1,
                     c.billed ? 7 : 0});

        auto menu = makeMenu();
        menu->show();
        // The alert comes after the menu is on screen, so the event loop has to run before the
        // messages are looked at.
        QCoreApplication::processEvents();
        // A second showing, as after any screen that hid the menu, must not repeat the alert; the
        // size check below would then find two messages.
        menu->hide();
        menu->show();
        QCoreApplication::processEvents();

        QStringList alerts;
        // Every message is collected, not only warnings, so in the cases without an alert any
        // other message fails the test too.
        for (const auto &shown : messages->shown)
            alerts << shown.text;
        // The limit is strict: a report 40 days old exceeds 31 days and is reported, while one of
        // exactly 31 days is not. Only the beginning of the text is compared, with the report's
        // date filled in for %1.
        if (*c.alert) {
            ASSERT_EQ(alerts.size(), 1) << alerts.join(u'|').toStdString();
            EXPECT_EQ(messages->shown[0].kind, MessageKind::Warning);
            EXPECT_TRUE(alerts[0].startsWith(
                QString::fromUtf8(c.alert).arg(reported.toString(QStringLiteral("yyyy/MM/dd")))))
                << alerts[0].toStdString();
        } else {
            EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
        }
    }
}

// --- Exit
// -----------------------------------------------------------------------------------------

struct ExitCase {
    const char *name;
    // 1 makes the backup without a question; the cases with 0 and 2 both ask.
    double autoBackup;
    std::optional<bool> answer; // the answer to the question; none: no question expected
    bool backup;
};

class MenuExitTest : public MenuTest, public testing::WithParamInterface<ExitCase> {
protected:
    // The exit through `leave` (the 終了 button, or the window's close button, which reaches the
    // menu as its close event): the questions and the backup by the case's settings.
    void exitBy(const std::function<void(TMenuForm &)> &leave);
};

// Both tests share exitBy(), so the button and the window's close button are held to the same
// questions, the same backup and the same single end.
TEST_P(MenuExitTest, LocalDatabaseFollowsAutoBackup) {
    exitBy([](TMenuForm &menu) { QTest::mouseClick(menu.SpeedButton17, Qt::LeftButton); });
}

TEST_P(MenuExitTest, TheCloseButtonMakesTheSameExit) {
    exitBy([](TMenuForm &menu) { menu.close(); });
}

void MenuExitTest::exitBy(const std::function<void(TMenuForm &)> &leave) {
    const ExitCase &c = GetParam();
    t->SetCtlNum(QStringLiteral("AutoBackup"), c.autoBackup);
    // Queued before leaving, because the question is asked and answered inside the call of leave.
    if (c.answer)
        sink->answers.push_back(*c.answer);
    auto menu = makeMenu();
    // Connected before the exit, so that it counts how often the dialog reports its end.
    QSignalSpy finished(menu.get(), &QDialog::finished);
    menu->show();

    leave(*menu);

    int questions = 0;
    for (const auto &shown : sink->shown) {
        if (shown.kind != MessageKind::Question)
            continue;
        ++questions;
        EXPECT_EQ(shown.text, QStringLiteral("データのバックアップを作成しますか？\r\n"
                                             "※「環境設定」でバックアップの動作を自動化できます"));
    }
    // Other kinds of message are passed over above; only the number and the text of the questions
    // matter here.
    EXPECT_EQ(questions, c.answer ? 1 : 0);
    // The newest backup is expected next to the database as generation 1.
    const QString generation1 =
        QDir(t.database().folder()).filePath(QStringLiteral("dbbackup(1).fbk"));
    EXPECT_EQ(QFile::exists(generation1), c.backup);
    if (c.backup) {
        // At least 102400 bytes, so that an empty or barely started file does not pass as a
        // backup.
        EXPECT_GT(QFileInfo(generation1).size(), 100 * 1024); // a real copy of the database
    }
    // Exactly one end: going through the close event must not finish the dialog a second time.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(menu->isVisible());
}

// Four settings for two ways of leaving, eight tests in all. The expected backup follows the
// setting when it is automatic and the clerk's answer otherwise.
INSTANTIATE_TEST_SUITE_P(Settings, MenuExitTest,
                         testing::Values(ExitCase{"automatic", 1, std::nullopt, true},
                                         ExitCase{"asked_yes", 0, true, true},
                                         ExitCase{"asked_no", 0, false, false},
                                         ExitCase{"other_value_asks", 2, false, false}),
                         [](const testing::TestParamInfo<ExitCase> &info) {
                             return std::string(info.param.name);
                         });

// The exit's backup fails (a generation that cannot be deleted): the clerk reads why and is
// asked whether to leave without a backup; No keeps the program open. Every earlier generation
// stays as it was and no half copy is left.
TEST_F(MenuTest, AFailedExitBackupIsToldAndTheClerkDecidesWhetherToLeave) {
    // With the automatic backup no question comes first, so the failure is the first message of
    // each attempt.
    t->SetCtlNum(QStringLiteral("AutoBackup"), 1);
    t->SetCtlNum(QStringLiteral("BackupSedai"), 3);
    const QDir folder(t.database().folder());
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // A file that cannot be opened gives an empty array, so a generation that was moved away or
    // deleted fails the comparison with its old text.
    const auto read = [&](const QString &name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    write(QStringLiteral("dbbackup(1).fbk"), "generation 1");
    write(QStringLiteral("dbbackup(2).fbk"), "generation 2");
    // A folder with something in it takes the name of the oldest of the three generations. It
    // cannot be removed like a file, which makes the backup fail in a repeatable way.
    ASSERT_TRUE(folder.mkpath(QStringLiteral("dbbackup(3).fbk/inside")));
    // One answer for each attempt: first No, the clerk stays; then Yes, the clerk leaves without a
    // backup.
    sink->answers = {false, true};
    auto menu = makeMenu();
    QSignalSpy finished(menu.get(), &QDialog::finished);
    menu->show();

    // The same menu is used for both attempts, which also shows that a refused exit leaves the
    // exit button working. The spy keeps counting, so it reads 0 after the first pass and 1 after
    // the second.
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves);
        sink->shown.clear();
        QTest::mouseClick(menu->SpeedButton17, Qt::LeftButton);
        // The order matters: the clerk reads the reason before being asked whether to leave.
        ASSERT_EQ(sink->shown.size(), 2);
        EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
        EXPECT_TRUE(
            sink->shown[0].text.startsWith(QStringLiteral("バックアップを作成できませんでした。")))
            << sink->shown[0].text.toStdString();
        EXPECT_EQ(sink->shown[1].text, QStringLiteral("バックアップを作成せずに終了しますか？"));
        EXPECT_EQ(finished.size(), leaves ? 1 : 0);
        // Had the generations been shifted before the failure was noticed, generation 1 would now
        // be missing or would hold another text.
        EXPECT_EQ(read(QStringLiteral("dbbackup(1).fbk")), "generation 1");
        EXPECT_EQ(read(QStringLiteral("dbbackup(2).fbk")), "generation 2");
        EXPECT_FALSE(folder.exists(QStringLiteral("dbbackup(new).fbk")));
    }
}

// Goes through a server path in Unix style and one in Windows style, because the drive letter
// brings a second colon into the connection string.
TEST(MenuExitRemoteTest, DatabaseOnAServerIsNeverBackedUp) {
    // Nothing listens on these ports: the connection fails at once and the data module keeps
    // the connection string.
    const char *const databases[] = {"127.0.0.2/3059:/srv/vornex/x.fdb",
                                     "127.0.0.2/3059:C:\\Vornex\\x.fdb"};
    for (const char *database : databases) {
        SCOPED_TRACE(database);
        test::TestProgramDir folder;
        // Written before the data module is made, since that takes its database from this file in
        // the program folder; the check of DatabaseParam() below confirms it.
        IniFile(folder.file(QStringLiteral("vornex.ini")))
            .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"),
                         QString::fromLatin1(database));
        TDMOptions options;
        options.programDir = folder.path();
        options.chooser = std::make_shared<test::ScriptedChooser>();
        options.executableName = test::kTestExecutable;
        TDM dm(std::move(options));
        ScopedDM installed(dm);
        ASSERT_EQ(dm.DatabaseParam(), QString::fromLatin1(database));
        test::ScopedRecordingSink sink;
        // Yes to whatever is asked, so an unexpected backup question would be answered in favour
        // of the backup and not quietly end without one.
        sink->answers = {true, true, true};

        TMenuForm menu;
        QSignalSpy finished(&menu, &QDialog::finished);
        menu.show();
        QTest::mouseClick(menu.SpeedButton17, Qt::LeftButton);

        // Other messages are allowed; only a question would mean that a backup was offered.
        for (const auto &shown : sink->shown)
            EXPECT_NE(shown.kind, MessageKind::Question) << shown.text.toStdString();
        // A backup attempt would have left its report here.
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("Backupslor.txt"))));
        EXPECT_EQ(finished.size(), 1);
    }
}

// A plain QDialog rejects itself on Esc, which here would end the program at a stray key press.
// The menu has to stay visible and must not report an end.
TEST_F(MenuTest, EscDoesNotCloseTheMenu) {
    auto menu = makeMenu();
    QSignalSpy finished(menu.get(), &QDialog::finished);
    menu->show();
    QTest::keyClick(menu.get(), Qt::Key_Escape);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(finished.size(), 0);
}

// --- Destruction
// ----------------------------------------------------------------------------------

TEST_F(MenuTest, DestructionErasesTheRememberedDates) {
    auto menu = makeMenu();
    TBaseForm::SaveHiduke(QDate(2024, 5, 1));
    TBaseForm::SaveHidukeFromTo(QDate(2024, 5, 3), QDate(2024, 5, 9));
    // Makes sure that the dates were really stored, so that the check after the destruction cannot
    // pass on a file that was empty all along.
    ASSERT_EQ(TBaseForm::LoadHidukeFrom(), QDate(2024, 5, 3));
    // Destroys the menu while the data module is still there, as its ini file is read next.
    menu.reset();
    for (const char *key : {"Hiduke", "HidukeFrom", "HidukeTo"})
        EXPECT_EQ(t->ini2->ReadString(QStringLiteral("Kioku"), QString::fromLatin1(key),
                                      QStringLiteral("<none>")),
                  QStringLiteral("<none>"))
            << key;
    // With nothing remembered the current day is used.
    EXPECT_EQ(TBaseForm::LoadHidukeFrom(), QDate::currentDate());
}

// --- Installation description
// ---------------------------------------------------------------------

TEST(MenuInstallationTest, DescriptionInTheActionLogWithoutThePassword) {
    const QString secret = QStringLiteral("Geheim-Kennwort-42");
    auto store = std::make_shared<MemoryCredentialStore>();
    store->write(QStringLiteral("database/SYSDBA"), secret);
    // The store is exchanged before the data module is made, so that the password is in use for
    // the connection. The earlier store is kept and put back at the end, because it is shared by
    // the whole process.
    auto previousStore = setCredentialStore(store);
    {
        test::TestDataModule t;
        ASSERT_TRUE(t->FDConnection1.isConnected());
        test::ScopedRecordingSink sink;
        // Creating the menu is enough: the description is written to the log during its
        // construction, without a showing.
        TMenuForm menu;

        const QStringList log = test::actionLogLines();
        const QString rule(50, QLatin1Char('='));
        QStringList expected = {rule,
                                QStringLiteral("-- Customer Infomation --"),
                                QStringLiteral("Customer = フェルンクロフト"),
                                QStringLiteral("LoginUser = ") + t->MyNameIs,
                                rule,
                                QStringLiteral("-- Database Infomation --")};
        // The parameter lines come from the data module itself, so the test does not repeat them;
        // the database path is checked separately below.
        expected << t->ConnectionParamsForLog() << rule;
        // Steps back from the heading to the rule above it. If the heading is missing, indexOf
        // gives -1 and start becomes -2, which the next check catches.
        const qsizetype start = log.indexOf(QStringLiteral("-- Customer Infomation --")) - 1;
        ASSERT_GE(start, 0) << log.join(QLatin1Char('\n')).toStdString();
        // Cuts out as many lines as expected and compares them in one go, so an extra line in
        // between or a changed order fails.
        EXPECT_EQ(log.mid(start, expected.size()), expected);
        EXPECT_TRUE(expected.contains(QStringLiteral("Database=") + t.database().path()));
        // Goes through the whole log, not just the description, as any other entry could carry the
        // password too.
        for (const QString &line : log) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("password"), Qt::CaseInsensitive))
                << line.toStdString();
        }
        // The order of the creation steps as the log shows them.
        const qsizetype check = log.indexOf(QStringLiteral("DEBUG UPDATE CHECK"));
        EXPECT_GE(check, 0);
        EXPECT_LT(check, start);
    }
    // Done after the block, when the menu and the data module that used the test's store are gone.
    setCredentialStore(previousStore);
}

// --- readme.htm
// -----------------------------------------------------------------------------------

TEST_F(MenuTest, ReadmeIsShownOnceAndDeleted) {
    const QString readme = programFile(QStringLiteral("readme.htm"));
    {
        QFile file(readme);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><head><meta charset=\"utf-8\"><title>更新のお知らせ</title></head>"
                   "<body><p>請求書の印刷が速くなりました。</p></body></html>");
    }
    int browsers = 0;
    QString shownText;
    QSize shownSize;
    // Closes the browser once it is up (the splash lets events run before it).
    QTimer closer;
    // Polls every 5 ms, because the browser opens modally while the menu is being created:
    // makeMenu() does not return until someone closes it.
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *browser = qobject_cast<TBrowserForm *>(QApplication::activeModalWidget());
        // Until the browser is the active modal window there is nothing to do, and the next tick
        // looks again.
        if (!browser)
            return;
        ++browsers;
        // Text and size are copied before the browser is closed, since the pointer must not be
        // used later.
        shownText = browser->WebBrowser1->toPlainText();
        shownSize = browser->size();
        browser->reject();
    });
    closer.start();

    // Creates the menu and destroys it at once; the readme is shown within the creation.
    makeMenu().reset();
    EXPECT_EQ(browsers, 1);
    EXPECT_TRUE(shownText.contains(QStringLiteral("請求書の印刷が速くなりました。")));
    EXPECT_EQ(shownSize, QSize(584, 561));
    EXPECT_FALSE(QFile::exists(readme));

    // The file is gone, so a second menu opens no browser and the count stays at 1.
    makeMenu().reset();
    EXPECT_EQ(browsers, 1);
}

// --- Forced settings on a new database
// ------------------------------------------------------------

// A data module on a database just made through the file dialog of the first start.
class NewDatabase {
public:
    NewDatabase() {
        // The scripts have to lie in the program folder before the data module is made, as the new
        // database is built during its construction.
        test::copySchemaScripts(folder_.path());
        auto chooser = std::make_shared<test::ScriptedChooser>();
        // The scripted answer to the file dialog names a file that does not exist yet, which leads
        // to a new database instead of an existing one being opened.
        chooser->answers.push_back(folder_.file(QStringLiteral("new.fdb")));
        TDMOptions options;
        options.programDir = folder_.path();
        options.chooser = chooser;
        options.executableName = test::kTestExecutable;
        dm_ = std::make_unique<TDM>(std::move(options));
        installed_ = std::make_unique<ScopedDM>(*dm_);
    }
    TDM &dm() { return *dm_; }

private:
    // The order of the members matters: they are destroyed from the last to the first, so the data
    // module is uninstalled, then destroyed, and only then does the folder with its database go.
    test::TestProgramDir folder_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

TEST(MenuNewDatabaseTest, SettingsDialogIsForcedOnceWithItsBackButtonDisabled) {
    NewDatabase fresh;
    TDM &dm = fresh.dm();
    ASSERT_TRUE(dm.FDConnection1.isConnected());
    ASSERT_TRUE(dm.SystemInitialize); // a database made through the dialog
    test::ScopedRecordingSink sink;

    TMenuForm menu;
    ProbeScreen settings(nullptr);
    bool backEnabled = true;
    // Empty until the dialog opens, so a dialog that never came up cannot be mistaken for one seen
    // with both disabled.
    std::optional<bool> backWhileOpen, menuEnabledWhileOpen;
    settings.whileOpen = [&] {
        backWhileOpen = backEnabled;
        menuEnabledWhileOpen = menu.isEnabled();
    };
    // Records what the menu asks for the dialog's back button. It has to be off while the dialog
    // is forced and on again afterwards, so that a later visit can be left as usual.
    menu.setSettingsDialog(&settings, [&](bool enabled) { backEnabled = enabled; });
    menu.show();
    // The dialog is opened from the event loop after the showing, not within show(), so the test
    // has to wait for it to open and close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.opened == 1 && !settings.isVisible(); }));

    EXPECT_EQ(backWhileOpen, false);
    EXPECT_EQ(menuEnabledWhileOpen, false);
    EXPECT_TRUE(backEnabled);
    EXPECT_TRUE(menu.isEnabled());
    // The flag is cleared once the dialog has been through, which is what prevents a second
    // forcing.
    EXPECT_FALSE(dm.SystemInitialize);

    // Shown again (back from a screen): no second forcing.
    menu.hide();
    menu.show();
    // Two rounds, so that an opening queued during the first would still be carried out before the
    // count is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.opened, 1);
}

TEST(MenuNewDatabaseTest, RealSettingsDialogClosesOnlyBySaving) {
    NewDatabase fresh;
    ASSERT_TRUE(fresh.dm().SystemInitialize);
    test::ScopedRecordingSink sink;
    TMenuForm menu;
    TCtrlMstForm settings;
    // Passes the menu's wish on to the real dialog, whose back button and Esc handling are under
    // test here.
    menu.setSettingsDialog(&settings, [&settings](bool on) { settings.setBackEnabled(on); });

    bool handled = false;
    std::optional<bool> backEnabledWhileOpen, openAfterEsc, menuEnabledWhileOpen;
    QTimer clerk;
    clerk.setInterval(5);
    QObject::connect(&clerk, &QTimer::timeout, [&] {
        // Acts only once and only while the settings dialog is the active modal window; the timer
        // keeps ticking in the dialog's own event loop.
        if (handled || QApplication::activeModalWidget() != &settings)
            return;
        // Set before the steps below, since they may process events and let the timer fire again
        // in the middle.
        handled = true;
        backEnabledWhileOpen = settings.ESCBtn->isEnabled();
        menuEnabledWhileOpen = menu.isEnabled();
        // Tries both ways out without saving, the key and a direct reject(). The dialog must still
        // be visible after them.
        QTest::keyClick(&settings, Qt::Key_Escape);
        settings.reject();
        openAfterEsc = settings.isVisible();
        // Saving is the one way that closes the forced dialog; the wait after the showing ends
        // only when it has worked.
        settings.SaveBtnClick();
    });
    clerk.start();
    menu.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return handled && !settings.isVisible(); }));

    EXPECT_EQ(backEnabledWhileOpen, false);
    EXPECT_EQ(menuEnabledWhileOpen, false);
    EXPECT_EQ(openAfterEsc, true);
    // After the save both the dialog's back button and the menu are usable again, and the settings
    // can be opened from their button.
    EXPECT_TRUE(settings.ESCBtn->isEnabled());
    EXPECT_TRUE(menu.isEnabled());
    EXPECT_FALSE(fresh.dm().SystemInitialize);
    EXPECT_TRUE(menu.SpeedButton18->isEnabled());
}

TEST_F(MenuTest, KnownDatabaseDoesNotForceTheSettings) {
    // The counterpart of the forced dialog: the database of the fixture was not made through the
    // file dialog, so the flag is off from the start.
    ASSERT_FALSE(t->SystemInitialize);
    auto menu = makeMenu();
    ProbeScreen settings(nullptr);
    menu->setSettingsDialog(&settings, {});
    menu->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The same two event rounds as above have passed, in which a forced opening would have taken
    // place.
    EXPECT_EQ(settings.opened, 0);
}

// --- Data carry-over
// ------------------------------------------------------------------------------

// The carry-over asks, runs with its button off, and says how it ended: done, with the last day
// archived, or failed with every row as it was (an archive insert that the database refuses).
TEST_F(MenuTest, CarryOverAsksAndRunsWithTheButtonDisabled) {
    // The exception has to exist before the trigger that names it.
    execute(t->FDConnection1, QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused'"));
    // The trigger refuses inserts into the archive table only while the session variable is 1. So
    // one database serves all four cases, and each switches the refusal on or off for itself.
    execute(t->FDConnection1,
            QStringLiteral("CREATE TRIGGER TEST_REFUSE_T10B FOR T10b BEFORE INSERT AS BEGIN "
                           "IF (RDB$GET_CONTEXT('USER_SESSION', 'TEST_REFUSE') = '1') THEN "
                           "EXCEPTION E_TEST_REFUSED; END"));
    // Uses the same 2 that each case stores as editblock, so the test and the menu arrive at the
    // same day.
    const QDate cutoff = KurikoshiCutoff(QDate::currentDate(), 2);
    const QString backup =
        QDir(t.database().folder())
            .filePath(QStringLiteral("繰越前BK(%1).fbk")
                          .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    // The cutoff day itself is kept, so the last day archived is the one before it. For a cutoff
    // of 2024-04-01 the message would name 2024/03/31.
    const QString done =
        QStringLiteral("データ繰越が完了しました\r\n") +
        cutoff.addDays(-1).toString(QStringLiteral("yyyy/MM/dd")) +
        QStringLiteral("以前のデータを保存して削除しました\r\n繰越前のバックアップ: ") + backup;
    const QString failed = QStringLiteral("データ繰越に失敗しました\r\nデータは繰越前のままです");
    const QString noBackup = QStringLiteral("データ繰越を中止しました\r\n"
                                            "繰越前のバックアップを作成できませんでした\r\n");
    struct Case {
        bool answer;
        bool refused;
        bool backupBlocked; // a folder stands where the backup must go
        bool oldReportKept;
        QString told; // after the question; empty: nothing
    };
    // In order: the clerk says No; a run that succeeds; a run whose archive insert is refused; and
    // a run that stops because no backup can be made. Only the second removes the old report.
    for (const Case &c :
         {Case{false, false, false, true, {}}, Case{true, false, false, false, done},
          Case{true, true, false, true, failed}, Case{true, false, true, true, noBackup}}) {
        SCOPED_TRACE(c.told.toStdString());
        // The case before may have left a file or, when blocked, a folder under this name; one of
        // the two calls clears it.
        QFile::remove(backup);
        QDir(backup).removeRecursively();
        if (c.backupBlocked) {
            // A folder with content cannot be replaced by the backup file, so making the backup
            // fails.
            ASSERT_TRUE(QDir(backup).mkpath(QStringLiteral("inside")));
        }
        // Setting the variable is a function call within a SELECT; reading its single value is
        // what executes it.
        db::Statement(t->FDConnection1,
                      QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'TEST_REFUSE', '%1') "
                                     "FROM RDB$DATABASE")
                          .arg(c.refused ? 1 : 0))
            .singleValue();
        // Each case starts from exactly one report, dated long before the cutoff. Its tax of 10
        // already fits its count of 1.
        execute(t->FDConnection1, QStringLiteral("delete from T10"));
        execute(t->FDConnection1,
                QStringLiteral("insert into T10 (T10_CODE, T10_DATE, T10_ZEI_CNT, T10_ZEI) "
                               "values (1, '2020-01-10', 1, 10)"));
        t->SetCtlNum(QStringLiteral("editblock"), 2);
        auto menu = makeMenu();
        menu->show();
        // Cleared after the showing, so that only messages of the carry-over are counted.
        sink->shown.clear();
        sink->answers = {c.answer};
        std::optional<bool> buttonEnabledDuringRun, progressDuringRun;
        // Runs inside the progress display's event processing.
        QTimer watcher;
        // With an interval of 0 the timer fires whenever events are processed, so it gets its turn
        // even during a short run.
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // Keeps only the first look taken while the progress is running. The optional also
            // records that there was such a moment at all.
            if (!menu->ProgressRunning() || buttonEnabledDuringRun)
                return;
            buttonEnabledDuringRun = menu->SpeedButton19->isEnabled();
            progressDuringRun = menu->ProgressBar1->isVisible();
        });
        watcher.start();

        QTest::mouseClick(menu->SpeedButton19, Qt::LeftButton);
        watcher.stop();

        // A No leaves just the question; in the other cases the result follows as a second
        // message.
        ASSERT_EQ(int(sink->shown.size()), c.told.isEmpty() ? 1 : 2);
        EXPECT_EQ(sink->shown[0].kind, MessageKind::Question);
        EXPECT_EQ(sink->shown[0].text, KurikoshiQuestion(cutoff));
        if (!c.told.isEmpty()) {
            // Without a backup only the beginning of the text is fixed, so only that is compared.
            if (c.backupBlocked) {
                EXPECT_TRUE(sink->shown[1].text.startsWith(c.told))
                    << sink->shown[1].text.toStdString();
            } else {
                EXPECT_EQ(sink->shown[1].text, c.told);
            }
            EXPECT_EQ(sink->shown[1].kind,
                      c.refused || c.backupBlocked ? MessageKind::Error : MessageKind::Information);
        }
        // A carry-over that ran left its backup, a whole copy of the database.
        EXPECT_EQ(QFileInfo(backup).isFile(), c.answer && !c.backupBlocked);
        const bool kept =
            db::Statement(t->FDConnection1,
                          QStringLiteral("select count(*) from T10 where T10_CODE = 1"))
                .singleValue()
                .toDouble() == 1;
        EXPECT_EQ(kept, c.oldReportKept);
        // The progress shows only in a run that got past the backup. After a No or a failed backup
        // the watcher must have seen nothing.
        if (c.answer && !c.backupBlocked) {
            EXPECT_EQ(buttonEnabledDuringRun, false);
            EXPECT_EQ(progressDuringRun, true);
        } else {
            EXPECT_FALSE(buttonEnabledDuringRun.has_value());
        }
        // However the case ended, the button is usable again and the progress display is gone.
        EXPECT_TRUE(menu->SpeedButton19->isEnabled());
        EXPECT_FALSE(menu->ProgressRunning());
        EXPECT_FALSE(menu->ProgressBar1->isVisible());
    }
}

// --- Online update
// --------------------------------------------------------------------------------

TEST_F(MenuTest, NoUpdateAtStartLeavesTheTimerOff) {
    sum.update = false;
    auto menu = makeMenu();
    // Creating the menu checks exactly once; with no update found there is no reason to keep
    // asking, so the timer stays off.
    EXPECT_EQ(sum.checks, 1);
    EXPECT_FALSE(menu->UpdateChkTimer->isActive());
    EXPECT_TRUE(menu->UpdateBtn->isHidden());
}

TEST_F(MenuTest, UpdateSeenAtStartStartsTheTimerAndShowsTheButtonWhenOnline) {
    const struct {
        const char *name;
        bool online;
        bool buttonShown;
        int count;
    } cases[] = {{"online", true, true, 1}, {"offline", false, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the menu is made, because the connection is looked at during its creation.
        ScopedInternet internet(c.online);
        sum.update = true;
        sink->shown.clear();
        auto menu = makeMenu();
        // The timer runs in both cases. Offline it is what lets the menu offer the update later,
        // once there is a connection.
        EXPECT_TRUE(menu->UpdateChkTimer->isActive());
        // 1800000 ms are 30 minutes.
        EXPECT_EQ(menu->UpdateChkTimer->interval(), 1800000);
        // The menu itself is never shown here, so isVisible() would be false in both cases;
        // isHidden() tells whether the button was hidden explicitly.
        EXPECT_EQ(!menu->UpdateBtn->isHidden(), c.buttonShown);
        EXPECT_EQ(menu->UpdateChkCount, c.count);
        EXPECT_EQ(sink->shown.size(), c.buttonShown ? 1 : 0);
        if (c.buttonShown) {
            EXPECT_EQ(sink->shown[0].text, QStringLiteral("製品版の最新バージョンが利用可能です"));
        }

        // Later ticks do nothing once the button is shown.
        const int checks = sum.checks;
        // Calls the handler directly instead of waiting half an hour for the tick.
        menu->UpdateChkTimerTimer();
        // Only the online case is settled at this point; what a further tick does while the button
        // is still hidden is not checked.
        if (c.buttonShown) {
            EXPECT_EQ(sum.checks, checks);
            EXPECT_EQ(menu->UpdateChkCount, c.count);
        }
    }
}

TEST_F(MenuTest, UpdateButtonAsksBeforeInstalling) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        ScopedInternet internet(true);
        sum.update = true;
        // The fake lives as long as the test, so its counter has to start again for each answer.
        sum.runs = 0;
        auto menu = makeMenu();
        menu->show();
        // With a connection the creation already announces the update in a message; that one must
        // not count here.
        sink->shown.clear();
        sink->answers = {answer};
        QTest::mouseClick(menu->UpdateBtn, Qt::LeftButton);
        ASSERT_EQ(sink->shown.size(), 1);
        EXPECT_EQ(sink->shown[0].text,
                  QStringLiteral("製品版最新バージョンへアップデートします\r\nよろしいですか？"));
        // Only a Yes may start the update.
        EXPECT_EQ(sum.runs, answer ? 1 : 0);
    }
}

// --- Coming forward for a second start
// ------------------------------------------------------------

TEST_F(MenuTest, SecondStartBringsTheMinimisedMenuForward) {
    // A folder of its own keeps this pair of instances apart from any other on the same machine.
    QTemporaryDir runtime;
    SingleInstance first(QStringLiteral("FerncroftVornex"), runtime.path());
    ASSERT_TRUE(first.tryAcquire());
    auto menu = makeMenu();
    // The same connection as between a running program and its menu: a second start makes the
    // first instance emit the signal.
    QObject::connect(&first, &SingleInstance::raiseRequested, menu.get(), &TMenuForm::BringToFront);
    menu->showMinimized();
    ASSERT_TRUE(menu->isMinimized());

    SingleInstance second(QStringLiteral("FerncroftVornex"), runtime.path());
    // False tells the second start to give up. On the way it has asked the first instance to come
    // forward.
    EXPECT_FALSE(CheckSingleInstance(second));
    // The request reaches the first instance through the event loop, so the menu is restored only
    // after some events have been processed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isMinimized(); }));
    EXPECT_TRUE(menu->isVisible());
}

} // namespace
} // namespace vornex
