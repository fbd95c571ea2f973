/*
 * Shows the drivers' sales ranking for a month as a list with totals and, beside it, as a stacked
 * bar chart of cash and charged takings. The constructor sets the columns and builds the chart
 * once, moving the base's list and totals strip into a splitter. FillList then refills the list,
 * the totals, the bars, the driver labels and the value axis from the same rows. The ranking is
 * the order in which the query returns the rows; nothing is sorted here.
 */
#include "UntenUriJyuni.h"

#include "Formats.h"
#include "Queries.h"
#include "SalesSums.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalStackedBarSeries>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

namespace vornex {

namespace {

const QString kCaption = QStringLiteral("運転者別売上順位表");
const QString kYen = QStringLiteral("###,###,##0");
// The height of one driver's bar in the chart, in pixels.
constexpr int kBarPixels = 22;

} // namespace

TUntenUriJyuniForm::TUntenUriJyuniForm(QWidget *parent)
    : TMonthListForm({.caption = kCaption,
                      .objectName = QStringLiteral("UntenUriJyuniForm"),
                      .templateFile = QStringLiteral("\\03UntenUriJyuni.fr3"),
                      .titleMonth = QStringLiteral("(yyyy年MM月)")},
                     parent) {
    // The list keeps its built-in widths and the chart takes the room to its right.
    resize(1340, height());
    SetListColumns();
    setChart();
}

TUntenUriJyuniForm::~TUntenUriJyuniForm() = default;

// Rank, code and name come first, then six amounts in the order of amountNames in FillList. The
// widths add up to 860 pixels, which the splitter's starting sizes allow for.
void TUntenUriJyuniForm::SetListColumns() {
    SetColumns({QStringLiteral("順位"), QStringLiteral("CD"), QStringLiteral("運転者名"),
                QStringLiteral("現収(税込)"), QStringLiteral("未収(税込)"),
                QStringLiteral("運収(税別)"), QStringLiteral("消費税"),
                QStringLiteral("運収(税込)"), QStringLiteral("高速代")},
               {50, 60, 150, 100, 100, 100, 100, 100, 100},
               {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight,
                Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight});
}

void TUntenUriJyuniForm::setChart() {
    // The list and its totals on the left, the chart on the right.
    auto *outer = static_cast<QVBoxLayout *>(ClientPanel->layout());
    // The list and the totals strip leave the panel's layout before they join the new one;
    // removeWidget neither deletes them nor changes their parent. The static_cast above requires
    // that the panel's layout really is a QVBoxLayout.
    outer->removeWidget(DataList1);
    outer->removeWidget(SumGrid);
    Splitter1 = new QSplitter(Qt::Horizontal, ClientPanel);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    auto *listSide = new QWidget(Splitter1);
    auto *listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    DataList1->setParent(listSide);
    SumGrid->setParent(listSide);
    // The stretch of 1 gives all spare height to the list, so the totals strip stays directly
    // below it at its own height.
    listLayout->addWidget(DataList1, 1);
    listLayout->addWidget(SumGrid);

    GensyuuBars = new QBarSet(QStringLiteral("現収(税込)"), this);
    MisyuuBars = new QBarSet(QStringLiteral("未収(税込)"), this);
    GensyuuBars->setColor(QColor(0x3b, 0x78, 0xb8));
    MisyuuBars->setColor(QColor(0xe8, 0x93, 0x3a));
    ChartSeries = new QHorizontalStackedBarSeries(this);
    ChartSeries->setBarWidth(0.7);
    // The order of appending is the stacking order: cash starts at the axis and the charged part
    // continues from its end, so the full bar is the sum of both.
    ChartSeries->append(GensyuuBars);
    ChartSeries->append(MisyuuBars);

    Chart1 = new QChart();
    Chart1->setTitle(QStringLiteral("運転者別売上（現収＋未収、税込）"));
    Chart1->setTitleFont(font());
    Chart1->setAnimationOptions(QChart::NoAnimation);
    Chart1->addSeries(ChartSeries);
    // Yen with thousands separators on the value axis, as the list shows them.
    Chart1->setLocalizeNumbers(true);
    Chart1->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    Chart1->legend()->setAlignment(Qt::AlignTop);
    Chart1->legend()->setFont(font());
    Chart1->setMargins(QMargins(4, 4, 12, 4));

    ChartDrivers = new QBarCategoryAxis(this);
    ChartYen = new QValueAxis(this);
    ChartYen->setLabelFormat(QStringLiteral("%.0f"));
    ChartYen->setMin(0);
    QFont small = font();
    small.setPixelSize(12);
    ChartDrivers->setLabelsFont(small);
    ChartYen->setLabelsFont(small);
    // An axis can be attached to a series only when both belong to the same chart, so addSeries
    // and addAxis have to come before the attachAxis calls.
    Chart1->addAxis(ChartDrivers, Qt::AlignLeft);
    Chart1->addAxis(ChartYen, Qt::AlignBottom);
    ChartSeries->attachAxis(ChartDrivers);
    ChartSeries->attachAxis(ChartYen);

    // Ownership passes along a chain: the view takes the chart, the scroll area takes the view,
    // and the splitter is the scroll area's parent.
    ChartView1 = new QChartView(Chart1);
    ChartView1->setObjectName(QStringLiteral("ChartView1"));
    ChartView1->setRenderHint(QPainter::Antialiasing);
    ChartView1->setFocusPolicy(Qt::NoFocus);
    ChartScroll = new QScrollArea(Splitter1);
    ChartScroll->setObjectName(QStringLiteral("ChartScroll"));
    // The view grows with the scroll area, but not below the minimum height that FillList sets.
    // With many drivers it therefore becomes taller than the area and scrolls vertically.
    ChartScroll->setWidgetResizable(true);
    ChartScroll->setFocusPolicy(Qt::NoFocus);
    ChartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChartScroll->setWidget(ChartView1);

    Splitter1->addWidget(listSide);
    Splitter1->addWidget(ChartScroll);
    // Extra width goes to the chart alone. The list side starts at 880 pixels, 20 more than its
    // columns need.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({880, 440});
    outer->addWidget(Splitter1, 1);
}

DataSet TUntenUriJyuniForm::Query(const QDate &from, const QDate &to) const {
    return query::DriverSalesRanking(from, to);
}

void TUntenUriJyuniForm::FillList() {
    const DataSet &rows = ClientDataSet1;
    // The amount columns of the list (3 to 8).
    const QStringList amountNames = {QStringLiteral("T10_GENSYUU"), QStringLiteral("T10_MISYUU"),
                                     QStringLiteral("ZEIBETU"),     QStringLiteral("T10_ZEI"),
                                     QStringLiteral("T10_GOUKEI"),  QStringLiteral("T10_KOUSOKU")};
    QList<int> amounts;
    for (const QString &name : amountNames)
        amounts << rows.columnIndex(name);
    const int code = rows.columnIndex(u"T10_UNNTENN");
    const int name = rows.columnIndex(u"M30_NAME");
    // One sum per amount column, created anew for each fill, so nothing carries over from the
    // month shown before.
    QList<ExactSum> totals(amounts.size());
    FillRows(rows.rowCount(), [&](int r) {
        // The rank is the row's position plus one, so drivers with equal sales still get
        // different, consecutive ranks.
        QStringList row{QString::number(r + 1), rows.value(r, code).toString(),
                        rows.value(r, name).toString()};
        for (int i = 0; i < amounts.size(); ++i) {
            const Value &v = rows.value(r, amounts.at(i));
            totals[i].add(v);
            row << reporting::FormatFloat(kYen, v.toDouble());
        }
        return row;
    });
    // Two empty cells put the label under the driver's name, and the six totals then fall under
    // their own columns.
    QStringList sums{QString(), QString(), QStringLiteral("合計")};
    for (const ExactSum &total : totals)
        sums << reporting::FormatFloat(kYen, total.value());
    SetSums(sums);

    // The chart: the same cash and charged takings, the first of the ranking at the top.
    QStringList drivers;
    QList<qreal> cash, charged;
    // A vertical category axis starts at the bottom, so the rows are walked backwards: with three
    // drivers the labels are added as 3, 2, 1 and rank 1 ends up on top.
    for (int r = rows.rowCount() - 1; r >= 0; --r) {
        const QString driverName = rows.value(r, name).toString();
        // The rank in front keeps the labels distinct. The category axis drops duplicates, so two
        // drivers of the same name would otherwise share one label and the later bars would no
        // longer match theirs. A driver without a name is shown by code.
        drivers << QString::number(r + 1) + QLatin1Char(' ') +
                       (driverName.isEmpty() ? rows.value(r, code).toString() : driverName);
        cash << rows.value(r, amounts.at(0)).toDouble();
        charged << rows.value(r, amounts.at(1)).toDouble();
    }
    // The old values and labels all go before the new ones are added. Bars and labels are matched
    // by position only, so the three lists must have the same length and order.
    GensyuuBars->remove(0, GensyuuBars->count());
    MisyuuBars->remove(0, MisyuuBars->count());
    ChartDrivers->clear();
    ChartDrivers->append(drivers);
    GensyuuBars->append(cash);
    MisyuuBars->append(charged);
    double highest = 0;
    for (int i = 0; i < cash.size(); ++i)
        highest = std::max(highest, cash.at(i) + charged.at(i));
    // With no drivers, or no takings at all, the range becomes 0 to 1, because an axis from 0 to 0
    // has no length. applyNiceNumbers works on the current range and so has to follow setRange.
    ChartYen->setRange(0, highest > 0 ? highest : 1);
    ChartYen->applyNiceNumbers();
    // The fixed 120 pixels leave room for title, legend and value axis; 30 drivers give 120 + 22 *
    // 30 = 780 pixels.
    ChartView1->setMinimumHeight(120 + kBarPixels * int(drivers.size()));
}

} // namespace vornex
