/*
 * Runs the entry of one driver's working days for one month, with a row of boxes and a T30 record
 * for each day. A code accepted by the look-up becomes loadedDriver_; RecordRead then reads that
 * driver's month into the records and TBL2GUI puts them into the boxes, while GUI2TBL carries the
 * boxes back. Reading, saving, deleting and printing go by loadedDriver_, not by the text in the
 * code box. filling_ is set while code fills boxes, so that their change signals neither read nor
 * check the month. After typing or loading, CheckRules colours the clock times by the working-time
 * limits.
 */
#include "E_Kinmuhyo.h"

#include "CodeLookup.h"
#include "Common.h"
#include "ControlKeys.h"
#include "DM_Kinmu.h"
#include "DM_Untensya.h"
#include "DataModule.h"
#include "DateBox.h"
#include "EntryDate.h"
#include "Kinmuhyo.h"
#include "Queries.h"
#include "WorkingTimeRules.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

namespace vornex {

using kinmu::TMeisaiData;

namespace {

// Dynamic properties: a box carries its column and the row's panel its index, so RowAndColumn can
// place a focused object without searching the rows.
const char kColumnProperty[] = "vornexColumn";
const char kRowProperty[] = "vornexRow";

const QColor kSkyBlue(0x87, 0xCE, 0xEB);
const QColor kCaution(0xFF, 0xF0, 0x99);
const QColor kViolation(0xFF, 0xB0, 0xB0);

// Every level but caution and violation gives white, so a box marked earlier loses its colour once
// its time is within the limits again.
QColor levelColour(worktime::Level level) {
    switch (level) {
    case worktime::Level::Caution:
        return kCaution;
    case worktime::Level::Violation:
        return kViolation;
    default:
        return QColor(Qt::white);
    }
}

// The columns of T30 by the caption of their box.
const QHash<QString, const char16_t *> &columnCaptions() {
    // Built once, at the first call. SaveBtnClick dereferences its look-up here without a test, so
    // each column it checks, from ColYoteiSyusya to ColHandru, needs an entry both here and in
    // columnTags.
    static const QHash<QString, const char16_t *> captions = {
        {QStringLiteral("T30_M30_CODE"), u"運転者コード"},
        {QStringLiteral("T30_YFROM"), u"予定出勤"},
        {QStringLiteral("T30_YTO"), u"予定退社"},
        {QStringLiteral("T30_SYUKKIN"), u"出勤"},
        {QStringLiteral("T30_TAISYA"), u"退社"},
        {QStringLiteral("T30_SOUJIKAN"), u"総労働"},
        {QStringLiteral("T30_JIKANNGAI"), u"時間外"},
        {QStringLiteral("T30_SINNYA"), u"深夜"},
        {QStringLiteral("T30_HANDLE"), u"ハンドル"},
        {QStringLiteral("T30_SONOTA"), u"その他"},
        {QStringLiteral("T30_TEKIYOU"), u"摘要"},
    };
    return captions;
}

// T30 column to grid column. SaveBtnClick also reads it backwards with key(), so a grid column may
// appear once only. T30_M30_CODE has no entry because the driver code has no box in a day row; a
// save refused on it therefore moves the focus to no row.
const QHash<QString, int> &columnTags() {
    static const QHash<QString, int> tags = {
        {QStringLiteral("T30_YFROM"), TMeisaiData::ColYoteiSyusya},
        {QStringLiteral("T30_YTO"), TMeisaiData::ColYoteiTaisya},
        {QStringLiteral("T30_SYUKKIN"), TMeisaiData::ColSyusya},
        {QStringLiteral("T30_TAISYA"), TMeisaiData::ColTaisya},
        {QStringLiteral("T30_SOUJIKAN"), TMeisaiData::ColSoujikan},
        {QStringLiteral("T30_JIKANNGAI"), TMeisaiData::ColJikangai},
        {QStringLiteral("T30_SINNYA"), TMeisaiData::ColSinya},
        {QStringLiteral("T30_HANDLE"), TMeisaiData::ColHandru},
        {QStringLiteral("T30_SONOTA"), TMeisaiData::ColSonota},
        {QStringLiteral("T30_TEKIYOU"), TMeisaiData::ColTekiyou},
    };
    return tags;
}

// Hands the focus events of the boxes it watches to the screen. The screen itself is the
// window's key preview on the application; watching its boxes with it as well would hand it
// every key of a box twice.
class FocusFollower : public QObject {
public:
    FocusFollower(QObject *parent, std::function<void(QObject *, QEvent *)> follow)
        : QObject(parent), follow_(std::move(follow)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            follow_(watched, event);
        // False lets the box handle its own focus event afterwards. Returning true would swallow
        // it, and the box would miss its cursor and selection changes.
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> follow_;
};

} // namespace

// --- The boxes ----------------------------------------------------------------------------------

TTimeEdit::TTimeEdit(QWidget *parent) : QLineEdit(parent) {
    // Each 9 takes a digit or stays blank, and the colon belongs to the text even when nothing is
    // typed. An empty box therefore does not have an empty text(), which is why callers go through
    // Digits or IsEmptyTime.
    setInputMask(QStringLiteral("99:99; "));
    setAlignment(Qt::AlignCenter);
    TBaseMstForm::ImeOff(this);
    resize(74, 28);
}

QString TTimeEdit::Digits() const {
    return TimeBoxDigits(text());
}

// A typed 00:00 counts as no time, the same as a blank box. A day whose only entry is 00:00 is
// thus still an empty row to IsEmpty and ColorChange.
bool TTimeEdit::IsEmptyTime() const {
    const QString d = Digits();
    return d.isEmpty() || d == QLatin1String("0000");
}

TJikanEdit::TJikanEdit(QWidget *parent) : TNumberEdit(parent) {
    setDecimals(1);
    setValue(0);
    resize(68, 28);
}

// --- A day row ----------------------------------------------------------------------------------

TMeisaiData::TMeisaiData(int index, QWidget *parent, int width) : Index(index) {
    // The panel is the parent of the day number and all the row's boxes, and carries the row index
    // for RowAndColumn. The index starts at 0 while the number shown and the object names start at
    // 1: index 4 is day 5 and LinePanel5.
    LinePanel = new QWidget(parent);
    LinePanel->setObjectName(QStringLiteral("LinePanel%1").arg(index + 1));
    LinePanel->setProperty(kRowProperty, index);
    LinePanel->setGeometry(0, index * kRowHeight, width, kRowHeight);

    GyouNumber = new QLabel(QString::number(index + 1), LinePanel);
    GyouNumber->setObjectName(QStringLiteral("GyouNumber%1").arg(index + 1));
    GyouNumber->setAlignment(Qt::AlignCenter);
    GyouNumber->setAutoFillBackground(true);
    QPalette sky = GyouNumber->palette();
    sky.setColor(QPalette::Window, kSkyBlue);
    sky.setColor(QPalette::WindowText, Qt::black);
    GyouNumber->setPalette(sky);
    GyouNumber->setGeometry(0, 0, 41, kRowHeight);

    // Each box starts one pixel left of its neighbour's right edge, one pixel above the row.
    static constexpr int lefts[] = {0, 40, 113, 186, 259, 332, 399, 466, 533, 600, 667};
    // The column constant is used as the index into lefts, so the constants have to follow the
    // order of that table, whose entry 0 is the day number. A time box at 40 is 74 wide and ends
    // at 114; the next starts at 113, so their borders overlap by one pixel.
    const auto place = [&](QLineEdit *box, int column, const char *name) {
        box->setParent(LinePanel);
        box->setObjectName(QLatin1String(name) + QString::number(index + 1));
        box->setProperty(kColumnProperty, column);
        box->move(lefts[column], -1);
    };
    YoteiSyusya = new TTimeEdit;
    place(YoteiSyusya, ColYoteiSyusya, "YoteiSyusya");
    YoteiTaisya = new TTimeEdit;
    place(YoteiTaisya, ColYoteiTaisya, "YoteiTaisya");
    Syusya = new TTimeEdit;
    place(Syusya, ColSyusya, "Syusya");
    Taisya = new TTimeEdit;
    place(Taisya, ColTaisya, "Taisya");
    Soujikan = new TJikanEdit;
    place(Soujikan, ColSoujikan, "Soujikan");
    Jikangai = new TJikanEdit;
    place(Jikangai, ColJikangai, "Jikangai");
    Sinya = new TJikanEdit;
    place(Sinya, ColSinya, "Sinya");
    Handru = new TJikanEdit;
    place(Handru, ColHandru, "Handru");
    Sonota = new TJikanEdit;
    // ChangeTime computes this box, so it takes no typing. ClickFocus leaves it out of the Tab
    // order, but the arrow keys still reach it, because MoveInGrid sets the focus directly.
    Sonota->setReadOnly(true);
    Sonota->setFocusPolicy(Qt::ClickFocus);
    place(Sonota, ColSonota, "Sonota");
    Tekiyou = new QLineEdit;
    Tekiyou->setMaxLength(10);
    Tekiyou->resize(128, 28);
    place(Tekiyou, ColTekiyou, "Tekiyou");
}

// Deleting the panel deletes its child boxes and takes it out of its parent. The row must
// therefore go before the parent widget does, as the screen's destructor arranges; otherwise the
// panel would be deleted twice.
TMeisaiData::~TMeisaiData() {
    delete LinePanel;
}

TKinmuDataRec &TMeisaiData::Rec() {
    // Made when first needed: the menu makes its screens before the database may be open.
    if (!kinmu_Record)
        kinmu_Record = std::make_unique<TKinmuDataRec>(QStringLiteral("T30"));
    return *kinmu_Record;
}

// The single place that ties a column number to its box. Loops from ColYoteiSyusya to ColTekiyou
// use the result without a null test, so every constant in that range needs its case here.
QLineEdit *TMeisaiData::Control(int column) const {
    switch (column) {
    case ColYoteiSyusya:
        return YoteiSyusya;
    case ColYoteiTaisya:
        return YoteiTaisya;
    case ColSyusya:
        return Syusya;
    case ColTaisya:
        return Taisya;
    case ColSoujikan:
        return Soujikan;
    case ColJikangai:
        return Jikangai;
    case ColSinya:
        return Sinya;
    case ColHandru:
        return Handru;
    case ColSonota:
        return Sonota;
    case ColTekiyou:
        return Tekiyou;
    default:
        return nullptr;
    }
}

// Stops at the first box that holds something. Zero hours and 00:00 count as nothing, so a stored
// day with only zeros in it looks empty as well.
bool TMeisaiData::IsEmpty() const {
    for (const TTimeEdit *t : {YoteiSyusya, YoteiTaisya, Syusya, Taisya})
        if (!t->IsEmptyTime())
            return false;
    for (const TJikanEdit *n : {Soujikan, Jikangai, Sinya, Handru, Sonota})
        if (n->value() != 0)
            return false;
    return Tekiyou->text().isEmpty();
}

// --- Creation -----------------------------------------------------------------------------------

TE_KinmuhyoForm::TE_KinmuhyoForm(QWidget *parent)
    : TBaseMstForm(QStringLiteral("勤務表入力"), parent) {
    setObjectName(QStringLiteral("TE_KinmuhyoForm"));
    // The grid's 815 px and the line of the working-time checks under it.
    setFixedSize(844, 600);
    SearchBtn->hide();
    Panel0_2->show();
    Panel0_5->hide();

    // Made before the day rows, since each box gets it as its event filter while the rows are
    // being built.
    focusFollower_ = new FocusFollower(
        this, [this](QObject *watched, QEvent *event) { FollowFocus(watched, event); });
    auto *layout = new QVBoxLayout(MainPanel);
    layout->setContentsMargins(8, 6, 8, 0);
    layout->setSpacing(4);

    auto *header = new QWidget(MainPanel);
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    UntensyuLabel =
        MakeLabelPanel(QStringLiteral("運転者コード"), QStringLiteral("UntensyuLabel"), header);
    UntensyuCD = new QLineEdit(header);
    UntensyuCD->setObjectName(QStringLiteral("UntensyuCD"));
    UntensyuCD->setMaxLength(4);
    UntensyuCD->setFixedWidth(58);
    ImeOff(UntensyuCD);
    SpeedButton1 = new QToolButton(header);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("検索"));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    UntensyuNM = new QLabel(header);
    UntensyuNM->setObjectName(QStringLiteral("UntensyuNM"));
    UntensyuNM->setAutoFillBackground(true);
    UntensyuNM->setFrameShape(QFrame::Panel);
    UntensyuNM->setFrameShadow(QFrame::Sunken);
    QPalette white = UntensyuNM->palette();
    white.setColor(QPalette::Window, Qt::white);
    UntensyuNM->setPalette(white);
    UntensyuNM->setFixedWidth(233);
    KinmuKeitaiLabel =
        MakeLabelPanel(QStringLiteral("勤務形態"), QStringLiteral("KinmuKeitaiLabel"), header);
    KinmuKeitai = new QComboBox(header);
    KinmuKeitai->setObjectName(QStringLiteral("KinmuKeitai"));
    // The order of the items is data: the index is cast to worktime::ShiftType in CheckRules and
    // stored as a number by SaveBtnClick. Moving or inserting an item would change the meaning of
    // the numbers already stored.
    KinmuKeitai->addItem(worktime::ShiftName(worktime::ShiftType::Day));
    KinmuKeitai->addItem(worktime::ShiftName(worktime::ShiftType::AlternateDay));
    KinmuKeitai->setMinimumWidth(110);
    HidukeLabel = MakeLabelPanel(QStringLiteral("伝票日付"), QStringLiteral("HidukeLabel"), header);
    YMHiduke = new QDateEdit(header);
    YMHiduke->setObjectName(QStringLiteral("YMHiduke"));
    YMHiduke->setCalendarPopup(true);
    ChangeDateFormat(YMHiduke);
    YMHiduke->setMinimumWidth(130);
    const int h = UntensyuCD->sizeHint().height();
    for (QLabel *label : {UntensyuLabel, KinmuKeitaiLabel, HidukeLabel})
        label->setFixedSize(110, h);
    UntensyuNM->setFixedHeight(h);
    auto *driverRow = new QHBoxLayout;
    driverRow->setSpacing(4);
    driverRow->addWidget(UntensyuCD);
    driverRow->addWidget(SpeedButton1);
    driverRow->addWidget(UntensyuNM);
    driverRow->addSpacing(12);
    driverRow->addWidget(KinmuKeitaiLabel);
    driverRow->addWidget(KinmuKeitai);
    driverRow->addStretch(1);
    grid->addWidget(UntensyuLabel, 0, 0);
    grid->addLayout(driverRow, 0, 1);
    auto *monthRow = new QHBoxLayout;
    monthRow->addWidget(YMHiduke);
    monthRow->addStretch(1);
    grid->addWidget(HidukeLabel, 1, 0);
    grid->addLayout(monthRow, 1, 1);
    layout->addWidget(header);

