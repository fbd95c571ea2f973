/*
 * Runs the daily driving report screen, where a header, the day's clock-in and clock-out and a
 * list of fare lines are entered, shown, saved and deleted. Records sit between database and
 * boxes: a read fills them, TBL2GUI copies them to the screen and GUI2TBL copies back.
 * loadedNumber_ tells which stored report is shown, 0 meaning a new one, and shownValues_ is the
 * snapshot that reveals unsaved edits. A save runs the checks, then writes header, work record and
 * lines within one RunSave call, first together and, if that is refused, one by one to name the
 * refused field.
 */
#include "E_UntenNippou.h"

#include "BaseKensaku.h"
#include "Common.h"
#include "DM_Hacyakuchi.h"
#include "DM_Kinmu.h"
#include "DM_Musen.h"
#include "DM_Nippou.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModule.h"
#include "DateBox.h"
#include "EntryDate.h"
#include "Errors.h"
#include "JapaneseText.h"
#include "M_Tokuisaki.h"
#include "RideImportForm.h"
#include "TypedValues.h"
#include "UntenNippou.h"
#include "UntenNippouKensaku.h"
#include "ui_E_UntenNippou.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace vornex {

namespace {

// The two tags that let LineAndColumn find a box's place in the grid: the column is set on the box
// itself, the line index on the panel that is its parent. A box moved to another parent would no
// longer be recognised.
const char kColumnProperty[] = "vornexColumn";
const char kLineProperty[] = "vornexLine";

// Keeps only the characters 0 to 9, so "2024/05/31" gives "20240531". Full-width digits are not
// converted here and would be dropped.
QString digitsOf(const QString &text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

// Writes to a line edit or a label, whichever the box turns out to be; a null pointer or another
// kind of widget is passed over. CopyLineAbove uses it for codes and dates as well as names.
void setNameOf(QWidget *box, const QString &name) {
    if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        edit->setText(name);
        edit->setCursorPosition(0); // a long name shows its beginning
    } else if (auto *label = qobject_cast<QLabel *>(box))
        label->setText(name);
}

// Column orders of Left and Right along a line (the customer's name passes the focus on to the
// fare, the "～" label takes none).
const QList<int> &rightOrder() {
    // MoveInLine treats this list as a ring of ten columns, so the order here is the order the
    // keys follow, wrapping from the remark back to the customer.
    static const QList<int> order = {TMeisaiData::ColCustomer,    TMeisaiData::ColFare,
                                     TMeisaiData::ColDeparture,   TMeisaiData::ColDepartureName,
                                     TMeisaiData::ColArrival,     TMeisaiData::ColArrivalName,
                                     TMeisaiData::ColBillingDate, TMeisaiData::ColTicket,
                                     TMeisaiData::ColToll,        TMeisaiData::ColRemark};
    return order;
}

} // namespace

// --- TMeisaiData --------------------------------------------------------------------------------

const std::array<int, 13> &TMeisaiData::ColumnWidths() {
    // Indexed by column number, starting with the line number at 0. The line boxes and the
    // headings both take their places from this table, so a changed width moves them together; the
    // sum must still fit the fixed window width for the lines to show without sideways scrolling.
    static const std::array<int, 13> widths = {41, 51, 160, 84, 51, 98, 20,
                                               51, 98, 100, 81, 84, 123};
    return widths;
}

const std::array<int, 13> &TMeisaiData::ColumnLefts() {
    static const std::array<int, 13> lefts = [] {
        std::array<int, 13> l{};
        int x = 0;
        // Each left edge is the sum of the widths before it: 0, 41, 92, 252 and so on. The static
        // is filled once, on the first call.
        for (std::size_t i = 0; i < l.size(); ++i) {
            l[i] = x;
            x += ColumnWidths()[i];
        }
        return l;
    }();
    return lefts;
}

int TMeisaiData::LineWidth() {
    return ColumnLefts().back() + ColumnWidths().back();
}

// Builds one line of the grid as a panel with its boxes. The index counts from 0, while object
// names, captions and the visible number count from 1. The panel belongs to the parent widget and
// not to this object, which is why SetLineCount deletes both when a line goes.
TMeisaiData::TMeisaiData(int index, QWidget *parent) : Index(index) {
    LinePanel = new QWidget(parent);
    LinePanel->setObjectName(QStringLiteral("LinePanel%1").arg(index + 1));
    LinePanel->setProperty(kLineProperty, index);
    LinePanel->setGeometry(0, index * kLineHeight, LineWidth(), kLineHeight);

    // Each box passes through here so that it gets its parent, position and column tag together;
    // key handling depends on the tag and the parent as much as the layout does.
    const auto place = [this](QWidget *w, int column) {
        w->setParent(LinePanel);
        w->setGeometry(ColumnLefts()[column], 1, ColumnWidths()[column], kLineHeight - 2);
        w->setProperty(kColumnProperty, column);
    };
    GyouNumber = new QLabel(QString::number(index + 1));
    GyouNumber->setAlignment(Qt::AlignCenter);
    GyouNumber->setAutoFillBackground(true);
    QPalette sky = GyouNumber->palette();
    sky.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xEB));
    GyouNumber->setPalette(sky);
    place(GyouNumber, 0);

    const auto edit = [&](int column, const char *name, int maxLength, bool imeOff) {
        auto *box = new QLineEdit;
        box->setObjectName(QLatin1String(name) + QString::number(index + 1));
        box->setMaxLength(maxLength);
        if (imeOff)
            TBaseMstForm::ImeOff(box);
        place(box, column);
        return box;
    };
    const auto amount = [&](int column, const char *name) {
        auto *box = new TAmountEdit;
        box->setObjectName(QLatin1String(name) + QString::number(index + 1));
        place(box, column);
        return box;
    };
    TokuisakiCD = edit(ColCustomer, "TokuisakiCD", 4, true);
    TokuisakiNM = edit(ColCustomerName, "TokuisakiNM", 60, false);
    TokuisakiNM->setReadOnly(true);
    Ryoukin = amount(ColFare, "Ryoukin");
    HacchiCD = edit(ColDeparture, "HacchiCD", 4, true);
    HacchiNM = edit(ColDepartureName, "HacchiNM", 10, false);
    Dummy = new QLabel(QStringLiteral("～"));
    Dummy->setAlignment(Qt::AlignCenter);
    place(Dummy, ColDummy);
    ChakuchiCD = edit(ColArrival, "ChakuchiCD", 4, true);
    ChakuchiNM = edit(ColArrivalName, "ChakuchiNM", 10, false);
    Seikyubi = edit(ColBillingDate, "Seikyubi", 10, true);
    // The mask's blank character is a space and the slashes always stay in the text, so an empty
    // date box does not give an empty string. Read it through SeikyubiDigits, which returns only
    // what was typed.
    Seikyubi->setInputMask(QStringLiteral("0000/00/00; "));
    TicketNo = edit(ColTicket, "TicketNo", 10, true);
    Kousoku = amount(ColToll, "Kousoku");
    Tekiyou = edit(ColRemark, "Tekiyou", 10, false);
    // A refused character is named with its column and line, as the checks name them.
    for (const auto &[box, caption] : {std::pair<QWidget *, const char16_t *>{Ryoukin, u"料金"},
                                       {Seikyubi, u"請求日"},
                                       {TicketNo, u"チケット№"},
                                       {Kousoku, u"高速料金"}})
        SetBoxCaption(box, QString::fromUtf16(caption) + QStringLiteral("(%1行目)").arg(index + 1));
    // The texts hold what their columns store, counted in Shift-JIS bytes.
    const TableDef &def = TNippouDetailRec::Def();
    for (const auto &[box, field] :
         {std::pair{HacchiNM, "M40_FNAME"}, std::pair{ChakuchiNM, "M40_TNAME"},
          std::pair{TicketNo, "TIKETTO"}, std::pair{Tekiyou, "BIKOU"}})
        LimitBytes(box, FieldByteLimit(def, QString::fromLatin1(field)));
}

