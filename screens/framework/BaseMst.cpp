/*
 * Builds the common frame of the master maintenance screens (toolbar, main panel, information line
 * and status bar) together with the number and time input they use. Toolbar buttons and function
 * keys lead to the same action methods. Saving and deleting ask first, then run the screen's own
 * work in RunInTransaction, which commits and clears on success and otherwise reports the failure.
 * ShowHistoryStatus records the version on display and the highest one, and the history buttons
 * step from there through ShowVersion. The number boxes show plain digits while they have the
 * focus and grouped digits otherwise, and parse their text anew whenever the value is read.
 */
#include "BaseMst.h"

#include "Common.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "Errors.h"
#include "JapaneseText.h"
#include "RecordError.h"
#include "TableDef.h"
#include "TblRec.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vornex {

namespace {

const QString kTimeFormat = QStringLiteral("yyyy/MM/dd HH:mm");

QWidget *makeGroup(QWidget *parent, const char *name) {
    auto *group = new QWidget(parent);
    group->setObjectName(QString::fromLatin1(name));
    // AddToolButton puts its buttons into this layout, so a group made without one could not take
    // any.
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(1, 2, 1, 2);
    layout->setSpacing(0);
    return group;
}

} // namespace

TBaseMstForm::TBaseMstForm(const QString &caption, QWidget *parent) : TBaseForm(caption, parent) {
    StatusBar1->hide();

    auto *outer = new QVBoxLayout(ClientPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Toolbar.
    Panel0_0 = new QWidget(ClientPanel);
    Panel0_0->setObjectName(QStringLiteral("Panel0_0"));
    Panel0_0->setFixedHeight(66);
    auto *bar = new QHBoxLayout(Panel0_0);
    bar->setContentsMargins(2, 0, 2, 0);
    bar->setSpacing(2);
    Panel0_1 = makeGroup(Panel0_0, "Panel0_1");
    Panel0_2 = makeGroup(Panel0_0, "Panel0_2");
    Panel0_5 = makeGroup(Panel0_0, "Panel0_5");
    Panel0_3 = makeGroup(Panel0_0, "Panel0_3");
    Panel0_4 = makeGroup(Panel0_0, "Panel0_4");
    // A plain child widget does not fill its background from the palette unless this is on, so the
    // pale colour would not appear.
    Panel0_3->setAutoFillBackground(true);
    QPalette pale = Panel0_3->palette();
    pale.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    Panel0_3->setPalette(pale);

    // The function-key buttons, in toolbar order: member, group, caption, object name, action.
    const struct {
        QToolButton *TBaseMstForm::*member;
        QWidget *group;
        const char16_t *caption;
        const char *name;
        void (TBaseMstForm::*action)();
    } buttons[] = {
        {&TBaseMstForm::SaveBtn, Panel0_1, u"保存(F2)", "SaveBtn", &TBaseMstForm::SaveBtnClick},
        {&TBaseMstForm::SearchBtn, Panel0_1, u"検索(F3)", "SearchBtn",
         &TBaseMstForm::SearchBtnClick},
        {&TBaseMstForm::ClearBtn, Panel0_1, u"クリア(F4)", "ClearBtn",
         &TBaseMstForm::ClearBtnClick},
        {&TBaseMstForm::DeleteBtn, Panel0_1, u"削除(F5)", "DeleteBtn",
         &TBaseMstForm::DeleteBtnClick},
        {&TBaseMstForm::PrintBtn, Panel0_2, u"印刷(F8)", "PrintBtn", &TBaseMstForm::PrintBtnClick},
        {&TBaseMstForm::CsvBtn, Panel0_5, u"CSV(F9)", "CsvBtn", &TBaseMstForm::CsvBtnClick},
        {&TBaseMstForm::PreviousBtn, Panel0_3, u"前", "PreviousBtn",
         &TBaseMstForm::PreviousBtnClick},
        {&TBaseMstForm::HomeBtn, Panel0_3, u"現在", "HomeBtn", &TBaseMstForm::HomeBtnClick},
        {&TBaseMstForm::NextBtn, Panel0_3, u"次", "NextBtn", &TBaseMstForm::NextBtnClick},
        {&TBaseMstForm::ESCBtn, Panel0_4, u"戻る(ESC)", "ESCBtn", &TBaseMstForm::ESCBtnClick},
    };
    for (const auto &b : buttons) {
        QToolButton *button = makeButton(b.group, QString::fromUtf16(b.caption), b.action);
        button->setObjectName(QLatin1String(b.name));
        this->*b.member = button;
    }

    KanriPanel = new QLabel(QStringLiteral("管理コード"), Panel0_0);
    KanriPanel->setObjectName(QStringLiteral("KanriPanel"));
    KanriPanel->setAutoFillBackground(true);
    QPalette sky = KanriPanel->palette();
    sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    KanriPanel->setPalette(sky);
    KanriPanel->setAlignment(Qt::AlignCenter);
    KanriPanel->setContentsMargins(6, 0, 6, 0);
    KanriNo = new QLineEdit(Panel0_0);
    KanriNo->setObjectName(QStringLiteral("KanriNo"));
    KanriNo->setReadOnly(true);
    KanriNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Read-only alone would still let the box take the focus; this keeps it out of the tab order
    // as well.
    KanriNo->setFocusPolicy(Qt::NoFocus);
    KanriNo->setFixedWidth(80);
    KanriPanel->hide();
    KanriNo->hide();

    bar->addWidget(Panel0_1);
    bar->addWidget(Panel0_2);
    bar->addWidget(Panel0_5);
    bar->addWidget(Panel0_3);
    bar->addStretch(1);
    bar->addWidget(KanriPanel);
    bar->addWidget(KanriNo);
    bar->addWidget(Panel0_4);
    outer->addWidget(Panel0_0);

    MainPanel = new QWidget(ClientPanel);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    outer->addWidget(MainPanel, 1);

    SystemInfomationPanel = new QLabel(ClientPanel);
    SystemInfomationPanel->setObjectName(QStringLiteral("SystemInfomationPanel"));
    SystemInfomationPanel->setFixedHeight(19);
    QFont small = font();
    small.setPixelSize(12);
    SystemInfomationPanel->setFont(small);
    QPalette red = SystemInfomationPanel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    SystemInfomationPanel->setPalette(red);
    SystemInfomationPanel->setContentsMargins(4, 0, 4, 0);
    outer->addWidget(SystemInfomationPanel);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    QFont statusFont = font();
    statusFont.setPixelSize(13);
    StatusBar->setFont(statusFont);
    // Panel 0 shows the version, 1 and 2 the time and user of the last update, 3 and 4 those of
    // the creation. ClearHistoryStatus and ShowHistoryStatus rely on these positions.
    const int widths[5] = {70, 150, 200, 150, 200};
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFont(statusFont);
        // Minimum, not fixed: a long user name must not be cut in the middle of a character.
        panel->setMinimumWidth(widths[i]);
        // The labels cover most of the bar, so they are filtered as well as the bar itself: a
        // click on a text and a click beside it both reach StatusBarClick.
        panel->installEventFilter(this);
        // The last panel alone stretches and takes up the width left over.
        StatusBar->addWidget(panel, i == 4 ? 1 : 0);
        statusPanels_.append(panel);
    }
    StatusBar->installEventFilter(this);
    FormLayout->addWidget(StatusBar);

    // Fixed dialog border; the derived screen may set another size (setFixedSize again).
    setFixedSize(894, 566);

    Panel0_2->hide();
    Panel0_3->hide();
    Panel0_5->show();
    // Writes to the status panels, the information line and the history buttons, so all of them
    // have to exist by now.
    ClearHistoryStatus();
    SaveBtn->setEnabled(true);
    DeleteBtn->setEnabled(false);
    PrintBtn->setEnabled(false);
}

