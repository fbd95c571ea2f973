/*
 * Builds the program's main window and carries it from creation to exit. The constructor wires the
 * buttons, then, behind a splash window, upgrades the database and makes the screens, which are
 * reused for as long as the menu lives. Screen and settings buttons go through showModalFrom,
 * which usually hides the menu, runs the dialog and shows the menu again, so the checks in
 * FormShow run many times in a session. The settings dialog is handed in through
 * setSettingsDialog, before the first show, so that a new database can force it open. Closing
 * passes through closeEvent, where the backup step can keep the menu open.
 */
#include "menu.h"

#include "Backup.h"
#include "Common.h"
#include "DataModule.h"
#include "DatedUpgrades.h"
#include "DbError.h"
#include "E_Kinmuhyo.h"
#include "E_UntenNippou.h"
#include "Errors.h"
#include "Internet.h"
#include "InvoicePrint.h"
#include "Kinmuhyo.h"
#include "Kurikoshi.h"
#include "M_Busyo.h"
#include "M_Hacyakuchi.h"
#include "M_MusenSyaryou.h"
#include "M_Tokuisaki.h"
#include "M_Untensya.h"
#include "MisyukinGoukei.h"
#include "NyukinNippou.h"
#include "Queries.h"
#include "SeikyuReport.h"
#include "SingleInstance.h"
#include "Sprash.h"
#include "SyaryoUriRepo.h"
#include "SysUpdate.h"
#include "TE_Nyukin.h"
#include "TokuisakiMotocho.h"
#include "UntenNippou.h"
#include "UntenUriJyuni.h"

#include "ui_menu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace vornex {

namespace {

// Every 30 minutes, once the check at start saw an update.
constexpr int kUpdateCheckIntervalMs = 30 * 60 * 1000;

QString companySetting() {
    // Without a data module the setting's own fallback stands in, so the caption and the splash
    // have a text either way.
    return DM ? DM->Setting(ctl::Company) : ctl::Company.fallback();
}

// A free function because its result goes to the TBaseForm constructor, before any member of
// TMenuForm exists.
QString menuCaption() {
    return GetVersionInfoText(9) + QStringLiteral("【") + companySetting() + QStringLiteral("】");
}

// The short pause after each creation step lets the splash's progress be seen moving.
void splashPause() {
    // Paid once after the upgrades and once for each of the 16 screens: 17 x 5 ms, about 85 ms of
    // the start.
    QThread::msleep(5);
}

// A VornexError carries its text as a QString, ready to show. Any other exception has just the
// bytes of what(), which are read in the machine's local encoding.
void showCaught(const std::exception &e) {
    if (const auto *error = dynamic_cast<const VornexError *>(&e))
        ShowError(error->message());
    else
        ShowError(QString::fromLocal8Bit(e.what()));
}

} // namespace

