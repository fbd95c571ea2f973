#pragma once

// TBaseForm: the common ancestor of every window of the program (main menu, splash, entry
// screens, search lists, report lists and the report screens that derive from it directly).
//
// What every window gets from it:
// - one look: font "IPAexGothic" 16 px (Noto Sans CJK JP when missing), client area
//   1078 x 623, centred; the status bar StatusBar1 with "Ver. " + the program's file version and
//   "Database : " + the database name;
// - Enter / Shift+Enter moving the focus to the next / previous tab stop, wrapping round;
// - one line of the wheel scrolls a list under the mouse pointer by one row;
// - the action-log lines "[start]", "[show]", "[close]", "[end]" + caption;
// - a progress display hosted in any widget (a panel or a status bar);
// - the report component frxRepo with PrintingSetup and the company variables every template
//   may ask for;
// - the date memory of section [Kioku] of the report-set ini (DM->ini2).
//
// Stages and where a derived screen hooks in:
// - creation: the base constructor runs the create step (log "[start]" + the caption given to
//   it); a derived screen does its own creation work in its own constructor;
// - FormShow(): every time the window is shown; overrides call the base first;
// - FormClose(): every time a shown window is hidden (done(), close(), hide()); overrides call
//   the base first;
// - destruction: the base destructor logs "[end]"; derived work goes in derived destructors;
// - FormKeyDown / FormKeyPress: every key pressed while the focus is in this window reaches
//   these first ("key preview"), before the focused control. They answer true when they consumed
//   the key. FormKeyDown is for keys without a character (function keys, Page Up/Down, Home,
//   Esc as a key); FormKeyPress for characters (Enter, Esc). The window asks FormKeyDown first,
//   then FormKeyPress;
// - FormMouseWheel: a wheel event over any widget of this window.
//
// Requires a QApplication and, for the settings it reads, an installed data module (DM); without
// DM the status bar shows the executable's path with ".fdb" and the date memory answers its
// defaults and stores nothing.

#include "DataSet.h"
#include "Report.h"
#include "Value.h"

#include <QAbstractButton>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemView;
class QDateEdit;
class QKeyEvent;
class QVBoxLayout;
class QWheelEvent;

class QScrollArea;
class QWheelEvent;

namespace vornex {

// A caption panel named `name` on sky blue, raised, its text centred: how the screens label the
// boxes beside it ("範囲", "集計期間").
QLabel *MakeLabelPanel(const QString &text, const QString &name, QWidget *parent);

// A code as typed into a look-up box: a whole number zero-padded to `width` digits ("1" ->
// "0001"), any other text trimmed as it stands.
QString PaddedCode(const QString &typed, int width);

// Scrolls `box` by a wheel event over it or over a widget inside it: 24 px per notch, sideways
// with Ctrl. False, leaving the event alone, when `target` lies outside the box.
bool ScrollWithWheel(QScrollArea *box, QWidget *target, QWheelEvent *event);

class TBaseForm : public QDialog {
    Q_OBJECT
public:
    // Runs the create step: showflg false, log "[start]" + caption, status bar texts, progress
    // display hidden, report empty. The caption becomes the window title.
    explicit TBaseForm(const QString &caption = QString(), QWidget *parent = nullptr);
    // Logs "[end]" + the window title.
    ~TBaseForm() override;

    // False from creation until the window is first shown, true from then on (never reset).
    // Derived code moves the focus only once this is true.
    bool showflg = false;

    // --- Components ---------------------------------------------------------------------------

    // Where a derived screen puts its contents (its own layout or a .ui form set up on it):
    // everything above the status bar.
    QWidget *ClientPanel = nullptr;
    // Panel 0 (130 px): "Ver. " + file version; panel 1 (600 px): "Database : " + database.
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    // Hidden until a progress display starts.
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *PercentLabel = nullptr;
    // The window's report: one template, the dataset "DatasetAlias", the variables answered by
    // frxRepoGetValue. Empty until PrintingSetup.
    reporting::Report frxRepo;

    // --- Progress display -----------------------------------------------------------------------

    // Shows the progress bar over the whole of `mode` (made visible for the time of the
    // display) with the position 0 of `max` steps, lets pending events other than user input
    // run and sets the wait cursor. A display already running is ended first.
    void ProgressStart(QWidget *mode, int max);
    // One step: the label shows the whole percent, truncated ("33 %" after 1 of 3; "0 %" while
    // the maximum is 0 or less).
    void ProgressInc();
    // Hides the bar and the label, gives the host its visibility back and restores the cursor.
    // Does nothing when no display is running.
    void ProgressEnd();
    bool ProgressRunning() const { return !Kioku_StatusBar.isNull(); }

    // --- Reports ------------------------------------------------------------------------------