    // The column headings, one row of sky-blue panels.
    auto *headings = new QWidget(MainPanel);
    headings->setObjectName(QStringLiteral("ColumnHeadings"));
    headings->setFixedSize(815, 24);
    // The headings of the time and hours columns are one pixel narrower than their boxes (73 for
    // 74, 67 for 68) because the boxes overlap by that pixel. The widths add up to 796, which fits
    // the 798 of a row; a changed box width has to be changed here and in lefts too.
    const struct {
        const char16_t *text;
        int width;
    } columns[] = {{u"日", 41},       {u"予定出勤", 73}, {u"予定退社", 73}, {u"出勤", 73},
                   {u"退社", 73},     {u"総労働", 67},   {u"時間外", 67},   {u"深夜", 67},
                   {u"ハンドル", 67}, {u"その他", 67},   {u"摘要", 128}};
    int x = 0;
    for (const auto &c : columns) {
        auto *label = new QLabel(QString::fromUtf16(c.text), headings);
        label->setGeometry(x, 0, c.width, 24);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral(
            "background-color: #87ceeb; border: 1px solid #5f9fb8; margin-right: 1px;"));
        x += c.width;
    }
    layout->addWidget(headings);

    ScrollBox1 = new QScrollArea(MainPanel);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setFixedSize(815, 358);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("DayRows"));
    // The 17 pixels are left for the vertical scroll bar, which is always on, so the rows are 798
    // wide and need no horizontal scrolling.
    const int rowWidth = 815 - 17;
    rows->setFixedSize(rowWidth, kDays * TMeisaiData::kRowHeight);
    rows->setUpdatesEnabled(false);
    // All rows are made once, here. A change of month shows or hides the last ones through
    // ShowRowsOfMonth and creates no widgets.
    for (int i = 0; i < kDays; ++i) {
        auto *row = new TMeisaiData(i, rows, rowWidth);
        ddat.append(row);
        for (int column = TMeisaiData::ColYoteiSyusya; column <= TMeisaiData::ColTekiyou; ++column)
            row->Control(column)->installEventFilter(focusFollower_);
        // CheckRules takes just the clock-in and clock-out from the rows, so no other box has to
        // start a new check. The planned times and the hours do not enter into it.
        for (QLineEdit *time :
             {static_cast<QLineEdit *>(row->Syusya), static_cast<QLineEdit *>(row->Taisya)})
            connect(time, &QLineEdit::textChanged, this, [this] {
                if (!filling_)
                    CheckRules();
            });
    }
    rows->setUpdatesEnabled(true);
    ScrollBox1->setWidget(rows);
    layout->addWidget(ScrollBox1);

    KijunPanel = new QLabel(MainPanel);
    KijunPanel->setObjectName(QStringLiteral("KijunPanel"));
    KijunPanel->setFixedHeight(24);
    layout->addWidget(KijunPanel);
    layout->addStretch(1);

    // A row reached by the keys is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && ScrollBox1->widget()->isAncestorOf(now))
            ScrollBox1->ensureWidgetVisible(now, 0, 0);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    // dateChanged also fires when code sets the date. Without the guard, the setDate inside
    // YMHidukeChange would call YMHidukeChange again and the month would be read twice.
    connect(YMHiduke, &QDateEdit::dateChanged, this, [this] {
        if (!filling_)
            YMHidukeChange();
    });
    connect(KinmuKeitai, &QComboBox::currentIndexChanged, this, [this] { CheckRules(); });
    YMHiduke->installEventFilter(focusFollower_);
    TCodeLookup::Setup driver;
    driver.code = UntensyuCD;
    driver.nameBox = UntensyuNM;
    driver.width = 4;
    driver.table = QStringLiteral("M30");
    driver.title = QStringLiteral("運転者検索");
    driver.next = YMHiduke;
    // Goes through drivers() when a name is asked for, so building the screen does not yet create
    // the driver master's record.
    driver.name = [this](const QString &code) { return drivers().Code2Name(code); };
    driver.caption = QStringLiteral("運転者コード");
    driverLookup_ = new TCodeLookup(this, driver);
    // Installed after the look-up's, so seen first: leaving another code than the driver shown
    // loads that driver's month (or puts the shown driver back) before the look-up fills it.
    UntensyuCD->installEventFilter(focusFollower_);
    TDateBox::Attach(YMHiduke, QStringLiteral("伝票日付"));
    // Without filling_ this first date would run YMHidukeChange and read the month's records while
    // the screen is still being built, at a time when the database may not be open.
    filling_ = true;
    YMHiduke->setDate(QDate::currentDate());
    filling_ = false;
}