// A screen is wired here by giving its row a factory that makes it with the menu as parent.
const QList<MenuScreen> &MenuScreens() {
    // The row order is the creation order. The first text must equal a button's object name in the
    // form, because createScreens looks it up; the second is the key for TMenuOptions::screens and
    // Screen(). A row added or removed also changes the splash's step count in the constructor.
    static const QList<MenuScreen> screens = {
        {QStringLiteral("SpeedButton1"), QStringLiteral("TE_UntenNippouForm"), false,
         [](QWidget *menu) { return std::make_unique<TE_UntenNippouForm>(menu); }},
        {QStringLiteral("SpeedButton2"), QStringLiteral("TE_NyukinForm"), false,
         [](QWidget *menu) { return std::make_unique<TE_NyukinForm>(menu); }},
        {QStringLiteral("SpeedButton3"), QStringLiteral("TE_KinmuhyoForm"), false,
         [](QWidget *menu) { return std::make_unique<TE_KinmuhyoForm>(menu); }},
        {QStringLiteral("SpeedButton4"), QStringLiteral("TUntenNippouForm"), false,
         [](QWidget *menu) { return std::make_unique<TUntenNippouForm>(menu); }},
        {QStringLiteral("SpeedButton5"), QStringLiteral("TNyukinNippouForm"), false,
         [](QWidget *menu) { return std::make_unique<TNyukinNippouForm>(menu); }},
        {QStringLiteral("SpeedButton6"), QStringLiteral("TUntenUriJyuniForm"), false,
         [](QWidget *menu) { return std::make_unique<TUntenUriJyuniForm>(menu); }},
        {QStringLiteral("SpeedButton7"), QStringLiteral("TSyaryoUriRepoForm"), false,
         [](QWidget *menu) { return std::make_unique<TSyaryoUriRepoForm>(menu); }},
        {QStringLiteral("SpeedButton8"), QStringLiteral("TTokuisakiMotochoForm"), false,
         [](QWidget *menu) { return std::make_unique<TTokuisakiMotochoForm>(menu); }},
        {QStringLiteral("SpeedButton9"), QStringLiteral("TMisyukinGoukeiForm"), false,
         [](QWidget *menu) { return std::make_unique<TMisyukinGoukeiForm>(menu); }},
        {QStringLiteral("SpeedButton10"), QStringLiteral("TKinmuhyoForm"), false,
         [](QWidget *menu) { return std::make_unique<TKinmuhyoForm>(menu); }},
        {QStringLiteral("SpeedButton11"), QStringLiteral("TSeikyuReportForm"), true,
         [](QWidget *menu) { return std::make_unique<TSeikyuReportForm>(menu); }},
        {QStringLiteral("SpeedButton12"), QStringLiteral("TM_TokuisakiForm"), false,
         [](QWidget *menu) { return std::make_unique<TM_TokuisakiForm>(menu); }},
        {QStringLiteral("SpeedButton13"), QStringLiteral("TM_BusyoForm"), true,
         [](QWidget *menu) { return std::make_unique<TM_BusyoForm>(menu); }},
        {QStringLiteral("SpeedButton14"), QStringLiteral("TM_UntensyaForm"), false,
         [](QWidget *menu) { return std::make_unique<TM_UntensyaForm>(menu); }},
        {QStringLiteral("SpeedButton15"), QStringLiteral("TM_HacyakuchiForm"), false,
         [](QWidget *menu) { return std::make_unique<TM_HacyakuchiForm>(menu); }},
        {QStringLiteral("SpeedButton16"), QStringLiteral("TM_MusenSyaryouForm"), false,
         [](QWidget *menu) { return std::make_unique<TM_MusenSyaryouForm>(menu); }},
    };
    return screens;
}

// --- Creation -----------------------------------------------------------------------------------

