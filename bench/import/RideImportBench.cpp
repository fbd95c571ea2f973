// Benchmarks of the ride import on the demo data of a fleet (100 vehicles unless --vehicles=N)
// of the current month, with a meter file of 5,000 credit rides of the last five days: ten a day
// for every driver and vehicle, each ride with its own ticket number.
//
//   Import/check          the file read (Shift-JIS) and checked against the masters and the
//                         rides already stored; nothing written
//   Import/checkAndWrite  a new file (other tickets) checked and imported: about 500 daily
//                         reports of 10 lines, their work-schedule days, in one transaction
//   Import/again          the last imported file checked once more: every ride found stored
//
// Each iteration times itself; making the file stays outside.
#include "DataModule.h"
#include "Queries.h"
#include "RideImport.h"
#include "SampleInstall.h"
#include "Sjis.h"
#include "TimedBenchmark.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace vornex;

namespace {

constexpr int kRides = 5000;

QStringList codes(const QString &table) {
    const DataSet rows = query::SearchMaster(table, QStringLiteral(" "), false, false);
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString().trimmed();
    return out;
}

// A meter file of kRides rides whose tickets begin with `batch`.
QByteArray meterFile(int batch) {
    static const QStringList drivers = codes(QStringLiteral("M30"));
    static const QStringList radios = codes(QStringLiteral("M50"));
    static const QStringList customers = codes(QStringLiteral("M10"));
    const int crews = int(std::min(drivers.size(), radios.size()));
    QString text = QStringLiteral("日付,運転者,無線,得意先,料金,高速,発地名,着地名,チケット\r\n");
    for (int i = 0; i < kRides; ++i) {
        const int crew = i % crews;
        const QDate day = QDate::currentDate().addDays(-(i / crews) % 5);
        text += QStringLiteral("%1,%2,%3,%4,\"%5\",%6,駅前,病院,%7-%8\r\n")
                    .arg(day.toString(QStringLiteral("yyyy/MM/dd")), drivers.at(crew),
                         radios.at(crew), customers.at((i * 7) % customers.size()),
                         QString::number(700 + (i * 37) % 9000))
                    .arg(i % 4 == 0 ? 300 : 0)
                    .arg(batch)
                    .arg(i);
    }
    return toSjis(text);
}

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

int batches = 0;
QByteArray lastImported;

void check(benchmark::State &state) {
    const QByteArray file = meterFile(++batches);
    int reports = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const rides::CheckResult result =
            rides::CheckRides(file, rides::DefaultProfile(), QDate::currentDate());
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        reports = int(result.reports.size());
        if (!result.ok()) {
            state.SkipWithError(result.problems.first().message.toStdString().c_str());
            break;
        }
    }
    state.counters["reports"] = benchmark::Counter(reports);
}

void checkAndWrite(benchmark::State &state) {
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lastImported = meterFile(++batches);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const rides::CheckResult result =
            rides::CheckRides(lastImported, rides::DefaultProfile(), QDate::currentDate());
        const rides::ImportResult written = rides::ImportRides(result, false);
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        lines = written.lines;
        if (lines != kRides) {
            state.SkipWithError("not every ride was imported");
            break;
        }
    }
    state.counters["lines"] = benchmark::Counter(lines);
}

void again(benchmark::State &state) {
    int stored = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const rides::CheckResult result =
            rides::CheckRides(lastImported, rides::DefaultProfile(), QDate::currentDate());
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        stored = result.alreadyImported;
    }
    state.counters["alreadyImported"] = benchmark::Counter(stored);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDate today = QDate::currentDate();
    const sample::BenchSample sample(QDate(today.year(), today.month(), 1), argc, argv,
                                     "vornex_ride_import_bench");
    benchmark::Initialize(&argc, argv);
    if (!sample.ok())
        return 1;
    sample::RegisterTimed("Import/check", check);
    sample::RegisterTimed("Import/checkAndWrite", checkAndWrite)->Iterations(3);
    sample::RegisterTimed("Import/again", again);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