TMeisaiData::~TMeisaiData() = default;

// Maps a column to its box. The line number and the "～" label have no edit box and give null, so a
// caller that runs over a range of columns has to test the result, as ClearControls does.
QLineEdit *TMeisaiData::Control(int column) const {
    switch (column) {
    case ColCustomer:
        return TokuisakiCD;
    case ColCustomerName:
        return TokuisakiNM;
    case ColFare:
        return Ryoukin;
    case ColDeparture:
        return HacchiCD;
    case ColDepartureName:
        return HacchiNM;
    case ColArrival:
        return ChakuchiCD;
    case ColArrivalName:
        return ChakuchiNM;
    case ColBillingDate:
        return Seikyubi;
    case ColTicket:
        return TicketNo;
    case ColToll:
        return Kousoku;
    case ColRemark:
        return Tekiyou;
    default:
        return nullptr;
    }
}

QString TMeisaiData::SeikyubiDigits() const {
    return digitsOf(Seikyubi->text());
}

void TMeisaiData::SetSeikyubiDigits(const QString &ymd) {
    // The input mask puts the slashes in: "20240531" appears as "2024/05/31". An empty string
    // blanks the date.
    Seikyubi->setText(ymd);
}

QString TMeisaiData::Customer() const {
    // An empty result marks the line as unused: the checks skip such a line and the save does not
    // write it.
    return TokuisakiCD->text().trimmed();
}

void TMeisaiData::ClearControls() {
    for (int column = ColCustomer; column <= ColRemark; ++column)
        if (QLineEdit *box = Control(column))
            box->clear();
    Ryoukin->setValue(0);
    Kousoku->setValue(0);
}

// --- Creation -----------------------------------------------------------------------------------

TE_UntenNippouForm::TE_UntenNippouForm(QWidget *parent)
    : TBaseMstForm(QStringLiteral("運転日報入力"), parent),
      ui_(std::make_unique<Ui::UntenNippouPanel>()) {
    setObjectName(QStringLiteral("TE_UntenNippouForm"));
    // The 30 lines are as wide as the window: no sideways scrolling for the clerk.
    setFixedSize(1078, 700);
    Panel0_2->show();
    Panel0_5->hide();
    QWidget *masterGroup = MakeToolGroup(QStringLiteral("Panel0_6"));
    TokuisakiMstBtn = AddToolButton(masterGroup, QStringLiteral("得意先マスタ"),
                                    [this] { TokuisakiMstBtnClick(); });
    TokuisakiMstBtn->setObjectName(QStringLiteral("TokuisakiMstBtn"));
    RideImportBtn = AddToolButton(masterGroup, QStringLiteral("乗車データ取込"),
                                  [this] { RideImportBtnClick(); });
    RideImportBtn->setObjectName(QStringLiteral("RideImportBtn"));

    auto *layout = new QVBoxLayout(MainPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(MainPanel);
    ui_->setupUi(header);
    layout->addWidget(header);
    DenNo = ui_->DenNo;
    NSHiduke = ui_->NSHiduke;
    MusenNo = ui_->MusenNo;
    MusenKensakuBtn = ui_->MusenKensakuBtn;
    SyaryoNo = ui_->SyaryoNo;
    UntensyuCD = ui_->UntensyuCD;
    UntensyuKensakuBtn = ui_->UntensyuKensakuBtn;
    UntensyuNM = ui_->UntensyuNM;
    SyusyaJikan = ui_->SyusyaJikan;
    TaisyaJikan = ui_->TaisyaJikan;
    SoukouKm = ui_->SoukouKm;
    JisyaKm = ui_->JisyaKm;
    JyousyaCnt = ui_->JyousyaCnt;
    JigoCnt = ui_->JigoCnt;
    ZeiCnt = ui_->ZeiCnt;
    JyousyaPeople = ui_->JyousyaPeople;
    Nenryou = ui_->Nenryou;
    Misyu = ui_->Misyu;
    Gensyu = ui_->Gensyu;
    Unchin = ui_->Unchin;
    Tax = ui_->Tax;
    MeisaiCnt = ui_->MeisaiCnt;
    Kousokudai = ui_->Kousokudai;
    // Up to ten digits are accepted, which can exceed a 32-bit integer; report numbers are carried
    // as double throughout this screen.
    DenNo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), DenNo));
    for (QLineEdit *box :
         {static_cast<QLineEdit *>(DenNo), SyusyaJikan, TaisyaJikan, MusenNo, UntensyuCD, SyaryoNo})
        ImeOff(box);
    LimitBytes(SyaryoNo, FieldByteLimit(TNippouHederRec::Def(), QStringLiteral("SYARYOU")));
    NSHiduke->setDate(QDate::currentDate());
    TDateBox::Attach(NSHiduke, QStringLiteral("伝票日付"));

    // The column headings, scrolled sideways with the lines.
    LineHeadings = new QWidget(MainPanel);
    LineHeadings->setObjectName(QStringLiteral("LineHeadings"));
    LineHeadings->setFixedHeight(24);
    // Each heading spans the columns from first to last, so one "発着地" covers both place codes,
    // both names and the "～" between them. Its width runs from the left edge of the first column
    // to the right edge of the last.
    const struct {
        const char16_t *text;
        int first;
        int last;
        const char16_t *hint;
    } headings[] = {
        {u"№", 0, 0, nullptr},
        {u"得意先", TMeisaiData::ColCustomer, TMeisaiData::ColCustomerName,
         u"得意先CD入力位置で【HOMEキー】を押すと１つ前の行の明細を複製することができます"},
        {u"料金", TMeisaiData::ColFare, TMeisaiData::ColFare, nullptr},
        {u"発着地", TMeisaiData::ColDeparture, TMeisaiData::ColArrivalName, nullptr},
        {u"請求日", TMeisaiData::ColBillingDate, TMeisaiData::ColBillingDate, nullptr},
        {u"チケット№", TMeisaiData::ColTicket, TMeisaiData::ColTicket, nullptr},
        {u"高速料金", TMeisaiData::ColToll, TMeisaiData::ColToll, nullptr},
        {u"備考", TMeisaiData::ColRemark, TMeisaiData::ColRemark, nullptr},
    };
    auto *headingRow = new QWidget(LineHeadings);
    headingRow->setFixedSize(TMeisaiData::LineWidth(), 24);
    for (const auto &h : headings) {
        auto *label = new QLabel(QString::fromUtf16(h.text), headingRow);
        const int left = TMeisaiData::ColumnLefts()[h.first];
        const int right = TMeisaiData::ColumnLefts()[h.last] + TMeisaiData::ColumnWidths()[h.last];
        label->setGeometry(left, 0, right - left, 24);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral(
            "background-color: #87ceeb; border: 1px solid #5f9fb8; margin-right: 1px;"));
        if (h.hint)
            label->setToolTip(QString::fromUtf16(h.hint));
    }
    layout->addWidget(LineHeadings);

    ScrollBox1 = new QScrollArea(MainPanel);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *lines = new QWidget;
    lines->setObjectName(QStringLiteral("LineArea"));
    ScrollBox1->setWidget(lines);
    // Needs the scroll area's widget, so it comes after setWidget. UntensyuCodeLookup is still
    // null at this point, which makes SetLineCount leave out the line look-ups; the loop at the
    // end of the constructor adds them.
    SetLineCount(kLines);
    layout->addWidget(ScrollBox1, 1);
    layout->setContentsMargins(8, 0, 0, 0);
    // The headings lie outside the scroll area and have to be moved by hand: scrolled 30 pixels to
    // the right, the row sits at -30.
    connect(ScrollBox1->horizontalScrollBar(), &QScrollBar::valueChanged, headingRow,
            [headingRow](int x) { headingRow->move(-x, 0); });
    // A line reached by the keys is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && ScrollBox1->widget()->isAncestorOf(now))
            ScrollBox1->ensureWidgetVisible(now, 0, 0);
    });

    connect(Misyu, &QLineEdit::textChanged, this, [this] { RecalcTotals(); });
    connect(Gensyu, &QLineEdit::textChanged, this, [this] { RecalcTotals(); });
    connect(UntensyuKensakuBtn, &QToolButton::clicked, this, [this] { UntensyuLookup(); });
    connect(MusenKensakuBtn, &QToolButton::clicked, this, [this] { MusenLookup(); });

    // The code look-ups. The records behind the names are made when first needed.
    UntensyuCodeLookup =
        new TCodeLookup(this, {.code = UntensyuCD,
                               .nameBox = UntensyuNM,
                               .width = 4,
                               .table = QStringLiteral("M30"),
                               .title = QStringLiteral("運転者検索"),
                               .next = SyusyaJikan,
                               .name =
                                   [this](const QString &c) {
                                       // A null name means that the code is not in the batch read
                                       // for the checks, and only then is the record asked. isNull
                                       // is used rather than isEmpty so that a name found but
                                       // empty is not looked up a second time.
                                       const QString name = CheckedName(QStringLiteral("M30"), c);
                                       return name.isNull() ? UntensyaRec().Code2Name(c) : name;
                                   },
                               .caption = QStringLiteral("運転者コード")});
    MusenCodeLookup =
        new TCodeLookup(this, {.code = MusenNo,
                               .nameBox = SyaryoNo,
                               .width = 3,
                               .table = QStringLiteral("M50"),
                               .title = QStringLiteral("無線番号検索"),
                               .next = SyaryoNo,
                               .name =
                                   [this](const QString &c) {
                                       const QString name = CheckedName(QStringLiteral("M50"), c);
                                       return name.isNull() ? MusenRec().Code2Name(c) : name;
                                   },
                               .caption = QStringLiteral("無線番号")});
    for (TMeisaiData *d : std::as_const(ddat))
        addLineLookups(d);
}