TMenuForm::TMenuForm(TMenuOptions options, QWidget *parent)
    : TBaseForm(menuCaption(), parent), ui_(std::make_unique<Ui::MenuPanel>()) {
    // Set before the splash and showReadmeOnce, which both look for their files in this folder.
    programFolder_ = options.programFolder.isEmpty() ? programDir() : options.programFolder;
    setObjectName(QStringLiteral("MenuForm"));
    // A main window with a task-bar entry, not a dialog that Esc or a parent could end.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The panel's widgets become children of ClientPanel, which is where createScreens searches
    // for each row's button.
    ui_->setupUi(ClientPanel);
    setFixedSize(744, 511);

    // These public pointers are shortcuts to widgets that their Qt parents own; nothing here
    // deletes them.
    GroupBox1 = ui_->GroupBox1;
    GroupBox2 = ui_->GroupBox2;
    GroupBox3 = ui_->GroupBox3;
    GroupBox4 = ui_->GroupBox4;
    GroupBox5 = ui_->GroupBox5;
    GroupBox6 = ui_->GroupBox6;
    SpeedButton1 = ui_->SpeedButton1;
    SpeedButton2 = ui_->SpeedButton2;
    SpeedButton3 = ui_->SpeedButton3;
    SpeedButton4 = ui_->SpeedButton4;
    SpeedButton5 = ui_->SpeedButton5;
    SpeedButton6 = ui_->SpeedButton6;
    SpeedButton7 = ui_->SpeedButton7;
    SpeedButton8 = ui_->SpeedButton8;
    SpeedButton9 = ui_->SpeedButton9;
    SpeedButton10 = ui_->SpeedButton10;
    SpeedButton11 = ui_->SpeedButton11;
    SpeedButton12 = ui_->SpeedButton12;
    SpeedButton13 = ui_->SpeedButton13;
    SpeedButton14 = ui_->SpeedButton14;
    SpeedButton15 = ui_->SpeedButton15;
    SpeedButton16 = ui_->SpeedButton16;
    SpeedButton17 = ui_->SpeedButton17;
    SpeedButton18 = ui_->SpeedButton18;
    SpeedButton19 = ui_->SpeedButton19;
    UpdateBtn = ui_->UpdateBtn;

    UpdateBtn->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // An explicit hide, because UpdateChkTimerTimer reads this flag with isHidden() to tell
    // whether the update has already been announced.
    UpdateBtn->hide();
    SpeedButton18->setEnabled(false); // until the start-up sequence hands over the dialog
    // Created stopped. checkForUpdate starts it, and just when the check at start finds an update.
    UpdateChkTimer = new QTimer(this);
    UpdateChkTimer->setObjectName(QStringLiteral("UpdateChkTimer"));

    connect(SpeedButton17, &QPushButton::clicked, this, &TMenuForm::SpeedButton17Click);
    connect(SpeedButton18, &QPushButton::clicked, this, &TMenuForm::SpeedButton18Click);
    connect(SpeedButton19, &QPushButton::clicked, this, &TMenuForm::SpeedButton19Click);
    connect(UpdateBtn, &QPushButton::clicked, this, &TMenuForm::UpdateBtnClick);
    connect(UpdateChkTimer, &QTimer::timeout, this, &TMenuForm::UpdateChkTimerTimer);

    {
        // The splash lives for this block alone, so it is gone before the update message or the
        // readme window can appear.
        TSprashForm splash(companySetting(), programFolder_);
        splash.show();
        splash.repaint();
        // 18 steps: one before the dated upgrades, one after them, and one for each of the 16
        // screens (1 + 1 + 16).
        splash.ProgressStart(splash.StatusBar1, 18);
        splash.ProgressInc();
        if (DM)
            ApplyDatedUpgrades(*DM);
        splashPause();
        splash.ProgressInc();
        // Comes after the upgrades, so the screens are constructed against the upgraded database.
        createScreens(options, &splash);
        splash.ProgressEnd();
    }
    // From here on modal windows may open inside the constructor: it returns, and the start-up
    // sequence can show the menu, once the clerk has closed them.
    checkForUpdate();
    writeInstallationDescription();
    showReadmeOnce();
}

void TMenuForm::createScreens(const TMenuOptions &options, TBaseForm *splash) {
    for (const MenuScreen &screen : MenuScreens()) {
        Entry entry;
        entry.screen = screen;
        // A factory from the options replaces the table's, even when it is empty; an empty one
        // leaves the screen unbuilt and its button disabled.
        if (const auto it = options.screens.constFind(screen.form); it != options.screens.cend())
            entry.screen.create = *it;
        entry.button = ClientPanel->findChild<QPushButton *>(screen.button);
        // The pointer is dereferenced below, so each name in the table must exist in the form.
        // Q_ASSERT checks this in debug builds.
        Q_ASSERT(entry.button);
        if (entry.screen.create)
            entry.dialog = entry.screen.create(this);
        entry.button->setEnabled(entry.dialog != nullptr);
        QPushButton *button = entry.button;
        // The handler captures the button, not the Entry: entries_ moves its elements when it
        // grows, so a reference to one would not last. ScreenButtonClick finds the entry again by
        // this pointer.
        connect(button, &QPushButton::clicked, this, [this, button] { ScreenButtonClick(button); });
        // Moved, since an Entry holds its dialog in a unique_ptr and cannot be copied.
        entries_.push_back(std::move(entry));
        splashPause();
        splash->ProgressInc();
    }
}

