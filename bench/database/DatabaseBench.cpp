// Benchmarks of the Firebird access layer on a database with the program's schema:
//
//   Lookup/<target>/prepared         a customer looked up by code with a statement prepared once,
//                                    run again and again inside one transaction
//   Lookup/<target>/own_transaction  the same, each run in a transaction of its own (a read
//                                    outside a save)
//   Lookup/<target>/prepare_each     the statement prepared anew for every run
//   CreditSaleLines30/<target>       a daily report's 30 credit-sale lines (T11) inserted by one
//                                    prepared statement and committed as one save
//
// <target> is "embedded" (a local file, the engine in this process) and, when
// VORNEX_BENCH_SERVER names a Firebird server ("localhost", "dbhost/3051"), "server" as well:
//   VORNEX_BENCH_SERVER_DIR  the folder on the server for the benchmark's database (default: the
//                            harness's VORNEX_TEST_SERVER_DIR, else a temporary folder here)
//   VORNEX_BENCH_PASSWORD    SYSDBA's password (default: the harness's VORNEX_TEST_SERVER_PASSWORD)
// tests/server/run-server-tests.sh starts a private server and fills these in:
//   VORNEX_BENCH_SERVER=1 tests/server/run-server-tests.sh build-bench/bin/vornex_database_bench
#include "Connection.h"
#include "DbError.h"
#include "ScriptRunner.h"
#include "Statement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vornex;
using namespace vornex::db;