TBaseMstForm::~TBaseMstForm() = default;

QToolButton *TBaseMstForm::makeButton(QWidget *group, const QString &text,
                                      void (TBaseMstForm::*action)()) {
    // Calling through a member pointer still dispatches virtual methods, so a button runs the
    // derived screen's override.
    return AddToolButton(group, text, [this, action] { (this->*action)(); });
}

QWidget *TBaseMstForm::MakeToolGroup(const QString &name) {
    QWidget *group = makeGroup(Panel0_0, "");
    group->setObjectName(name);
    auto *bar = qobject_cast<QHBoxLayout *>(Panel0_0->layout());
    // Each new group goes directly behind Panel0_2, so a later one stands to the left of an
    // earlier one: making A and then B gives Panel0_2, B, A.
    bar->insertWidget(bar->indexOf(Panel0_2) + 1, group);
    return group;
}

QToolButton *TBaseMstForm::AddToolButton(QWidget *group, const QString &text,
                                         const std::function<void()> &action) {
    auto *button = new QToolButton(group);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // A click leaves the focus in the box being edited, so the clerk can go on typing there. It
    // also means that box gets no focusOutEvent before the action runs.
    button->setFocusPolicy(Qt::NoFocus);
    // Never narrower than the caption: with every group shown the toolbar is tight, and a
    // squeezed button cuts "クリア(F4)" in the middle.
    button->setMinimumHeight(58);
    button->setMinimumWidth(std::max(48, button->sizeHint().width()));
    GuardDoubleClick(button);
    group->layout()->addWidget(button);
    // With the form as context object, the connection ends when the form is destroyed, so the
    // action is not called on a dead form.
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

// --- Status bar and history ---------------------------------------------------------------------

QString TBaseMstForm::StatusText(int index) const {
    return index >= 0 && index < statusPanels_.size() ? statusPanels_.at(index)->text() : QString();
}

void TBaseMstForm::SetStatusText(int index, const QString &text) {
    if (index >= 0 && index < statusPanels_.size())
        statusPanels_.at(index)->setText(text);
}

// Version 0 with a maximum of -1 makes both step conditions false (0 < -1 and 0 > 0), so neither
// Previous nor Next can call ShowVersion until a history is shown.
void TBaseMstForm::ClearHistoryStatus() {
    shownVersion_ = 0;
    shownHistoryMax_ = -1;
    SetStatusText(0, QStringLiteral("履歴"));
    SetStatusText(1, QStringLiteral("更："));
    SetStatusText(2, QStringLiteral("更："));
    SetStatusText(3, QStringLiteral("作："));
    SetStatusText(4, QStringLiteral("作："));
    SystemInfomationPanel->clear();
    PreviousBtn->setEnabled(false);
    NextBtn->setEnabled(false);
}

void TBaseMstForm::ShowHistoryStatus(const TTblRec &record, int historyMax) {
    // A negative maximum stands for a record without history. The information text is set after
    // the clearing, which would otherwise wipe it.
    if (historyMax < 0) {
        ClearHistoryStatus();
        SystemInfomationPanel->setText(record.SYSINFO());
        return;
    }
    shownVersion_ = record.HISTORY_NO();
    shownHistoryMax_ = historyMax;
    // An invalid time becomes empty text, which leaves just the panel's prefix.
    auto time = [](const QDateTime &t) {
        return t.isValid() ? t.toString(kTimeFormat) : QString();
    };
    SetStatusText(0, QStringLiteral("履歴：%1/%2").arg(shownVersion_).arg(historyMax));
    SetStatusText(1, QStringLiteral("更：") + time(record.UPDATES()));
    SetStatusText(2, QStringLiteral("更：") + record.REGISTERS());
    SetStatusText(3, QStringLiteral("作：") + time(record.CREATES()));
    SetStatusText(4, QStringLiteral("作：") + record.CREATER());
    SystemInfomationPanel->setText(record.SYSINFO());
    // Version 0 is the current record and higher numbers lie further back. With a maximum of 3,
    // version 0 allows only Previous, version 3 only Next, and versions 1 and 2 both.
    NextBtn->setEnabled(shownVersion_ > 0);
    PreviousBtn->setEnabled(shownVersion_ < historyMax);
}

bool TBaseMstForm::ShowVersion(int) {
    // The base class has no record to display, so the history buttons have no effect until a
    // screen provides its own version.
    return false;
}

bool TBaseMstForm::HistoryCheckMode() const {
    // The mode has no flag of its own: the visibility of the history group is the state.
    // isVisibleTo leaves out whether the form itself is on screen, so the answer also holds while
    // the form is hidden.
    return Panel0_3->isVisibleTo(const_cast<TBaseMstForm *>(this));
}

void TBaseMstForm::StatusBarClick() {
    if (!AskYesNo(QStringLiteral("履歴確認モードに移行してもよろしいですか？")))
        return;
    Panel0_3->show();
    // Delete and print are switched off on entering history mode. ClearBtnClick hides the group
    // again and so ends the mode.
    DeleteBtn->setEnabled(false);
    PrintBtn->setEnabled(false);
}

void TBaseMstForm::PreviousBtnClick() {
    // Previous goes back in time, which means a higher version number; Next does the opposite.
    if (PreviousBtn->isEnabled() && shownVersion_ < shownHistoryMax_)
        ShowVersion(shownVersion_ + 1);
}

void TBaseMstForm::NextBtnClick() {
    if (NextBtn->isEnabled() && shownVersion_ > 0)
        ShowVersion(shownVersion_ - 1);
}

void TBaseMstForm::HomeBtnClick() {
    if (HomeBtn->isEnabled())
        ShowVersion(0);
}

// --- Actions ------------------------------------------------------------------------------------

void TBaseMstForm::ClearBtnClick() {
    // Puts the buttons back to the state for a new record. Hiding the group also ends history
    // mode, and the cleared RecordLoaded makes ChangeNote speak of a registration again.
    // RunInTransaction calls this after each commit.
    SaveBtn->setEnabled(true);
    DeleteBtn->setEnabled(false);
    PrintBtn->setEnabled(false);
    Panel0_3->hide();
    RecordLoaded = false;
}

void TBaseMstForm::ESCBtnClick() {
    close();
}

// The question is asked here and not in ESCBtnClick, so closing through the window frame asks as
// well. While ESCBtn is disabled the close is refused without a question, because the condition
// stops before AskYesNo.
void TBaseMstForm::closeEvent(QCloseEvent *event) {
    // A hidden window (the menu's screens at the end of the program) closes without a word.
    if (isVisible() &&
        (!ESCBtn->isEnabled() || !AskYesNo(QStringLiteral("閉じてもよろしいですか？")))) {
        event->ignore();
        return;
    }
    TBaseForm::closeEvent(event);
}

QString TBaseMstForm::ScreenTitle() const {
    return windowTitle();
}

QString TBaseMstForm::ChangeNote() const {
    // RecordLoaded decides between "で更新" (update) and "で登録" (registration). RunSave appends
    // "に失敗しました" to the same text for its failure message.
    return ScreenTitle() + (RecordLoaded ? QStringLiteral("で更新") : QStringLiteral("で登録"));
}

void TBaseMstForm::showFailure(const QString &message, const QString &detail) {
    ShowError(message);
    // The error's own text (a lock conflict, a character the database cannot store and the
    // field it was in) is what lets the clerk put the input right.
    if (!detail.isEmpty())
        ShowError(detail);
}

bool TBaseMstForm::RunSave(const std::function<bool(const QString &note)> &write) {
    if (!AskYesNo(QStringLiteral("保存してもよろしいですか？")))
        return false;
    GUI2TBL();
    // Taken before the write, because the ClearBtnClick after a successful commit resets
    // RecordLoaded, on which the wording depends.
    const QString note = ChangeNote();
    // What the clerk typed is stored whole or refused naming its field, never cut.
    const RefuseCutTexts whole;
    // `whole` lives until this call returns, so it is in force for the whole transaction. The note
    // reaches the writer as its argument.
    return RunInTransaction(note + QStringLiteral("に失敗しました"), [&] { return write(note); });
}

bool TBaseMstForm::RunDelete(const QString &masterName, const std::function<bool()> &remove) {
    if (!AskYesNo(QStringLiteral("削除してもよろしいですか？")))
        return false;
    return RunInTransaction(masterName + QStringLiteral("の削除に失敗しました"), remove);
}

// Returns true only after a commit. When `work` returns false or throws, the guard leaves its
// scope uncommitted and the screen is not cleared, so the input is still there for another try.
bool TBaseMstForm::RunInTransaction(const QString &failure, const std::function<bool()> &work) {
    if (!DM) {
        showFailure(failure, QString());
        return false;
    }
    QString detail;
    try {
        // Rolled back when the guard goes out of scope uncommitted, before any message.
        db::TransactionGuard transaction(DM->FDTransaction1);
        if (work()) {
            transaction.commit();
            // Comes after the commit, so an exception from commit() goes to the handlers below
            // with the input still on the screen.
            ClearBtnClick();
            return true;
        }
    } catch (const SaveConflict &conflict) {
        // Another PC saved the record since it was read: what was typed stays on the screen
        // unless the clerk asks for the stored record.
        if (AskYesNo(conflict.message()))
            ReloadStored();
        // Leaves without showFailure, since the clerk has already been told of the conflict by the
        // question.
        return false;
    } catch (const std::exception &error) {
        // The callback lets the message name the field by the screen's caption instead of its
        // database column.
        detail =
            ClerkMessage(error, [this](const QString &column) { return FieldCaption(column); });
    }
    // Reached when `work` returned false and after a general exception. In the first case `detail`
    // is empty, so a single message appears.
    showFailure(failure, detail);
    return false;
}

QString TBaseMstForm::FieldCaption(const QString &) const {
    // The base class knows no fields, so it has no caption to offer for any column.
    return QString();
}

// --- Keys and mouse -----------------------------------------------------------------------------

bool TBaseMstForm::RunIfAvailable(QToolButton *button, void (TBaseMstForm::*action)()) {
    // isVisibleTo also takes the button's group into account: while Panel0_2 is hidden, F8 does
    // nothing and the key counts as unhandled.
    if (!button || !button->isEnabled() || !button->isVisibleTo(this))
        return false;
    (this->*action)();
    return true;
}

bool TBaseMstForm::FormKeyDown(QKeyEvent *event) {
    // Combinations with Alt or Ctrl are left to others: Alt+F4 must not run the clear action of
    // F4. Shift is not excluded.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    switch (event->key()) {
    // A function key the window acted on is consumed: travelling on to the focused box's
    // parents, it must not run its action a second time.
    case Qt::Key_F2:
        return RunIfAvailable(SaveBtn, &TBaseMstForm::SaveBtnClick);
    case Qt::Key_F3:
        return RunIfAvailable(SearchBtn, &TBaseMstForm::SearchBtnClick);
    case Qt::Key_F4:
        return RunIfAvailable(ClearBtn, &TBaseMstForm::ClearBtnClick);
    case Qt::Key_F5:
        return RunIfAvailable(DeleteBtn, &TBaseMstForm::DeleteBtnClick);
    case Qt::Key_F8:
        return RunIfAvailable(PrintBtn, &TBaseMstForm::PrintBtnClick);
    // Page Up/Down and Home also move in the focused box or list.
    case Qt::Key_PageUp:
        if (HistoryCheckMode())
            RunIfAvailable(PreviousBtn, &TBaseMstForm::PreviousBtnClick);
        break;
    case Qt::Key_PageDown:
        if (HistoryCheckMode())
            RunIfAvailable(NextBtn, &TBaseMstForm::NextBtnClick);
        break;
    case Qt::Key_Home:
        if (HistoryCheckMode())
            RunIfAvailable(HomeBtn, &TBaseMstForm::HomeBtnClick);
        break;
    default:
        break;
    }
    return false;
}