TE_KinmuhyoForm::~TE_KinmuhyoForm() {
    destroying_ = true;
    // Focus and texts change while the widgets go; the screen must no longer follow them, nor
    // the look-up fill the code of a screen no longer there.
    delete driverLookup_;
    disconnect(qApp, nullptr, this, nullptr);
    for (QObject *child : findChildren<QObject *>()) {
        disconnect(child, nullptr, this, nullptr);
        child->removeEventFilter(focusFollower_);
    }
    // The rows go while the scroll area still exists, each taking its panel out of it. What is
    // left for the base class to delete then holds no day panels.
    qDeleteAll(ddat);
}

// Made at the first call and then shared by the look-up, by the name put back after a refused
// look-up and by the check in DriverProblem.
TUntensyaRec &TE_KinmuhyoForm::drivers() {
    if (!UntensyaRec)
        UntensyaRec = std::make_unique<TUntensyaRec>();
    return *UntensyaRec;
}

// Follows the picker at once, whereas shownMonth_ changes when a month is read or the screen
// cleared. The gap between the two tells FollowFocus that the picker has moved on from the rows on
// screen.
QDate TE_KinmuhyoForm::monthStart() const {
    const QDate d = YMHiduke->date();
    return QDate(d.year(), d.month(), 1);
}

