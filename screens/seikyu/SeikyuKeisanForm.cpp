/*
 * Runs a billing calculation and shows its progress in a small window. Each public run method
 * creates a TSeikyuKeisan whose callback feeds showProgress, then passes the result through told.
 * The first report of a run opens the window and starts the overall bar, later ones move the bars,
 * and the one with running false closes it; overallStarted_ carries that state between reports.
 */
#include "SeikyuKeisanForm.h"

#include "SeikyuKeisan.h"

#include "Common.h"

#include <QCoreApplication>

#include <algorithm>

namespace vornex {

TSeikyuKeisanForm::TSeikyuKeisanForm(QWidget *parent) : TBaseForm(QString(), parent) {
    setObjectName(QStringLiteral("TSeikyuKeisanForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    StatusBar1->hide();
    setFixedSize(485, 71);
    Panel1 = new QWidget(ClientPanel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 468, 25);
    ProgressBar2 = new QProgressBar(ClientPanel);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setGeometry(8, 37, 468, 26);
    ProgressBar2->setTextVisible(false);
    // Not 0 to 0, which Qt draws as a moving busy bar; the same reason keeps the maximum at 1 or
    // more in showProgress.
    ProgressBar2->setRange(0, 1);
    PercentLabel2 = new QLabel(ProgressBar2);
    PercentLabel2->setObjectName(QStringLiteral("PercentLabel2"));
    PercentLabel2->setGeometry(0, 0, 468, 26);
    PercentLabel2->setAlignment(Qt::AlignCenter);
    PercentLabel2->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TSeikyuKeisanForm::~TSeikyuKeisanForm() = default;

void TSeikyuKeisanForm::showProgress(const SeikyuKeisanProgress &progress) {
    if (!progress.running) {
        PercentLabel2->clear();
        ProgressEnd();
        // Reset so that another run on the same form opens the window and starts its bar afresh.
        overallStarted_ = false;
        hide();
        return;
    }
    if (!overallStarted_) {
        show();
        raise();
        ProgressStart(Panel1, progress.overallMax);
        overallStarted_ = true;
    }
    // Capped at the bar's maximum so the loop can end: with a maximum of 5, a reported position of
    // 7 stops at 5.
    while (ProgressBar1->value() < std::min(progress.overallPosition, ProgressBar1->maximum()))
        ProgressInc();
    // Compared before the label and range are overwritten below, as is the old percentage.
    const bool newStep = PercentLabel2->text() != progress.stepTitle ||
                         ProgressBar2->maximum() != std::max(progress.stepMax, 1);
    // Whole percent by integer division: in a step of 4000 rows, row 39 still gives 0 and row 40
    // gives 1, so only then is the bar repainted.
    const int before = ProgressBar2->value() * 100 / std::max(ProgressBar2->maximum(), 1);
    PercentLabel2->setText(progress.stepTitle);
    ProgressBar2->setRange(0, std::max(progress.stepMax, 1));
    ProgressBar2->setValue(std::clamp(progress.stepPosition, 0, ProgressBar2->maximum()));
    // Repainted when the bar moves by a whole percent: a step of thousands of rows must not
    // spend its time drawing.
    if (newStep || ProgressBar2->value() * 100 / std::max(ProgressBar2->maximum(), 1) != before) {
        ProgressBar2->repaint();
        PercentLabel2->repaint();
    }
}

bool TSeikyuKeisanForm::SeikyuuDataKeisann(const QDate &Hiduke) {
    TSeikyuKeisan run([this](const SeikyuKeisanProgress &p) { showProgress(p); });
    return told(run, run.SeikyuuDataKeisann(Hiduke));
}

bool TSeikyuKeisanForm::SeikyuuDataKeisan2(const QDate &Hiduke) {
    TSeikyuKeisan run([this](const SeikyuKeisanProgress &p) { showProgress(p); });
    return told(run, run.SeikyuuDataKeisan2(Hiduke));
}

// A run that was not committed but left no message ends silently; the caller sees only the false.
bool TSeikyuKeisanForm::told(const TSeikyuKeisan &run, bool committed) {
    if (!committed && !run.FailureMessage().isEmpty())
        ShowError(run.FailureMessage());
    return committed;
}

} // namespace vornex
