#pragma once

// TTokuisakiMotochoForm ("得意先元帳"): the customer ledger. For one month and a range of customer
// codes it lists, customer by customer and day by day, every credit-sale line and every payment,
// each customer's rows led by the balance brought forward, with the balance after every row; it
// prints the whole range (F8) or the customer of a row (double-click) with
// "\05TokuisakiMotochou.fr3" on the A4 printer (print mode 2) through the preview. Made once by
// the main menu and shown modally from it. It reads what billing has stored and does not run the
// billing calculation.
//
// What the balance (残高) means: what the customer owes counting every ride and payment dated up
// to that row, rides by the date of their daily report and payments by the day received. The
// balance brought forward (前月繰越) is the same at the end of the month before, taken from the
// invoices: the amount billed by the customer's last invoice closing before the month, corrected
// by the rides and payments that lie on the other side of that closing (see
// query::CustomerLedgerOpenings). So the last balance of a customer closing at month end equals
// the month's invoice (当月請求額, the outstanding summary's 請求額) once billing has run, as long
// as every ride and payment of the month is billed on that month's closing date, as the entry
// screens propose; a customer closing on the 20th owes at month end the rides after the 20th
// on top of the month's invoice, and the ledger shows that.

#include "BaseReport.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vornex {

class TTokuisakiMotochoForm : public TBaseReportForm {
    Q_OBJECT
public:
    explicit TTokuisakiMotochoForm(QWidget *parent = nullptr);
    ~TTokuisakiMotochoForm() override;

    QLabel *Panel16 = nullptr;           // "範囲", before the month
    QDateEdit *YMHiduke = nullptr;       // the month
    QLabel *Panel1 = nullptr;            // "範囲", before the customer codes
    QLineEdit *Edit5 = nullptr;          // first customer code, "0001"
    QLabel *Label1 = nullptr;            // "～"
    QLineEdit *Edit7 = nullptr;          // last customer code, "9999"
    QToolButton *SpeedButton1 = nullptr; // the customer search

    // The rows of the list: the whole range (query::CustomerLedger).
    DataSet ClientDataSet1;
    // The rows of the one customer of the last single-customer print.
    DataSet ClientDataSet2;

    // The list of the month and the code range; also whenever the month or a code box is left. A
    // database error writes the SQL error report and shows "検索に失敗しました\r\n" + the error;
    // the list stays empty.
    void LetList();
    // The customer search ("得意先元帳検索"): a chosen customer becomes both codes and the list is
    // filled for it.
    void SpeedButton1Click();
    // The print of the whole list, or "印刷するデータがありません" when it is empty.
    void PrintBtnClick() override;
    // The print of the ledger of the selected row's customer; nothing without a selected row.
    void DataList1DblClick();

    // The company variables, then "Title" ("得意先元帳") and "val1" (the month as "2024年05月").
    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

    // The kind of a ledger row as the list names it: "前月繰越" for the brought-forward row (-1),
    // empty for a line (0), the payment kinds 1 to 6, empty for any other.
    static QString KindName(qint64 DNKBN);

protected:
    // The remembered month, the list, the focus on the month.
    void FormShow() override;
    // The month into the date memory.
    void FormClose() override;
    // The base's width reset, then this screen's columns again.
    void HeaderRightClick() override;

    // The code chosen in the customers' search list, empty when none; tests answer it themselves.
    virtual QString ChooseCustomer();

private:
    void setColumns();
    void print(const QString &codes, const DataSet &rows);
    QDate monthStart() const;
    QDate monthEnd() const;
};

} // namespace vornex
