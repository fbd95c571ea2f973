// The full billing run (TSeikyuKeisan::SeikyuuDataKeisann) for one month of a fleet's demo data:
//
//   first   the month's first run: every line and payment of the month assigned, every invoice
//           created and recomputed
//   re-run  the next run after the clerks edited some reports (one fare changed in each, whole
//           reports saved again until 5 % of the month's lines have been re-saved)
//
// for fleets of 10, 50 and 100 vehicles (or those given with --vehicles=10,50), on the embedded
// engine and, when VORNEX_BENCH_SERVER names a Firebird server, on that server as well (the same
// variables as vornex_database_bench; tests/server/run-server-tests.sh fills them in):
//   VORNEX_BENCH_SERVER=1 tests/server/run-server-tests.sh build-bench/bin/vornex_billing_bench
//
// Each repetition (--repetitions=N, default 3) starts from a copy of the generated database, so
// every first run bills the same month from scratch. Generated databases are kept in
// <temp>/vornex-billing-bench (VORNEX_BENCH_CACHE overrides), one file per fleet, seed and
// month; delete them after changing the generator. Prints one line per fleet and target: the
// median wall-clock time of each run and the statements it sent (runs and prepares, see
// db::statementCounts).
#include "Common.h"
#include "Connection.h"
#include "Credentials.h"
#include "DM_Nippou.h"
#include "DataModule.h"
#include "DbError.h"
#include "DelayProxy.h"
#include "DemoData.h"
#include "Errors.h"
#include "IniFile.h"
#include "ScriptRunner.h"
#include "SeikyuKeisan.h"
#include "Statement.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace vornex;

namespace {

const QDate kMonth(2024, 5, 1);
const QDate kBillingDate(2024, 5, 31);
constexpr quint32 kSeed = 20240501;
constexpr double kEditedShare = 0.05;
// Part of the cached file names: raise it when the generator's output changes.
constexpr int kGeneratorRevision = 1;

QString sourceFolder(const QString &name) {
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(VORNEX_SOURCE_DIR_DEFAULT "/") + name;
}

void copySchema(const QString &programFolder) {
    QDir(programFolder).mkpath(QStringLiteral("schema"));
    const QDir from(sourceFolder(QStringLiteral("schema")));
    for (const QString &file : from.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        const QString target = programFolder + QStringLiteral("/schema/") + file;
        QFile::remove(target);
        QFile::copy(from.filePath(file), target);
    }
}

// A data module on `database` (a file, or "server:path") with its program folder in `folder`.
std::unique_ptr<TDM> openDataModule(const QString &folder, const QString &database) {
    copySchema(folder);
    IniFile(folder + QStringLiteral("/vornex.ini"))
        .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), database);
    TDMOptions options;
    options.programDir = folder;
    options.lockTimeoutSeconds = 10;
    options.executableName = QStringLiteral("vornex_billing_bench");
    auto dm = std::make_unique<TDM>(std::move(options));
    if (!dm->FDConnection1.isConnected())
        throw VornexError(QStringLiteral("cannot open ") + database);
    return dm;
}

QString cacheFolder() {
    QString folder = qEnvironmentVariable("VORNEX_BENCH_CACHE");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/vornex-billing-bench");
    QDir().mkpath(folder);
    return folder;
}

struct Generated {
    QString file;
    demo::DemoCounts counts;
    double seconds = 0; // 0 when taken from the cache
};

