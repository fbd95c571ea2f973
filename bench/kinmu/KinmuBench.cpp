// Benchmarks of the work schedule entry (TE_KinmuhyoForm) and print (TKinmuhyoForm) on the demo
// data of a fleet (100 vehicles unless --vehicles=N) for May 2024, through the real windows on
// the offscreen platform. Before the runs every driver of the fleet gets a work schedule for the
// month (22 working days with times and hours, the rest empty), written in one transaction:
//
//   Entry/open      a driver's code typed and looked up: the driver's name and shift type read,
//                   the 31 days of the month read into the grid, the working-time checks run
//   Entry/save      the month shown saved, the question answered Yes: 31 days written (each
//                   pushing its stored version into history), commit and the screen cleared
//   Print/all       the print of all drivers' month: the rows read, the working-time checks
//                   of every driver, the report laid out with "\07Kinmuhyo.fr3"
//
// The A4 printer is named so that the report is prepared by the print itself.
#include "Common.h"
#include "DM_Kinmu.h"
#include "DataModule.h"
#include "E_Kinmuhyo.h"
#include "Kinmuhyo.h"
#include "Queries.h"
#include "SampleInstall.h"
#include "ScopedYes.h"
#include "TimedBenchmark.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace vornex;

namespace {

const QDate kMonth(2024, 5, 1);

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

QStringList driverCodes() {
    const DataSet drivers = query::SearchMaster(QStringLiteral("M30"), QString(), false, false);
    QStringList codes;
    for (int r = 0; r < drivers.rowCount(); ++r)
        codes << drivers.value(r, 0).toString();
    return codes;
}

// Every driver's month: weekdays but the 1st week's Wednesday worked, 7:00 to 17:30 (some to
// 20:30), the rest left empty.
bool writeMonths(const QStringList &drivers) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TKinmuDataRec day(QStringLiteral("T30"));
    int n = 0;
    for (const QString &driver : drivers) {
        for (int d = 0; d < kMonth.daysInMonth(); ++d) {
            const QDate date = kMonth.addDays(d);
            day.RecRead(driver, date, 0);
            if (date.dayOfWeek() <= 5 && !(d == 1)) {
                const bool late = (d + n) % 7 == 0;
                day.setYFROM(QStringLiteral("0700"));
                day.setYTO(QStringLiteral("1730"));
                day.setSYUKKIN(QStringLiteral("0700"));
                day.setTAISYA(late ? QStringLiteral("2030") : QStringLiteral("1730"));
                day.setSOUJIKAN(late ? 12.5 : 9.5);
                day.setJIKANNGAI(late ? 4.5 : 1.5);
                day.setHANDLE(late ? 9.0 : 7.0);
                day.setSONOTA(1.0);
            }
            day.setSYSINFO(QStringLiteral("勤務表入力で登録"));
            if (!day.RecWrite())
                return false;
        }
        ++n;
    }
    guard.commit();
    return true;
}

class Print final : public TKinmuhyoForm {
public:
    int pages = 0;
    int rows = 0;

protected:
    void PreviewReport() override {
        pages = int(frxRepo.prepared().pages.size());
        rows = frxRepo.dataSet().rowCount();
    }
};

class Entry final : public TE_KinmuhyoForm {
public:
    Print print;

protected:
    TKinmuhyoForm &PrintScreen() override { return print; }
};

QStringList gDrivers;

void entryOpen(benchmark::State &state) {
    Entry form;
    form.show();
    int i = 0;
    int stored = 0;
    for (auto _ : state) {
        form.ClearBtnClick();
        form.YMHiduke->setDate(kMonth);
        form.UntensyuCD->setText(gDrivers.at(i++ % gDrivers.size()));
        QElapsedTimer timer;
        timer.start();
        form.SpeedButton1Click();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        stored = form.DeleteBtn->isEnabled() ? 1 : 0;
    }
    if (!stored)
        state.SkipWithError("the month was not read");
    form.hide();
}

void entrySave(benchmark::State &state) {
    Entry form;
    form.show();
    int i = 0;
    sample::ScopedYes yes;
    for (auto _ : state) {
        form.ClearBtnClick();
        form.UntensyuCD->setText(gDrivers.at(i++ % gDrivers.size()));
        form.SpeedButton1Click();
        form.YMHiduke->setDate(kMonth);
        form.ddat.at(2)->Tekiyou->setText(QStringLiteral("研修"));
        QElapsedTimer timer;
        timer.start();
        form.SaveBtnClick();
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        if (!form.UntensyuCD->text().isEmpty()) {
            state.SkipWithError("not saved");
            break;
        }
    }
    form.hide();
}

void printAll(benchmark::State &state) {
    Print form;
    form.show();
    for (auto _ : state) {
        form.pages = 0;
        QElapsedTimer timer;
        timer.start();
        form.PrintFor(kMonth, QString(), QStringLiteral("全て"));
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
    const sample::BenchSample sample(kMonth, argc, argv, "vornex_kinmu_bench");
    benchmark::Initialize(&argc, argv);
    if (!sample.ok())
        return 1;
    // Months of 2024 may still be saved.
    DM->SetCtlNum(QStringLiteral("editblock"), 240);
    gDrivers = driverCodes();
    QElapsedTimer fill;
    fill.start();
    if (gDrivers.isEmpty() || !writeMonths(gDrivers)) {
        std::fprintf(stderr, "cannot write the drivers' months\n");
        return 1;
    }
    std::fprintf(stderr, "%lld drivers' months written in %.1f s\n",
                 static_cast<long long>(gDrivers.size()), fill.elapsed() / 1000.0);

    sample::RegisterTimed("Entry/open", entryOpen);
    sample::RegisterTimed("Entry/save", entrySave);
    sample::RegisterTimed("Print/all", printAll);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