// The limit for each loop over the visible days: February 2024 gives 29, so the rows with index 0
// to 28 are in use and the others are hidden.
int TE_KinmuhyoForm::DaysInMonth() const {
    return monthStart().daysInMonth();
}

int TE_KinmuhyoForm::ShiftType() const {
    return KinmuKeitai->currentIndex();
}

// --- Show, clear and the month
// --------------------------------------------------------------------

void TE_KinmuhyoForm::FormShow() {
    TBaseMstForm::FormShow();
    ClearBtnClick();
}

void TE_KinmuhyoForm::ClearBtnClick() {
    // History check mode stays as it is: this screen offers no version browsing.
    const bool history = HistoryCheckMode();
    // The history mode was read before this call and sets Panel0_3 after it, so the panel's state
    // does not depend on what the base's clearing does to it.
    TBaseMstForm::ClearBtnClick();
    Panel0_3->setVisible(history);
    Kurikoshibi = EntryDateRule::Today().LastClosedDay();
    DeleteBtn->setEnabled(false);
    PrintBtn->setEnabled(false);
    UntensyuCD->clear();
    UntensyuCD->setProperty("tag", 0);
    UntensyuNM->clear();
    loadedDriver_.clear();
    // The date and the shift type are set with the handlers silenced, because the records are not
    // yet those of the cleared screen. storedShift_ becomes 0 together with the index, so the
    // cleared shift type does not count as a change.
    filling_ = true;
    const QDate today = QDate::currentDate();
    YMHiduke->setDate(QDate(today.year(), today.month(), 1));
    KinmuKeitai->setCurrentIndex(0);
    storedShift_ = 0;
    filling_ = false;
    shownMonth_ = monthStart();
    // The records are read again with no driver, since TBL2GUI fills the boxes from them; clearing
    // the boxes alone would leave the last driver's days behind them.
    for (TMeisaiData *row : std::as_const(ddat))
        row->Rec().RecRead(QString(), monthStart().addDays(row->Index), 0);
    ShowRowsOfMonth();
    ScrollBox1->verticalScrollBar()->setValue(0);
    if (showflg)
        UntensyuCD->setFocus();
    TBL2GUI();
    // Taken after TBL2GUI, when the boxes have their final texts. Taken earlier, the snapshot
    // would differ from the boxes and Modified would report typing that never happened.
    shownSnapshot_ = RowsSnapshot();
}

void TE_KinmuhyoForm::ShowRowsOfMonth() {
    const int days = DaysInMonth();
    for (TMeisaiData *row : std::as_const(ddat))
        row->LinePanel->setVisible(row->Index < days);
    // The container shrinks with the month so that scrolling ends at its last day: for a 30-day
    // month it is 30 row heights tall and no gap follows day 30.
    ScrollBox1->widget()->setFixedHeight(days * TMeisaiData::kRowHeight);
}

void TE_KinmuhyoForm::YMHidukeChange() {
    const QDate first = monthStart();
    // The picker is held on the first of its month: choosing 17 May 2024 leaves 1 May 2024.
    // filling_ keeps this second change of date from coming back here.
    if (YMHiduke->date() != first) {
        filling_ = true;
        YMHiduke->setDate(first);
        filling_ = false;
    }
    ShowRowsOfMonth();
    RecordRead();
}