bool TBaseMstForm::FormKeyPress(QKeyEvent *event) {
    // The keypad flag is tolerated, but Esc together with Shift, Ctrl or Alt goes on to the base
    // class.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        ESCBtnClick();
        return true;
    }
    return TBaseForm::FormKeyPress(event);
}

bool TBaseMstForm::eventFilter(QObject *watched, QEvent *event) {
    // qobject_cast yields null for anything that is not a label, and the panel list holds no null
    // entry, so other widgets do not match. Releases of other mouse buttons go on to the base
    // class.
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == StatusBar || statusPanels_.contains(qobject_cast<QLabel *>(watched)))) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            StatusBarClick();
            return true;
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

// --- Input helpers ------------------------------------------------------------------------------

QString TBaseMstForm::GetKana(const QString &s) {
    // Spaces of both widths count as empty: KAKASI is not asked about nothing.
    QString probe = s;
    // 0x3000 is the full-width space. The copy serves this test alone; the conversion below works
    // on the text as given.
    probe.remove(QChar(u' ')).remove(QChar(0x3000));
    if (probe.trimmed().isEmpty())
        return QString();
    // Works from the inside out: letters and digits are made half-width, then the corporate form
    // is removed, and what is left is turned into its reading.
    return ToKanaReading(StripCorporateForm(ToHalfWidthAlnum(s)));
}