// Ties the three code boxes of a line to their masters. It must run once for each line: the
// constructor does so for the first ones, SetLineCount for those added later. The line number goes
// into each look-up's texts so that a message can tell which line is meant.
void TE_UntenNippouForm::addLineLookups(TMeisaiData *d) {
    const QString where = QStringLiteral("(%1行目)").arg(d->Index + 1);
    const auto placeName = [this](const QString &c) { return placeNameOfLine(c); };
    d->CustomerLookup = new TCodeLookup(
        this,
        {.code = d->TokuisakiCD,
         .nameBox = d->TokuisakiNM,
         .width = 4,
         .table = QStringLiteral("M10"),
         .title = QStringLiteral("得意先検索"),
         .next = d->Ryoukin,
         .name = [this](const QString &c) { return CustomerName(c); },
         .found =
             [this, d](const QString &c) {
                 // Finding a customer also fills the line's billing date, worked out from that
                 // customer and the report date on screen at that moment. A date already in the
                 // box is replaced.
                 d->SetSeikyubiDigits(DateToYmd(TokuisakiRec().GetSeikyubi(c, NSHiduke->date())));
             },
         .caption = QStringLiteral("得意先コード"),
         .where = where});
    // After the departure code the next box is the arrival code, so the place name is passed over
    // although it can be edited. Both place look-ups are marked as not required, unlike the
    // customer's.
    d->DepartureLookup = new TCodeLookup(this, {.code = d->HacchiCD,
                                                .nameBox = d->HacchiNM,
                                                .width = 4,
                                                .table = QStringLiteral("M40"),
                                                .title = QStringLiteral("出発地検索"),
                                                .next = d->ChakuchiCD,
                                                .name = placeName,
                                                .caption = QStringLiteral("発地コード"),
                                                .where = where,
                                                .required = false});
    d->ArrivalLookup = new TCodeLookup(this, {.code = d->ChakuchiCD,
                                              .nameBox = d->ChakuchiNM,
                                              .width = 4,
                                              .table = QStringLiteral("M40"),
                                              .title = QStringLiteral("到着地検索"),
                                              .next = d->Seikyubi,
                                              .name = placeName,
                                              .caption = QStringLiteral("着地コード"),
                                              .where = where,
                                              .required = false});
}

TE_UntenNippouForm::~TE_UntenNippouForm() {
    // The look-ups name codes through this screen's records, which go first.
    qDeleteAll(findChildren<TCodeLookup *>());
    // Focus and texts change while the widgets go; the screen must no longer follow them.
    disconnect(qApp, nullptr, this, nullptr);
    // Signals from child widgets and the event filters on them would otherwise still reach this
    // object while its members are already being destroyed.
    for (QObject *child : findChildren<QObject *>()) {
        disconnect(child, nullptr, this, nullptr);
        child->removeEventFilter(this);
    }
    // The line objects are not widgets and have no Qt parent, so they are deleted here; their
    // panels go with the scroll area.
    qDeleteAll(ddat);
}

// --- Records ------------------------------------------------------------------------------------

TNippouHederRec &TE_UntenNippouForm::HederRec() {
    // Made on first use and then kept, because it carries state: LoadReport fills it, TBL2GUI and
    // GUI2TBL copy from and to it, and saving and deleting compare it with the stored report
    // through EnsureUnchanged. A read that must not disturb the loaded report uses a record of its
    // own, as DenNoLookup and CheckLoadedReport do.
    if (!heder_)
        heder_ = std::make_unique<TNippouHederRec>();
    return *heder_;
}

TKinmuDataRec &TE_UntenNippouForm::KinmuRec() {
    // Holds the work record of the report's driver and date. It has to be read again whenever
    // another report or version is shown, before TBL2GUI takes the clock times from it.
    if (!kinmu_)
        kinmu_ = std::make_unique<TKinmuDataRec>();
    return *kinmu_;
}

int TE_UntenNippouForm::ConfiguredLineCount() {
    // The settings' 行数: stored between 30 and 99.
    if (!DM)
        return kLines;
    // A setting outside the range is pulled to the nearer limit, so a missing or zero value still
    // gives kLines lines.
    return std::clamp(int(RoundToInt(DM->Setting(ctl::Gyou))), kLines, kMaxLines);
}

// Adds or removes lines at the end only, so the position in ddat stays equal to the line's Index.
// MoveInLine, eventFilter and ShowFieldOf rely on that when they turn an index back into a line.
void TE_UntenNippouForm::SetLineCount(int count) {
    QWidget *area = ScrollBox1->widget();
    while (ddat.size() < count) {
        auto *line = new TMeisaiData(int(ddat.size()), area);
        line->LinePanel->show();
        ddat.append(line);
        connect(line->Ryoukin, &QLineEdit::textChanged, this, [this] { RecalcLines(); });
        connect(line->Kousoku, &QLineEdit::textChanged, this, [this] { RecalcLines(); });
        // The filter lets eventFilter see the focus arriving in the read-only customer name and
        // pass it on.
        line->TokuisakiNM->installEventFilter(this);
        // Lines added after the screen was made get their look-ups here; the first ones get
        // them with the header's.
        if (UntensyuCodeLookup)
            addLineLookups(line);
    }
    // Reached when the screen is shown again after a report with more lines than configured had
    // enlarged the grid. Deleting the panel also deletes the boxes in it.
    while (ddat.size() > count) {
        TMeisaiData *line = ddat.takeLast();
        delete line->LinePanel;
        delete line;
    }
    // The scroll area takes its range from the size of this widget, so the size has to follow the
    // number of lines; otherwise added lines could not be reached.
    area->setFixedSize(TMeisaiData::LineWidth(), int(ddat.size()) * TMeisaiData::kLineHeight);
}

void TE_UntenNippouForm::readLines(double number, int version) {
    // A report saved with more lines than the screen shows gets them all: a save must never
    // drop the lines it did not show.
    const int last = TNippouDetailRec::ReadLines(number, version, lineRecords());
    // With 30 lines on screen and 42 stored, the first read returns 42, the grid grows by 12, and
    // the second read fills all of them. The second read needs a fresh list from lineRecords,
    // since the first holds only 30 records.
    if (last > ddat.size()) {
        SetLineCount(last);
        TNippouDetailRec::ReadLines(number, version, lineRecords());
    }
}