void TE_KinmuhyoForm::RecordRead() {
    // Set before the reading and the focus change below, so a focus change meanwhile finds
    // shownMonth_ equal to the picker's month and does not start another read.
    shownMonth_ = monthStart();
    // The month of the driver shown: a code typed over it is not read until it is looked up.
    const QString driver = loadedDriver_;
    int found = 0;
    for (TMeisaiData *row : std::as_const(ddat)) {
        const QDate day = shownMonth_.addDays(row->Index);
        if (row->Index < DaysInMonth()) {
            if (row->Rec().RecRead(driver, day, 0))
                ++found;
        } else {
            // In April the row with index 30 falls on 1 May. Read with the driver's code, it would
            // bring a day of the next month into a hidden row and count it as found.
            row->Rec().RecRead(QString(), day, 0);
        }
    }
    ShowRowsOfMonth();
    DeleteBtn->setEnabled(found > 0 && !HistoryCheckMode());
    PrintBtn->setEnabled(found > 0 && !HistoryCheckMode());
    // Raised as soon as a month with stored days is read. It goes back to 0 when the screen is
    // cleared or another driver is looked up.
    if (found > 0)
        UntensyuCD->setProperty("tag", 1);
    TBL2GUI();
    shownSnapshot_ = RowsSnapshot();
    if (showflg)
        ddat.first()->YoteiSyusya->setFocus();
}

// --- Driver look-up -----------------------------------------------------------------------------

QString TE_KinmuhyoForm::RowsSnapshot() const {
    // One string for the shift type and all boxes of the visible days. The separator 0x1F keeps
    // neighbouring boxes apart: without it "1" and "23" would give the same text as "12" and "3",
    // and such a change would go unnoticed.
    QStringList texts{QString::number(KinmuKeitai->currentIndex())};
    for (const TMeisaiData *row : ddat) {
        if (row->Index >= DaysInMonth())
            break;
        for (int column = TMeisaiData::ColYoteiSyusya; column <= TMeisaiData::ColTekiyou; ++column)
            texts << row->Control(column)->text();
    }
    return texts.join(QChar(0x1f));
}

// Compares texts instead of recording keystrokes, so a value typed and then put back as it was
// counts as no change.
bool TE_KinmuhyoForm::Modified() const {
    return RowsSnapshot() != shownSnapshot_;
}

// The typed code is padded before it is compared: with a width of 4, "7" equals a loaded 0007 and
// leaving the box starts no new look-up.
bool TE_KinmuhyoForm::CodeDiffersFromShown() const {
    return TCodeLookup::Padded(UntensyuCD->text(), driverLookup_->setup().width) != loadedDriver_;
}

void TE_KinmuhyoForm::SpeedButton1Click() {
    // A focus change while the look-up runs could bring FollowFocus back here; the flag stops that
    // second look-up.
    if (lookingUp_)
        return;
    // What was typed into the month shown is not thrown away without a word.
    if (Modified() && !AskYesNo(QStringLiteral("入力した内容は保存されていません。\r\n"
                                               "破棄して運転者を読み込んでもよろしいですか？"))) {
        // On a refusal the code and name return to the driver whose month is still in the rows.
        // CodeDiffersFromShown is then false again, so leaving the box does not ask the same
        // question once more.
        filling_ = true;
        UntensyuCD->setText(loadedDriver_);
        UntensyuCD->setModified(false);
        UntensyuNM->setText(loadedDriver_.isEmpty() ? QString()
                                                    : drivers().Code2Name(loadedDriver_));
        filling_ = false;
        UntensyuCD->setFocus();
        return;
    }
    lookingUp_ = true;
    // The code filled by its rule and its name; the drivers' search list for a code the master
    // does not have.
    driverLookup_->Run();
    // The driver's shift type chooses the limits of the checks.
    filling_ = true;
    // Read after Run, which may have padded the code or replaced it with one picked from the
    // search list.
    const QString driver = UntensyuCD->text().trimmed();
    // A stored 1 selects the second shift type; any other number, an empty code or no data module
    // gives 0. storedShift_ keeps this value so that saving can tell whether the clerk chose
    // another.
    storedShift_ =
        !driver.isEmpty() && DM &&
                DM->GetCtlNum(ctl::KinmuShiftKey(driver), ctl::KinmuShift.defaultValue) == 1
            ? 1
            : 0;
    KinmuKeitai->setCurrentIndex(storedShift_);
    filling_ = false;
    // The driver whose month is shown from now on: only a driver of the master. Another
    // driver's month is new until stored days of it are read.
    const QString previous = loadedDriver_;
    loadedDriver_ = UntensyuNM->text().trimmed().isEmpty() ? QString() : driver;
    if (loadedDriver_ != previous)
        UntensyuCD->setProperty("tag", 0);
    lookingUp_ = false;
    // loadedDriver_ has to be set by now, because RecordRead reads that driver's month and ignores
    // the code box.
    YMHidukeChange();
}

// --- Record to screen and back ------------------------------------------------------------------

void TE_KinmuhyoForm::TBL2GUI() {
    filling_ = true;
    ScrollBox1->widget()->setUpdatesEnabled(false);
    const int days = DaysInMonth();
    for (TMeisaiData *row : std::as_const(ddat)) {
        // The boxes of hidden rows keep their old contents. RowsSnapshot, GUI2TBL, CheckRules and
        // SaveBtnClick leave these rows out as well, so the leftovers are neither compared nor
        // saved.
        if (row->Index >= days)
            continue;
        const TKinmuDataRec &k = row->Rec();
        row->YoteiSyusya->setText(k.YFROM());
        row->YoteiTaisya->setText(k.YTO());
        row->Syusya->setText(k.SYUKKIN());
        row->Taisya->setText(k.TAISYA());
        row->Soujikan->setValue(k.SOUJIKAN());
        row->Jikangai->setValue(k.JIKANNGAI());
        row->Sinya->setValue(k.SINNYA());
        row->Handru->setValue(k.HANDLE());
        row->Sonota->setValue(k.SONOTA());
        row->Tekiyou->setText(k.TEKIYOU());
        ColorChange(row);
    }
    // Cleared before CheckRules, which returns at once while filling_ is set. The month is so
    // checked once with all its boxes filled, not after each single box.
    filling_ = false;
    CheckRules();
    ScrollBox1->widget()->setUpdatesEnabled(true);
    ScrollBox1->widget()->update();
    ClearHistoryStatus();
}

