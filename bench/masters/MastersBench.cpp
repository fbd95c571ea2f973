// Benchmarks of the master screens on a sample installation holding 10,000 live customers (M10):
//
//   SearchQuery/<order>        query::SearchMaster over the customers with an empty keyword: the
//                              SELECT alone, every row read into a DataSet
//   SearchList/<order>         the search list (TBaseKensakuForm, TBLNM "M10", keyword empty):
//                              from SearchBtnClick() to its list model holding every row
//   SearchListPainted/<order>  the same search, then the window shown until its list has been
//                              painted once
//   Save/customer              a new customer typed into the customer master (TM_TokuisakiForm)
//                              and saved: from SaveBtnClick() to the save's commit
//   Save/department            the same for a new department (TM_BusyoForm)
//
// <order> is "code" (the list's default) or "kana" ("かな順" ticked). The windows are real ones on
// the offscreen platform (QT_QPA_PLATFORM=offscreen unless set); the save's questions are
// answered Yes. A save enters the 10,000th customer: the customer with the highest code ("9999")
// is removed before each save, untimed, so that the screen numbers the new one as the clerk's
// empty code box does (LastKanriNo) and the duplicate checks find nothing.
#include "BaseKensaku.h"
#include "CommitWatch.h"
#include "Common.h"
#include "DataModule.h"
#include "M_Busyo.h"
#include "M_Tokuisaki.h"
#include "OffscreenWindows.h"
#include "Queries.h"
#include "SampleInstall.h"
#include "ScopedYes.h"
#include "Statement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSet>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace vornex;

namespace {

constexpr int kCustomers = 10000;
// The customer each save enters anew, and the first department code the sample leaves free.
const QString kNewCustomer = QStringLiteral("9999");
QString newDepartment;

QString code4(int i) {
    return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Tops the sample's customers up to `kCustomers` live ones, codes "0000" to "9999", with one
// prepared INSERT in one transaction.
int addCustomers() {
    db::TransactionGuard fill(DM->FDTransaction1);
    db::Statement existing(DM->FDConnection1, QStringLiteral("SELECT M10_CODE FROM M10V"));
    QSet<QString> taken;
    const DataSet rows = existing.open();
    for (int r = 0; r < rows.rowCount(); ++r)
        taken.insert(rows.value(r, 0).toString().trimmed());
    db::Statement insert(DM->FDConnection1,
                         QStringLiteral("INSERT INTO M10 (M10_CODE, M10_KANA, M10_NAME, M10_POST, "
                                        "M10_ADD1, M10_ADD2, M10_TEL, M10_CHIKU, M10_SIME, "
                                        "M10_KURI, M10_REGISTER, M10_SYSINFO, M10_CREATES, "
                                        "M10_CREATER) VALUES (:CODE, :KANA, :NAME, '1600023', "
                                        "'東京都新宿区西新宿', :ADD2, '03-1234-5678', '0001', "
                                        ":SIME, 0, 'bench', '得意先マスタで登録', "
                                        "CURRENT_TIMESTAMP, 'bench')"));
    int added = 0;
    for (int i = 0; i < kCustomers; ++i) {
        const QString code = code4(i);
        if (taken.contains(code))
            continue;
        insert.setParam(QStringLiteral("CODE"), code);
        insert.setParam(QStringLiteral("KANA"), QStringLiteral("ﾄｳﾄｼｮｳｼﾞ%1").arg(i));
        insert.setParam(QStringLiteral("NAME"), QStringLiteral("株式会社東都商事%1").arg(i));
        insert.setParam(QStringLiteral("ADD2"), QStringLiteral("一丁目%1番").arg(i % 50 + 1));
        insert.setParam(QStringLiteral("SIME"), i % 3 == 0 ? 31 : 20);
        insert.execute();
        ++added;
    }
    fill.commit();
    return added;
}

int liveRows(const QString &table, const QString &code = {}) {
    db::Statement count(
        DM->FDConnection1,
        QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral("V") +
            (code.isEmpty() ? QString()
                            : QStringLiteral(" WHERE ") + table + QStringLiteral("_CODE = :CODE")));
    if (!code.isEmpty())
        count.setParam(QStringLiteral("CODE"), code);
    return count.open().value(0, 0).toInt();
}

// Removes every version of the rows of `table` from code `from` on: what the last save entered.
void removeFrom(const QString &table, const QString &from) {
    db::TransactionGuard remove(DM->FDTransaction1);
    db::Statement del(DM->FDConnection1, QStringLiteral("DELETE FROM ") + table +
                                             QStringLiteral(" WHERE ") + table +
                                             QStringLiteral("_CODE >= :CODE"));
    del.setParam(QStringLiteral("CODE"), from);
    del.execute();
    remove.commit();
}

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

void searchQuery(benchmark::State &state, bool kana) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DataSet rows = query::SearchMaster(QStringLiteral("M10"), QString(), false, kana);
        state.SetIterationTime(seconds(timer.nsecsElapsed()));
        if (rows.rowCount() != kCustomers) {
            state.SkipWithError("not every customer found");
            break;
        }
    }
}