// Gives one record for each line in screen order, making those that do not exist yet. TBL2GUI and
// GUI2TBL use the line records without a null test, so this must have run after any change in the
// number of lines; ClearBtnClick and readLines see to it.
QList<TNippouDetailRec *> TE_UntenNippouForm::lineRecords() {
    QList<TNippouDetailRec *> records;
    for (TMeisaiData *line : std::as_const(ddat)) {
        if (!line->NippouDetailRec)
            line->NippouDetailRec = std::make_unique<TNippouDetailRec>();
        records << line->NippouDetailRec.get();
    }
    return records;
}

TTokuisakiRec &TE_UntenNippouForm::TokuisakiRec() {
    if (!tokuisaki_)
        tokuisaki_ = std::make_unique<TTokuisakiRec>();
    return *tokuisaki_;
}

TUntensyaRec &TE_UntenNippouForm::UntensyaRec() {
    if (!untensya_)
        untensya_ = std::make_unique<TUntensyaRec>();
    return *untensya_;
}

TMusenRec &TE_UntenNippouForm::MusenRec() {
    if (!musen_)
        musen_ = std::make_unique<TMusenRec>();
    return *musen_;
}

THacyakuchiRec &TE_UntenNippouForm::HacyakuchiRec() {
    if (!hacyakuchi_)
        hacyakuchi_ = std::make_unique<THacyakuchiRec>();
    return *hacyakuchi_;
}

QString TE_UntenNippouForm::CustomerName(const QString &code) {
    if (code.trimmed().isEmpty())
        return QString();
    if (const QString name = CheckedName(QStringLiteral("M10"), code); !name.isNull())
        return name;
    return TokuisakiRec().Code2Name(code);
}

// Collects the codes on screen and reads their names with one MasterNames call. With 30 lines that
// covers 30 customer codes, 60 place codes, the driver and the radio number, which would otherwise
// be looked up one at a time. The codes are padded to their width, 3 for the radio number and 4
// for the others, because CheckedName compares them exactly.
void TE_UntenNippouForm::ReadCheckedNames() {
    QHash<QString, QStringList> codes;
    for (const TMeisaiData *line : std::as_const(ddat)) {
        codes[QStringLiteral("M10")] << TCodeLookup::Padded(line->TokuisakiCD->text(), 4);
        codes[QStringLiteral("M40")] << TCodeLookup::Padded(line->HacchiCD->text(), 4)
                                     << TCodeLookup::Padded(line->ChakuchiCD->text(), 4);
    }
    codes[QStringLiteral("M30")] << TCodeLookup::Padded(UntensyuCD->text(), 4);
    codes[QStringLiteral("M50")] << TCodeLookup::Padded(MusenNo->text(), 3);
    checkedNames_ = MasterNames(codes);
}

QString TE_UntenNippouForm::CheckedName(const QString &table, const QString &code) const {
    // Null has two causes, no batch at present or a code not in it, and the callers treat both
    // alike by asking the master record.
    if (!checkedNames_)
        return QString();
    const QHash<QString, QString> names = checkedNames_->value(table);
    const auto it = names.constFind(code);
    return it == names.cend() ? QString() : *it;
}

// --- Show and clear -----------------------------------------------------------------------------

void TE_UntenNippouForm::FormShow() {
    TBaseMstForm::FormShow();
    // As many lines as the settings ask for, taken on every opening of the screen.
    SetLineCount(ConfiguredLineCount());
    // Comes after the line count is set, because clearing gives every line on screen an empty
    // record.
    ClearBtnClick();
}

void TE_UntenNippouForm::ClearBtnClick() {
    TBaseMstForm::ClearBtnClick();
    // The report date is put aside before TBL2GUI overwrites it with the empty record's date, and
    // set again below. The clerk's date thus carries over to the next report.
    SaveHiduke(NSHiduke->date());
    Kurikoshibi = EntryDateRule::Today().LastClosedDay();
    SaveBtn->setEnabled(true);
    DeleteBtn->setEnabled(false);
    PrintBtn->setEnabled(false);
    Panel0_3->hide();
    ScrollBox1->verticalScrollBar()->setValue(0);
    ScrollBox1->horizontalScrollBar()->setValue(0);
    // Reading with an empty key or number 0 is how the records are emptied. All three kinds are
    // reset, so nothing of the previous report can reach the next save.
    KinmuRec().RecRead(QString(), QDate::currentDate(), 0);
    TNippouDetailRec::ReadLines(0, 0, lineRecords());
    HederRec().RecRead(0, 0);
    loadedNumber_ = 0;
    TBL2GUI();
    NSHiduke->setDate(LoadHiduke());
    // Taken last, after the date has been put back; a snapshot taken earlier would make an
    // untouched screen look edited.
    shownValues_ = screenValues();
}

QStringList TE_UntenNippouForm::screenValues() const {
    return TypedValues(MainPanel, DenNo);
}

bool TE_UntenNippouForm::HasUnsavedChanges() const {
    // Compares with the snapshot of the last clear, load or change of version. Typing a value and
    // then restoring it therefore counts as no change.
    return screenValues() != shownValues_;
}

// --- Record to screen and back ------------------------------------------------------------------

void TE_UntenNippouForm::TBL2GUI() {
    TNippouHederRec &h = HederRec();
    // Filling the boxes fires their textChanged signals. With the flag set the recalculations
    // return at once, so the stored Unchin and Tax are shown as saved and are not worked out again
    // from half-filled boxes.
    filling_ = true;
    ScrollBox1->widget()->setUpdatesEnabled(false);
    DenNo->setValue(h.CODES());
    NSHiduke->setDate(h.DATES());
    MusenNo->setText(h.MUSENS());
    SyaryoNo->setText(h.SYARYOUS());
    UntensyuCD->setText(h.UNNTENNS());
    UntensyuNM->setText(h.UNNTENNS().trimmed().isEmpty() ? QString()
                                                         : UntensyaRec().Code2Name(h.UNNTENNS()));
    SoukouKm->setValue(h.SOUKOU());
    JisyaKm->setValue(h.JISYA());
    JyousyaCnt->setValue(h.JOSYA_CNT());
    JigoCnt->setValue(h.JIGO_CNT());
    ZeiCnt->setValue(h.ZEI_CNT());
    JyousyaPeople->setValue(h.JO_NINNZUU());
    Nenryou->setValue(h.NENRYOUs());
    Misyu->setValue(h.MISYUU());
    Gensyu->setValue(h.GENSYUU());
    Unchin->setValue(h.GOUKEI());
    Tax->setValue(h.ZEI());
    Kousokudai->setValue(h.KOUSOKU());
    MeisaiCnt->setValue(0);
    if (RoundToInt(h.CODES()) == 0)
        ClearHistoryStatus();
    else
        ShowHistoryStatus(h, h.HistoryMax(h.CODES()));
    // The work record must already have been read for this report's driver and date; the callers
    // do that before they come here.
    SyusyaJikan->setText(KinmuRec().SYUKKIN());
    TaisyaJikan->setText(KinmuRec().TAISYA());

    // The customer names of all lines are fetched in one call instead of one look-up for each
    // line.
    QStringList customers;
    for (const TMeisaiData *line : std::as_const(ddat))
        customers << line->NippouDetailRec->M10_CODE();
    const QHash<QString, QString> names = TokuisakiRec().Code2Names(customers);
    for (TMeisaiData *line : std::as_const(ddat)) {
        const TNippouDetailRec &d = *line->NippouDetailRec;
        const QString customer = d.M10_CODE();
        line->TokuisakiCD->setText(customer);
        setNameOf(line->TokuisakiNM, names.value(customer));
        line->Ryoukin->setValue(d.AMOUNT());
        line->HacchiCD->setText(d.M40_FCD());
        line->HacchiNM->setText(d.M40_FNAME());
        line->ChakuchiCD->setText(d.M40_TCD());
        line->ChakuchiNM->setText(d.M40_TNAME());
        // Without a customer the date is left blank, so an unused line does not show the empty
        // record's date.
        line->SetSeikyubiDigits(customer.trimmed().isEmpty() ? QString() : DateToYmd(d.SDATE()));
        line->TicketNo->setText(d.TIKETTO());
        line->Kousoku->setValue(d.KOUSOKU());
        line->Tekiyou->setText(d.BIKOU());
    }
    // The flag has to fall before RecalcLines, which would return without doing anything while it
    // is set. MeisaiCnt and Kousokudai then come from the lines just filled, whatever the header
    // held.
    filling_ = false;
    RecalcLines();
    ScrollBox1->widget()->setUpdatesEnabled(true);
    DenNo->setModified(false);
    if (showflg)
        DenNo->setFocus();
}

