#pragma once

// TSyaryoUriRepoForm ("車両別売上月報"): the monthly sales per vehicle. One row per radio number
// with a daily report in the month, in radio-number order: days in service, distances, the share
// of distance with passengers, rides, passengers, revenue without tax, fuel, and the per-day,
// per-km and per-litre figures; a totals row whose ratios divide the summed columns (never an
// average of the rows' ratios). The report prints with "\04SyaryoUri.fr3" on the A4 printer
// (print mode 2) through the preview, the vehicles grouped by department with subtotals. Made
// once by the main menu and shown modally from it; it opens on the remembered month and
// remembers the month it closes on.

#include "MonthList.h"

namespace vornex {

class TSyaryoUriRepoForm : public TMonthListForm {
    Q_OBJECT
public:
    explicit TSyaryoUriRepoForm(QWidget *parent = nullptr);
    ~TSyaryoUriRepoForm() override;

protected:
    void SetListColumns() override;
    // One row per vehicle (query::VehicleMonthlySales).
    DataSet Query(const QDate &from, const QDate &to) const override;
    // The vehicles and the totals row.
    void FillList() override;
    // The rows by department (then radio number), so that each department prints as one group
    // under its heading.
    DataSet PrintRows() const override;
};

} // namespace vornex
