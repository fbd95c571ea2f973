#pragma once

// TUntenUriJyuniForm ("運転者別売上順位表"): the drivers ranked by their takings of one month.
// One row per driver with a daily report in the month: rank, code, name, cash and charged
// takings (tax included), revenue without tax, tax, revenue with tax and tolls, the highest cash
// plus charged takings first; a totals row of the six amounts. Beside the list a bar per driver
// shows the same cash and charged takings, one above the other, the first of the ranking at the
// top. The ranking prints with "\03UntenUriJyuni.fr3" on the A4 printer (print mode 2) through
// the preview. Made once by the main menu and shown modally from it; it opens on the remembered
// month and remembers the month it closes on.

#include "MonthList.h"

class QScrollArea;
class QSplitter;

QT_BEGIN_NAMESPACE
class QBarCategoryAxis;
class QBarSet;
class QChart;
class QChartView;
class QHorizontalStackedBarSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace vornex {

class TUntenUriJyuniForm : public TMonthListForm {
    Q_OBJECT
public:
    explicit TUntenUriJyuniForm(QWidget *parent = nullptr);
    ~TUntenUriJyuniForm() override;

    // The list and the chart side by side, the chart scrolling when the drivers are many.
    QSplitter *Splitter1 = nullptr;
    QScrollArea *ChartScroll = nullptr;
    QChartView *ChartView1 = nullptr;
    QChart *Chart1 = nullptr;
    QHorizontalStackedBarSeries *ChartSeries = nullptr;
    QBarSet *GensyuuBars = nullptr; // "現収(税込)", one value per driver
    QBarSet *MisyuuBars = nullptr;  // "未収(税込)"
    // The drivers, from the last of the ranking (at the bottom) to the first (at the top), each
    // "rank name" (or "rank code" for a driver without a name).
    QBarCategoryAxis *ChartDrivers = nullptr;
    QValueAxis *ChartYen = nullptr;

protected:
    void SetListColumns() override;
    // The ranking rows (query::DriverSalesRanking), the highest takings first.
    DataSet Query(const QDate &from, const QDate &to) const override;
    // The ranking, its totals row and the chart.
    void FillList() override;

private:
    void setChart();
};

} // namespace vornex
