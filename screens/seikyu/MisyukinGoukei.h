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

#include "BaseReport.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>

namespace vornex {

class TMisyukinGoukeiForm : public TBaseReportForm {
    Q_OBJECT
public:
    explicit TMisyukinGoukeiForm(QWidget *parent = nullptr);
    ~TMisyukinGoukeiForm() override;

    QLabel *Panel16 = nullptr;     // "範囲"
    QDateEdit *YMHiduke = nullptr; // the month, held as its last day
    QLabel *Panel1 = nullptr;      // "締日"
    QSpinBox *SpinEdit1 = nullptr; // the closing day, 0 = every closing day
    QLabel *Label1 = nullptr;      // "日" or "日　全件"

    // The rows of the list as the query gave them (query::OutstandingBalances).
    DataSet ClientDataSet1;

    // The picker or the spinner left: the label, the billing run when the month's last day lies
    // ahead, the list filled again.
    void YMHidukeExit();
    // The list of the chosen month and closing day with its totals row. A closing day beyond the
    // month's end becomes its last day. A database error writes the SQL error report and shows
    // "検索に失敗しました\r\n" + the error; the list stays empty.
    void LetList();
    // The print of the list, or "印刷するデータがありません" when it is empty.
    void PrintBtnClick() override;

    // The company variables, then "Title" and "val1" (the month as "2024年05月").
    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

protected:
    // The month of the date memory, held as its last day; the billing run; the list.
    void FormShow() override;
    // The base's width reset, then this screen's columns again.
    void HeaderRightClick() override;

private:
    // The full billing calculation for `Hiduke` through the progress window.
    void RunBilling(const QDate &Hiduke);
    void setColumns();
    void setLabel();
    // The picker's month, as its last day.
    QDate monthEnd() const;
};

} // namespace vornex