void TBaseMstForm::ImeOff(QWidget *field) {
    if (!field)
        return;
    RefuseInputMethod(field);
    // The hints are added to those already present, so hints set earlier survive.
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhPreferNumbers |
                               Qt::ImhNoPredictiveText);
}

// --- TNumberEdit and TAmountEdit -----------------------------------------------------------------

TNumberEdit::TNumberEdit(QWidget *parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TBaseMstForm::ImeOff(this);
    setInputMethodHints(inputMethodHints() | Qt::ImhFormattedNumbersOnly);
    // Besides the places, this installs the validator and writes the first value: the empty text
    // reads as 0, so a new box shows "0".
    setDecimals(0);
}

// Call this before loading a value: the present text is parsed again under the new number of
// places, and what no longer fits reads as 0. With 0 places, "1.5" becomes "0".
void TNumberEdit::setDecimals(int decimals) {
    decimals_ = std::max(0, decimals);
    if (!anyText_) {
        // Separators are accepted as typed (a pasted "1,200"); they are dropped when read.
        const QString places =
            decimals_ > 0 ? QStringLiteral("(\\.[0-9]{0,%1})?").arg(decimals_) : QString();
        // Digits and separators together are limited to 15 characters. The pattern also lets
        // through unfinished input such as a lone "-", which ParseNumber then refuses.
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?[0-9,]{0,15}") + places), this));
    }
    setValue(value());
}