// The demo database of a fleet: from the cache, or generated (and cached) now.
Generated demoDatabase(int vehicles) {
    Generated g;
    g.file = cacheFolder() + QStringLiteral("/demo-r%1-v%2-s%3-%4.fdb")
                                 .arg(kGeneratorRevision)
                                 .arg(vehicles)
                                 .arg(kSeed)
                                 .arg(kMonth.toString(QStringLiteral("yyyyMM")));
    const QString countsFile = g.file + QStringLiteral(".counts");
    if (QFileInfo::exists(g.file) && QFileInfo::exists(countsFile)) {
        QFile f(countsFile);
        f.open(QIODevice::ReadOnly);
        const QList<QByteArray> n = f.readAll().trimmed().split(' ');
        if (n.size() == 8) {
            demo::DemoCounts &c = g.counts;
            int *fields[] = {&c.departments, &c.drivers, &c.vehicles, &c.places,
                             &c.customers,   &c.reports, &c.lines,    &c.payments};
            for (int i = 0; i < 8; ++i)
                *fields[i] = n.at(i).toInt();
            return g;
        }
    }
    std::fprintf(stderr, "generating %d vehicles into %s ...\n", vehicles, qPrintable(g.file));
    const QString partial = g.file + QStringLiteral(".partial");
    QFile::remove(partial);
    {
        db::Connection c;
        c.create(db::ConnectionSettings{partial, QStringLiteral("SYSDBA"), {}, 10, {}});
        db::ScriptRunner runner(c);
        for (const char *file :
             {"make_table.sql", "make_procedure.sql", "make_view.sql", "make_index.sql"})
            runner.runFile(sourceFolder(QStringLiteral("schema/")) + QString::fromLatin1(file));
    }
    QTemporaryDir program;
    setProgramDir(program.path());
    {
        std::unique_ptr<TDM> dm = openDataModule(program.path(), partial);
        ScopedDM installed(*dm);
        QElapsedTimer timer;
        timer.start();
        demo::DemoPlan plan;
        plan.vehicles = vehicles;
        plan.firstMonth = kMonth;
        plan.seed = kSeed;
        g.counts = demo::GenerateDemoData(plan);
        g.seconds = timer.nsecsElapsed() / 1e9;
    }
    setProgramDir(QString());
    QFile::remove(g.file);
    QFile::rename(partial, g.file);
    QFile f(countsFile);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const demo::DemoCounts &c = g.counts;
    f.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                .arg(c.departments)
                .arg(c.drivers)
                .arg(c.vehicles)
                .arg(c.places)
                .arg(c.customers)
                .arg(c.reports)
                .arg(c.lines)
                .arg(c.payments)
                .toUtf8());
    return g;
}

// What the clerks change between two runs: one fare in each of randomly chosen reports, each
// report saved again as the entry screen saves it, until `share` of the lines were re-saved.
int editReports(double share) {
    db::Statement lines(DM->FDConnection1,
                        QStringLiteral("SELECT T11_CODE, count(*) FROM T11V GROUP BY T11_CODE "
                                       "ORDER BY T11_CODE"));
    const DataSet reports = lines.open();
    int total = 0;
    for (int r = 0; r < reports.rowCount(); ++r)
        total += reports.value(r, 1).toInt();
    std::vector<int> order(size_t(reports.rowCount()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::mt19937 random(kSeed);
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[random() % i]);

    db::TransactionGuard guard(DM->FDTransaction1);
    TNippouDetailRec rec(QStringLiteral("T11"));
    int resaved = 0;
    for (int index : order) {
        if (resaved >= total * share)
            break;
        const double report = reports.value(index, 0).toDouble();
        const int count = reports.value(index, 1).toInt();
        std::vector<std::unique_ptr<TNippouDetailRec>> kept;
        for (int no = 1; no <= count; ++no) {
            auto line = std::make_unique<TNippouDetailRec>(QStringLiteral("T11"));
            line->RecRead(report, no, 0);
            kept.push_back(std::move(line));
        }
        kept.at(random() % kept.size())->setAMOUNT(kept.front()->AMOUNT() + 100);
        rec.Rec_del(report);
        for (auto &line : kept) {
            line->setSYSINFO(QStringLiteral("運転日報入力で更新"));
            if (!line->RecWrite())
                throw VornexError(QStringLiteral("a line could not be saved again"));
        }
        resaved += count;
    }
    guard.commit();
    return resaved;
}

struct Measure {
    double seconds = 0;
    // CPU time of the whole process: the embedded engine works in this process's threads, so
    // what the wall-clock time adds to this is mostly waiting for the disk (or the server).
    double cpuSeconds = 0;
    db::StatementCounts statements;
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

Measure billingRun() {
    // Wall-clock time per step, printed to stderr with --steps.
    static QElapsedTimer stepTimer;
    static QString step;
    TSeikyuKeisan keisan([](const SeikyuKeisanProgress &p) {
        if (p.stepTitle == step)
            return;
        if (!step.isEmpty() && qEnvironmentVariableIsSet("VORNEX_BENCH_STEPS"))
            std::fprintf(stderr, "  %s %.3f s, %llu statements\n", qPrintable(step),
                         stepTimer.nsecsElapsed() / 1e9,
                         (unsigned long long)db::statementCounts().runs);
        step = p.stepTitle;
        stepTimer.start();
    });
    db::resetStatementCounts();
    QElapsedTimer timer;
    const double cpu = processCpuSeconds();
    timer.start();
    if (!keisan.SeikyuuDataKeisann(kBillingDate))
        throw VornexError(QStringLiteral("the billing run was rolled back"));
    Measure m;
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.cpuSeconds = processCpuSeconds() - cpu;
    m.statements = db::statementCounts();
    return m;
}

// The floor a billing run is compared with: one grouped sum of the month's live lines and
// payments per customer and closing date, every row fetched, on the same database just before
// the run.
double aggregatePass() {
    QElapsedTimer timer;
    timer.start();
    db::Statement sums(
        DM->FDConnection1,
        QStringLiteral("SELECT c, d, sum(a), sum(p) FROM (\n"
                       "  SELECT T11_M10_CODE c, T11_SDATE d, T11_AMOUNT + T11_KOUSOKU a, 0 p\n"
                       "  FROM T11V WHERE T11_SDATE BETWEEN :f and :t\n"
                       "  UNION ALL\n"
                       "  SELECT T20_M10_CODE, T20_SDATE, 0, T20_AMOUNT\n"
                       "  FROM T20V WHERE T20_DATE BETWEEN :f and :t)\n"
                       "GROUP BY c, d"));
    sums.setParam(QStringLiteral("f"), QDateTime(kMonth, QTime(0, 0)));
    sums.setParam(QStringLiteral("t"), QDateTime(kBillingDate, QTime(0, 0)));
    db::TransactionGuard guard(DM->FDTransaction1);
    const DataSet rows = sums.open();
    guard.commit();
    if (rows.isEmpty())
        throw VornexError(QStringLiteral("the aggregate pass found no rows"));
    return timer.nsecsElapsed() / 1e9;
}

int countOf(const QString &sql) {
    return db::Statement(DM->FDConnection1, sql).singleValue().toInt();
}

struct Target {
    QString name;
    QString server; // empty: embedded
    QString folder; // where the work copies go
};

Measure median(std::vector<Measure> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Measure &a, const Measure &b) { return a.seconds < b.seconds; });
    return runs.at(runs.size() / 2);
}

