// Benchmarks of the payment screens on a sample installation made by the demo-data generator
// (a fleet of vehicles, its customers, a month of daily reports and payments):
//
//   Open/voucher          the payment entry (TE_NyukinForm) loading a voucher chosen in its search
//                         (F3): from SearchBtnClick() to the voucher's lines on the screen
//   Save/voucher          that voucher's first amount changed and saved, the question answered
//                         Yes: from SaveBtnClick() to the save's commit
//   DailyReport/<order>   the payment daily report of the month (TNyukinNippouForm, "date" or
//                         "customer" order): from PrintBtnClick() to the prepared pages the
//                         preview shows (the query, the copy into the report, the layout)
//
// The windows are real ones on the offscreen platform (QT_QPA_PLATFORM=offscreen unless set).
// Options: --vehicles=N (default 10) sizes the fleet of the generated month.
#include "CommitWatch.h"
#include "Common.h"
#include "DataModule.h"
#include "NyukinNippou.h"
#include "OffscreenWindows.h"
#include "Queries.h"
#include "SampleInstall.h"
#include "ScopedYes.h"
#include "Statement.h"
#include "TE_Nyukin.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace vornex;

namespace {

QDate firstDay;
QDate lastDay;
double voucher = 0;

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

// The payment entry with the voucher chosen in its search.
class VoucherEntry : public TE_NyukinForm {
protected:
    QString ChooseVoucher() override { return QString::number(voucher, 'f', 0); }
};
using Entry = sample::CommitWatch<VoucherEntry>;

// The report screen whose preview only prepares the pages it would show.
class Report final : public TNyukinNippouForm {
public:
    int pages = 0;
    int rows = 0;

protected:
    void Preview() override {
        pages = int(frxRepo.prepared().pages.size());
        rows = frxRepo.dataSet().rowCount();
    }
};

void openVoucher(benchmark::State &state) {
    Entry form;
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.ClearBtnClick();
        QElapsedTimer timer;
        timer.start();
        form.SearchBtnClick();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        if (!form.DeleteBtn->isEnabled()) {
            state.SkipWithError("the voucher was not loaded");
            break;
        }
    }
    form.hide();
}

void saveVoucher(benchmark::State &state) {
    Entry form;
    form.show();
    QCoreApplication::processEvents();
    sample::ScopedYes yes;
    db::StatementCounts statements;
    int n = 0;
    for (auto _ : state) {
        form.SearchBtnClick();
        form.Amount[0]->setValue(1000 + (++n % 2) * 500);
        QElapsedTimer timer;
        form.timer = &timer;
        form.committedAt = -1;
        const db::StatementCounts before = db::statementCounts();
        timer.start();
        form.SaveBtnClick();
        const db::StatementCounts after = db::statementCounts();
        form.timer = nullptr;
        if (form.committedAt < 0) {
            state.SkipWithError("the save did not commit");
            break;
        }
        state.SetIterationTime(seconds(form.committedAt));
        statements.runs += after.runs - before.runs;
    }
    state.counters["runs"] =
        benchmark::Counter(double(statements.runs) / double(state.iterations()));
    form.hide();
}

void dailyReport(benchmark::State &state, int order) {
    Report form;
    form.show();
    QCoreApplication::processEvents();
    form.YMHiduke->setDate(firstDay);
    form.YMHiduke2->setDate(lastDay);
    (order == 0 ? form.SortByDate : form.SortByCustomer)->setChecked(true);
    sample::ScopedYes yes; // no printer set: the warning answered
    for (auto _ : state) {
        form.pages = 0;
        QElapsedTimer timer;
        timer.start();
        form.PrintBtnClick();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        if (form.pages == 0) {
            state.SkipWithError("no report prepared");
            break;
        }
    }
    state.counters["rows"] = benchmark::Counter(form.rows);
    state.counters["pages"] = benchmark::Counter(form.pages);
    form.hide();
}

} // namespace

int main(int argc, char **argv) {
    sample::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    sample::PrepareWindows();
    demo::DemoPlan plan;
    plan.vehicles = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--vehicles=", 11) == 0) {
            plan.vehicles = std::atoi(argv[i] + 11);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const QDate today = QDate::currentDate();
    firstDay = QDate(today.year(), today.month(), 1);
    lastDay = QDate(today.year(), today.month(), today.daysInMonth());
    plan.firstMonth = firstDay;
    std::unique_ptr<sample::OpenSample> opened;
    try {
        QElapsedTimer timer;
        timer.start();
        opened = std::make_unique<sample::OpenSample>(programDir(), plan);
        // The latest voucher of the month.
        const DataSet vouchers = query::SearchPayments(firstDay, lastDay, QString());
        if (vouchers.isEmpty())
            throw std::runtime_error("no payment in the sample");
        voucher = vouchers.value(0, 0).toDouble();
        std::fprintf(
            stderr, "%d vehicles, %d customers, %d payment lines, %d vouchers in %lld ms\n",
            opened->install().counts().vehicles, opened->install().counts().customers,
            opened->install().counts().payments, int(vouchers.rowCount()), timer.elapsed());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornex_nyukin_bench: %s\n", e.what());
        return 1;
    }

    benchmark::RegisterBenchmark("Open/voucher", openVoucher)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Save/voucher", saveVoucher)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("DailyReport/date", dailyReport, 0)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("DailyReport/customer", dailyReport, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    opened.reset();
    return 0;
}