void TE_KinmuhyoForm::GUI2TBL() {
    const QDate first = monthStart();
    const int days = DaysInMonth();
    for (TMeisaiData *row : std::as_const(ddat)) {
        if (row->Index >= days)
            continue;
        TKinmuDataRec &k = row->Rec();
        // Driver and date are written anew into each record from the loaded driver and the row's
        // index, so a row that held another month's day takes the date of the month now in the
        // picker: index 0 is the 1st.
        k.setM30_CODE(loadedDriver_);
        k.setHIDUKE(first.addDays(row->Index));
        k.setYFROM(row->YoteiSyusya->Digits());
        k.setYTO(row->YoteiTaisya->Digits());
        k.setSYUKKIN(row->Syusya->Digits());
        k.setTAISYA(row->Taisya->Digits());
        k.setSOUJIKAN(row->Soujikan->value());
        k.setJIKANNGAI(row->Jikangai->value());
        k.setSINNYA(row->Sinya->value());
        k.setHANDLE(row->Handru->value());
        k.setSONOTA(row->Sonota->value());
        k.setTEKIYOU(row->Tekiyou->text());
    }
}

// --- Computation and colour ---------------------------------------------------------------------

void TE_KinmuhyoForm::ChangeTime(TMeisaiData *row) {
    // The remainder is the total less overtime, late night and driving: 9.5 - 1.5 - 0.5 - 6.0 =
    // 1.5. No lower limit is applied here, so parts larger than the total give a negative result.
    // Loading does not come through here; TBL2GUI shows the remainder as stored.
    row->Sonota->setValue(row->Soujikan->value() - row->Jikangai->value() - row->Sinya->value() -
                          row->Handru->value());
    ColorChange(row);
}

// Sets the text colour alone and leaves the background to CheckRules. Both start from the box's
// current palette and change one role, so neither undoes the other's work.
void TE_KinmuhyoForm::ColorChange(TMeisaiData *row) {
    // An empty row in silver (#C0C0C0), any other in the window text colour; the day number
    // keeps its own.
    const QColor colour = row->IsEmpty() ? QColor(0xC0, 0xC0, 0xC0)
                                         : QApplication::palette().color(QPalette::WindowText);
    for (int column = TMeisaiData::ColYoteiSyusya; column <= TMeisaiData::ColTekiyou; ++column) {
        QLineEdit *box = row->Control(column);
        QPalette p = box->palette();
        p.setColor(QPalette::Text, colour);
        box->setPalette(p);
    }
}

// Colours and checks the visible days again from the boxes as they stand; no record is read and
// nothing typed is lost.
void TE_KinmuhyoForm::RefreshRows() {
    for (int i = 0; i < DaysInMonth(); ++i)
        ColorChange(ddat.at(i));
    CheckRules();
}

void TE_KinmuhyoForm::CheckRules() {
    if (filling_)
        return;
    const int days = DaysInMonth();
    // The whole month goes in as one list because a day's rest period reaches back before that
    // day. Entry i is day i + 1, and the results come back under the same index.
    std::vector<worktime::DayTimes> times(static_cast<std::size_t>(days));
    for (int i = 0; i < days; ++i)
        times[static_cast<std::size_t>(i)] = {
            TKinmuDataRec::HHMMToMinutes(ddat.at(i)->Syusya->Digits()),
            TKinmuDataRec::HHMMToMinutes(ddat.at(i)->Taisya->Digits())};
    const auto shift = static_cast<worktime::ShiftType>(ShiftType());
    const worktime::MonthCheck check = worktime::CheckMonth(shift, times);
    for (int i = 0; i < days; ++i) {
        const worktime::DayCheck &d = check.days[static_cast<std::size_t>(i)];
        TMeisaiData *row = ddat.at(i);
        const auto mark = [](QLineEdit *box, worktime::Level level, const QString &tip) {
            QPalette p = box->palette();
            p.setColor(QPalette::Base, levelColour(level));
            box->setPalette(p);
            box->setToolTip(tip);
        };
        // Both boxes are marked for each day, including days without a finding, so old colours and
        // tips are removed. The clock-out carries the restraint time, the clock-in the rest before
        // it; a negative restBefore means there is no rest to show, and the tip stays empty.
        mark(row->Taisya, d.restraintLevel,
             d.worked ? QStringLiteral("拘束時間 ") + worktime::FormatHours(d.restraint)
                      : QString());
        mark(row->Syusya, d.restLevel,
             d.restBefore >= 0 ? QStringLiteral("休息期間 ") + worktime::FormatHours(d.restBefore)
                               : QString());
    }
    KijunPanel->setText(worktime::ShiftName(shift) + QStringLiteral("　") +
                        worktime::SummaryLine(check));
    // A violation outranks a caution: with one violation and five cautions the line is red. With
    // neither, the empty style sheet gives the label its normal colour back.
    KijunPanel->setStyleSheet(check.violations > 0 ? QStringLiteral("color: #c00000;")
                              : check.cautions > 0 ? QStringLiteral("color: #806000;")
                                                   : QString());
}

// --- Keys and the wheel -------------------------------------------------------------------------

bool TE_KinmuhyoForm::RowAndColumn(const QObject *object, int &row, int &column) const {
    // Also serves as the test for a box of the grid: the driver code or the date picker has no
    // column property and gives false. row and column are set only when the result is true.
    if (!object || !object->property(kColumnProperty).isValid() || !object->parent())
        return false;
    const QVariant index = object->parent()->property(kRowProperty);
    if (!index.isValid())
        return false;
    row = index.toInt();
    column = object->property(kColumnProperty).toInt();
    return true;
}

void TE_KinmuhyoForm::MoveInGrid(int row, int column, int key) {
    // Movement wraps inside the visible month: Up from day 1 of a 30-day month goes to index 29,
    // Down from there to index 0. Left and Right wrap within the same day, so Right from the last
    // column returns to the first planned time and not to the next day.
    const int days = DaysInMonth();
    int targetRow = row;
    int targetColumn = column;
    switch (key) {
    case Qt::Key_Left:
        targetColumn = column == TMeisaiData::ColYoteiSyusya ? TMeisaiData::ColTekiyou : column - 1;
        break;
    case Qt::Key_Right:
        targetColumn = column == TMeisaiData::ColTekiyou ? TMeisaiData::ColYoteiSyusya : column + 1;
        break;
    case Qt::Key_Up:
        targetRow = row == 0 ? days - 1 : row - 1;
        break;
    case Qt::Key_Down:
        targetRow = row >= days - 1 ? 0 : row + 1;
        break;
    default:
        return;
    }
    if (QLineEdit *box = ddat.at(targetRow)->Control(targetColumn))
        box->setFocus(Qt::OtherFocusReason);
}

