#pragma once

// The billing calculation: turns the credit-sale lines (T11) and payments (T20) into invoices
// (T40). It assigns every pending line and payment to the invoice of its customer and closing
// date (creating invoices as needed), carries last month's unpaid balances into the next
// period, recomputes every invoice flagged for recalculation and moves invoices that hold
// nothing into history.
//
// GUI-free: a window shows the progress through the callback; the operations show nothing.
// Runs on the data module's connection (DM) in DM->FDTransaction1, which it starts and ends
// itself; the transaction must not be active when an operation is called. Not for use from
// several threads.
//
// After a full run for a date that met no error:
// - at most one live invoice per customer and closing date, none with T40_CALC 1 and none with
//   KURI, NYUU and URI all 0;
// - no pending line (T11_SYSEIF '1' or T11_T40_CODE 0) with a closing date (T11_SDATE), and no
//   pending payment with a payment date (T20_DATE), on or before the billing date;
// - every live invoice has NYUU = the sum of the live payments pointing at it, URI = the sum of
//   fare plus toll of the live lines pointing at it, and KURI = KURI - NYUU + URI of the
//   customer's latest earlier live invoice, or the customer's opening balance when none.
//
// Cost: a run reads the live invoices and the customers once and answers its look-ups from
// that copy; the selections are one statement per step (step D: three per pass). The writes
// (one assignment per pending customer and closing date, one history shift and insert per
// invoice written, the recalculation flags) are queued and sent in one statement at the end of
// each step and of each pass of step D (BillingWrites), so the number of statements does not
// grow with the number of invoices, lines or payments. A line or payment already assigned to
// its invoice is not rewritten. The action log gets the line " 請求データ_保存OK[<number>]" for
// each invoice written, once its step's writes are stored; look-ups write none.

#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

namespace vornex {

// What the progress window shows.
struct SeikyuKeisanProgress {
    // True while an operation runs (the window is shown), false once it has ended.
    bool running = false;
    // The overall bar: 5 steps for the full calculation, 1 for the carry-over alone.
    int overallMax = 0;
    int overallPosition = 0;
    // The current step's title (empty for the carry-over alone and after the end).
    QString stepTitle;
    // The current step's bar: its number of rows and the rows done.
    int stepMax = 0;
    int stepPosition = 0;
};

class TSeikyuKeisan {
public:
    // Step titles, in the order the steps run.
    static const QString kTitleKurikoshi; // "先月繰越チェック中..." (step A)
    static const QString kTitleUriage;    // "売上伝票チェック中..." (step B)
    static const QString kTitleNyukin;    // "入金伝票チェック中..." (step C)
    static const QString kTitleKagami;    // "請求書かがみ計算中..." (step D)
    static const QString kTitleSeiri;     // "データ整理中...." (step E)

    // Called after every change of the progress, on the calling thread, inside the run's
    // transaction. An exception it raises escapes a step like any other: the run is rolled back.
    using ProgressCallback = std::function<void(const SeikyuKeisanProgress &)>;

    // Creates the invoice record (T40) and the customer record (M10). DM must be installed.
    explicit TSeikyuKeisan(ProgressCallback progress = {});
    ~TSeikyuKeisan();
    TSeikyuKeisan(const TSeikyuKeisan &) = delete;
    TSeikyuKeisan &operator=(const TSeikyuKeisan &) = delete;