    // The report set-up of every printed list: dataset, template ("\01UntenNppou.fr3" in the
    // report folder DM->GetRepoPath(), else in "Report"), title and export names, printer and
    // tray of print mode 1 "Den", 2 "A4R", 3 "Sei" or 4 "Ctm" from [Printer] of DM->ini (the
    // warning "プリンターが設定されていません\r\nデフォルトプリンターを使用します" when none is set
    // or the mode is another number), variables answered by frxRepoGetValue; the report is then
    // prepared (left to the preview when no printer is set).
    void PrintingSetup(const QString &ReportTitle, const QString &ReportFileName,
                       const DataSet &CDS, int PrintMode);
    // Shows the preview of frxRepo modally over this window; with the setting "preview" at 0
    // prints it instead, without a preview (a failure is shown).
    void ShowPreview();
    // Shows the prepared report of a print: the preview (ShowPreview). Tests and benchmarks
    // override it to read the report instead.
    virtual void PreviewReport() { ShowPreview(); }

    // The value of a report variable. The base step answers the company variables ("Company",
    // "PostNo", "Address", "TelNo", "FaxNo", "PosAdd", "PosAddTel", "TelNoFaxNo",
    // "furikomisaki", "tourokubango", "Timestamp"; names compared case-sensitively) from the
    // control store and leaves `value` untouched for every other name. A derived screen calls the
    // base step first and then answers its own names ("Title", "val1", ...).
    virtual void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                 const reporting::VariableRequest &request);

    // --- Dates ----------------------------------------------------------------------------------

    // The picker shows year and month only: "yyyy年MM月".
    static void ChangeDateFormat(QDateEdit *YMPicker);

    // The date memory in section [Kioku] of DM->ini2, dates stored as "YYYYMMDD". A missing or
    // unreadable value answers the default.
    // Hiduke; default the first day of the current month.
    static QDate LoadHiduke();
    // HidukeFrom; default today.
    static QDate LoadHidukeFrom();
    // HidukeTo; default the last day of the month of d1.
    static QDate LoadHidukeTo(const QDate &d1);
    static void SaveHiduke(const QDate &D1);
    static void SaveHidukeFromTo(const QDate &D1, const QDate &D2);
    // Erases the whole section [Kioku].
    static void DeleteHidukeFromTo();

    // --- Look-ups ------------------------------------------------------------------------------

    // The code chosen in the search list on `table` titled `title`, searched at once with
    // `keyword` and shown modally; empty when none was chosen. Every code look-up of a window
    // (TCodeLookup, the F3 search of a master) asks here; tests answer it themselves.
    virtual QString ChooseCode(const QString &table, const QString &title, const QString &keyword);

    // --- Navigation -----------------------------------------------------------------------------

    // Moves the focus to the next (or previous) enabled, visible tab stop of this window in tab
    // order, wrapping round at the ends. Answers whether the focus moved.
    bool SelectNext(bool forward = true);

protected:
    // For windows that skip the create step (the search list logs "[start]" when shown
    // instead): with runCreateStep false nothing is logged and the status texts stay empty.
    TBaseForm(const QString &caption, QWidget *parent, bool runCreateStep);

    // Double-click guard of a button: a double click runs the button's action once. A double
    // click reaches a button as press, release, press, double-click, release; the guard
    // swallows the double-click and the release after it, so the second click never happens.
    void GuardDoubleClick(QAbstractButton *button);

    // Runs `search`, a read of a list or a report's rows. A database error writes the SQL error
    // report, shows "検索に失敗しました\r\n" + the error and answers nothing.
    std::optional<DataSet> RunSearch(const std::function<DataSet()> &search);

    // Show step: log "[show]" + caption, showflg true, window raised (not activated).
    virtual void FormShow();
    // Close step: log "[close]" + caption.
    virtual void FormClose();
    // Base: nothing consumed.
    virtual bool FormKeyDown(QKeyEvent *event);
    // Base: Enter (Return or keypad Enter) moves to the next tab stop, with Shift to the
    // previous one, and is consumed.
    virtual bool FormKeyPress(QKeyEvent *event);
    // Base: over a list (QAbstractItemView, QListWidget, QTableView ...) one wheel event
    // scrolls it by one row, up for a positive delta; consumed. Everything else passes.
    virtual bool FormMouseWheel(QWidget *target, QWheelEvent *event);

    // The list the wheel scrolls: the item view that `target` belongs to, or null.
    static QAbstractItemView *listUnder(QWidget *target);
    // Scrolls a list by one row, up or down.
    static void scrollListByOneRow(QAbstractItemView *list, bool up);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The layout of the window: ClientPanel (stretching) above StatusBar1.
    QVBoxLayout *FormLayout = nullptr;

private:
    void build(const QString &caption, bool runCreateStep);
    void answerCompanyVariable(const QString &VarName, std::optional<Value> &value);

    bool StatusBarVisibleMode = false;
    QPointer<QWidget> Kioku_StatusBar;
    bool cursorOverridden_ = false;
    bool filterInstalled_ = false;
    bool shownNow_ = false;
    QPointer<QAbstractButton> guardedPress_;
    // The key press last handled and where: its address, key and time, for a later press that the
    // event system happens to make at the same address is another key.
    const QEvent *seenKey_ = nullptr;
    int seenKeyCode_ = 0;
    quint64 seenKeyTime_ = 0;
    QPointer<QWidget> seenAt_;
};

} // namespace vornex
