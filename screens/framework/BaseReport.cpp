/*
 * Builds a list window with a totals row under the list and column widths that are kept between
 * uses. DataModel1 and the header of DataList1 lead: syncSumGrid copies column count, widths and
 * alignments from them to SumGrid, and signals carry later drags and scrolling over. A derived
 * screen calls SetColumns first, since rows, totals and stored widths rely on the columns, then
 * FillRows and SetSums. Stored widths are laid over the built-in ones at show time and written
 * back in the destructor.
 */
#include "BaseReport.h"

#include "Common.h"
#include "DataModule.h"
#include "ReportVariables.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace vornex {

TBaseReportForm::TBaseReportForm(const QString &caption, QWidget *parent)
    : TBaseForm(caption, parent) {
    auto *outer = new QVBoxLayout(ClientPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopPanel = new QWidget(ClientPanel);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(6, 6, 6, 6);
    PrintBtn = new QPushButton(QStringLiteral("印刷(F8)"), TopPanel);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    PrintBtn->setAutoDefault(false);
    ESCBtn = new QPushButton(QStringLiteral("戻る(ESC)"), TopPanel);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    ESCBtn->setAutoDefault(false);
    top->addWidget(PrintBtn);
    top->addStretch(1);
    top->addWidget(ESCBtn);
    outer->addWidget(TopPanel);

    DataModel1 = new TListModel(this);
    DataList1 = MakeRowList(ClientPanel, QStringLiteral("DataList1"), DataModel1);
    DataList1->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    outer->addWidget(DataList1, 1);

    SumModel = new TListModel(this);
    SumGrid = MakeRowList(ClientPanel, QStringLiteral("SumGrid"), SumModel);
    SumGrid->horizontalHeader()->hide();
    // The totals are display only: the grid takes no focus and, with its own bars hidden, scrolls
    // sideways by following the bar of DataList1.
    SumGrid->setFocusPolicy(Qt::NoFocus);
    SumGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SumGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SumGrid->verticalHeader()->setDefaultSectionSize(22);
    SumGrid->setFixedHeight(24);
    outer->addWidget(SumGrid);

    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(ESCBtn, &QPushButton::clicked, this, [this] { ESCBtnClick(); });
    connect(DataList1->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this] { HeaderRightClick(); });
    // The totals stay under their columns while the user drags a width or scrolls sideways.
    connect(DataList1->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { SumGrid->setColumnWidth(column, width); });
    connect(DataList1->horizontalScrollBar(), &QScrollBar::valueChanged,
            SumGrid->horizontalScrollBar(), &QScrollBar::setValue);
}

// The derived part is already gone here, so the leave callbacks are cut before the child boxes are
// deleted and lose the focus. The children die later, in the QWidget destructor, which is why
// DataList1 can still be read for its widths.
TBaseReportForm::~TBaseReportForm() {
    for (const QMetaObject::Connection &connection : leaveConnections_)
        disconnect(connection);
    SaveColumnWidths();
}

// The disabled button also blocks F8, because FormKeyDown tests it, so a running print is not
// started twice. Moving the focus to the list makes a box being edited finish, which runs its
// OnLeave callback before rows is tested.
void TBaseReportForm::PrintList(const DataSet &rows, QWidget *focusAfter,
                                const std::function<void()> &print) {
    PrintBtn->setEnabled(false);
    DataList1->setFocus();
    if (rows.isEmpty())
        ShowInfo(QStringLiteral("印刷するデータがありません"));
    else
        print();
    if (focusAfter)
        focusAfter->setFocus();
    PrintBtn->setEnabled(true);
}

void TBaseReportForm::AnswerMonthVariables(const QString &VarName, std::optional<Value> &value,
                                           const QString &title, const QDate &month) {
    if (std::optional<Value> own = MonthVariable(VarName, title, month))
        value = std::move(own);
}

// topBarNext_ is the next layout index to fill, 0 meaning not yet set. The bar starts as print
// button 0, stretch 1, back button 2; a first call with two widgets puts the gap at 1 and the
// widgets at 2 and 3, and the next call starts at 4.
void TBaseReportForm::AddToTopBar(std::initializer_list<QWidget *> widgets, int gap) {
    auto *top = static_cast<QHBoxLayout *>(TopPanel->layout());
    if (topBarNext_ == 0)
        topBarNext_ = top->indexOf(PrintBtn) + 1;
    top->insertSpacing(topBarNext_++, gap);
    for (QWidget *widget : widgets)
        top->insertWidget(topBarNext_++, widget);
}

QDateEdit *TBaseReportForm::MakeMonthPicker(const QString &name) {
    auto *picker = new QDateEdit(QDate::currentDate(), TopPanel);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    ChangeDateFormat(picker);
    picker->setMinimumWidth(130);
    return picker;
}

