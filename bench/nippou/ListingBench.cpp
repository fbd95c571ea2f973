// Benchmarks of the daily report listing (TUntenNippouForm, "運転日報指示") on the demo data of a
// fleet (100 vehicles unless --vehicles=N) for May 2024, printing the month of the driver with
// the most reports in it:
//
//   Listing/query     query::DailyReportListing: the month's reports and their credit-sale
//                     lines read into the listing's rows
//   Listing/prepared  F8 in the window: from the print to the prepared report that the preview
//                     shows (rows, template read, pages laid out)
//   Listing/preview   the same, then the preview window shown until its first page is painted
//   Listing/query/all_drivers, Listing/prepared/all_drivers
//                     the same for the month of every driver
//
// The window is the real one on the offscreen platform (QT_QPA_PLATFORM=offscreen unless set);
// the A4 printer is named so that the report is prepared by the print itself.
#include "Common.h"
#include "DataModule.h"
#include "Queries.h"
#include "ReportPreview.h"
#include "SampleInstall.h"
#include "Statement.h"
#include "TableDef.h"
#include "TimedBenchmark.h"
#include "UntenNippou.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace vornex;

namespace {

const QDate kFrom(2024, 5, 1);
const QDate kTo(2024, 5, 31);
QString driver;

// The listing window with the preview replaced: the report prepared, or its preview painted.
class Listing final : public TUntenNippouForm {
public:
    bool paint = false;
    int pages = 0;
    int rows = 0;
    bool painted = false;

protected:
    void PreviewReport() override {
        pages = int(frxRepo.prepared().pages.size());
        rows = frxRepo.dataSet().rowCount();
        if (!paint)
            return;
        reporting::ReportPreview preview(frxRepo, this);
        preview.findChild<QScrollArea *>()->widget()->installEventFilter(this);
        painted = false;
        preview.show();
        QElapsedTimer limit;
        limit.start();
        while (!painted && limit.elapsed() < 10000)
            QCoreApplication::processEvents();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return TUntenNippouForm::eventFilter(watched, event);
    }
};

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

void listingQuery(benchmark::State &state, bool allDrivers) {
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rows = query::DailyReportListing(kFrom, kTo, allDrivers ? QString() : driver).rowCount();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
    }
    state.counters["rows"] = benchmark::Counter(rows);
}

void listingPrint(benchmark::State &state, bool paint, bool allDrivers) {
    Listing form;
    form.paint = paint;
    form.show();
    form.YMHiduke->setDate(kFrom);
    form.YMHiduke2->setDate(kTo);
    form.UntensyuCD->setText(allDrivers ? QString() : driver);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.pages = 0;
        QWidget *focus = form.focusWidget() ? form.focusWidget() : &form;
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(focus, Qt::Key_F8);
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        if (form.pages == 0 || (paint && !form.painted)) {
            state.SkipWithError(paint ? "the preview was not painted" : "nothing printed");
            break;
        }
    }
    state.counters["rows"] = benchmark::Counter(form.rows);
    state.counters["pages"] = benchmark::Counter(form.pages);
    form.hide();
}

// The driver with the most reports in the month.
QString busiestDriver() {
    db::Statement busiest(DM->FDConnection1,
                          QStringLiteral("SELECT FIRST 1 T10_UNNTENN, COUNT(*) FROM T10V "
                                         "WHERE T10_DATE BETWEEN :FROM AND :TO "
                                         "GROUP BY T10_UNNTENN ORDER BY 2 DESC, 1"));
    busiest.setParam(QStringLiteral("FROM"), DateParam(kFrom));
    busiest.setParam(QStringLiteral("TO"), DateParam(kTo));
    const DataSet found = busiest.open();
    std::fprintf(stderr, "driver %s: %d reports in May 2024\n",
                 qPrintable(found.value(0, 0).toString()), found.value(0, 1).toInt());
    return found.value(0, 0).toString();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const sample::BenchSample sample(kFrom, argc, argv, "vornex_nippou_bench");
    benchmark::Initialize(&argc, argv);
    if (!sample.ok())
        return 1;
    try {
        driver = busiestDriver();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornex_nippou_bench: %s\n", e.what());
        return 1;
    }

    sample::RegisterTimed("Listing/query", listingQuery, false);
    sample::RegisterTimed("Listing/prepared", listingPrint, false, false);
    sample::RegisterTimed("Listing/preview", listingPrint, true, false);
    sample::RegisterTimed("Listing/query/all_drivers", listingQuery, true);
    sample::RegisterTimed("Listing/prepared/all_drivers", listingPrint, false, true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