void measure(const Target &target, const Generated &demo, int repetitions) {
    std::vector<Measure> first;
    std::vector<Measure> again;
    std::vector<double> aggregate;
    int invoices = 0;
    int resaved = 0;
    for (int rep = 0; rep < repetitions; ++rep) {
        const QString work = target.folder + QStringLiteral("/work.fdb");
        QFile::remove(work);
        if (!QFile::copy(demo.file, work))
            throw VornexError(QStringLiteral("cannot copy the database to ") + work);
        QTemporaryDir program;
        setProgramDir(program.path());
        {
            std::unique_ptr<TDM> dm = openDataModule(
                program.path(), target.server.isEmpty() ? work : target.server + ':' + work);
            ScopedDM installed(*dm);
            aggregate.push_back(aggregatePass());
            first.push_back(billingRun());
            invoices = countOf(QStringLiteral("SELECT count(*) FROM T40V"));
            resaved = editReports(kEditedShare);
            again.push_back(billingRun());
        }
        setProgramDir(QString());
        QFile::remove(work);
    }
    const Measure f = median(first);
    const Measure a = median(again);
    const auto range = [](const std::vector<Measure> &runs) {
        const auto [lo, hi] =
            std::minmax_element(runs.begin(), runs.end(), [](const Measure &x, const Measure &y) {
                return x.seconds < y.seconds;
            });
        return QStringLiteral("%1-%2").arg(lo->seconds, 0, 'f', 2).arg(hi->seconds, 0, 'f', 2);
    };
    std::sort(aggregate.begin(), aggregate.end());
    const double agg = aggregate.at(aggregate.size() / 2);
    std::printf("%-9s %4d %7d %6d %8d | %6.3f %7.3f %5.1f %11s %6.3f %7llu %5llu | %6d %7.3f %11s "
                "%6.3f %7llu %5llu\n",
                qPrintable(target.name), demo.counts.vehicles, demo.counts.lines,
                demo.counts.payments, invoices, agg, f.seconds, f.seconds / agg,
                qPrintable(range(first)), f.cpuSeconds, (unsigned long long)f.statements.runs,
                (unsigned long long)f.statements.prepares, resaved, a.seconds,
                qPrintable(range(again)), a.cpuSeconds, (unsigned long long)a.statements.runs,
                (unsigned long long)a.statements.prepares);
    std::fflush(stdout);
}