void TE_UntenNippouForm::GUI2TBL() {
    TNippouHederRec &h = HederRec();
    // The report loaded, or a new one: never the number typed into the box.
    h.setCODES(loadedNumber_);
    // The rest of the header is taken from the boxes as they stand, including Unchin, Tax and
    // Kousokudai, which the recalculations keep up to date while the clerk types.
    h.setDATES(NSHiduke->date());
    h.setMUSENS(MusenNo->text());
    h.setSYARYOUS(SyaryoNo->text());
    h.setUNNTENNS(UntensyuCD->text());
    h.setSOUKOU(SoukouKm->value());
    h.setJISYA(JisyaKm->value());
    h.setJOSYA_CNT(JyousyaCnt->value());
    h.setJIGO_CNT(JigoCnt->value());
    h.setZEI_CNT(ZeiCnt->value());
    h.setJO_NINNZUU(JyousyaPeople->value());
    h.setNENRYOUs(Nenryou->value());
    h.setMISYUU(Misyu->value());
    h.setGENSYUU(Gensyu->value());
    h.setGOUKEI(Unchin->value());
    h.setZEI(Tax->value());
    h.setKOUSOKU(Kousokudai->value());

    TKinmuDataRec &k = KinmuRec();
    k.setM30_CODE(UntensyuCD->text());
    k.setHIDUKE(NSHiduke->date());
    k.setSYUKKIN(TimeBoxDigits(SyusyaJikan->text()));
    k.setTAISYA(TimeBoxDigits(TaisyaJikan->text()));

    for (TMeisaiData *line : std::as_const(ddat)) {
        TNippouDetailRec &d = *line->NippouDetailRec;
        const int number = line->Index + 1;
        // A line without customer and fare is reset to an empty record, so that values of a report
        // shown earlier do not stay in it.
        if (line->Customer().isEmpty() && line->Ryoukin->value() == 0) {
            d.RecRead(0, number, 0);
            continue;
        }
        // The number set here is the line's place on screen; the save numbers the written lines
        // anew.
        d.setCODES(h.CODES());
        d.setNOS(number);
        d.setM10_CODE(line->TokuisakiCD->text());
        d.setAMOUNT(line->Ryoukin->value());
        d.setM40_FCD(line->HacchiCD->text());
        d.setM40_FNAME(line->HacchiNM->text());
        d.setM40_TCD(line->ChakuchiCD->text());
        d.setM40_TNAME(line->ChakuchiNM->text());
        d.setSDATE(YmdToDate(line->SeikyubiDigits()));
        d.setTIKETTO(line->TicketNo->text());
        d.setKOUSOKU(line->Kousoku->value());
        d.setBIKOU(line->Tekiyou->text());
        d.setSYSEIF(1);
    }
}

// --- Totals -------------------------------------------------------------------------------------

void TE_UntenNippouForm::RecalcTotals() {
    // Skipped while TBL2GUI fills the boxes, so that stored totals are not replaced.
    if (filling_)
        return;
    // Unchin is the sum of the two amounts: 12000 in Misyu and 30000 in Gensyu give 42000.
    Unchin->setValue(Misyu->value() + Gensyu->value());
    try {
        Tax->setValue(TNippouHederRec::TaxOf(ZeiCnt->value()));
    } catch (const VornexError &) {
        // A tax count beyond any amount: the tax stays as it was; the save refuses the count.
    }
    ShowDetailTotalColour();
}

void TE_UntenNippouForm::RecalcLines() {
    if (filling_)
        return;
    double fares = 0;
    double tolls = 0;
    for (const TMeisaiData *line : std::as_const(ddat)) {
        fares += line->Ryoukin->value();
        tolls += line->Kousoku->value();
    }
    // Despite its name MeisaiCnt holds the sum of the fares, not a number of lines. It is compared
    // with Misyu for the warning colour and again before a save.
    MeisaiCnt->setValue(fares);
    Kousokudai->setValue(tolls);
    ShowDetailTotalColour();
}

void TE_UntenNippouForm::ShowDetailTotalColour() {
    QPalette palette = MeisaiCnt->palette();
    // Red marks line fares that do not add up to Misyu. Otherwise the colour is copied from Misyu,
    // which takes back an earlier red.
    palette.setColor(QPalette::Text, MeisaiCnt->value() != Misyu->value()
                                         ? QColor(Qt::red)
                                         : Misyu->palette().color(QPalette::Text));
    MeisaiCnt->setPalette(palette);
    // A palette of its own makes the style sheet of the header repolish the box, which then
    // loses the window's font.
    MeisaiCnt->setFont(Misyu->font());
}

// --- Look-ups -----------------------------------------------------------------------------------

bool TE_UntenNippouForm::UntensyuLookup() {
    return UntensyuCodeLookup->Run();
}

bool TE_UntenNippouForm::MusenLookup() {
    return MusenCodeLookup->Run();
}

bool TE_UntenNippouForm::LookupLineCustomer(int line) {
    // value() gives null for an index outside the list, so a wrong line number ends as false
    // instead of a crash.
    const TMeisaiData *d = ddat.value(line);
    return d && d->CustomerLookup->Run();
}

QString TE_UntenNippouForm::placeNameOfLine(const QString &code) {
    // A line keeps the place's name to its own width: the box shows what the line stores.
    if (const QString name = CheckedName(QStringLiteral("M40"), code); !name.isNull())
        return LeftBytes(name, TNippouDetailRec::kPlaceNameBytes);
    return LeftBytes(HacyakuchiRec().Code2Name(code), TNippouDetailRec::kPlaceNameBytes);
}

bool TE_UntenNippouForm::LookupLineDeparture(int line) {
    const TMeisaiData *d = ddat.value(line);
    return d && d->DepartureLookup->Run();
}

bool TE_UntenNippouForm::LookupLineArrival(int line) {
    const TMeisaiData *d = ddat.value(line);
    return d && d->ArrivalLookup->Run();
}

void TE_UntenNippouForm::CopyLineAbove(int line) {
    // The first line has none above it, and an index past the end is ignored.
    if (line < 1 || line >= ddat.size())
        return;
    const TMeisaiData *above = ddat.at(line - 1);
    TMeisaiData *d = ddat.at(line);
    // Fare and toll are left out on purpose of the list, and the focus then goes to the fare, the
    // next thing to type. The name and the billing date are copied as text with the code.
    for (const int column :
         {TMeisaiData::ColCustomer, TMeisaiData::ColCustomerName, TMeisaiData::ColDeparture,
          TMeisaiData::ColDepartureName, TMeisaiData::ColArrival, TMeisaiData::ColArrivalName,
          TMeisaiData::ColBillingDate, TMeisaiData::ColTicket, TMeisaiData::ColRemark})
        setNameOf(d->Control(column), above->Control(column)->text());
    d->Ryoukin->setFocus();
}

// --- Keys and the wheel -------------------------------------------------------------------------