void TMenuForm::checkForUpdate() {
    WriteActionLogQuietly(QStringLiteral("DEBUG UPDATE CHECK"));
    if (!SUM || !SUM->UpdateChk())
        return;
    WriteActionLogQuietly(QStringLiteral("DEBUG UPDATE CHECK INIT"));
    // Reached when an update was found, so without one at the start the timer stays off for the
    // whole run.
    UpdateChkTimer->setInterval(kUpdateCheckIntervalMs);
    UpdateChkTimer->start();
    // The first check is made at once instead of after 30 minutes. If the machine is offline now,
    // the running timer tries again later.
    UpdateChkTimerTimer();
}

void TMenuForm::writeInstallationDescription() {
    if (!DM)
        return;
    const QString rule(50, QLatin1Char('='));
    QStringList lines;
    lines << rule << QStringLiteral("-- Customer Infomation --")
          << QStringLiteral("Customer = ") + DM->Setting(ctl::Company)
          << QStringLiteral("LoginUser = ") + DM->MyNameIs << rule
          << QStringLiteral("-- Database Infomation --");
    // The test looks at the part before the first "=": "Password=abc" is left out, while
    // "Database=password.db" stays, because there the word is in the value.
    for (const QString &parameter : DM->ConnectionParamsForLog()) {
        // The data module leaves the password out already; a parameter added there later must
        // not bring it into the log either.
        if (parameter.section(QLatin1Char('='), 0, 0)
                .contains(QStringLiteral("password"), Qt::CaseInsensitive))
            continue;
        lines << parameter;
    }
    lines << rule;
    for (const QString &line : std::as_const(lines))
        WriteActionLogQuietly(line);
}

void TMenuForm::showReadmeOnce() {
    // The update puts its notes beside the program; shown once, then deleted.
    const QString readme = QDir(programFolder_).filePath(QStringLiteral("readme.htm"));
    if (!QFileInfo::exists(readme))
        return;
    {
        // The inner block destroys the browser before the file is deleted.
        TBrowserForm browser;
        browser.Navigate(readme);
        browser.exec();
    }
    // A file that cannot be deleted is shown again at the next start; the failure goes to the log
    // without a message.
    if (!QFile::remove(readme))
        WriteActionLogQuietly(QStringLiteral("readme.htm を削除できません:") + readme);
}

TMenuForm::~TMenuForm() {
    // The screens also have the menu as Qt parent. Deleting them here takes them off its child
    // list, so they are not deleted twice, and no screen is left when DeleteHidukeFromTo runs.
    for (Entry &entry : entries_)
        entry.dialog.reset();
    DeleteHidukeFromTo();
}

// The menu does not own the dialog. settings_ is a QPointer and turns null if the dialog is
// destroyed first, which is why its users test it each time.
void TMenuForm::setSettingsDialog(QDialog *dialog, std::function<void(bool)> setBackEnabled) {
    settings_ = dialog;
    setSettingsBackEnabled_ = std::move(setBackEnabled);
    SpeedButton18->setEnabled(dialog != nullptr);
}

// Null both for an unknown name and for a screen that was not built. The menu keeps ownership of
// the result.
QDialog *TMenuForm::Screen(const QString &form) const {
    for (const Entry &entry : entries_)
        if (entry.screen.form == form)
            return entry.dialog.get();
    return nullptr;
}

// --- Showing ------------------------------------------------------------------------------------