    // The full calculation for billing date `Hiduke` (callers pass the last day of a month),
    // steps A to E in one transaction:
    //   A. every live invoice of the month before `Hiduke` with a balance other than 0 gets an
    //      invoice on the customer's next closing date when there is none (KURI = balance,
    //      note "繰越より作成");
    //   B. every pending line closing on or before `Hiduke` is assigned, with all live lines of
    //      its customer and closing date, to the invoice of that customer and date (created
    //      with note "日報より作成" when missing; an invoice receiving a line that was not on
    //      it counts as unprinted again);
    //   C. the same for the pending payments received on or before `Hiduke` (by payment date;
    //      note "入金より作成"; history rows of the payments are marked too).
    //      In B and C, a closing date that is not the customer's own (the closing day was
    //      changed) is billed on the invoice of the closing date it falls on, the existing one
    //      when there is one; an invoice that rows are moved away from is flagged for
    //      recalculation;
    //   D. every invoice flagged for recalculation is recomputed, in order of closing date:
    //      KURI from the customer's latest earlier invoice, NYUU and URI from what points at
    //      it, note "再計算" with "、繰越(old->new)", "、入金(...)", "、売上(...)" for the
    //      amounts that changed. When its balance changed, the customer's later invoices are
    //      flagged and recomputed in the same run;
    //   E. invoices with all three amounts 0 are moved into history.
    // Before it reads anything the run takes the billing claim (BillingClaim.h) in its
    // transaction, so that one run at a time works on the invoices, whichever PC starts it: a run
    // started while another PC's run holds the claim waits for it (from the first lock wait that
    // runs out on, showing kBillingWaitingTitle as its step title; WaitedForOtherRun() tells
    // afterwards), and then finds done what the other run did; when the other run holds
    // the claim for every wait, nothing is done and FailureMessage() says that another PC is
    // billing.
    // A step whose selection cannot be read does nothing (Error.SQL) and the next one runs. Any
    // write that fails (an assignment of lines or payments, an invoice's history shift or insert,
    // a recalculation flag) or an invoice number that cannot be drawn ends the run: it is written
    // to Error.SQL and the whole run is rolled back, so that no customer is left unbilled by a
    // run that reports success. A write that met another PC's uncommitted save (a conflict, after
    // waiting the lock timeout) is tried again once with the whole run from the start; when it
    // conflicts again the run is rolled back and FailureMessage() names the customer that could
    // not be billed and why. Any other error escaping a step rolls the whole run back as well; a
    // line of the action log that cannot be written does not.
    // Answers true when the run was committed, false when it was rolled back.
    bool SeikyuuDataKeisann(const QDate &Hiduke);

    // Step A alone, in its own transaction, with the same claim and rollback. Answers as above.
    bool SeikyuuDataKeisan2(const QDate &Hiduke);

    // Why the last operation was rolled back, for the clerk (Japanese, several lines): the
    // customer that could not be billed and why, another PC's run that held the claim, or the
    // error that ended the run. Empty after a committed run.
    const QString &FailureMessage() const { return failure_; }
    // True when the last operation waited for another PC's billing run before it began.
    bool WaitedForOtherRun() const { return waited_; }

private:
    struct Books;
    void stepKurikoshi(const QDate &hiduke);
    void stepUriage(const QDate &hiduke);
    void stepNyukin(const QDate &hiduke);
    void stepKagami();
    void stepSeiri();
    // Steps B and C: `table` "T11" or "T20", `dateColumn` the column compared with the billing
    // date, `info` the note of a new invoice, `liveOnly` whether the assignment is limited to
    // live rows.
    void assignPending(const QDate &hiduke, const QString &table, const QString &dateColumn,
                       const QString &info, bool liveOnly);
    // Opens `sql` with `params`; a database error is written to Error.SQL and answers nothing.
    bool openSelection(const QString &sql, const QList<std::pair<QString, Value>> &params,
                       DataSet &rows);
    // Sends the writes the steps queued; a failed write ends the run (see the .cpp).
    void sendWrites();
    bool run(int steps, const std::function<void()> &work);
    void beginStep(const QString &title);
    void setStepMax(int rows);
    void advanceStep();
    void endStep();
    void report();

    ProgressCallback progress_;
    SeikyuKeisanProgress state_;
    // The run's view of the live invoices and customers, read once per run (see the .cpp).
    std::unique_ptr<Books> books_;
    QString failure_;
    bool waited_ = false;
};

} // namespace vornex