bool TE_UntenNippouForm::LineAndColumn(const QObject *object, int &line, int &column) const {
    // Answers false for any widget that is not a box of a line, such as the header boxes, and then
    // leaves line and column unchanged.
    if (!object || !object->property(kColumnProperty).isValid() || !object->parent())
        return false;
    const QVariant index = object->parent()->property(kLineProperty);
    if (!index.isValid())
        return false;
    line = index.toInt();
    column = object->property(kColumnProperty).toInt();
    return true;
}

void TE_UntenNippouForm::MoveInLine(int line, int column, int key) {
    const QList<int> &order = rightOrder();
    int target = column;
    int targetLine = line;
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // The customer name is not in the ring, so a move starting there counts from the fare.
        const qsizetype at =
            order.indexOf(column == TMeisaiData::ColCustomerName ? TMeisaiData::ColFare : column);
        if (at < 0)
            return;
        // Going left is done by stepping forward one less than the ring's length, which avoids a
        // negative index. From the customer at 0, Left gives (0 + 9) % 10 = 9, the remark; from
        // there Right gives (9 + 1) % 10 = 0.
        const qsizetype step = key == Qt::Key_Right ? 1 : order.size() - 1;
        target = order.at((at + step) % order.size());
    } else {
        // Up and Down do nothing here when the focus is in the fare.
        if (column == TMeisaiData::ColFare)
            return;
        const int count = int(ddat.size());
        // The lines form a ring too: with 30 lines, Up on the first gives (0 + 29) % 30 = 29, the
        // last line, and Down on the last returns to the first.
        targetLine = (line + (key == Qt::Key_Down ? 1 : count - 1)) % count;
    }
    if (QLineEdit *box = ddat.at(targetLine)->Control(target))
        box->setFocus(Qt::OtherFocusReason);
}

bool TE_UntenNippouForm::FormKeyDown(QKeyEvent *event) {
    // The base sees the key first; what it has handled is not looked at again. A true result tells
    // that the key is used up, false lets it go on.
    if (TBaseMstForm::FormKeyDown(event))
        return true;
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    const int key = event->key();
    // Enter in a code box looks the code up. When the search list was opened the focus has
    // been placed and the Enter is spent; otherwise it moves on as everywhere.
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                       !(event->modifiers() & Qt::ShiftModifier);
    QWidget *focus = focusWidget();
    // The report number has its own rule, because Enter there may replace everything on the
    // screen.
    if (enter && focus == DenNo)
        return DenNoLookup();
    if (TCodeLookup *lookup = TCodeLookup::Of(focus); enter && lookup)
        return lookup->Run();
    int line = 0;
    int column = 0;
    if (!LineAndColumn(focus, line, column))
        return false;
    switch (key) {
    case Qt::Key_Home:
        // In history check mode Home shows the live version instead.
        if (column == TMeisaiData::ColCustomer && !HistoryCheckMode())
            CopyLineAbove(line);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        MoveInLine(line, column, key);
        break;
    default:
        break;
    }
    return false;
}

bool TE_UntenNippouForm::FormMouseWheel(QWidget *target, QWheelEvent *event) {
    if (TBaseMstForm::FormMouseWheel(target, event))
        return true;
    return ScrollWithWheel(ScrollBox1, target, event);
}

bool TE_UntenNippouForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) {
        int line = 0;
        int column = 0;
        // Tab from the code thus arrives at the fare and Shift+Tab from the fare at the code. A
        // mouse click on the name also ends in the fare. Handing on the reason keeps the direction
        // known to the next box.
        if (LineAndColumn(watched, line, column) && column == TMeisaiData::ColCustomerName) {
            // The name is looked up, not typed: the focus passes on, back to the code when
            // coming from the fare.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            TMeisaiData *d = ddat.at(line);
            (reason == Qt::BacktabFocusReason ? static_cast<QWidget *>(d->TokuisakiCD) : d->Ryoukin)
                ->setFocus(reason);
        }
    }
    return TBaseMstForm::eventFilter(watched, event);
}

// --- Search, save, delete, print ---------------------------------------------------------------

QString TE_UntenNippouForm::ChooseReport() {
    TUntenNippouKensakuForm search(this);
    search.exec();
    return search.res1;
}

void TE_UntenNippouForm::SearchBtnClick() {
    const QString chosen = ChooseReport();
    // The question comes after the choice, so that it can name the report that would replace the
    // entries. An empty choice means that none was picked.
    if (chosen.isEmpty() || !MayDiscardFor(chosen.toDouble()))
        return;
    LoadReport(chosen.toDouble());
}

bool TE_UntenNippouForm::MayDiscardFor(double number) {
    // Asks only when there are edits. The 'f' format with no decimals keeps a long number such as
    // 1234567890 from appearing with an exponent.
    return !HasUnsavedChanges() ||
           AskYesNo(QStringLiteral("入力中の内容は保存されていません\r\n"
                                   "破棄して日報番号%1の日報を呼び出してもよろしいですか？")
                        .arg(number, 0, 'f', 0));
}

void TE_UntenNippouForm::LoadReport(double number) {
    // Starts from a cleared screen, which also resets loadedNumber_ and the buttons. The number is
    // set again only after the report has been read, so a failed read leaves a new report behind.
    ClearBtnClick();
    TNippouHederRec &h = HederRec();
    if (!h.RecRead(number, 0)) {
        // Deleted since it was listed: the screen stays a new report.
        ClearBtnClick();
        return;
    }
    // The header is read first because it supplies the driver and the date under which the work
    // record is found.
    KinmuRec().RecRead(h.UNNTENNS(), h.DATES(), 0);
    readLines(number, 0);
    loadedNumber_ = h.CODES();
    TBL2GUI();
    RecordLoaded = true;
    DeleteBtn->setEnabled(true);
    PrintBtn->setEnabled(true);
    shownValues_ = screenValues();
}

bool TE_UntenNippouForm::DenNoLookup() {
    // Handles Enter in the number box. True means that the Enter is spent and the focus stays;
    // false lets it move on, either with nothing to load or after a successful load. Whenever no
    // other report is loaded, the box returns to the number of the report on screen, so it does
    // not name one report while another is shown.
    const double typed = static_cast<double>(RoundToInt(DenNo->value()));
    const auto restore = [this] {
        DenNo->setValue(loadedNumber_);
        DenNo->setModified(false);
    };
    if (typed == 0 || typed == loadedNumber_) {
        restore();
        return false;
    }
    const QString number = QString::number(typed, 'f', 0);
    // A temporary record tests whether the report exists. HederRec() must not be used for this: it
    // would lose the loaded report before the clerk has agreed to leave it.
    if (!TNippouHederRec().RecRead(typed, 0)) {
        ShowError(QStringLiteral("日報番号%1の日報は登録されていません").arg(number));
        restore();
        DenNo->setFocus();
        return true;
    }
    if (!MayDiscardFor(typed)) {
        restore();
        DenNo->setFocus();
        return true;
    }
    LoadReport(typed);
    return false;
}

bool TE_UntenNippouForm::ShowVersion(int version) {
    TNippouHederRec &h = HederRec();
    if (loadedNumber_ == 0 || !h.RecRead(loadedNumber_, version)) {
        // The screen stays as it was: the version shown before is read again.
        h.RecRead(loadedNumber_, ShownVersion());
        return false;
    }
    KinmuRec().RecRead(h.UNNTENNS(), h.DATES(), 0);
    // The lines may be more than in the version shown before, so the grid can grow here as well.
    // loadedNumber_ does not change, since another version still belongs to the same report.
    readLines(loadedNumber_, version);
    TBL2GUI();
    // A new snapshot, so that looking through versions does not count as editing.
    shownValues_ = screenValues();
    return true;
}

QString TE_UntenNippouForm::ScreenTitle() const {
    return QStringLiteral("運転日報入力");
}

QString TE_UntenNippouForm::ChangeNote() const {
    return ScreenTitle() +
           (loadedNumber_ != 0 ? QStringLiteral("で更新") : QStringLiteral("で登録"));
}