// Separators are dropped wherever they stand, and empty text counts as the amount 0. With one
// place, "1,200.5" gives 1200.5, while "12.34" is NotANumber. `number` may be null and is written
// only when the result is Amount.
TNumberEdit::Parsed TNumberEdit::ParseNumber(const QString &text, int decimals, double *number) {
    QString digits = text.trimmed();
    digits.remove(QChar(u','));
    double value = 0.0;
    if (!digits.isEmpty()) {
        const QString places =
            decimals > 0 ? QStringLiteral("(\\.[0-9]{0,%1})?").arg(decimals) : QString();
        if (!QRegularExpression(QStringLiteral("^-?[0-9]+") + places + QLatin1Char('$'))
                 .match(digits)
                 .hasMatch())
            return Parsed::NotANumber;
        value = digits.toDouble();
        try {
            // Called for its exception alone: a VornexError means the amount does not fit the
            // stored type.
            recfield::CurrencyFromYen(value);
        } catch (const VornexError &) {
            return Parsed::OutOfRange;
        }
    }
    if (number)
        *number = value;
    return Parsed::Amount;
}

TNumberEdit::Parsed TNumberEdit::parsed() const {
    return ParseNumber(text(), decimals_);
}

// Empty text means the input is usable; otherwise the message begins with the field's caption.
QString TNumberEdit::ParseMessage(const QString &caption) const {
    switch (parsed()) {
    case Parsed::NotANumber:
        return caption + QStringLiteral("には数字だけを入力してください");
    case Parsed::OutOfRange:
        return caption + QStringLiteral("が扱える範囲を超えています");
    case Parsed::Amount:
        break;
    }
    return QString();
}

