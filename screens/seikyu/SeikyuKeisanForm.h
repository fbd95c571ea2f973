#pragma once

// TSeikyuKeisanForm: the small borderless window shown while the billing calculation runs. The
// invoice list and the outstanding balance summary make one when they open or change month,
// call SeikyuuDataKeisann (the full run) or SeikyuuDataKeisan2 (the carry-over alone) with the
// last day of the month, and free it. The window shows the run's overall bar over Panel1 and
// the current step's bar ProgressBar2 with the step's title laid over it; it is shown, not
// modal, while the run lasts and hidden when it ends. A run that fails is rolled back and the
// clerk is told why (ShowError): the customer that could not be billed, or that another PC is
// billing; the caller then lists the invoices as they stood. While another PC's run holds the
// billing claim the window shows that it waits for it.

#include "Base.h"

#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <memory>

namespace vornex {

class TSeikyuKeisan;
struct SeikyuKeisanProgress;

class TSeikyuKeisanForm : public TBaseForm {
    Q_OBJECT
public:
    // Client area 485 x 71, no frame, no status bar.
    explicit TSeikyuKeisanForm(QWidget *parent = nullptr);
    ~TSeikyuKeisanForm() override;

    QWidget *Panel1 = nullptr;            // 468 x 25: the overall bar
    QProgressBar *ProgressBar2 = nullptr; // 468 x 26: the current step
    QLabel *PercentLabel2 = nullptr;      // the step's title over ProgressBar2

    // The full calculation for `Hiduke`; answers whether it was committed.
    bool SeikyuuDataKeisann(const QDate &Hiduke);
    // The carry-over step alone; answers whether it was committed.
    bool SeikyuuDataKeisan2(const QDate &Hiduke);

private:
    void showProgress(const SeikyuKeisanProgress &progress);
    // Shows the run's failure, if any; answers `committed`.
    bool told(const TSeikyuKeisan &run, bool committed);
    bool overallStarted_ = false;
};

} // namespace vornex