namespace {

constexpr int kCustomers = 1000;
constexpr int kLinesPerReport = 30;

QString customerCode(int i) {
    return QStringLiteral("%1").arg(i % kCustomers + 1, 4, 10, QLatin1Char('0'));
}

QString schemaFolder() {
    // Beside the executable, as the program finds it; the source tree when run from elsewhere.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/schema");
    if (QFileInfo::exists(beside + QStringLiteral("/make_table.sql")))
        return beside;
    return QStringLiteral(VORNEX_SOURCE_DIR_DEFAULT "/schema");
}

// A database made as makedb makes one, with a thousand customers.
void prepareDatabase(Connection &c) {
    ScriptRunner runner(c);
    for (const char *file :
         {"make_table.sql", "make_procedure.sql", "make_view.sql", "make_index.sql"})
        runner.runFile(QDir(schemaFolder()).filePath(QString::fromLatin1(file)));

    TransactionGuard fill(c.transaction());
    Statement insert(c, QStringLiteral("INSERT INTO M10 (M10_CODE, M10_KANA, M10_NAME, M10_POST, "
                                       "M10_ADD1, M10_TEL, M10_SIME, M10_KURI, M10_REGISTER) "
                                       "VALUES (:CODE, :KANA, :NAME, '1600023', "
                                       "'東京都新宿区西新宿一丁目', '03-1234-5678', 20, 0, "
                                       "'bench')"));
    for (int i = 0; i < kCustomers; ++i) {
        insert.setParam(QStringLiteral("CODE"), customerCode(i));
        insert.setParam(QStringLiteral("KANA"), QStringLiteral("ｶﾌﾞｼｷｶﾞｲｼｬ%1").arg(i));
        insert.setParam(QStringLiteral("NAME"), QStringLiteral("株式会社山田商事%1").arg(i));
        insert.execute();
    }
    fill.commit();
}

// Where the benchmarks of one target run: its database, attached for the whole run.
struct Target {
    std::string name;
    std::unique_ptr<QTemporaryDir> dir;
    Connection connection;
    double nextReport = 1;
};

void lookup(benchmark::State &state, Target *target, int mode) {
    Connection &c = target->connection;
    const QString sql = QStringLiteral("SELECT M10_NAME, M10_KANA FROM M10 WHERE M10_CODE = :CODE "
                                       "AND M10_HISTORY = 0");
    Statement statement(c, sql);
    std::unique_ptr<TransactionGuard> read;
    if (mode != 1)
        read = std::make_unique<TransactionGuard>(c.transaction());
    int i = 0;
    for (auto _ : state) {
        if (mode == 2)
            statement.setSql(sql);
        statement.setParam(QStringLiteral("CODE"), customerCode(i++));
        const DataSet rows = statement.open();
        if (rows.rowCount() != 1) {
            state.SkipWithError("customer missing");
            break;
        }
        benchmark::DoNotOptimize(rows.value(0, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

void creditSaleLines(benchmark::State &state, Target *target) {
    Connection &c = target->connection;
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        TransactionGuard save(c.transaction());
        Statement insert(
            c, QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_TIKETTO, "
                              "T11_M40_FCD, T11_M40_FNAME, T11_M40_TCD, T11_M40_TNAME, "
                              "T11_AMOUNT, T11_BIKOU, T11_SDATE, T11_SYSEIF, T11_KOUSOKU, "
                              "T11_REGISTER, T11_SYSINFO, T11_CREATES, T11_CREATER) VALUES "
                              "(:CODE, :NO, :CUSTOMER, :TICKET, '0001', '新宿駅', '0002', "
                              "'羽田空港', :AMOUNT, 'ﾁｹｯﾄ', :DAY, 0, :TOLL, 'bench', "
                              "'bench', :NOW, 'bench')"));
        insert.setParam(QStringLiteral("CODE"), target->nextReport);
        insert.setParam(QStringLiteral("DAY"), now.date());
        insert.setParam(QStringLiteral("NOW"), now);
        for (int no = 1; no <= kLinesPerReport; ++no) {
            insert.setParam(QStringLiteral("NO"), double(no));
            insert.setParam(QStringLiteral("CUSTOMER"), customerCode(no * 37));
            insert.setParam(QStringLiteral("TICKET"),
                            QStringLiteral("A%1").arg(no, 6, 10, QLatin1Char('0')));
            insert.setParam(QStringLiteral("AMOUNT"), 1480.0 + 90 * no);
            insert.setParam(QStringLiteral("TOLL"), no % 3 == 0 ? 1320.0 : 0.0);
            insert.execute();
        }
        save.commit();
        target->nextReport += 1;
    }
    state.SetItemsProcessed(state.iterations() * kLinesPerReport);
}

void registerTarget(Target *target) {
    const std::string prefix = "/" + target->name;
    const struct {
        const char *name;
        int mode;
    } lookups[] = {{"/prepared", 0}, {"/own_transaction", 1}, {"/prepare_each", 2}};
    for (const auto &l : lookups)
        benchmark::RegisterBenchmark(("Lookup" + prefix + l.name).c_str(), lookup, target, l.mode)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark(("CreditSaleLines30" + prefix).c_str(), creditSaleLines, target)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    std::vector<std::unique_ptr<Target>> targets;
    try {
        auto embedded = std::make_unique<Target>();
        embedded->name = "embedded";
        embedded->dir = std::make_unique<QTemporaryDir>();
        embedded->connection.create(
            ConnectionSettings{embedded->dir->filePath(QStringLiteral("bench.fdb")),
                               QStringLiteral("SYSDBA"),
                               {},
                               5,
                               {}});
        prepareDatabase(embedded->connection);
        targets.push_back(std::move(embedded));

        const QString server = qEnvironmentVariable("VORNEX_BENCH_SERVER");
        if (!server.isEmpty()) {
            auto remote = std::make_unique<Target>();
            remote->name = "server";
            const QString folder = firstOf({"VORNEX_BENCH_SERVER_DIR", "VORNEX_TEST_SERVER_DIR"});
            remote->dir = std::make_unique<QTemporaryDir>(
                folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/vornex-bench-XXXXXX")
                                 : folder + QStringLiteral("/bench-XXXXXX"));
            const QString password =
                firstOf({"VORNEX_BENCH_PASSWORD", "VORNEX_TEST_SERVER_PASSWORD"});
            qunsetenv("VORNEX_BENCH_PASSWORD");
            qunsetenv("VORNEX_TEST_SERVER_PASSWORD");
            remote->connection.create(ConnectionSettings{
                server + QLatin1Char(':') + remote->dir->filePath(QStringLiteral("bench.fdb")),
                QStringLiteral("SYSDBA"),
                password,
                5,
                {}});
            prepareDatabase(remote->connection);
            targets.push_back(std::move(remote));
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "vornex_database_bench: %s\n", qPrintable(e.text()));
        return 1;
    }

    for (const auto &target : targets)
        registerTarget(target.get());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
