#pragma once

// TMenuForm: the program's main window. Its creation shows the splash window, applies the dated
// database upgrades, creates every screen once, checks for an update, writes a description of
// the installation into the action log and shows "readme.htm" once. Its buttons open the
// screens, the settings dialog, the data carry-over, the online update and the exit.
//
// Also here: TBrowserForm (the window that shows "readme.htm") and the single-instance step of
// the start-up sequence.

#include "Base.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QGroupBox;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace Ui {
class MenuPanel;
}

namespace vornex {

class SingleInstance;

// Makes one screen of the menu, owned by the menu (`menu` is its parent).
using ScreenFactory = std::function<std::unique_ptr<QDialog>(QWidget *menu)>;

struct MenuScreen {
    QString button;       // "SpeedButton1"
    QString form;         // "TE_UntenNippouForm"
    bool keepMenuVisible; // the menu stays on screen while it is open (請求書, 部署)
    // Empty while the screen is not built: its button stays disabled.
    ScreenFactory create;
};

// The sixteen screens of the menu in the order it creates them.
const QList<MenuScreen> &MenuScreens();

struct TMenuOptions {
    // Factories by form name that take the place of those of MenuScreens() (tests and the
    // screenshots of sample screens).
    QHash<QString, ScreenFactory> screens;
    // The folder of "Sprash.jpg" / "Sprash.png" and "readme.htm". Empty: programDir().
    QString programFolder;
};

class TMenuForm : public TBaseForm {
    Q_OBJECT
public:
    // The creation steps, in this order: caption (product name, "【", control setting "company",
    // "】"); the splash window with an 18-step progress; the dated upgrades; the sixteen screens;
    // the update check of SUM (the 30-minute timer when it reports an update); the installation
    // description in the action log (company, user, connection parameters, never the password);
    // "readme.htm" of the program folder shown modally in a TBrowserForm and then deleted.
    // Requires DM (installed, connected or not); SUM is optional.
    //
    // "START" is not written here: the start-up sequence writes it before the data module is
    // made, so that the data module's own log lines are not taken for a crashed run's log.
    explicit TMenuForm(TMenuOptions options = {}, QWidget *parent = nullptr);
    // Destroys the sixteen screens, then erases the remembered dates (DeleteHidukeFromTo). The
    // start-up sequence writes "END" once every window is gone, so that no window's "[end]" line
    // comes after it.
    ~TMenuForm() override;

    // The settings dialog, made by the start-up sequence after the menu. `setBackEnabled`
    // enables or disables its back button "戻る(ESC)". Without a dialog the settings button
    // stays disabled and a new database does not force anything.
    void setSettingsDialog(QDialog *dialog, std::function<void(bool enabled)> setBackEnabled);

    // The screen the menu made for a form name ("TM_BusyoForm"), or null when it is not built.
    QDialog *Screen(const QString &form) const;

    // A later start of the program asked this copy to come forward: the window the clerk works
    // in (an open screen, or the menu) is restored, raised and activated.
    void BringToFront();

    // --- Handlers -----------------------------------------------------------------------------

    // A screen button: the button disabled, the menu hidden (except for 請求書 and 部署), the
    // screen shown modally; afterwards, also after an error in the screen (shown as a message),
    // the menu shown again and the button enabled.
    void ScreenButtonClick(QAbstractButton *button);
    // The settings button: the same pattern with the settings dialog.
    void SpeedButton18Click();
    // The data carry-over: question with the cut-off date; on Yes the button disabled, the run
    // with its progress in the status bar, the button enabled again (also after an error).
    void SpeedButton19Click();
    // Exit: closes the menu, through its close event, as the window's close button and Alt+F4
    // do. Closing runs the exit steps first: for a database on this machine (host "localhost")
    // the backup rotation, without asking when the control setting "AutoBackup" is 1, else after
    // the question; a database on a server is never backed up. A backup that fails keeps the
    // menu open.
    void SpeedButton17Click();
    // The online update: when SUM still reports a newer build and the clerk agrees, RunUpdate.
    void UpdateBtnClick();
    // Every 30 minutes once an update was seen at start: while the update button is hidden and
    // the machine is online, counts the check in the action log and shows the button when SUM
    // reports a newer build.
    void UpdateChkTimerTimer();