void TE_UntenNippouForm::CheckLoadedReport(const QString &action) {
    if (loadedNumber_ != 0) {
        // The stored report, not the date on screen: a report of a closed period stays as it
        // was printed and billed.
        TNippouHederRec stored;
        // The last closed day itself is refused: with Kurikoshibi at 2024/04/30 a report of that
        // day is locked and one of 2024/05/01 is not. A report that can no longer be read is not
        // refused here.
        if (stored.RecRead(loadedNumber_, 0) && stored.DATES() <= Kurikoshibi)
            Fail(NSHiduke, QStringLiteral("データ繰越日より前の日付(") +
                               Kurikoshibi.toString(QStringLiteral("yyyy/MM/dd")) +
                               QStringLiteral("以前)の日報は") + action +
                               QStringLiteral("できません"));
    }
    // A number typed without Enter leaves the box and the loaded report apart. A save or delete
    // works on loadedNumber_, so without this test it would act on a report other than the one
    // named in the box.
    if (static_cast<double>(RoundToInt(DenNo->value())) != loadedNumber_ ||
        DenNo->parsed() != TNumberEdit::Parsed::Amount)
        Fail(DenNo, QStringLiteral("日報番号が表示中の日報の番号と違います\r\n"
                                   "別の日報は日報番号を入力してEnterキーを押すか、"
                                   "検索(F3)で呼び出してください"));
}

bool TE_UntenNippouForm::CheckBeforeDelete() {
    // The checks follow one pattern: Reset, then a Fail for each fault, then Report, which returns
    // true when there was one.
    Checks.Reset();
    CheckLoadedReport(QStringLiteral("削除"));
    return !Checks.Report();
}

bool TE_UntenNippouForm::CheckBeforeSave() {
    Checks.Reset();
    // The codes checked are named from one read made now (a code not among them is looked up
    // on its own), for the checks only.
    ReadCheckedNames();
    // The guard drops the batch on every way out of the checks; names kept longer would hide later
    // changes in the masters from the look-ups.
    const auto forget = qScopeGuard([this] { checkedNames_.reset(); });
    const auto fail = [this](QWidget *box, const QString &message) { Fail(box, message); };
    // Codes typed and not yet left are filled first: a customer's billing date comes with it.
    for (TCodeLookup *lookup : findChildren<TCodeLookup *>())
        lookup->Fill();
    // A billing date that is no date would put the line on no invoice at all.
    for (const TMeisaiData *line : std::as_const(ddat)) {
        if (line->Customer().isEmpty())
            continue;
        const QString ymd = line->SeikyubiDigits();
        // Both tests are needed: "202405" is too short, and "20240230" has eight digits but is no
        // day of the calendar.
        if (ymd.size() != 8 || !QDate::fromString(ymd, QStringLiteral("yyyyMMdd")).isValid())
            fail(line->Seikyubi, QStringLiteral("[必須]請求日が正しく設定されていません(%1行目)")
                                     .arg(line->Index + 1));
    }
    // Numbers and times that cannot be kept as typed (they would be saved as 0 or as another
    // time): named by their label, a line's by its heading and line.
    for (const TMeisaiData *line : std::as_const(ddat))
        for (TNumberEdit *box : {static_cast<TNumberEdit *>(line->Ryoukin),
                                 static_cast<TNumberEdit *>(line->Kousoku)}) {
            const QString heading =
                box == line->Ryoukin ? QStringLiteral("料金") : QStringLiteral("高速料金");
            if (const QString message =
                    box->ParseMessage(heading + QStringLiteral("(%1行目)").arg(line->Index + 1));
                !message.isEmpty())
                fail(box, message);
        }
    // The codes of a line that is saved must be in their masters (a customer unknown would be
    // billed to nobody).
    for (const TMeisaiData *line : std::as_const(ddat)) {
        if (line->Customer().isEmpty())
            continue;
        for (TCodeLookup *lookup :
             {line->CustomerLookup, line->DepartureLookup, line->ArrivalLookup})
            if (const QString message = lookup->Check(); !message.isEmpty())
                fail(lookup->CodeBox(), message);
    }
    // Relies on a naming rule of the layout: the label of box SoukouKm is called SoukouKmLabel. If
    // either is renamed, the message shows the object name instead. FieldCaption follows the same
    // rule.
    const auto caption = [this](QWidget *box) {
        const auto *label = findChild<QLabel *>(box->objectName() + QStringLiteral("Label"));
        return label ? label->text() : box->objectName();
    };
    for (TNumberEdit *box : {SoukouKm, JisyaKm, Nenryou, JyousyaPeople, JyousyaCnt, JigoCnt, ZeiCnt,
                             static_cast<TNumberEdit *>(Misyu), static_cast<TNumberEdit *>(Gensyu)})
        if (const QString message = box->ParseMessage(caption(box)); !message.isEmpty())
            fail(box, message);
    for (QLineEdit *box : {SyusyaJikan, TaisyaJikan})
        if (const QString message = TimeBoxMessage(box->text(), caption(box)); !message.isEmpty())
            fail(box, message);
    if (const QString message = UntensyuCodeLookup->Check(); !message.isEmpty())
        fail(UntensyuCD, message);
    if (SyaryoNo->text().trimmed().isEmpty())
        fail(SyaryoNo, QStringLiteral("[必須]車両番号が正しく設定されていません"));
    if (const QString message = MusenCodeLookup->Check(); !message.isEmpty())
        fail(MusenNo, message);
    // This judges the date on screen, while CheckLoadedReport judges the stored one. Both are
    // needed, or a report of a closed period could be changed by first giving it an open date.
    if (const QString message = EntryDateRule::Today().Refusal(NSHiduke->date());
        !message.isEmpty())
        fail(NSHiduke, message);
    CheckLoadedReport(QStringLiteral("変更"));
    return !Checks.Report();
}

void TE_UntenNippouForm::SaveBtnClick() {
    if (!CheckBeforeSave())
        return;
    // Unequal totals are only a question, unlike the faults above: the clerk may go on.
    if (MeisaiCnt->value() != Misyu->value() &&
        !AskYesNo(QStringLiteral("【注意】\r\n未収金額と明細金額の合計が一致していません\r\n"
                                 "登録処理を継続しますか？")))
        return;
    // Cleared before every save, since FieldCaption fills failedColumn_ when a field is named, and
    // a value left from an earlier failure would move the focus to the wrong box.
    writingLine_ = -1;
    failedColumn_.clear();
    const bool saved = RunSave([this](const QString &note) {
        if (!saveWrites_)
            saveWrites_ = std::make_unique<TNippouSaveWrites>();
        TNippouHederRec &h = HederRec();
        // A new report gets its number only here, inside the save; entries that are abandoned
        // earlier use none up.
        if (RoundToInt(h.CODES()) == 0)
            h.GetNewCode();
        else
            h.EnsureUnchanged(); // the report as it was loaded, or refused
        h.setSYSINFO(note);

        // The day's work record keeps what the work schedule holds for it (planned times,
        // hours, remark); the report brings the clock-in and clock-out. Read locked until the
        // save ends: a work schedule saved since this read is not overwritten.
        TKinmuDataRec &k = KinmuRec();
        // ReadDay replaces the contents of the record, so the two times from the screen are put
        // aside first and set again afterwards.
        const QString syukkin = k.SYUKKIN();
        const QString taisya = k.TAISYA();
        saveWrites_->ReadDay(k);
        k.setSYUKKIN(syukkin);
        k.setTAISYA(taisya);
        k.setSYSINFO(note);

        QList<TMeisaiData *> written;
        QList<TNippouDetailRec *> records;
        for (TMeisaiData *line : std::as_const(ddat)) {
            if (line->Customer().isEmpty())
                continue;
            TNippouDetailRec &d = *line->NippouDetailRec;
            d.setCODES(h.CODES());
            d.setNOS(double(written.size() + 1));
            d.setSYSINFO(note);
            // written and records grow together, so an index into one finds the matching entry in
            // the other. The failure handling below needs this to get from a record back to its
            // screen line.
            written << line;
            records << &d;
        }
        // The header, the work record and the lines in one statement.
        if (saveWrites_->Write(h, k, records))
            return true;

        // Refused (nothing of it stored): written record by record, so that the record refused
        // is named, a line by its number and column.
        h.EnsureWritten(h.RecWrite());
        // The day as it was read: changed or registered by another PC since, it is refused.
        k.EnsureUnchanged();
        k.EnsureWritten(k.RecWrite());
        TNippouDetailRec stored;
        // The lines stored so far are removed before the new set is written; otherwise lines taken
        // out on screen would remain when the report has become shorter.
        stored.Rec_del(h.CODES());
        const int failed = TNippouDetailRec::WriteLines(records);
        if (failed >= 0) {
            writingLine_ = written.at(failed)->Index;
            records.at(failed)->EnsureWritten(false);
        }
        return true;
    });
    // ShowFieldOf still needs writingLine_ to find the box, so the reset comes after it.
    if (!saved && !failedColumn_.isEmpty())
        ShowFieldOf(failedColumn_);
    writingLine_ = -1;
}

