// Benchmarks of the drivers' sales ranking (TUntenUriJyuniForm) and the vehicles' monthly sales
// report (TSyaryoUriRepoForm) on the demo data of a fleet (100 vehicles unless --vehicles=N) for
// May 2024, through the real windows on the offscreen platform:
//
//   Ranking/open       the ranking shown on May 2024: the month's reports totalled per driver,
//                      the list, its totals row and the bar chart filled
//   Ranking/preview    F8: the ranking laid out with "\03UntenUriJyuni.fr3" and its preview
//                      window shown on the first page
//   Vehicles/open      the vehicle report shown on May 2024: the month's reports totalled per
//                      vehicle with their ratios, the list and the totals row
//   Vehicles/preview   F8: the report laid out by department with "\04SyaryoUri.fr3" and its
//                      preview window shown on the first page
//
// The A4 printer is named so that the reports are prepared by the print itself.
#include "Common.h"
#include "DataModule.h"
#include "ReportPreview.h"
#include "SampleInstall.h"
#include "SyaryoUriRepo.h"
#include "TimedBenchmark.h"
#include "UntenUriJyuni.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace vornex;

namespace {

const QDate kMonth(2024, 5, 1);

// A print screen whose preview window is shown and closed again at once, counting the pages.
template <class Form> class Previewed final : public Form {
public:
    int pages = 0;
    int rows = 0;

protected:
    void PreviewReport() override {
        pages = int(this->frxRepo.prepared().pages.size());
        rows = this->frxRepo.dataSet().rowCount();
        reporting::ReportPreview preview(this->frxRepo, this);
        preview.show();
        QCoreApplication::processEvents();
        preview.close();
    }
};

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

template <class Form> void opened(benchmark::State &state) {
    Previewed<Form> form;
    for (auto _ : state) {
        TBaseForm::SaveHiduke(kMonth);
        QElapsedTimer timer;
        timer.start();
        form.show();
        QCoreApplication::processEvents();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        form.hide();
    }
    state.counters["rows"] = benchmark::Counter(form.ClientDataSet1.rowCount());
}

template <class Form> void previewed(benchmark::State &state) {
    Previewed<Form> form;
    TBaseForm::SaveHiduke(kMonth);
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

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const sample::BenchSample sample(kMonth, argc, argv, "vornex_uriage_bench");
    benchmark::Initialize(&argc, argv);
    if (!sample.ok())
        return 1;

    sample::RegisterTimed("Ranking/open", opened<TUntenUriJyuniForm>);
    sample::RegisterTimed("Ranking/preview", previewed<TUntenUriJyuniForm>);
    sample::RegisterTimed("Vehicles/open", opened<TSyaryoUriRepoForm>);
    sample::RegisterTimed("Vehicles/preview", previewed<TSyaryoUriRepoForm>);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