void TMenuForm::FormShow() {
    TBaseForm::FormShow();
    // forcingSettings_ stays true from the queueing until forceInitialSettings returns, so another
    // showing in between cannot queue a second forced dialog.
    if (DM && DM->SystemInitialize && settings_ && !forcingSettings_) {
        // After the menu is on screen, so the clerk sees what the settings are for.
        forcingSettings_ = true;
        QMetaObject::invokeMethod(this, &TMenuForm::forceInitialSettings, Qt::QueuedConnection);
    }
    // Runs again whenever a screen that hid the menu is closed, because showModalFrom then shows
    // the menu anew.
    correctDailyReportTax();
    // While a new database still waits for its settings the check is put off without setting the
    // flag, so a later showing makes it. The flag is set before the call is queued, which keeps it
    // to once a run.
    if (!staleLinesChecked_ && !(DM && DM->SystemInitialize)) {
        staleLinesChecked_ = true;
        QMetaObject::invokeMethod(this, &TMenuForm::alertStaleUnbilledLines, Qt::QueuedConnection);
    }
}

void TMenuForm::alertStaleUnbilledLines() {
    if (!DM || !DM->FDConnection1.isConnected())
        return;
    const int days = int(RoundToInt(DM->Setting(ctl::Simebi)));
    try {
        // With a setting of 60 days and today 30 June, the date passed is 1 May.
        const invoice::StaleLines stale =
            invoice::UnbilledLinesBefore(QDate::currentDate().addDays(-days));
        // Nothing waiting means no message at all.
        if (stale.lines == 0)
            return;
        ShowWarning(QStringLiteral("伝票日付から %1 日を超えて、請求計算がまだ済んでいない"
                                   "売上明細が %2 件あります（得意先 %3 件、最も古い伝票日付 "
                                   "%4）。\n請求書一覧で請求計算を済ませてください。")
                        .arg(days)
                        .arg(stale.lines)
                        .arg(stale.customers)
                        .arg(stale.oldest.toString(QStringLiteral("yyyy/MM/dd"))));
    } catch (const db::DbError &e) {
        // A reminder only: the start goes on, the log keeps why it could not look.
        WriteActionLogQuietly(QStringLiteral("未請求の売上明細を確かめられません:") + e.text());
    }
}

void TMenuForm::forceInitialSettings() {
    // Clears the flag on every way out, including the early return below.
    const auto done = qScopeGuard([this] { forcingSettings_ = false; });
    // Asked again because the call was queued: the state may have changed since FormShow looked.
    if (!DM || !DM->SystemInitialize || !settings_)
        return;
    // With the menu and the dialog's back button both disabled, the clerk is led through the
    // settings first.
    setEnabled(false);
    if (setSettingsBackEnabled_)
        setSettingsBackEnabled_(false);
    // Catching here makes sure that the lines below run and the menu does not stay disabled after
    // an error.
    try {
        settings_->exec();
    } catch (const std::exception &e) {
        showCaught(e);
    }
    if (setSettingsBackEnabled_)
        setSettingsBackEnabled_(true);
    // Cleared however the dialog ended, also after an error, so the dialog is not forced again by
    // the next showing.
    DM->SystemInitialize = false;
    setEnabled(true);
}

void TMenuForm::correctDailyReportTax() {
    // The daily reports of 1 September to 27 October 2021 were saved with a wrong tax; every
    // showing puts right what is still wrong (a corrected row no longer matches).
    if (!DM || !DM->FDConnection1.isConnected())
        return;
    query::CorrectDailyReportTax2021();
}

void TMenuForm::keyPressEvent(QKeyEvent *event) {
    // QDialog takes Esc as reject(), which would emit finished, and the start-up sequence quits
    // the program on that signal.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TBaseForm::keyPressEvent(event);
}

