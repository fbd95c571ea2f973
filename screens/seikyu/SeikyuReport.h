#pragma once

// TSeikyuReportForm: the invoice list ("請求書一覧"). For a billing month it first brings the
// invoices up to date with the billing calculation, then lists every invoice closing in that
// month with its amounts and its print-target mark (red, "再"), prints the list (F9), prints the
// selected invoices (F8, or a double click) and writes them as PDF files, one per invoice.
// Printing an invoice, or writing its file, issues it: its balance is carried into the
// customer's next invoice and it is marked printed, before the preview opens. An invoice whose
// customer still has credit-sale lines or payments the billing calculation has not put on it is
// neither printed nor issued: the clerk is told which customer.

#include "BaseReport.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QList>
#include <QPushButton>

#include <functional>

namespace vornex {

class TSeikyuReportForm : public TBaseReportForm {
    Q_OBJECT
public:
    explicit TSeikyuReportForm(QWidget *parent = nullptr);
    ~TSeikyuReportForm() override;

    QLabel *Panel4 = nullptr;            // "請求月"
    QDateEdit *YMHiduke = nullptr;       // the billing month, "yyyy年MM月"
    QPushButton *Print1ranBtn = nullptr; // "一覧(F9)"
    QPushButton *SpeedButton1 = nullptr; // "印刷対象のみ選択"
    QPushButton *PdfBtn = nullptr;       // "PDF出力": the selected invoices as files
    // Red, while the company's registration number is not set (QualifiedInvoiceWarning).
    QLabel *RegistrationNote = nullptr;

    // One list row's object: the invoice number and whether it is a print target.
    struct TMeisaiData {
        QString CODES;
        bool RPEINT = false;
    };
    const QList<TMeisaiData> &RowObjects() const { return rows_; }

    // The picker left or closed up: the picker set to its month's last day, then the full
    // calculation when that day (at 0:00) lies after now, else the carry-over step alone; then
    // the list.
    void YMHidukeExit();
    // The invoices closing in the picker's month, with the totals strip.
    void FillList();
    // Every print target selected, every other row not; the focus to the list.
    void SpeedButton1Click();
    // The list with "\08Seikyu1ran.fr3", or "印刷するデータがありません".
    void Print1ranBtnClick();
    // The selected invoices issued and shown with "\08Seikyusyo.fr3"; the list filled again.
    void PrintBtnClick() override;
    // The selected invoices issued and written into a folder the clerk chooses, one PDF each.
    void PdfBtnClick();

    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

    // The last day of the picker's month.
    QDate MonthEnd() const;

protected:
    // The remembered month, the full calculation, the list.
    void FormShow() override;
    // The month into the date memory.
    void FormClose() override;
    // F8 invoices, F9 the list (while their buttons can be pressed); Esc closes.
    bool FormKeyDown(QKeyEvent *event) override;
    void HeaderRightClick() override;

    // The billing calculation through its progress window; tests may count the runs.
    virtual void RunBilling(bool full, const QDate &date);
    // The folder the invoice files go into; empty when the clerk cancels.
    virtual QString ChooseFolder();

private:
    void setColumns();
    // The invoice numbers of the selected rows, in list order.
    QList<double> selectedInvoices() const;
    // The selected invoices for a print or the files; none, with the message
    // "印刷するデータがありません" (an empty list) or "印刷する請求書を選択してください".
    QList<double> invoicesToIssue() const;
    // The print buttons ("印刷(F8)", "一覧(F9)", "PDF出力") on or off.
    void setPrintButtons(bool enabled);
    // Leaves the print buttons off while `work` runs, the focus then on the picker.
    void withButtonsOff(const std::function<void()> &work);

    QList<TMeisaiData> rows_;
    DataSet listed_;
};

} // namespace vornex
