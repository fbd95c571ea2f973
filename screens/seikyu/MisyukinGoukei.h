#pragma once

// TMisyukinGoukeiForm ("得意先未収集金合計表"): the customers' outstanding balances. For a billing
// month, and optionally one closing day, it lists every invoice of the month with the customer's
// district, the balance brought forward, the payments, the sales and the amount billed, with a
// totals row, and prints the list with "\06MisyuGoukei.fr3" on the A4 printer (print mode 2)
// through the preview. Made once by the main menu and shown modally from it.
//
// Billing is brought up to date first: every showing runs the full billing calculation for the
// month's last day, and so does a change to a month whose last day has not begun yet; a past
// month chosen afterwards is listed as its invoices stand. The month is not remembered.

#include "MonthList.h"

#include <QSpinBox>

namespace vornex {

class TMisyukinGoukeiForm : public TMonthListForm {
    Q_OBJECT
public:
    explicit TMisyukinGoukeiForm(QWidget *parent = nullptr);
    ~TMisyukinGoukeiForm() override;

    QLabel *Panel1 = nullptr;      // "締日"
    QSpinBox *SpinEdit1 = nullptr; // the closing day, 0 = every closing day
    QLabel *Label1 = nullptr;      // "日" or "日　全件"

protected:
    void SetListColumns() override;
    // The days of the chosen closing day, or of the whole month for 0; a closing day beyond the
    // month's end becomes its last day.
    std::pair<QDate, QDate> ListRange() override;
    // The invoices of those days (query::OutstandingBalances).
    DataSet Query(const QDate &from, const QDate &to) const override;
    // The invoices and the totals row.
    void FillList() override;
    // The label; the billing run on showing, or when the month's last day lies ahead; the list.
    void MonthChosen(bool showing) override;

private:
    // The full billing calculation for `Hiduke` through the progress window.
    void RunBilling(const QDate &Hiduke);
    void setLabel();
};

} // namespace vornex
