#include "Kurikoshi.h"

#include "BillingClaim.h"

#include "Common.h"
#include "DM_Busyo.h"
#include "DM_Hacyakuchi.h"
#include "DM_Kinmu.h"
#include "DM_Musen.h"
#include "DM_Nippou.h"
#include "DM_Nyukin.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModule.h"
#include "EntryDate.h"
#include "Queries.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace vornex {

namespace {

QString cutoffText(const QDate &cutoff) {
    return cutoff.toString(QStringLiteral("yyyy/MM/dd"));
}

// The record objects of one run, created together in step 1 and destroyed with the run.
struct KurikoshiRecords {
    std::unique_ptr<TTokuisakiRec> tokuisaki;
    std::unique_ptr<TBusyoRec> busyo;
    std::unique_ptr<TUntensyaRec> untensya;
    std::unique_ptr<THacyakuchiRec> hacyakuchi;
    std::unique_ptr<TMusenRec> musen;
    std::unique_ptr<TNippouHederRec> nippouHeder;
    std::unique_ptr<TNippouDetailRec> nippouDetail;
    std::unique_ptr<TNyukinRec> nyukin;
    std::unique_ptr<TKinmuDataRec> kinmu;
    std::unique_ptr<TSeikyusyoRec> seikyusyo;

    void create() {
        tokuisaki = std::make_unique<TTokuisakiRec>(QStringLiteral("M10"));
        busyo = std::make_unique<TBusyoRec>(QStringLiteral("M20"));
        untensya = std::make_unique<TUntensyaRec>(QStringLiteral("M30"));
        hacyakuchi = std::make_unique<THacyakuchiRec>(QStringLiteral("M40"));
        musen = std::make_unique<TMusenRec>(QStringLiteral("M50"));
        nippouHeder = std::make_unique<TNippouHederRec>(QStringLiteral("T10"));
        nippouDetail = std::make_unique<TNippouDetailRec>(QStringLiteral("T11"));
        nyukin = std::make_unique<TNyukinRec>(QStringLiteral("T20"));
        kinmu = std::make_unique<TKinmuDataRec>(QStringLiteral("T30"));
        seikyusyo = std::make_unique<TSeikyusyoRec>(QStringLiteral("T40"));
    }

    // The history purge of steps 2 to 11, in that order.
    TTblRec *historyTable(int index) const {
        TTblRec *const tables[] = {tokuisaki.get(),    busyo.get(),  untensya.get(),
                                   hacyakuchi.get(),   musen.get(),  nippouHeder.get(),
                                   nippouDetail.get(), nyukin.get(), kinmu.get(),
                                   seikyusyo.get()};
        return tables[index];
    }
};

constexpr int kFirstHistoryStep = 2;
constexpr int kHistoryTables = 10;

// A tax correction kept from earlier versions: every report's tax as ten yen per tax count.
// Best effort only: a failure leaves the reports as they are and the carry-over goes on (the
// statement's own changes are undone by the database, the transaction stays usable).
void correctReportTax() {
    try {
        query::SetReportTaxFromCounts();
    } catch (const std::exception &e) {
        WriteActionLogQuietly(QStringLiteral("データ繰越 税額補正をスキップ: ") +
                              QString::fromStdString(e.what()));
    }
}

} // namespace

QDate KurikoshiCutoff(const QDate &today, double editblock) {
    return EditPeriodStart(today, editblock);
}

double KurikoshiEditBlock() {
    return EditPeriodMonths();
}

QString KurikoshiQuestion(const QDate &cutoff) {
    return QStringLiteral("繰越処理を実行してもよろしいですか？\r\n") + cutoffText(cutoff) +
           QStringLiteral("より古い過去データは、") + QStringLiteral("\r\n") +
           QStringLiteral("集計専用データとして保護されます") + QStringLiteral("\r\n") +
           QStringLiteral("※保存期間はコントロールマスタで調整してください") +
           QStringLiteral("\r\n") + QStringLiteral("※一度保護されたデータは編集できません");
}

bool DataKurikoshi(const QDate &cutoff, const KurikoshiProgress &progress) {
    if (!DM)
        throw std::logic_error("DataKurikoshi: no data module installed");
    TDM &dm = *DM;
    db::Transaction &transaction = dm.FDTransaction1;
    if (transaction.isActive())
        throw std::logic_error("DataKurikoshi: the data module's transaction is already active");

    WriteActionLogQuietly(QStringLiteral("データ繰越処理開始[") + cutoffText(cutoff) +
                          QStringLiteral("]"));
    try {
        transaction.start();
    } catch (const std::exception &e) {
        WriteActionLogQuietly(QStringLiteral("データ繰越処理失敗: ") +
                              QString::fromStdString(e.what()));
        return false;
    }

    const auto step = [&progress](int number) {
        if (progress)
            progress(number);
    };

    KurikoshiRecords records;
    int current = 0;
    try {
        // The invoices are archived and the balances carried into the customers: no billing run
        // or issue of invoices on another PC meanwhile (BillingClaim.h).
        TakeBillingClaim();
        step(current);
        correctReportTax();

        step(current = 1);
        records.create();

        for (int i = 0; i < kHistoryTables; ++i) {
            step(current = kFirstHistoryStep + i);
            records.historyTable(i)->Rec_Refresh();
        }

        step(current = 12);
        records.nippouHeder->OldDataDel(cutoff);
        step(current = 13);
        records.nippouDetail->OldDataDel(cutoff);
        step(current = 14);
        records.nyukin->OldDataDel(cutoff);
        step(current = 15);
        records.kinmu->OldDataDel(cutoff);
        step(current = 16);
        records.seikyusyo->OldDataDel(cutoff);

        transaction.commit();
    } catch (const std::exception &e) {
        // Silent for the clerk: the failing record wrote Error.SQL. A failed commit leaves the
        // transaction active, so the rollback is needed in that case too.
        transaction.rollback();
        WriteActionLogQuietly(QStringLiteral("データ繰越処理失敗[step ") +
                              QString::number(current) + QStringLiteral("]: ") +
                              QString::fromStdString(e.what()));
        return false;
    } catch (...) {
        transaction.rollback();
        WriteActionLogQuietly(QStringLiteral("データ繰越処理失敗[step ") +
                              QString::number(current) + QStringLiteral("]"));
        return false;
    }
    WriteActionLogQuietly(QStringLiteral("データ繰越処理完了[") + cutoffText(cutoff) +
                          QStringLiteral("]"));
    return true;
}

} // namespace vornex