void TBaseReportForm::OnLeave(QWidget *box, const std::function<void()> &leave) {
    const auto whileShown = [this, leave] {
        if (isVisible())
            leave();
    };
    // QDateEdit is itself a QAbstractSpinBox, so it must be tested first or its calendar would not
    // be connected. The picker needs its calendar popup switched on beforehand, because
    // calendarWidget() gives null without it. Other kinds of widget are ignored.
    if (auto *picker = qobject_cast<QDateEdit *>(box)) {
        leaveConnections_ << connect(picker, &QDateEdit::editingFinished, this, whileShown)
                          << connect(picker->calendarWidget(), &QCalendarWidget::clicked, this,
                                     whileShown);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(box)) {
        leaveConnections_ << connect(spin, &QAbstractSpinBox::editingFinished, this, whileShown);
    } else if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        leaveConnections_ << connect(edit, &QLineEdit::editingFinished, this, whileShown);
    }
}

// The headers go in first so that there are columns to size. With 5 headers and 3 widths, columns
// 3 and 4 keep their present width, which is recorded as built-in too.
void TBaseReportForm::SetColumns(const QStringList &headers, const QList<int> &widths,
                                 const QList<Qt::Alignment> &alignments) {
    DataModel1->setHeaders(headers);
    builtInWidths_.clear();
    for (int i = 0; i < headers.size(); ++i) {
        const int width = i < widths.size() ? widths.at(i) : DataList1->columnWidth(i);
        DataList1->setColumnWidth(i, width);
        builtInWidths_.append(width);
        if (i < alignments.size())
            DataModel1->setColumnAlignment(i, alignments.at(i));
    }
    syncSumGrid();
}

void TBaseReportForm::SetSums(const QStringList &sums) {
    syncSumGrid();
    SumModel->setRows({sums});
}

// The rows are read before the headers are replaced and put back afterwards, so totals already
// shown survive a change of columns. The header texts stay blank because that header is hidden.
void TBaseReportForm::syncSumGrid() {
    const int columns = DataModel1->columnCount();
    const QList<QStringList> rows = SumModel->rows();
    QStringList blanks;
    for (int i = 0; i < columns; ++i)
        blanks << QString();
    SumModel->setHeaders(blanks);
    SumModel->setRows(rows);
    for (int i = 0; i < columns; ++i) {
        SumGrid->setColumnWidth(i, DataList1->columnWidth(i));
        SumModel->setColumnAlignment(i, DataModel1->columnAlignment(i));
    }
}

void TBaseReportForm::FillRows(int count, const std::function<QStringList(int)> &makeRow) {
    constexpr int kSteps = 100;
    ProgressStart(SumGrid, kSteps);
    DataList1->setUpdatesEnabled(false);
    QList<QStringList> rows;
    rows.reserve(count);
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        rows.append(makeRow(i));
        // With 3 rows, done goes 33, 66, 100 and the inner loop catches up; with 50,000 rows the
        // bar moves once per 500. The 64-bit product avoids overflow past about 21 million rows,
        // and with count 0 the division is never reached.
        for (const int done = int(qint64(i + 1) * kSteps / count); shown < done; ++shown)
            ProgressInc();
    }
    DataModel1->setRows(std::move(rows));
    ProgressEnd();
    DataList1->setUpdatesEnabled(true);
}

// The title is read at each call, so windows with equal titles share their widths, and a title
// changed after the show step sends them to another section.
QString TBaseReportForm::WidthSection() const {
    return QStringLiteral("sel") + windowTitle();
}

void TBaseReportForm::LoadColumnWidths() {
    if (!DM || !DM->ini2)
        return;
    DataList1->setUpdatesEnabled(false);
    const QString section = WidthSection();
    for (int i = 0; i < DataModel1->columnCount(); ++i) {
        const int width = DM->ini2->ReadInteger(section, QString::number(i), -1);
        if (width >= 0)
            DataList1->setColumnWidth(i, width);
    }
    DataList1->setUpdatesEnabled(true);
    syncSumGrid();
}

void TBaseReportForm::SaveColumnWidths() {
    if (!DM || !DM->ini2)
        return;
    const QString section = WidthSection();
    // Erasing first drops the keys of columns no longer there: if 8 columns became 5, keys 5 to 7
    // would otherwise remain.
    DM->ini2->EraseSection(section);
    for (int i = 0; i < DataModel1->columnCount(); ++i)
        DM->ini2->WriteInteger(section, QString::number(i), DataList1->columnWidth(i));
}

// The destructor writes the erased section again, with the widths in force at that time.
void TBaseReportForm::HeaderRightClick() {
    if (DM && DM->ini2)
        DM->ini2->EraseSection(WidthSection());
    for (int i = 0; i < builtInWidths_.size() && i < DataModel1->columnCount(); ++i)
        DataList1->setColumnWidth(i, builtInWidths_.at(i));
    syncSumGrid();
}

void TBaseReportForm::FormShow() {
    TBaseForm::FormShow();
    LoadColumnWidths();
}

void TBaseReportForm::ESCBtnClick() {
    close();
}

bool TBaseReportForm::FormKeyDown(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        ESCBtnClick();
        return true;
    }
    if (event->key() == Qt::Key_F8 && PrintBtn->isEnabled() && PrintBtn->isVisibleTo(this))
        PrintBtnClick();
    return TBaseForm::FormKeyDown(event);
}

} // namespace vornex
