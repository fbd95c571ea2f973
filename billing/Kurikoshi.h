#pragma once

// The data carry-over (データ繰越): ends the editable life of old data. In one transaction it
// removes the version history of every table (M10 ... T40), moves the daily reports, their
// lines, the payments, the work schedules and the invoices dated before a cut-off into their
// archive tables (T10b, T11b, T20b, T30b, T40b) and deletes them from the working tables. The
// invoice purge writes each customer's last balance into the customer master, so the first
// invoice after the cut-off still carries it.
//
// GUI-free: the main menu asks the question (KurikoshiQuestion), disables its button and shows
// the progress through the callback. Runs on the data module (DM) and its one transaction
// DM->FDTransaction1. Not for use from several threads.

#include <QDate>
#include <QString>

#include <functional>

namespace vornex {

// First day of the month that lies RoundToInt(editblock) months before today's month: the
// entry-date rule's EditPeriodStart (EntryDate.h). 17 May 2024 with 2 -> 1 March 2024; with 0
// -> 1 May 2024. An invalid `today` answers an invalid date.
QDate KurikoshiCutoff(const QDate &today, double editblock);

// The control setting "editblock" (default 2): EditPeriodMonths of EntryDate.h.
double KurikoshiEditBlock();

// The question the menu asks before the run, with the cut-off as "yyyy/MM/dd": the lines are
// joined by CR LF exactly as the clerk has always seen them.
QString KurikoshiQuestion(const QDate &cutoff);

// Called before each of the steps 0..16 with the step number (the menu advances its progress
// and lets the window repaint). Runs inside the carry-over's transaction; an exception it raises
// fails the run like a failing step.
using KurikoshiProgress = std::function<void(int step)>;

// Steps 0 to 16 in one transaction on DM->FDTransaction1, after the billing claim
// (BillingClaim.h) so that no billing run works on the invoices meanwhile; true when committed
// (false, with nothing done, also when another PC's billing run held the claim for every wait).
//   0      the tax of every daily report set to ten times its tax count; an error here is
//          ignored and the run goes on;
//   1      the ten record objects (M10, M20, M30, M40, M50, T10, T11, T20, T30, T40);
//   2..11  their history rows deleted (Rec_Refresh), in that order;
//   12..16 the rows dated before `cutoff` of T10 (report date), T11 (billing date), T20
//          (payment date), T30 (work day) and T40 (closing date) archived and deleted
//          (OldDataDel), the invoices last.
// On a failure in steps 1..16 (also a failing commit or progress callback) everything - step 0
// and the history purge included - is rolled back silently and false is answered; the failing
// record has written Error.SQL. Does not ask or show anything. Writes a start and an end line
// to the action log.
//
// Requires an installed DM whose transaction is not active: raises std::logic_error otherwise,
// touching nothing. When the transaction cannot be started (no connection) answers false.
// Note that the customers whose last balance is written by the invoice purge come out with one
// history row again: their version from before the run.
bool DataKurikoshi(const QDate &cutoff, const KurikoshiProgress &progress = {});

} // namespace vornex