// Splits at the first colon, keeps the ASCII digits of each side and pads both to two places:
// "9:5" gives "0905", "12" gives "1200". Longer sides are not cut, so "930" without a colon gives
// "93000", which TimeBoxMessage refuses for its length.
QString TimeBoxDigits(const QString &text) {
    const qsizetype colon = text.indexOf(u':');
    const auto side = [](const QString &part) {
        QString digits;
        for (const QChar c : part)
            if (c >= u'0' && c <= u'9')
                digits += c;
        return digits;
    };
    const QString hours = side(colon < 0 ? text : text.left(colon));
    const QString minutes = side(colon < 0 ? QString() : text.mid(colon + 1));
    if (hours.isEmpty() && minutes.isEmpty())
        return QString();
    return hours.rightJustified(2, u'0') + minutes.rightJustified(2, u'0');
}

QString TimeBoxMessage(const QString &text, const QString &caption) {
    const QString digits = TimeBoxDigits(text);
    // An empty box is accepted. Otherwise there must be four digits with minutes below 60: "9:75"
    // becomes "0975" and is refused.
    if (digits.isEmpty() || (digits.size() == 4 && digits.mid(2).toInt() < 60))
        return QString();
    return caption + QStringLiteral("の時刻が正しくありません");
}

// Unusable text reads as 0.0, the same as a real zero; a caller that has to tell them apart must
// ask parsed() or ParseMessage.
double TNumberEdit::value() const {
    double number = 0.0;
    if (ParseNumber(text(), decimals_, &number) != Parsed::Amount)
        return 0.0;
    const double scale = std::pow(10.0, decimals_);
    return std::round(number * scale) / scale;
}

