#pragma once

// TUntenUriJyuniForm ("運転者別売上順位表"): the drivers ranked by their takings of one month.
// One row per driver with a daily report in the month: rank, code, name, cash and charged
// takings (tax included), revenue without tax, tax, revenue with tax and tolls, the highest cash
// plus charged takings first; a totals row of the six amounts. Beside the list a bar per driver
// shows the same cash and charged takings, one above the other, the first of the ranking at the
// top. The ranking prints with "\03UntenUriJyuni.fr3" on the A4 printer (print mode 2) through
// the preview. Made once by the main menu and shown modally from it; it opens on the remembered
// month and remembers the month it closes on.

#include "BaseReport.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>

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

class TUntenUriJyuniForm : public TBaseReportForm {
    Q_OBJECT
public:
    explicit TUntenUriJyuniForm(QWidget *parent = nullptr);
    ~TUntenUriJyuniForm() override;

    QLabel *Panel16 = nullptr;     // "範囲"
    QDateEdit *YMHiduke = nullptr; // the month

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

    // The ranking rows as the query gave them (query::DriverSalesRanking).
    DataSet ClientDataSet1;

    // The picker left: the list filled again.
    void YMHidukeExit();
    // The ranking of the picker's month, its totals row and the chart. A database error writes
    // the SQL error report and shows "検索に失敗しました\r\n" + the error; the list stays empty.
    void LetList();
    // The print of the ranking, or "印刷するデータがありません" when it is empty.
    void PrintBtnClick() override;

    // The company variables, then "Title" and "val1" (the month as "2024年05月").
    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

protected:
    // The remembered month; the list.
    void FormShow() override;
    // The month is remembered.
    void FormClose() override;
    // The base's width reset, then this screen's columns again.
    void HeaderRightClick() override;

private:
    void setColumns();
    void setChart();
};

} // namespace vornex
