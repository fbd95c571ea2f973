#pragma once

// TSyaryoUriRepoForm ("車両別売上月報"): the monthly sales per vehicle. One row per radio number
// with a daily report in the month, in radio-number order: days in service, distances, the share
// of distance with passengers, rides, passengers, revenue without tax, fuel, and the per-day,
// per-km and per-litre figures; a totals row whose ratios divide the summed columns (never an
// average of the rows' ratios). The report prints with "\04SyaryoUri.fr3" on the A4 printer
// (print mode 2) through the preview, the vehicles grouped by department with subtotals. Made
// once by the main menu and shown modally from it; it opens on the remembered month and
// remembers the month it closes on.

#include "BaseReport.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>

namespace vornex {

class TSyaryoUriRepoForm : public TBaseReportForm {
    Q_OBJECT
public:
    explicit TSyaryoUriRepoForm(QWidget *parent = nullptr);
    ~TSyaryoUriRepoForm() override;

    QLabel *Panel16 = nullptr;     // "範囲"
    QDateEdit *YMHiduke = nullptr; // the month

    // One row per vehicle as the query gave them (query::VehicleMonthlySales).
    DataSet ClientDataSet1;

    // The picker left: the list filled again.
    void YMHidukeExit();
    // The vehicles of the picker's month and the totals row. A database error writes the SQL
    // error report and shows "検索に失敗しました\r\n" + the error; the list stays empty.
    void LetList();
    // The print of the report, or "印刷するデータがありません" when it is empty. The template
    // gets the rows by department (then radio number), so that each department prints as one
    // group under its heading.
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
};

} // namespace vornex
