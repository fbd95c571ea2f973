#pragma once

// TUntenNippouKensakuForm: the search of the daily report entry for a saved report. It lists the
// live reports of a date range, of one driver once one is chosen, latest day first, and answers
// the chosen report number in res1 (empty when none was chosen). The keyword search of the base
// is replaced by the date range and the driver (TDateRangeKensakuForm); the range is remembered
// with the other date lists' ranges.

#include "DateRangeKensaku.h"

namespace vornex {

class TUntenNippouKensakuForm : public TDateRangeKensakuForm {
    Q_OBJECT
public:
    explicit TUntenNippouKensakuForm(QWidget *parent = nullptr);
    ~TUntenNippouKensakuForm() override;

    QLineEdit *UntensyuCD = nullptr; // "運転者コード"
    QToolButton *UntensyuKensakuBtn = nullptr;
    QLabel *UntensyuNM = nullptr; // the chosen driver's name

protected:
    // The live reports of the range, of the driver: number, date, radio number, vehicle,
    // driver's name, fare total.
    DataSet Search(const QDate &from, const QDate &to, const QString &code) override;
    QStringList Row(const DataSet &result, int r) const override;
};

} // namespace vornex
