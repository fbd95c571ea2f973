// Benchmarks of the daily report entry (TE_UntenNippouForm) through its real window on the
// offscreen platform, on a sample installation (the demo data of ten vehicles for this month)
// with one full report of 30 credit-sale lines saved through the screen beforehand:
//
//   Open/30lines   the report chosen in the report search: from SearchBtnClick() (clear, read
//                  of the header, the work record and the 30 lines, names of customers and
//                  driver, screen filled) until the screen shows it
//   Save/new30lines    a new report of 30 lines typed in (untimed), then SaveBtnClick(), the
//                      questions answered Yes: to the save's commit (a report number drawn,
//                      header and work record written, 30 lines written)
//   Save/again30lines  a report of 30 lines saved once and loaded (untimed), then saved again:
//                      to the commit (header and work record rewritten, the 30 stored lines
//                      into history, 30 lines written)
// `cleared_ms` is the whole click until the cleared screen is ready for the next report.
//
// `runs` / `prepares` count the statements of one iteration.
#include "Common.h"
#include "DataModule.h"
#include "EntryDriver.h"
#include "Queries.h"
#include "SampleInstall.h"
#include "ScopedYes.h"
#include "Statement.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace vornex;

namespace {

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

bench::EntryDriver *entry = nullptr;
double reportNumber = 0;

void countStatements(benchmark::State &state, const db::StatementCounts &total) {
    const double n = double(state.iterations());
    state.counters["runs"] = benchmark::Counter(double(total.runs) / n);
    state.counters["prepares"] = benchmark::Counter(double(total.prepares) / n);
}

void open30(benchmark::State &state) {
    db::StatementCounts total;
    entry->report = QString::number(reportNumber, 'f', 0);
    for (auto _ : state) {
        entry->ClearBtnClick();
        const db::StatementCounts before = db::statementCounts();
        QElapsedTimer timer;
        timer.start();
        entry->SearchBtnClick();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        const db::StatementCounts after = db::statementCounts();
        total.runs += after.runs - before.runs;
        total.prepares += after.prepares - before.prepares;
        if (entry->ddat.last()->Customer().isEmpty()) {
            state.SkipWithError("the report was not shown with its 30 lines");
            break;
        }
    }
    countStatements(state, total);
}

// `prepare` leaves the screen ready to save (untimed); the save is timed to its commit.
void timeSaves(benchmark::State &state, const std::function<void()> &prepare) {
    db::StatementCounts total;
    qint64 cleared = 0;
    for (auto _ : state) {
        prepare();
        QElapsedTimer timer;
        entry->timer = &timer;
        entry->committedAt = -1;
        const db::StatementCounts before = db::statementCounts();
        timer.start();
        entry->SaveBtnClick();
        const qint64 end = timer.nsecsElapsed();
        const db::StatementCounts after = db::statementCounts();
        entry->timer = nullptr;
        if (entry->committedAt < 0) {
            state.SkipWithError("the save did not commit");
            break;
        }
        state.SetIterationTime(seconds(entry->committedAt));
        cleared += end;
        total.runs += after.runs - before.runs;
        total.prepares += after.prepares - before.prepares;
    }
    state.counters["cleared_ms"] =
        benchmark::Counter(double(cleared) / 1e6 / double(state.iterations()));
    countStatements(state, total);
}

void saveNew30(benchmark::State &state) {
    timeSaves(state, [] { entry->typeFullReport(); });
}

void saveAgain30(benchmark::State &state) {
    timeSaves(state, [] {
        entry->report = QString::number(entry->saveFullReport(), 'f', 0);
        entry->SearchBtnClick();
    });
}

// The offscreen platform cannot raise a window and says so each time a window is shown.
QtMessageHandler platformHandler = nullptr;
void quietRaise(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (platformHandler && !text.contains(QStringLiteral("does not support raise()")))
        platformHandler(type, context, text);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platformHandler = qInstallMessageHandler(quietRaise);
    QApplication::setFont(QFont(QStringLiteral("IPAexGothic"), 10));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    demo::DemoPlan plan;
    plan.vehicles = 10;
    plan.firstMonth = QDate::currentDate();
    std::unique_ptr<sample::SampleInstall> install;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<ScopedDM> installed;
    std::unique_ptr<bench::EntryDriver> form;
    try {
        install = std::make_unique<sample::SampleInstall>(programDir(), plan);
        setProgramDir(install->folder());
        TDMOptions options;
        options.programDir = install->folder();
        options.executableName = QStringLiteral("vornex");
        dm = std::make_unique<TDM>(std::move(options));
        installed = std::make_unique<ScopedDM>(*dm);
        form = std::make_unique<bench::EntryDriver>();
        entry = form.get();
        entry->show();
        QCoreApplication::processEvents();
        sample::ScopedYes yes;
        reportNumber = entry->saveFullReport();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornex_nippou_bench: %s\n", e.what());
        return 1;
    }
    if (reportNumber <= 0) {
        std::fprintf(stderr, "vornex_nippou_bench: the 30-line report was not saved\n");
        return 1;
    }

    sample::ScopedYes yes;
    benchmark::RegisterBenchmark("Open/30lines", open30)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Save/new30lines", saveNew30)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Save/again30lines", saveAgain30)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    form.reset();
    installed.reset();
    dm.reset();
    return 0;
}