bool TE_KinmuhyoForm::FormKeyDown(QKeyEvent *event) {
    if (TBaseMstForm::FormKeyDown(event))
        return true;
    // Keys with Alt or Ctrl are not taken here, so Ctrl+Left, for one, still moves by a word
    // inside the box.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    const int key = event->key();
    QWidget *focus = focusWidget();
    // Looks the code up even when it is unchanged, which reads the month again from the database.
    // Shift+Enter is left out and goes on as an unhandled key.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focus == UntensyuCD &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        SpeedButton1Click();
        return true;
    }
    int row = 0;
    int column = 0;
    if (!RowAndColumn(focus, row, column))
        return false;
    // The arrows leave the box wherever the cursor stands in its text. True keeps the box from
    // also moving its cursor with the same key.
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        MoveInGrid(row, column, key);
        return true;
    }
    return false;
}

bool TE_KinmuhyoForm::FormMouseWheel(QWidget *target, QWheelEvent *event) {
    if (TBaseMstForm::FormMouseWheel(target, event))
        return true;
    return ScrollWithWheel(ScrollBox1, target, event);
}

void TE_KinmuhyoForm::FollowFocus(QObject *watched, QEvent *event) {
    // The boxes lose the focus while they are destroyed; nothing of the screen is left to follow.
    if (destroying_)
        return;
    if (watched == UntensyuCD && event->type() == QEvent::FocusOut && !filling_ && !lookingUp_) {
        // Leaving a code other than the driver shown looks it up, as Enter does; a message box
        // or a list opened over the window is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The isVisible test covers the focus lost when the screen itself is hidden; a look-up
        // then could open a question or a list for a screen that has been left.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            isVisible() && CodeDiffersFromShown())
            SpeedButton1Click();
    }
    if (watched == YMHiduke && event->type() == QEvent::FocusOut) {
        // Leaving the picker reads the month only when it is another than the one shown: what
        // was typed into the rows of the shown month is not thrown away.
        if (monthStart() != shownMonth_)
            YMHidukeChange();
    }
    int row = 0;
    int column = 0;
    if (RowAndColumn(watched, row, column)) {
        auto *box = static_cast<QLineEdit *>(watched);
        // The filter runs before the box handles FocusIn, which may change the selection, so
        // selecting is put off until the event is done. With the box as context, the call is
        // dropped if the box is gone by then. A mouse click is left out, so the cursor stays where
        // it was clicked.
        if (event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
        if (event->type() == QEvent::FocusOut) {
            TMeisaiData *r = ddat.at(row);
            // The four hours columns that make up the remainder recompute it when left; the range
            // relies on their constants being consecutive. The other columns need just the row's
            // colour.
            if (column >= TMeisaiData::ColSoujikan && column <= TMeisaiData::ColHandru)
                ChangeTime(r);
            else
                ColorChange(r);
        }
    }
}

// --- Save, delete, print ------------------------------------------------------------------------

QString TE_KinmuhyoForm::ScreenTitle() const {
    return QStringLiteral("勤務表入力");
}

QString TE_KinmuhyoForm::ChangeNote() const {
    return ScreenTitle() + (StoredDaysSeen() ? QStringLiteral("で更新") : QStringLiteral("で登録"));
}

QString TE_KinmuhyoForm::FieldCaption(const QString &column) const {
    // Remembers the column even when it has no caption, and does so although the method is const:
    // after a refused save, SaveBtnClick uses it to find the box to focus.
    failedColumn_ = column;
    const auto caption = columnCaptions().constFind(column);
    if (caption == columnCaptions().cend())
        return QString();
    const QString name = QString::fromUtf16(*caption);
    // While days are written one by one, the caption names the day: with writingDay_ 4,
    // T30_SYUKKIN becomes "5日の出勤". The driver code is the same for the whole month and gets no
    // day.
    return writingDay_ >= 0 && column != QLatin1String("T30_M30_CODE")
               ? QStringLiteral("%1日の").arg(writingDay_ + 1) + name
               : name;
}

QString TE_KinmuhyoForm::DriverProblem(const QString &action) {
    // The name is asked for again and not taken from the label, so a loaded code for which the
    // master gives no name stops the action. An empty result from this method means it may go on;
    // action is the word put into the message about a differing code.
    if (loadedDriver_.isEmpty() || drivers().Code2Name(loadedDriver_).trimmed().isEmpty())
        return QStringLiteral("[必須]運転者コードが正しく設定されていません");
    if (CodeDiffersFromShown())
        return QStringLiteral("運転者コード(%1)は表示中の運転者(%2)と異なります。\r\n"
                              "Enterキーで運転者を読み込んでから%3してください")
            .arg(UntensyuCD->text().trimmed(), loadedDriver_, action);
    // The code as its rule fills it ("7" is driver 0007).
    if (UntensyuCD->text() != loadedDriver_) {
        filling_ = true;
        UntensyuCD->setText(loadedDriver_);
        filling_ = false;
    }
    return QString();
}

void TE_KinmuhyoForm::SaveBtnClick() {
    // box is set wherever message is, so the focus call further down has a target. The driver's
    // problem comes before those of the rows, and among the rows the earliest day and column wins.
    QString message;
    QWidget *box = nullptr;
    if (const QString problem = DriverProblem(QStringLiteral("保存")); !problem.isEmpty()) {
        box = UntensyuCD;
        message = problem;
    }
    // Hours and times that cannot be kept as typed (they would be saved as 0 or as another
    // time), named by their day and column.
    for (TMeisaiData *row : std::as_const(ddat)) {
        if (row->Index >= DaysInMonth())
            continue;
        const QString day = QStringLiteral("%1日の").arg(row->Index + 1);
        // Ends at ColHandru: the remainder is computed, and the remarks column takes free text.
        for (int column = TMeisaiData::ColYoteiSyusya; column <= TMeisaiData::ColHandru; ++column) {
            QLineEdit *control = row->Control(column);
            const QString caption =
                day + QString::fromUtf16(*columnCaptions().constFind(columnTags().key(column)));
            // The hours boxes are number boxes and check themselves; the cast gives null for the
            // four time boxes, whose text is checked by TimeBoxMessage.
            const auto *number = qobject_cast<TNumberEdit *>(control);
            const QString problem =
                number ? number->ParseMessage(caption) : TimeBoxMessage(control->text(), caption);
            if (!problem.isEmpty() && message.isEmpty()) {
                box = control;
                message = problem;
            }
        }
    }
    // Replaces any message found before it: in a closed month, correcting a box would not make the
    // save possible, so the clerk is sent to the date first.
    if (const EntryDateRule rule = EntryDateRule::Today(); rule.IsClosed(monthStart())) {
        box = YMHiduke;
        message = rule.ClosedMessage();
    }
    if (!message.isEmpty()) {
        box->setFocus();
        ShowError(message);
        return;
    }
    // -1 means that no single day is being written. A column left over from an earlier refusal is
    // cleared too, or it could send the focus to a box that has nothing to do with this save.
    writingDay_ = -1;
    failedColumn_.clear();
    const QString driver = loadedDriver_;
    const int shift = ShiftType();
    const bool saved = RunSave([this, driver, shift](const QString &note) {
        const int days = DaysInMonth();
        // The month as it was read (a day saved since by another PC, or by a daily report,
        // refuses the save).
        QList<LiveVersion> read;
        for (int i = 0; i < days; ++i)
            read << ddat.at(i)->Rec().ReadVersion();
        TKinmuDataRec month(QStringLiteral("T30"));
        month.EnsureDaysUnchanged(driver, monthStart(), monthStart().addDays(days - 1),
                                  LiveVersion::Newest(read));
        QList<TKinmuDataRec *> monthDays;
        for (int i = 0; i < days; ++i) {
            // The list points at the rows' own records and copies nothing. The note has to be on
            // each record before the write below.
            TKinmuDataRec &k = ddat.at(i)->Rec();
            k.setSYSINFO(note);
            monthDays << &k;
        }
        // The month's days in one statement.
        if (!daysWrites_)
            daysWrites_ = std::make_unique<TKinmuDaysWrites>();
        if (!daysWrites_->Write(monthDays)) {
            // Refused (nothing of it stored): written day by day, so that the day refused is
            // named.
            for (int i = 0; i < days; ++i) {
                // Set before the write, so that FieldCaption can name this day if the database
                // refuses it.
                writingDay_ = i;
                TKinmuDataRec &k = *monthDays.at(i);
                // A day the database refuses cancels the whole month: a month saved with a day
                // missing would look saved and lose that day.
                k.EnsureWritten(k.RecWrite());
            }
        }
        writingDay_ = -1;
        month.EnsureNoneRegistered();
        // The shift type is kept as a control number under the driver's key and written only when
        // it differs from the one found at the look-up. The result of that write is the result of
        // the save.
        return shift == storedShift_ || DM->SetCtlNum(ctl::KinmuShiftKey(driver), shift);
    });
    // A full pass resets writingDay_ to -1 inside the save, so a value of 0 or more here means the
    // day-by-day loop was left early, at that row. The focus goes to the refused box if its column
    // has one.
    if (!saved && writingDay_ >= 0) {
        const auto tag = columnTags().constFind(failedColumn_);
        if (tag != columnTags().cend())
            ddat.at(writingDay_)->Control(*tag)->setFocus();
    }
    writingDay_ = -1;
}

void TE_KinmuhyoForm::ReloadStored() {
    // The rows are filled from the stored month again, replacing what the boxes held, and a new
    // snapshot is taken, so the screen counts as unmodified afterwards.
    RecordRead();
}

void TE_KinmuhyoForm::DeleteBtnClick() {
    // Only the month shown, of the driver shown, and only while it is open.
    QString message;
    // As in saving, the message about a closed month takes the place of one about the driver. The
    // question below is put only when neither stands in the way.
    QWidget *box = nullptr;
    if (const QString problem = DriverProblem(QStringLiteral("削除")); !problem.isEmpty()) {
        box = UntensyuCD;
        message = problem;
    }
    if (const EntryDateRule rule = EntryDateRule::Today(); rule.IsClosed(monthStart())) {
        box = YMHiduke;
        message = rule.ClosedMessage();
    }
    if (!message.isEmpty()) {
        box->setFocus();
        ShowError(message);
        return;
    }
    if (!AskYesNo(QStringLiteral("データを削除してもよろしいですか？")))
        return;
    const QString driver = loadedDriver_;
    const QDate first = monthStart();
    const QDate last = first.addDays(DaysInMonth() - 1);
    RunInTransaction(QStringLiteral("削除に失敗しました"), [&] {
        QList<LiveVersion> read;
        for (int i = 0; i < DaysInMonth(); ++i)
            read << ddat.at(i)->Rec().ReadVersion();
        TKinmuDataRec month(QStringLiteral("T30"));
        // Comes before the first deletion, so that a month changed since it was read is refused
        // while all its days are still there.
        month.EnsureDaysUnchanged(driver, first, last, LiveVersion::Newest(read), true);
        // The days of a daily report keep their row: it holds the report's clock-in and
        // clock-out.
        const QList<QDate> reported = query::DailyReportDays(driver, first, last);
        TKinmuDataRec days(QStringLiteral("T30"));
        // Days with a daily report are passed over: with reports on the 3rd and the 10th, a 30-day
        // month has 28 days deleted and two kept.
        for (QDate day = first; day <= last; day = day.addDays(1))
            if (!reported.contains(day))
                days.Rec_del(driver, day);
        return true;
    });
}

TKinmuhyoForm &TE_KinmuhyoForm::PrintScreen() {
    // Made at the first print and kept for later ones. print_ owns it and is destroyed before the
    // base class deletes the screen's remaining children, so it is not deleted twice.
    if (!print_)
        print_ = std::make_unique<TKinmuhyoForm>(this);
    return *print_;
}

void TE_KinmuhyoForm::PrintBtnClick() {
    // Passes the loaded driver and not the text of the code box, so a code typed but not yet
    // looked up does not change whose month is printed.
    PrintScreen().PrintFor(YMHiduke->date(), loadedDriver_, UntensyuNM->text());
}

} // namespace vornex