// Notes the list's first paint.
class PaintWatch final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void searchList(benchmark::State &state, bool kana, bool paint) {
    qint64 filled = 0;
    for (auto _ : state) {
        TBaseKensakuForm list(QStringLiteral("得意先マスタ検索"));
        list.TBLNM = QStringLiteral("M10");
        list.KanaJyunChk->setChecked(kana);
        PaintWatch watch;
        list.DataList->viewport()->installEventFilter(&watch);
        QElapsedTimer timer;
        timer.start();
        list.SearchBtnClick();
        const qint64 modelFull = timer.nsecsElapsed();
        if (paint) {
            list.show();
            while (!watch.painted && timer.elapsed() < 10000)
                QCoreApplication::processEvents();
        }
        const qint64 done = timer.nsecsElapsed();
        state.SetIterationTime(seconds(done));
        filled += modelFull;
        if (list.DataModel->rowCount() != kCustomers || (paint && !watch.painted)) {
            state.SkipWithError(paint ? "list not painted" : "not every customer listed");
            break;
        }
        list.hide();
    }
    if (paint)
        state.counters["model_ms"] =
            benchmark::Counter(double(filled) / 1e6 / double(state.iterations()));
}

// One new master row per iteration: `fill` types it into the cleared screen, the save is timed
// to its commit, then the row is removed again (untimed).
template <class Form>
void saveNew(benchmark::State &state, const QString &table, const QString &from,
             const std::function<void(Form &)> &fill) {
    sample::CommitWatch<Form> form;
    form.show();
    QCoreApplication::processEvents();
    sample::ScopedYes yes;
    const int liveBefore = liveRows(table);
    qint64 cleared = 0;
    db::StatementCounts statements;
    for (auto _ : state) {
        removeFrom(table, from);
        form.ClearBtnClick();
        fill(form);
        QElapsedTimer timer;
        form.timer = &timer;
        form.committedAt = -1;
        const db::StatementCounts before = db::statementCounts();
        timer.start();
        form.SaveBtnClick();
        const qint64 end = timer.nsecsElapsed();
        const db::StatementCounts after = db::statementCounts();
        form.timer = nullptr;
        if (form.committedAt < 0 || liveRows(table, from) != 1) {
            state.SkipWithError("the save did not commit");
            break;
        }
        state.SetIterationTime(seconds(form.committedAt));
        cleared += end;
        statements.runs += after.runs - before.runs;
        statements.prepares += after.prepares - before.prepares;
    }
    const double n = double(state.iterations());
    state.counters["cleared_ms"] = benchmark::Counter(double(cleared) / 1e6 / n);
    state.counters["runs"] = benchmark::Counter(double(statements.runs) / n);
    state.counters["prepares"] = benchmark::Counter(double(statements.prepares) / n);
    state.counters["live_rows"] = benchmark::Counter(liveBefore);
    form.hide();
}

void saveCustomer(benchmark::State &state) {
    saveNew<TM_TokuisakiForm>(state, QStringLiteral("M10"), kNewCustomer, [](TM_TokuisakiForm &f) {
        f.TokuisakiName->setText(QStringLiteral("株式会社新宿フェルン物流"));
        f.TokuisakiKana->setText(QStringLiteral("ｼﾝｼﾞｭｸﾌｪﾙﾝﾌﾞﾂﾘｭｳ"));
        f.TokuisakiPostNo->setText(QStringLiteral("1600023"));
        f.Address1->setText(QStringLiteral("東京都新宿区西新宿"));
        f.Address2->setText(QStringLiteral("二丁目8番1号"));
        f.TelNo->setText(QStringLiteral("03-5321-1111"));
        f.TikuNo->setText(QStringLiteral("0001"));
        f.Zenzan->setValue(125000);
        f.Simebi->setText(QStringLiteral("20"));
    });
}

void saveDepartment(benchmark::State &state) {
    saveNew<TM_BusyoForm>(state, QStringLiteral("M20"), newDepartment, [](TM_BusyoForm &f) {
        f.BuName->setText(QStringLiteral("法人営業課"));
        f.BuKana->setText(QStringLiteral("ﾎｳｼﾞﾝｴｲｷﾞｮｳｶ"));
    });
}

} // namespace

int main(int argc, char **argv) {
    sample::UseOffscreenUnlessSet();
    QApplication app(argc, argv);
    sample::PrepareWindows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // A small company's sample data (its places, departments, a month of one vehicle), then the
    // customers.
    demo::DemoPlan plan;
    plan.vehicles = 1;
    plan.firstMonth = QDate::currentDate();
    std::unique_ptr<sample::OpenSample> opened;
    try {
        opened = std::make_unique<sample::OpenSample>(programDir(), plan);
        QElapsedTimer timer;
        timer.start();
        const int added = addCustomers();
        std::fprintf(stderr, "%d customers added in %lld ms; %d live customers\n", added,
                     timer.elapsed(), liveRows(QStringLiteral("M10")));
        newDepartment = QStringLiteral("%1").arg(opened->install().counts().departments + 1, 2, 10,
                                                 QLatin1Char('0'));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornex_masters_bench: %s\n", e.what());
        return 1;
    }

    for (const bool kana : {false, true}) {
        const std::string order = kana ? "/kana" : "/code";
        benchmark::RegisterBenchmark(("SearchQuery" + order).c_str(), searchQuery, kana)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("SearchList" + order).c_str(), searchList, kana, false)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("SearchListPainted" + order).c_str(), searchList, kana, true)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("Save/customer", saveCustomer)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("Save/department", saveDepartment)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    opened.reset();
    return 0;
}
