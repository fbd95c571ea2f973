// Benchmarks of the outstanding balance summary (TMisyukinGoukeiForm) and the customer ledger
// (TTokuisakiMotochoForm) on the demo data of a fleet (100 vehicles unless --vehicles=N) for
// May 2024, through the real windows on the offscreen platform:
//
//   Summary/open/first   the summary shown on May 2024 for the first time: the billing run of
//                        the whole month (every line and payment assigned, every invoice made
//                        and computed) and the list of its invoices. One iteration: the month
//                        can be billed for the first time only once.
//   Summary/open         shown again: a billing run that finds nothing to do, and the list
//   Summary/prepared     F8: the month's invoices laid out with "\06MisyuGoukei.fr3"
//   Ledger/query         query::CustomerLedger for the whole code range: the month's rows, the
//                        balances brought forward and the balance after every row
//   Ledger/list          the ledger shown: the same and the list filled
//   Ledger/prepared      F8: the whole range laid out with "\05TokuisakiMotochou.fr3"
//
// The A4 printer is named so that the reports are prepared by the print itself.
#include "Common.h"
#include "DataModule.h"
#include "MisyukinGoukei.h"
#include "Queries.h"
#include "SampleInstall.h"
#include "TimedBenchmark.h"
#include "TokuisakiMotocho.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace vornex;

namespace {

const QDate kFrom(2024, 5, 1);
const QDate kTo(2024, 5, 31);

// A print screen whose preview only counts what was prepared.
template <class Form> class Counted final : public Form {
public:
    int pages = 0;
    int rows = 0;

protected:
    void PreviewReport() override {
        pages = int(this->frxRepo.prepared().pages.size());
        rows = this->frxRepo.dataSet().rowCount();
    }
};

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

// Shows `form` on May 2024 and answers how long the showing took.
double timedShow(QWidget &form) {
    TBaseForm::SaveHiduke(kFrom);
    QElapsedTimer timer;
    timer.start();
    form.show();
    const double elapsed = seconds(timer.nsecsElapsed());
    return elapsed;
}

void summaryOpen(benchmark::State &state) {
    Counted<TMisyukinGoukeiForm> form;
    for (auto _ : state) {
        state.SetIterationTime(timedShow(form));
        form.hide();
    }
    state.counters["invoices"] = benchmark::Counter(form.ClientDataSet1.rowCount());
}

template <class Form> void printed(benchmark::State &state) {
    Counted<Form> form;
    TBaseForm::SaveHiduke(kFrom);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.pages = 0;
        QWidget *focus = form.focusWidget() ? form.focusWidget() : &form;
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(focus, Qt::Key_F8);
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        if (form.pages == 0) {
            state.SkipWithError("nothing printed");
            break;
        }
    }
    state.counters["rows"] = benchmark::Counter(form.rows);
    state.counters["pages"] = benchmark::Counter(form.pages);
    form.hide();
}

void ledgerQuery(benchmark::State &state) {
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rows = query::CustomerLedger(kFrom, kTo, QStringLiteral("0001"), QStringLiteral("9999"))
                   .rowCount();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
    }
    state.counters["rows"] = benchmark::Counter(rows);
}

void ledgerList(benchmark::State &state) {
    Counted<TTokuisakiMotochoForm> form;
    for (auto _ : state) {
        state.SetIterationTime(timedShow(form));
        form.hide();
    }
    state.counters["rows"] = benchmark::Counter(form.ClientDataSet1.rowCount());
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const sample::BenchSample sample(kFrom, argc, argv, "vornex_seikyu_bench");
    benchmark::Initialize(&argc, argv);
    if (!sample.ok())
        return 1;

    // The first showing must run first and once: it bills the month.
    sample::RegisterTimed("Summary/open/first", summaryOpen)->Iterations(1)->Repetitions(1);
    sample::RegisterTimed("Summary/open", summaryOpen);
    sample::RegisterTimed("Summary/prepared", printed<TMisyukinGoukeiForm>);
    sample::RegisterTimed("Ledger/query", ledgerQuery);
    sample::RegisterTimed("Ledger/list", ledgerList);
    sample::RegisterTimed("Ledger/prepared", printed<TTokuisakiMotochoForm>);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