QString firstOf(std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (!qEnvironmentVariableIsEmpty(name))
            return qEnvironmentVariable(name);
    return {};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QList<int> fleets = {10, 50, 100};
    int repetitions = 3;
    double delayMs = 0;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg.startsWith(QStringLiteral("--vehicles="))) {
            fleets.clear();
            for (const QString &n : arg.mid(11).split(QLatin1Char(',')))
                fleets << n.toInt();
        } else if (arg.startsWith(QStringLiteral("--repetitions="))) {
            repetitions = std::max(1, arg.mid(14).toInt());
        } else if (arg.startsWith(QStringLiteral("--delay-ms="))) {
            delayMs = arg.mid(11).toDouble();
        } else {
            std::fprintf(stderr,
                         "usage: %s [--vehicles=10,50,100] [--repetitions=3] [--delay-ms=0.5]\n",
                         argv[0]);
            return 2;
        }
    }

    QTemporaryDir local;
    std::vector<Target> targets = {{QStringLiteral("embedded"), QString(), local.path()}};
    std::unique_ptr<QTemporaryDir> remoteDir;
    std::unique_ptr<bench::DelayProxy> proxy;
    const QString server = qEnvironmentVariable("VORNEX_BENCH_SERVER");
    if (!server.isEmpty()) {
        const QString folder = firstOf({"VORNEX_BENCH_SERVER_DIR", "VORNEX_TEST_SERVER_DIR"});
        remoteDir = std::make_unique<QTemporaryDir>(
            folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/vornex-bench-XXXXXX")
                             : folder + QStringLiteral("/billing-XXXXXX"));
        auto store = std::make_shared<MemoryCredentialStore>();
        store->write(QStringLiteral("database/SYSDBA"),
                     firstOf({"VORNEX_BENCH_PASSWORD", "VORNEX_TEST_SERVER_PASSWORD"}));
        qunsetenv("VORNEX_BENCH_PASSWORD");
        qunsetenv("VORNEX_TEST_SERVER_PASSWORD");
        setCredentialStore(store);
        // The benchmark names the server as VORNEX_BENCH_SERVER does, or the harness's own.
        const QString name =
            server == QStringLiteral("1") ? qEnvironmentVariable("VORNEX_TEST_SERVER") : server;
        targets.push_back({QStringLiteral("server"), name, remoteDir->path()});
        // The same server behind a simulated office network: every piece of data held
        // `delayMs` in each direction.
        const QString address = qEnvironmentVariable("VORNEX_TEST_SERVER_ADDRESS");
        if (delayMs > 0 && !address.isEmpty()) {
            proxy = std::make_unique<bench::DelayProxy>(
                std::uint16_t(address.section(QLatin1Char('/'), 1).toUInt()),
                std::chrono::microseconds(std::llround(delayMs * 1000)), std::chrono::hours(2));
            targets.push_back({QStringLiteral("+%1ms").arg(2 * delayMs),
                               QStringLiteral("127.0.0.1/%1").arg(proxy->port()),
                               remoteDir->path()});
        }
    }

    try {
        std::printf("%-9s %4s %7s %6s %8s | %6s %7s %5s %11s %6s %7s %5s | %6s %7s %11s %6s %7s "
                    "%5s\n",
                    "target", "veh", "lines", "paym", "invoices", "agg s", "first s", "ratio",
                    "range", "cpu s", "runs", "prep", "edited", "again s", "range", "cpu s", "runs",
                    "prep");
        for (int vehicles : fleets) {
            const Generated demo = demoDatabase(vehicles);
            if (demo.seconds > 0)
                std::fprintf(stderr, "generated %d vehicles: %d lines, %d payments in %.1f s\n",
                             vehicles, demo.counts.lines, demo.counts.payments, demo.seconds);
            for (const Target &target : targets)
                measure(target, demo, repetitions);
        }
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "vornex_billing_bench: %s\n", qPrintable(e.text()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornex_billing_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
