/*
 * Lists the customers' open balances for a billing month, or for one closing day of it, and adds
 * up the amounts in a totals row. The overrides supply the month list form with the days to read,
 * the query over them and the way rows are shown. A choice of month arrives in MonthChosen, which
 * bills first where that is needed and only then calls LetList, because the list has to be read
 * from invoices the billing run has already updated. FillList then works on the rows held in
 * ClientDataSet1.
 */
#include "MisyukinGoukei.h"

#include "Common.h"
#include "Formats.h"
#include "Queries.h"
#include "SeikyuKeisanForm.h"

#include <QDateTime>

namespace vornex {

namespace {

const QString kCaption = QStringLiteral("得意先未収集金合計表");
const QString kYen = QStringLiteral("###,###,##0");

QString yen(double amount) {
    return reporting::FormatFloat(kYen, amount);
}

} // namespace

TMisyukinGoukeiForm::TMisyukinGoukeiForm(QWidget *parent)
    : TMonthListForm({.caption = kCaption,
                      .objectName = QStringLiteral("MisyukinGoukeiForm"),
                      .templateFile = QStringLiteral("\\06MisyuGoukei.fr3"),
                      .titleMonth = QStringLiteral("(yyyy年MM月分)"),
                      .remembersMonth = false,
                      .holdsMonthEnd = true},
                     parent) {
    Panel1 = MakeLabelPanel(QStringLiteral("締日"), QStringLiteral("Panel1"), TopPanel);
    SpinEdit1 = new QSpinBox(TopPanel);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(0, 31);
    SpinEdit1->setValue(0);
    SpinEdit1->setMinimumWidth(60);
    Label1 = new QLabel(TopPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(80);
    Panel1->setFixedSize(70, YMHiduke->sizeHint().height());
    AddToTopBar({Panel1, SpinEdit1, Label1}, 0);
    setLabel();

    setTabOrder(YMHiduke, SpinEdit1);
    setTabOrder(SpinEdit1, DataList1);
    SetListColumns();

    // Leaving the closing day goes through the month's own exit handler, so both boxes take effect
    // the same way.
    OnLeave(SpinEdit1, [this] { YMHidukeExit(); });
}

TMisyukinGoukeiForm::~TMisyukinGoukeiForm() = default;

// The three lists run in parallel, nine entries each. FillList builds its rows and its sums in
// this column order, so a column added or moved here has to be changed there too.
void TMisyukinGoukeiForm::SetListColumns() {
    SetColumns({QStringLiteral("締日"), QStringLiteral("地区名"), QStringLiteral("請求先"),
                QStringLiteral("前回請求額"), QStringLiteral("入金額"), QStringLiteral("繰越額"),
                QStringLiteral("当月純売上"), QStringLiteral("請求額"), QStringLiteral("伝票枚数")},
               {70, 100, 300, 100, 100, 100, 100, 100, 80},
               {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight,
                Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight});
}

void TMisyukinGoukeiForm::setLabel() {
    Label1->setText(SpinEdit1->value() == 0 ? QStringLiteral("日\u3000全件")
                                            : QStringLiteral("日"));
}

// The last day is compared at 0:00. For April, a choice on 29 April bills first, while one on 30
// April at 09:00 only lists, unless the form is being shown.
void TMisyukinGoukeiForm::MonthChosen(bool showing) {
    setLabel();
    // The month's invoices can still change only while its last day lies ahead; a closed month
    // chosen afterwards is listed as its last run left it.
    if (showing || QDateTime(MonthLast(), QTime(0, 0)) > QDateTime::currentDateTime())
        RunBilling(MonthLast());
    LetList();
}

// The outcome is not passed on: the progress form tells the clerk of a failure itself, and the
// list is read either way.
void TMisyukinGoukeiForm::RunBilling(const QDate &Hiduke) {
    TSeikyuKeisanForm progress(this);
    progress.SeikyuuDataKeisann(Hiduke);
}

std::pair<QDate, QDate> TMisyukinGoukeiForm::ListRange() {
    const QDate end = MonthLast();
    // The spin box itself is corrected, so the screen shows the day really listed: 31 with April
    // chosen becomes 30.
    if (SpinEdit1->value() > end.day())
        SpinEdit1->setValue(end.day());
    const int day = SpinEdit1->value();
    if (day == 0)
        return {MonthFirst(), end};
    const QDate closing(end.year(), end.month(), day);
    return {closing, closing};
}

DataSet TMisyukinGoukeiForm::Query(const QDate &from, const QDate &to) const {
    return query::OutstandingBalances(from, to);
}

void TMisyukinGoukeiForm::FillList() {
    const DataSet &rows = ClientDataSet1;
    const int simebi = rows.columnIndex(u"SIMEBI");
    const int district = rows.columnIndex(u"M40_NAME");
    const int name = rows.columnIndex(u"M10_NAME");
    // In the order of the six amount headings, since position i here fills the i-th amount column
    // and its total.
    const QList<int> amounts = {rows.columnIndex(u"T40_KURI"), rows.columnIndex(u"T40_NYUU"),
                                rows.columnIndex(u"KURIKOSI"), rows.columnIndex(u"T40_URI"),
                                rows.columnIndex(u"SEIKYU"),   rows.columnIndex(u"DENPYOCOUNT")};
    QList<double> totals(amounts.size(), 0.0);
    FillRows(rows.rowCount(), [&](int r) {
        QStringList row{QString::number(rows.value(r, simebi).toInt64()) + QStringLiteral("日締"),
                        rows.value(r, district).toString(), rows.value(r, name).toString()};
        for (int i = 0; i < amounts.size(); ++i) {
            const double v = rows.value(r, amounts.at(i)).toDouble();
            // Sums the raw values, not the formatted texts.
            totals[i] += v;
            row << yen(v);
        }
        return row;
    });
    // Two blanks and the caption fill the three text columns, so the totals fall under their own
    // amounts.
    QStringList sums{QString(), QString(), QStringLiteral("合計")};
    for (const double total : totals)
        sums << yen(total);
    SetSums(sums);
}

} // namespace vornex