    // --- Components (object names as in the table of the menu) ------------------------------

    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr, *GroupBox3 = nullptr,
              *GroupBox4 = nullptr, *GroupBox5 = nullptr, *GroupBox6 = nullptr;
    QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr,
                *SpeedButton4 = nullptr, *SpeedButton5 = nullptr, *SpeedButton6 = nullptr,
                *SpeedButton7 = nullptr, *SpeedButton8 = nullptr, *SpeedButton9 = nullptr,
                *SpeedButton10 = nullptr, *SpeedButton11 = nullptr, *SpeedButton12 = nullptr,
                *SpeedButton13 = nullptr, *SpeedButton14 = nullptr, *SpeedButton15 = nullptr,
                *SpeedButton16 = nullptr, *SpeedButton17 = nullptr, *SpeedButton18 = nullptr,
                *SpeedButton19 = nullptr, *UpdateBtn = nullptr;
    QTimer *UpdateChkTimer = nullptr;
    // The number of timer checks made so far (the timer's tag).
    int UpdateChkCount = 0;

protected:
    // The showing steps, every time the menu becomes visible: the base step; the settings dialog
    // forced open (back button disabled, menu disabled) while DM->SystemInitialize is true,
    // which then becomes false; the tax correction of the daily reports of 1 September to 27
    // October 2021.
    void FormShow() override;
    // Esc does not close the main window.
    void keyPressEvent(QKeyEvent *event) override;
    // Every way of closing the shown menu (終了, the close button, Alt+F4) makes the same exit:
    // the exit steps of SpeedButton17Click; a failed backup ignores the close.
    void closeEvent(QCloseEvent *event) override;

private:
    void createScreens(const TMenuOptions &options, TBaseForm *splash);
    void checkForUpdate();
    void writeInstallationDescription();
    void showReadmeOnce();
    void forceInitialSettings();
    void correctDailyReportTax();
    // Once a run, after the menu is on screen: a warning when credit-sale lines whose daily
    // report is older than the company's "自社締日" days still wait for the billing calculation.
    void alertStaleUnbilledLines();
    void showModalFrom(QAbstractButton *button, QDialog *dialog, bool keepMenuVisible);
    // The backup of the exit; false when it failed (said in a message).
    bool backUpOnExit();

    std::unique_ptr<Ui::MenuPanel> ui_;
    QString programFolder_;
    struct Entry {
        MenuScreen screen;
        QPushButton *button = nullptr;
        std::unique_ptr<QDialog> dialog;
    };
    std::vector<Entry> entries_;
    QPointer<QDialog> settings_;
    std::function<void(bool)> setSettingsBackEnabled_;
    bool forcingSettings_ = false;
    bool staleLinesChecked_ = false;
};

// The window that shows the notes of an update ("readme.htm") once: a text browser filling a
// client area of 584 x 561.
class TBrowserForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TBrowserForm(QWidget *parent = nullptr);
    // Shows the HTML file (links to other files of its folder work).
    void Navigate(const QString &file);

    QTextBrowser *WebBrowser1 = nullptr;
};

// The single-instance step of the start-up sequence. True when `instance` could take the lock:
// this is the only copy of the program for this user. Otherwise shows the error
// "すでに起動されています。" (the program shows it captioned "二重起動エラー"), asks the
// running copy to bring its menu forward and answers false: the start ends.
bool CheckSingleInstance(SingleInstance &instance);

// The text of that error.
inline QString DoubleStartMessage() {
    return QStringLiteral("すでに起動されています。");
}

} // namespace vornex