void TNumberEdit::AcceptAnyText() {
    // The flag keeps a later setDecimals from installing the validator again. Bad input then stays
    // in the box and is found through ParseMessage.
    anyText_ = true;
    setValidator(nullptr);
}

void TNumberEdit::setValue(double number) {
    setText(hasFocus() ? bare(number) : FormatNumber(number, decimals_));
}

QString TNumberEdit::bare(double number) const {
    QString text = QString::number(number, 'f', decimals_);
    // The zeros may be cut only when there is a decimal part; with 0 places the loop would turn
    // "1200" into "12".
    if (decimals_ > 0) {
        // "12.0" is edited as "12", "12.5" as it is.
        while (text.endsWith(QChar(u'0')))
            text.chop(1);
        if (text.endsWith(QChar(u'.')))
            text.chop(1);
    }
    // A small negative can lose all its digits: with one place, -0.04 becomes "-0.0", is cut to
    // "-0" and is shown as "0".
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Works on the absolute value and adds the sign last, so grouping does not have to deal with a
// minus. With one place, 1234567.25 is rounded to 1234567.3 and becomes "1,234,567.3".
QString TNumberEdit::FormatNumber(double number, int decimals) {
    // Halves away from zero, as the amounts are rounded everywhere else (printf rounds them to
    // even).
    const double scale = std::pow(10.0, std::max(0, decimals));
    const QString fixed =
        QString::number(std::round(std::abs(number) * scale) / scale, 'f', std::max(0, decimals));
    const qsizetype point = fixed.indexOf(QChar(u'.'));
    const QString digits = point < 0 ? fixed : fixed.left(point);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before a digit when the number of digits from there to the end is a
        // multiple of three: "1234567" gets one before the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QChar(u',');
        out += digits.at(i);
    }
    if (point >= 0)
        out += fixed.mid(point);
    // The sign is decided on the rounded text: -0.4 with 0 places gives "0", which has no digit
    // from 1 to 9, so no minus is added.
    const bool negative = number < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QStringLiteral("-") + out : out;
}

void TNumberEdit::focusInEvent(QFocusEvent *event) {
    // What is not a number stays as typed, for the screen's check to name.
    if (parsed() == Parsed::Amount)
        setText(bare(value()));
    QLineEdit::focusInEvent(event);
    // Done after the base class has handled the focus, so the next key typed replaces the whole
    // value.
    selectAll();
}

void TNumberEdit::focusOutEvent(QFocusEvent *event) {
    // An emptied box counts as an amount and shows "0" again. The text is formatted directly and
    // not through setValue, whose result depends on what hasFocus() reports at this moment.
    if (parsed() == Parsed::Amount)
        setText(FormatNumber(value(), decimals_));
    QLineEdit::focusOutEvent(event);
}

TAmountEdit::TAmountEdit(QWidget *parent) : TNumberEdit(parent) {}

} // namespace vornex