void TMenuForm::BringToFront() {
    // An open screen is modal and the menu is usually hidden behind it, so the modal window is the
    // one to bring up. Showing the menu instead would put a blocked window in front of the clerk.
    QWidget *window = QApplication::activeModalWidget();
    if (!window)
        window = this;
    if (!window->isVisible())
        window->show();
    // Takes away the minimized state alone; a maximized window stays maximized.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

// --- Buttons ------------------------------------------------------------------------------------

void TMenuForm::showModalFrom(QAbstractButton *button, QDialog *dialog, bool keepMenuVisible) {
    // The dialog must not be null; both callers test it. It is hidden afterwards, not deleted, so
    // the next click opens the same object again.
    button->setEnabled(false);
    if (!keepMenuVisible)
        hide();
    try {
        dialog->exec();
    } catch (const std::exception &e) {
        showCaught(e);
    }
    // A screen that failed while open must not stay on screen over the menu.
    if (dialog->isVisible())
        dialog->hide();
    // Shown after the dialog is hidden, also when it threw; otherwise the program would go on with
    // no window on screen.
    if (!keepMenuVisible)
        show();
    button->setEnabled(true);
}

void TMenuForm::ScreenButtonClick(QAbstractButton *button) {
    for (Entry &entry : entries_) {
        if (entry.button != button)
            continue;
        if (entry.dialog)
            showModalFrom(button, entry.dialog.get(), entry.screen.keepMenuVisible);
        // A button belongs to one entry, so the search ends here even if that entry has no dialog.
        return;
    }
}

void TMenuForm::SpeedButton18Click() {
    if (settings_)
        showModalFrom(SpeedButton18, settings_, false);
}

void TMenuForm::SpeedButton19Click() {
    // The cutoff is the first day that is kept. For a cutoff of 1 April the closing message names
    // the day before: data up to and including 31 March saved and deleted.
    const QDate cutoff = KurikoshiCutoff(QDate::currentDate(), KurikoshiEditBlock());
    if (!AskYesNo(KurikoshiQuestion(cutoff)))
        return;
    // No carry-over without a way back: a copy of the database as it stands, beside it.
    const QString backup = DM->DataBackup(
        QStringLiteral("繰越前BK(%1)").arg(QDate::currentDate().toString(u"yyyyMMdd")));
    // Success is judged by BackupFailure, not by the returned path. Any text in it stops the job
    // before the data is touched.
    if (!DM->BackupFailure.isEmpty()) {
        ShowError(QStringLiteral("データ繰越を中止しました\r\n"
                                 "繰越前のバックアップを作成できませんでした\r\n%1\r\n"
                                 "データは変更していません")
                      .arg(DM->BackupFailure));
        return;
    }
    SpeedButton19->setEnabled(false);
    // One step before each of the 17 steps, so the display ends at 100 %.
    ProgressStart(StatusBar1, 17);
    // Three outcomes: true for done, false for failed, empty when DataKurikoshi threw. In the last
    // case showCaught has already told the clerk, so neither message below follows.
    std::optional<bool> done;
    try {
        done = DataKurikoshi(cutoff, [this](int) { ProgressInc(); });
    } catch (const std::exception &e) {
        showCaught(e);
    }
    // Placed after the catch, so the progress display ends and the button comes back after
    // success, failure and exception alike.
    ProgressEnd();
    SpeedButton19->setEnabled(true);
    // The month-end job cannot be undone: the clerk is told how it ended either way.
    if (done && *done)
        ShowInfo(QStringLiteral("データ繰越が完了しました\r\n%1以前のデータを保存して削除しました"
                                "\r\n繰越前のバックアップ: %2")
                     .arg(cutoff.addDays(-1).toString(QStringLiteral("yyyy/MM/dd")), backup));
    else if (done)
        ShowError(QStringLiteral("データ繰越に失敗しました\r\nデータは繰越前のままです"));
}

void TMenuForm::SpeedButton17Click() {
    // Leaves the exit steps to closeEvent, so this button and the window's own close button behave
    // alike.
    close();
}

bool TMenuForm::backUpOnExit() {
    // True lets the close go on, false keeps the menu open. A database that BacksUpOnExit turns
    // down goes straight to true.
    if (DM && BacksUpOnExit(*DM)) {
        const bool backup =
            DM->Setting(ctl::AutoBackup) == 1 ||
            AskYesNo(QStringLiteral("データのバックアップを作成しますか？\r\n"
                                    "※「環境設定」でバックアップの動作を自動化できます"));
        // Declining the backup does not cancel the exit: the function still ends with true.
        if (backup) {
            try {
                BackupRotation(*DM);
            } catch (const std::exception &e) {
                // No older generation was lost. The clerk reads why and decides: leave without
                // today's backup, or stay and free the disk first.
                showCaught(e);
                // Yes leaves without a backup; No returns false, and closeEvent then ignores the
                // close.
                return AskYesNo(QStringLiteral("バックアップを作成せずに終了しますか？"));
            }
        }
    }
    return true;
}

void TMenuForm::closeEvent(QCloseEvent *event) {
    // A menu never shown (or already hidden) closes without the exit steps.
    if (isVisible() && !backUpOnExit()) {
        // An ignored close event leaves the window open and the program running.
        event->ignore();
        return;
    }
    TBaseForm::closeEvent(event);
}

void TMenuForm::UpdateBtnClick() {
    // Checked again at the click, as time may have passed since the button appeared. The question
    // is asked just when an update is still reported.
    if (SUM && SUM->UpdateChk() &&
        AskYesNo(QStringLiteral("製品版最新バージョンへアップデートします\r\nよろしいですか？")))
        SUM->RunUpdate();
}

// Once the button is visible each later tick ends at the first test, so the message is not
// repeated, although the timer keeps running.
void TMenuForm::UpdateChkTimerTimer() {
    // Hidden explicitly, not merely off screen while a screen hides the menu.
    if (!UpdateBtn->isHidden())
        return;
    // An offline tick is neither logged nor counted.
    if (!IsInternetConnected(false))
        return;
    // The number is logged before it is raised: the first check appears as (0), the second as (1).
    WriteActionLogQuietly(QStringLiteral("DB定期接続&アップデートチェック(") +
                          QString::number(UpdateChkCount) + QLatin1Char(')'));
    ++UpdateChkCount;
    if (SUM && SUM->UpdateChk()) {
        // The button is shown before the message, which also stops a tick that arrives while the
        // message is open.
        UpdateBtn->show();
        ShowInfo(QStringLiteral("製品版の最新バージョンが利用可能です"));
    }
}

// --- Browser ------------------------------------------------------------------------------------

TBrowserForm::TBrowserForm(QWidget *parent) : TBaseForm(QStringLiteral("readme"), parent) {
    setObjectName(QStringLiteral("BrowserForm"));
    WebBrowser1 = new QTextBrowser(ClientPanel);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Web links open in the desktop's browser, not in this window.
    WebBrowser1->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(ClientPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
    // The status bar's database panel would otherwise make the window wider than its 584 px.
    StatusPanel1->setMinimumWidth(0);
    // With the Ignored policy the layout disregards the panel's width hint; the zero minimum above
    // lifts the other lower limit.
    StatusPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Added again so that the status bar lays itself out anew, then the window's minimum.
    StatusBar1->removeWidget(StatusPanel1);
    StatusBar1->addWidget(StatusPanel1, 1);
    // Needed because QStatusBar::removeWidget hides the widget it removes.
    StatusPanel1->show();
    // Recalculates the layout now, so the resize below is not held to the old, wider minimum.
    FormLayout->activate();
    resize(584, 561);
}

void TBrowserForm::Navigate(const QString &file) {
    // Made absolute so that the URL does not depend on the working directory and relative links in
    // the page resolve against the file's folder.
    WebBrowser1->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    // A page without a title keeps the caption "readme" from the constructor.
    if (!WebBrowser1->documentTitle().isEmpty())
        setWindowTitle(WebBrowser1->documentTitle());
}

// --- Single instance ----------------------------------------------------------------------------

bool CheckSingleInstance(SingleInstance &instance) {
    if (instance.tryAcquire())
        return true;
    // Shown through the current message sink, for which the start-up sequence installs
    // DoubleStartSink around this call. That box waits for the clerk, so the running copy is asked
    // to come forward after it has closed.
    ShowError(DoubleStartMessage());
    // Nothing is written to the action log here: it is the running copy's. A copy that does not
    // answer (busy in a long operation) comes forward when the clerk clicks it.
    instance.requestRaise();
    // The start-up sequence takes false as the signal to end this copy with exit code 0.
    return false;
}

} // namespace vornex