namespace {

// A line's columns as the database names them: the column of the screen and its heading.
struct LineField {
    int column;
    const char16_t *caption;
};

// Serves both FieldCaption, which takes the heading, and ShowFieldOf, which takes the column. A
// place's code and name share one heading but lead to different boxes.
const QHash<QString, LineField> &lineFields() {
    static const QHash<QString, LineField> fields = {
        {QStringLiteral("T11_M10_CODE"), {TMeisaiData::ColCustomer, u"得意先"}},
        {QStringLiteral("T11_AMOUNT"), {TMeisaiData::ColFare, u"料金"}},
        {QStringLiteral("T11_M40_FCD"), {TMeisaiData::ColDeparture, u"発地"}},
        {QStringLiteral("T11_M40_FNAME"), {TMeisaiData::ColDepartureName, u"発地"}},
        {QStringLiteral("T11_M40_TCD"), {TMeisaiData::ColArrival, u"着地"}},
        {QStringLiteral("T11_M40_TNAME"), {TMeisaiData::ColArrivalName, u"着地"}},
        {QStringLiteral("T11_SDATE"), {TMeisaiData::ColBillingDate, u"請求日"}},
        {QStringLiteral("T11_TIKETTO"), {TMeisaiData::ColTicket, u"チケット№"}},
        {QStringLiteral("T11_KOUSOKU"), {TMeisaiData::ColToll, u"高速料金"}},
        {QStringLiteral("T11_BIKOU"), {TMeisaiData::ColRemark, u"備考"}},
    };
    return fields;
}

} // namespace

QString TE_UntenNippouForm::FieldCaption(const QString &column) const {
    // Header and work record fields by their label; a line's by its number and heading.
    failedColumn_ = column;
    const auto line = lineFields().constFind(column);
    if (line != lineFields().cend() && writingLine_ >= 0)
        return QStringLiteral("明細%1行目の").arg(writingLine_ + 1) +
               QString::fromUtf16(line->caption);
    QWidget *box = headerBoxOf(column);
    if (!box)
        return QString();
    const auto *label = findChild<QLabel *>(box->objectName() + QStringLiteral("Label"));
    return label ? label->text() : QString();
}

QWidget *TE_UntenNippouForm::headerBoxOf(const QString &column) const {
    // Maps database columns to object names, which findChild resolves, so a box renamed in the
    // layout must be renamed here too. The driver appears twice, as a column of the header and of
    // the work record, and both lead to the same box.
    static const QHash<QString, const char *> boxes = {
        {QStringLiteral("T10_DATE"), "NSHiduke"},
        {QStringLiteral("T10_MUSEN"), "MusenNo"},
        {QStringLiteral("T10_SYARYOU"), "SyaryoNo"},
        {QStringLiteral("T10_UNNTENN"), "UntensyuCD"},
        {QStringLiteral("T30_M30_CODE"), "UntensyuCD"},
        {QStringLiteral("T30_SYUKKIN"), "SyusyaJikan"},
        {QStringLiteral("T30_TAISYA"), "TaisyaJikan"},
        {QStringLiteral("T10_SOUKOU"), "SoukouKm"},
        {QStringLiteral("T10_JISYA"), "JisyaKm"},
        {QStringLiteral("T10_JOSYA_CNT"), "JyousyaCnt"},
        {QStringLiteral("T10_JIGO_CNT"), "JigoCnt"},
        {QStringLiteral("T10_ZEI_CNT"), "ZeiCnt"},
        {QStringLiteral("T10_JO_NINNZUU"), "JyousyaPeople"},
        {QStringLiteral("T10_NENRYOU"), "Nenryou"},
        {QStringLiteral("T10_MISYUU"), "Misyu"},
        {QStringLiteral("T10_GENSYUU"), "Gensyu"},
        {QStringLiteral("T10_GOUKEI"), "Unchin"},
        {QStringLiteral("T10_ZEI"), "Tax"},
        {QStringLiteral("T10_KOUSOKU"), "Kousokudai"},
    };
    const auto it = boxes.constFind(column);
    return it == boxes.cend() ? nullptr : findChild<QWidget *>(QLatin1String(*it));
}

void TE_UntenNippouForm::ShowFieldOf(const QString &column) {
    const auto line = lineFields().constFind(column);
    // The same condition as in FieldCaption, so the focus goes to the field that the message
    // named.
    QWidget *box = line != lineFields().cend() && writingLine_ >= 0
                       ? ddat.at(writingLine_)->Control(line->column)
                       : headerBoxOf(column);
    if (box)
        box->setFocus();
}

void TE_UntenNippouForm::DeleteBtnClick() {
    if (loadedNumber_ == 0 || !CheckBeforeDelete())
        return;
    if (!AskYesNo(QStringLiteral("データを削除してもよろしいですか？")))
        return;
    const double number = loadedNumber_;
    RunInTransaction(QStringLiteral("削除に失敗しました"), [this, number] {
        // The report must still be as it was loaded before anything is removed. Header and lines
        // go in one transaction, so neither is left without the other; the day's work record is
        // not deleted with them.
        HederRec().EnsureUnchanged(true);
        HederRec().Rec_del(number);
        TNippouDetailRec lines;
        lines.Rec_del(number);
        return true;
    });
}

void TE_UntenNippouForm::ReloadStored() {
    // A report that was never stored has nothing to read again, so the screen is emptied instead.
    if (loadedNumber_ == 0) {
        ClearBtnClick();
        return;
    }
    LoadReport(loadedNumber_);
}

TUntenNippouForm &TE_UntenNippouForm::Listing() {
    if (!listing_)
        listing_ = std::make_unique<TUntenNippouForm>(this);
    return *listing_;
}

void TE_UntenNippouForm::PrintBtnClick() {
    // The listing is asked for by the date and driver on screen, not by the report number.
    Listing().PrintFor(NSHiduke->date(), UntensyuCD->text());
}

void TE_UntenNippouForm::ShowCustomerMaster() {
    TM_TokuisakiForm customers(this);
    customers.exec();
}

void TE_UntenNippouForm::TokuisakiMstBtnClick() {
    // exec() runs its own event loop until the window closes; the button stays disabled for that
    // time, so the window cannot be opened twice.
    TokuisakiMstBtn->setEnabled(false);
    ShowCustomerMaster();
    TokuisakiMstBtn->setEnabled(true);
}

double TE_UntenNippouForm::RunRideImport() {
    TRideImportForm window(this);
    window.exec();
    return window.ChosenReport();
}

void TE_UntenNippouForm::RideImportBtnClick() {
    const double chosen = RunRideImport();
    // 0 means that the import window named no report to open, and the screen stays as it is.
    if (chosen != 0)
        LoadReport(chosen);
}

} // namespace vornex
