#pragma once

// The invoices as documents: the rows of the invoice print, the tax included in an invoice, the
// variables of the invoice templates, and invoices written as PDF files (one per invoice).
// Issuing an invoice - printing it or writing its file - carries its balance into the
// customer's next invoice (NextSeikyu) and marks it printed (RePrintOff), as the invoice list
// does before its preview opens.
//
// GUI-free: the invoice list and the batch command share it. Runs on the data module (DM).

#include "DataSet.h"
#include "Errors.h"
#include "Value.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vornex::invoice {

// The consumption-tax rate printed on invoices: the control setting "zei" (default 10) rounded
// to a whole percent.
int TaxRate();

// The consumption tax included in `amount` yen at `rate` percent, computed once for the whole
// amount: amount x rate / (100 + rate), rounded to whole yen by the fraction setting "tenka"
// (Calc45: truncated, rounded half away from zero, or raised). 11,000 yen at 10 % holds 1,000;
// 1,000 yen holds 90.909... -> 90, 91 or 91.
double IncludedTax(double amount, int rate);

// Invoices that cannot be printed yet: their customers still have credit-sale lines or payments
// the billing calculation has not put on their invoices. message() names the customers.
class UnbilledInvoices : public VornexError {
public:
    using VornexError::VornexError;
};

// Refuses `invoices` when any of them is incomplete: its customer has a pending credit-sale line
// (written since it was last billed, or never billed) closing on or before the invoice's
// closing date, or a pending payment received and credited on or before it. Such a line or
// payment belongs on that invoice or on an earlier one whose balance it carries. Throws
// UnbilledInvoices naming each such customer once ("得意先 0001 山田商事"), in code order; one
// statement whatever the number of invoices.
void RequireBilled(const QList<double> &invoices);

// Credit-sale lines still waiting for the billing calculation (never billed, or written since)
// whose daily report is dated before `before`: how many, for how many customers, the oldest
// report date. The start of the program warns about them (the company's "自社締日" days).
struct StaleLines {
    int lines = 0;
    int customers = 0;
    QDate oldest;
};
StaleLines UnbilledLinesBefore(const QDate &before);

// While the company's registration number (事業者登録№) is not set, the invoices are no
// qualified invoices: the warning the invoice list and the batch command show; empty once it is.
QString QualifiedInvoiceWarning();

// The first day of an invoice's period: the day after the customer's previous closing date, or
// for a first invoice (no previous closing date) the day after the same day a month before.
QDate PeriodFrom(const QDate &closing, const Value &previousClosing);

// The rows of the invoice print for `invoices`, in their order: each invoice's rows of
// query::InvoicePrintRows, with columns added: TAXRATE (TaxRate()), TAX (the tax included in
// the invoice's sales T40_URI), PERIODFROM (PeriodFrom) and RDATETEXT (the row's date as
// "MM/dd", or "yyyy/MM/dd" on every row of an invoice whose period or rows reach into another
// year than its closing date's). With `issue`, each invoice that has rows is carried
// forward and marked printed as its rows are read; an invoice without rows (not live) gives
// none and is neither. `step` is called once per invoice (a progress display). Runs in one
// transaction on DM->FDTransaction1 (which must not be active), committed at the end: a
// database error of the reads reaches the caller with nothing issued; those of the issuing
// updates are logged by the invoice record and do not stop the print. Before anything is read
// the invoices are checked with RequireBilled (UnbilledInvoices: nothing read or issued), and an
// issue first takes the billing claim (BillingClaim.h), so that it never opens a next invoice
// that a billing run on another PC creates at the same time (BillingBusy when that run holds it
// for every wait: nothing issued).
DataSet InvoiceRows(const QList<double> &invoices, bool issue,
                    const std::function<void()> &step = {});

// The variables of the invoice templates besides the company's: "Title" (`title`), "val1" the
// billing month "yyyy年MM月", "val2" "内消費税額(<rate>%)", "val3" 0; nothing for other names.
std::optional<Value> InvoiceVariable(const QString &name, const QString &title, const QDate &month);

// "<customer code>_<customer name>_<yyyy-MM>.pdf"; characters a file name cannot hold on
// Windows or Linux ("\ / : * ? \" < > |", control characters) become "_", blanks around the
// name are dropped.
QString InvoiceFileName(const QString &customer, const QString &name, const QDate &month);

// The invoice template "\08Seikyusyo.fr3" as the print finds it: in the report folder of the
// settings (DM->GetRepoPath()), else in "Report" of the program folder, else in "Report"
// beside the executable.
QString InvoiceTemplate();

// Issues `invoices` and writes each as its own PDF into `folder` (made when missing) with the
// template `templateFile`, the company's and the invoice variables answered; a file of the same
// name is replaced. Answers the files written, in order. Throws UnbilledInvoices (RequireBilled)
// before any is issued when one of them is incomplete, and VornexError naming the folder or
// file that cannot be written, or the template that cannot be read; invoices issued before the
// failure stay issued.
QStringList WriteInvoiceFiles(const QList<double> &invoices, const QDate &month,
                              const QString &folder, const QString &templateFile);

} // namespace vornex::invoice
