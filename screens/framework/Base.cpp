/*
 * Builds the common window frame, routes keys and the wheel to overridable steps, and supplies
 * progress, report and date services to the screens. Both constructors end in build; showEvent and
 * hideEvent then install and remove an application-wide filter and call FormShow and FormClose
 * once per showing. While the window is shown, eventFilter passes a key to FormKeyDown and then
 * FormKeyPress, and a wheel event to FormMouseWheel. A progress display runs from ProgressStart
 * through ProgressInc to ProgressEnd, with Kioku_StatusBar marking it as running. Reports need
 * PrintingSetup before ShowPreview, and both work on frxRepo. The date loaders and savers share
 * one section of DM->ini2.
 */
#include "Base.h"

#include "BaseKensaku.h"
#include "Common.h"
#include "DataModule.h"
#include "DbError.h"
#include "Errors.h"
#include "InputRules.h"
#include "JapaneseText.h"
#include "ReportPreview.h"
#include "ReportVariables.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vornex {

namespace {

const QString kKioku = QStringLiteral("Kioku");

QFont screenFont() {
    QFont font;
    font.setFamilies({QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(16);
    return font;
}

// Without DM or its ini the name is derived from the executable: only the last suffix is replaced,
// so "menu.v2.exe" gives "menu.v2.fdb" in the program folder.
QString databaseName() {
    if (DM && DM->ini)
        return DM->ini->ReadString(QStringLiteral("database"), QStringLiteral("DatabaseName"),
                                   DM->DefaultDatabaseName());
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QDir(programDir()).filePath(exe.completeBaseName() + QStringLiteral(".fdb"));
}

// The pointer is borrowed and DM keeps ownership. It is null without DM or without ini2, so
// callers test it before each use.
IniFile *kiokuIni() {
    return DM ? DM->ini2.get() : nullptr;
}

QDate loadDate(const QString &key, const QDate &fallback) {
    IniFile *ini = kiokuIni();
    if (!ini)
        return fallback;
    const QString text = ini->ReadString(kKioku, key, QString()).trimmed();
    if (text.isEmpty())
        return fallback;
    // A text that is no date at all comes back as the zero date: treat it as missing rather
    // than open a screen on 1899-12-30.
    const QDate date = YmdToDate(text);
    return date.isValid() && date != zeroDate() ? date : fallback;
}

void saveDate(const QString &key, const QDate &date) {
    if (IniFile *ini = kiokuIni())
        ini->WriteString(kKioku, key, DateToYmd(date));
}

} // namespace

TBaseForm::TBaseForm(const QString &caption, QWidget *parent) : QDialog(parent) {
    build(caption, true);
}

TBaseForm::TBaseForm(const QString &caption, QWidget *parent, bool runCreateStep)
    : QDialog(parent) {
    build(caption, runCreateStep);
}

// Runs inside the base constructor, before any derived constructor body, so overrides of a derived
// screen cannot take part here. Derived screens fill ClientPanel afterwards.
void TBaseForm::build(const QString &caption, bool runCreateStep) {
    showflg = false;
    setWindowTitle(caption);
    setFont(screenFont());
    resize(1078, 623);

    FormLayout = new QVBoxLayout(this);
    FormLayout->setContentsMargins(0, 0, 0, 0);
    FormLayout->setSpacing(0);
    ClientPanel = new QWidget(this);
    ClientPanel->setObjectName(QStringLiteral("ClientPanel"));
    FormLayout->addWidget(ClientPanel, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setMinimumWidth(130);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(600);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
    FormLayout->addWidget(StatusBar1);

    if (runCreateStep) {
        WriteActionLogQuietly(QStringLiteral("[start]") + caption);
        StatusPanel0->setText(QStringLiteral("Ver. ") + GetVersionInfoText(3));
        StatusPanel1->setText(QStringLiteral("Database : ") + databaseName());
    }

    // The bar is in no layout. ProgressStart moves it into the host widget and sizes it by hand.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // As a child of the bar, the label moves along whenever the bar gets another parent, so only
    // the bar has to be reparented.
    PercentLabel = new QLabel(QStringLiteral("%"), ProgressBar1);
    PercentLabel->setObjectName(QStringLiteral("PercentLabel"));
    PercentLabel->setAlignment(Qt::AlignCenter);
    PercentLabel->hide();

    frxRepo.clear();
}

// Covers destruction while the window is still shown or a progress display is still running. Once
// this body has ended, hideEvent no longer dispatches to this class, so the filter has to be
// removed here. The override cursor is an application-wide stack, so the one push made by
// ProgressStart needs exactly one pop.
TBaseForm::~TBaseForm() {
    if (filterInstalled_)
        qApp->removeEventFilter(this);
    if (cursorOverridden_)
        QApplication::restoreOverrideCursor();
    // The title is read now, so a screen that changed its title after creation logs a different
    // text here than in its "[start]" line.
    WriteActionLogQuietly(QStringLiteral("[end]") + windowTitle());
}

// --- Stages -------------------------------------------------------------------------------------

void TBaseForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!filterInstalled_) {
        // Key preview: the window sees the keys of its controls before they do. The filter lives
        // only while the window is shown, so hidden screens cost nothing.
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
    // Restoring a minimised window sends another show event. This flag keeps that from running
    // FormShow again, while a real hide resets it so that the next opening does. Spin boxes are
    // looked up here because the derived constructors have added theirs by now.
    if (!shownNow_) {
        shownNow_ = true;
        // Pickers and counters take digits whatever the input method is doing.
        for (QAbstractSpinBox *box : findChildren<QAbstractSpinBox *>())
            RefuseInputMethod(box);
        FormShow();
    }
}

void TBaseForm::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return; // minimised, not closed
    if (filterInstalled_) {
        qApp->removeEventFilter(this);
        filterInstalled_ = false;
    }
    if (shownNow_) {
        shownNow_ = false;
        FormClose();
    }
}

void TBaseForm::FormShow() {
    WriteActionLogQuietly(QStringLiteral("[show]") + windowTitle());
    showflg = true;
    raise();
}

void TBaseForm::FormClose() {
    WriteActionLogQuietly(QStringLiteral("[close]") + windowTitle());
}

// --- Keys and wheel -----------------------------------------------------------------------------

namespace {
const char kGuardProperty[] = "vornexDoubleClickGuard";
}

void TBaseForm::GuardDoubleClick(QAbstractButton *button) {
    // The property doubles as the mark eventFilter looks for and as protection against guarding
    // the same button twice.
    if (!button || button->property(kGuardProperty).toBool())
        return;
    button->setProperty(kGuardProperty, true);
    button->installEventFilter(this);
}

bool TBaseForm::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Comes before the window test below, so it also works when the filter is called through the
    // button's own installation. guardedPress_ holds the button whose double-click was swallowed:
    // an ordinary release finds it empty and passes through to click, while the release after the
    // double-click matches and is dropped.
    if ((type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease) &&
        watched->property(kGuardProperty).toBool()) {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (type == QEvent::MouseButtonDblClick) {
            guardedPress_ = button;
            return true;
        }
        if (button && guardedPress_ == button) {
            guardedPress_.clear();
            // The button does not see this release, so its pressed look is cleared by hand.
            button->setDown(false);
            return true;
        }
    }
    // The filter sees the events of the whole application, so everything but keys and wheel leaves
    // before the more costly widget tests.
    if (type != QEvent::KeyPress && type != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    // Qt also delivers key events to the native window object, which is no QWidget. The cast gives
    // null for it and the event passes on.
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only what happens inside this window; a message box or a popup opened from it is a window
    // of its own and keeps its keys.
    if (!widget || (widget != this && !isAncestorOf(widget)) || !isVisible())
        return QDialog::eventFilter(watched, event);
    if (type == QEvent::KeyPress) {
        // A key the focused control ignores travels on to its parents and would pass this
        // filter again at each of them: only its first stop, the focused control (or the window
        // when nothing has the focus), counts.
        QWidget *first = focusWidget() ? focusWidget() : this;
        if (widget != first)
            return QDialog::eventFilter(watched, event);
        // The focus is read at each stop, and an action may have moved it meanwhile (a list
        // chosen from, a record loaded): a parent of the box where the window already saw this
        // key is never a first stop.
        auto *key = static_cast<QKeyEvent *>(event);
        // For example, a handler answers false but moves the focus from a box to the panel around
        // it. When the same key then reaches the panel, the panel is the focus widget and would
        // pass the test above, so the key would be handled twice without this check.
        if (event == seenKey_ && key->key() == seenKeyCode_ && key->timestamp() == seenKeyTime_ &&
            seenAt_ && widget != seenAt_ && widget->isAncestorOf(seenAt_))
            return QDialog::eventFilter(watched, event);
        // Recorded before the handlers run, because they may move the focus. seenAt_ is a guarded
        // pointer: if a handler deletes the widget it turns null and the check above no longer
        // applies.
        seenKey_ = event;
        seenKeyCode_ = key->key();
        seenKeyTime_ = key->timestamp();
        seenAt_ = widget;
        if (FormKeyDown(key))
            return true;
        return FormKeyPress(key);
    }
    // Only wheel events get this far, so the cast holds. A wheel event not consumed goes on to the
    // widget under the pointer.
    return FormMouseWheel(widget, static_cast<QWheelEvent *>(event));
}

bool TBaseForm::FormKeyDown(QKeyEvent *) {
    return false;
}

bool TBaseForm::FormKeyPress(QKeyEvent *event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The result is ignored on purpose of the contract: Enter counts as consumed even when there
    // is no other tab stop, so it reaches neither the focused control nor the default button of
    // the dialog.
    SelectNext(!(event->modifiers() & Qt::ShiftModifier));
    return true;
}

QString TBaseForm::ChooseCode(const QString &table, const QString &title, const QString &keyword) {
    return TBaseKensakuForm::ChooseFromList(this, table, title, keyword);
}

bool TBaseForm::SelectNext(bool forward) {
    // Only keyboard tab stops qualify: StrongFocus contains the TabFocus bit, ClickFocus does not.
    // Widgets with a focus proxy are skipped because their focus would land on another widget.
    // isVisibleTo asks about visibility within this window, so it works even before the window
    // itself is shown.
    auto candidate = [this](QWidget *w) {
        return w->window() == this && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
               !w->focusProxy() && w->isEnabled() && w->isVisibleTo(this);
    };
    QWidget *start = focusWidget();
    if (!start)
        start = this;
    QWidget *w = start;
    // The focus chain of a window is a ring through all its widgets, so walking it wraps from
    // the last tab stop to the first by itself.
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        // Back at the start, the ring has been searched completely. The start itself is not
        // tested, so a window whose only tab stop already has the focus answers false.
        if (!w || w == start)
            return false;
        if (candidate(w)) {
            // The reason is passed on because controls act on it; a line edit, for instance,
            // selects its text when reached by Tab.
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

// The wheel usually hits the viewport of a view, not the view itself, hence the climb through the
// parents. The window test comes after the cast, so a view that is itself a window is still found,
// but the search does not leave a popup for the list behind it.
QAbstractItemView *TBaseForm::listUnder(QWidget *target) {
    for (QWidget *w = target; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w))
            return view;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void TBaseForm::scrollListByOneRow(QAbstractItemView *list, bool up) {
    QScrollBar *bar = list->verticalScrollBar();
    // In this mode the bar counts items, so a step of 1 is one row. setValue clamps to the range,
    // so scrolling past either end does nothing.
    if (list->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        bar->setValue(bar->value() + (up ? -1 : 1));
        return;
    }
    // Scrolling per pixel: one row is the height of the first visible row.
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    // An empty list has no row to measure, so the bar's own step is used. With a row height of 24,
    // scrolling up from 48 gives 24.
    const int rowHeight = top.isValid() ? list->visualRect(top).height() : bar->singleStep();
    bar->setValue(bar->value() + (up ? -rowHeight : rowHeight));
}

bool TBaseForm::FormMouseWheel(QWidget *target, QWheelEvent *event) {
    QAbstractItemView *list = listUnder(target);
    if (!list)
        return false;
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has no vertical part and is left to the control.
    if (delta == 0)
        return false;
    // Only the sign counts: deltas of 120 and 360 both move the list by one row.
    scrollListByOneRow(list, delta > 0);
    return true;
}

// --- Progress display ---------------------------------------------------------------------------

void TBaseForm::ProgressStart(QWidget *mode, int max) {
    // Only one host and one visibility can be remembered, so the earlier host gets its state back
    // before they are overwritten. This happens for a null mode too, which then starts nothing.
    if (ProgressRunning())
        ProgressEnd();
    if (!mode)
        return;
    Kioku_StatusBar = mode;
    // Must be read before the next line makes the host visible, or ProgressEnd would restore the
    // wrong state.
    StatusBarVisibleMode = mode->isVisible();
    mode->setVisible(true);
    // Changing the parent hides a widget, so show() has to follow once the geometry and range are
    // set.
    ProgressBar1->setParent(mode);
    ProgressBar1->setGeometry(0, 0, mode->width(), mode->height());
    // A negative maximum becomes 0. Qt shows a range of 0 to 0 as a busy indicator rather than a
    // fraction.
    ProgressBar1->setRange(0, std::max(max, 0));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ProgressBar1->raise();
    ProgressBar1->repaint();
    PercentLabel->setGeometry(0, 0, ProgressBar1->width(), ProgressBar1->height());
    PercentLabel->setText(QStringLiteral("%"));
    PercentLabel->show();
    // User input stays queued while the work runs: a click on Save during a long operation must
    // not start a second one inside it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!cursorOverridden_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorOverridden_ = true;
    }
}

void TBaseForm::ProgressInc() {
    if (!ProgressRunning())
        return;
    const int position = ProgressBar1->value() + 1;
    if (position <= ProgressBar1->maximum())
        ProgressBar1->setValue(position);
    const int max = ProgressBar1->maximum();
    // The product is taken in 64 bits: 30,000,000 steps times 100 is 3,000,000,000, more than a
    // 32-bit int holds. The zero test prevents a division by zero.
    const int percent = max > 0 ? int(qint64(position) * 100 / max) : 0;
    const QString shown = QString::number(percent) + QStringLiteral(" %");
    // Drawn when the whole percent moves: a list of thousands of rows must not spend its time
    // painting the same figure.
    if (shown == PercentLabel->text())
        return;
    // The starting text "%" differs from "0 %", so the first step is always drawn. With 1000
    // steps, steps 2 to 9 stay at "0 %" and skip the painting, and step 10 draws "1 %".
    PercentLabel->setText(shown);
    PercentLabel->repaint();
    ProgressBar1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TBaseForm::ProgressEnd() {
    if (!ProgressRunning()) {
        PercentLabel->hide();
        ProgressBar1->hide();
        return;
    }
    PercentLabel->hide();
    ProgressBar1->hide();
    // Takes the bar back under the window, so that a host destroyed later does not delete it along
    // with its children.
    ProgressBar1->setParent(this);
    ProgressBar1->hide();
    Kioku_StatusBar->setVisible(StatusBarVisibleMode);
    // From here ProgressRunning answers false, so a second ProgressEnd only hides the bar and the
    // label again.
    Kioku_StatusBar.clear();
    if (cursorOverridden_) {
        QApplication::restoreOverrideCursor();
        cursorOverridden_ = false;
    }
}

// --- Reports ------------------------------------------------------------------------------------

void TBaseForm::PrintingSetup(const QString &ReportTitle, const QString &ReportFileName,
                              const DataSet &CDS, int PrintMode) {
    // Set before the set-up below, which prepares the report and may already ask for variables.
    // Capturing this is sound because frxRepo is a member of the window. The call is virtual, so
    // the names of a derived screen are answered too; a value left empty tells the report that
    // nobody knew the name.
    frxRepo.setVariableResolver(
        [this](const reporting::VariableRequest &request) -> std::optional<Value> {
            std::optional<Value> value;
            frxRepoGetValue(request.name, value, request);
            return value;
        });
    // Without DM there is neither a settings file nor a report folder to ask for, so a local ini
    // object and the relative folder "Report" take their places.
    if (!DM || !DM->ini) {
        IniFile none(QString{});
        reporting::PrintingSetup(frxRepo, ReportTitle, ReportFileName, CDS, PrintMode, none,
                                 QStringLiteral("Report"));
        return;
    }
    reporting::PrintingSetup(frxRepo, ReportTitle, ReportFileName, CDS, PrintMode, *DM->ini,
                             DM->GetRepoPath());
}

void TBaseForm::ShowPreview() {
    // 「印刷処理時にプレビューを表示する」 unticked: the report goes straight to the printer of
    // its print mode (the default printer when none is set, as PrintingSetup warned).
    if (DM && RoundToInt(DM->Setting(ctl::Preview)) == 0) {
        // The method returns nothing, so a print failure has to be reported to the user here.
        try {
            frxRepo.print();
        } catch (const VornexError &e) {
            ShowError(e.message());
        }
        return;
    }
    reporting::showReportPreview(frxRepo, this);
}

void TBaseForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                const reporting::VariableRequest &) {
    answerCompanyVariable(VarName, value);
}

void TBaseForm::answerCompanyVariable(const QString &VarName, std::optional<Value> &value) {
    if (std::optional<Value> company = CompanyVariable(VarName))
        value = std::move(company);
}

// --- Dates --------------------------------------------------------------------------------------

std::optional<DataSet> TBaseForm::RunSearch(const std::function<DataSet()> &search) {
    // Only database errors are turned into an empty answer; any other exception passes to the
    // caller. DM has to be installed, because the handler logs through it. The log is written
    // before the message, so it does not wait for the user to close the box.
    try {
        return search();
    } catch (const db::DbError &error) {
        DM->SqlLogOutput(error, QString());
        ShowError(QStringLiteral("検索に失敗しました\r\n") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

// With width 4, " 12 " gives "0012", "00012" also gives "0012" because it is read as a number
// first, and "12345" stays whole since the width is only a minimum. "A1", an empty text and a
// number too large for 64 bits come back merely trimmed.
QString PaddedCode(const QString &typed, int width) {
    const QString text = typed.trimmed();
    bool whole = false;
    const qlonglong number = text.toLongLong(&whole);
    return whole ? QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')) : text;
}

bool ScrollWithWheel(QScrollArea *box, QWidget *target, QWheelEvent *event) {
    if (!target || (target != box && !box->isAncestorOf(target)))
        return false;
    // 24 px per notch of 120.
    const int delta = event->angleDelta().y() / 5;
    QScrollBar *bar = (event->modifiers() & Qt::ControlModifier) ? box->horizontalScrollBar()
                                                                 : box->verticalScrollBar();
    // A positive delta means up or left, hence the subtraction: 120 / 5 = 24 lowers the value by
    // 24. The bar clamps at its ends, and the event counts as consumed even when nothing moved.
    bar->setValue(bar->value() - delta);
    return true;
}

QLabel *MakeLabelPanel(const QString &text, const QString &name, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    // Without this a label does not paint its own background, and the Window colour set below
    // would not show.
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    QPalette sky = label->palette();
    sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    label->setPalette(sky);
    return label;
}

void TBaseForm::ChangeDateFormat(QDateEdit *YMPicker) {
    // Only the display changes; the picker still holds a full date including its day.
    if (YMPicker)
        YMPicker->setDisplayFormat(QStringLiteral("yyyy年MM月"));
}

QDate TBaseForm::LoadHiduke() {
    // Today is read once, so year and month belong to the same day even around midnight.
    const QDate today = QDate::currentDate();
    return loadDate(QStringLiteral("Hiduke"), QDate(today.year(), today.month(), 1));
}

QDate TBaseForm::LoadHidukeFrom() {
    return loadDate(QStringLiteral("HidukeFrom"), QDate::currentDate());
}

QDate TBaseForm::LoadHidukeTo(const QDate &d1) {
    // An invalid d1 falls back to today. For 2024-02-10 the default is 2024-02-29. A stored date
    // wins over this default even when it lies in another month than d1.
    const QDate base = d1.isValid() ? d1 : QDate::currentDate();
    return loadDate(QStringLiteral("HidukeTo"),
                    QDate(base.year(), base.month(), base.daysInMonth()));
}

void TBaseForm::SaveHiduke(const QDate &D1) {
    saveDate(QStringLiteral("Hiduke"), D1);
}

void TBaseForm::SaveHidukeFromTo(const QDate &D1, const QDate &D2) {
    saveDate(QStringLiteral("HidukeFrom"), D1);
    saveDate(QStringLiteral("HidukeTo"), D2);
}

// Hiduke lives in the same section and goes too, so afterwards all three loaders answer their
// defaults.
void TBaseForm::DeleteHidukeFromTo() {
    if (IniFile *ini = kiokuIni())
        ini->EraseSection(kKioku);
}

} // namespace vornex
