#include "SeikyuKeisan.h"

#include "DataModule.h"
#include "DbError.h"
#include "Statement.h"

#include <QDateTime>
#include <QTime>

#include <utility>

namespace vornex {

const QString TSeikyuKeisan::kTitleKurikoshi = QStringLiteral("先月繰越チェック中...");
const QString TSeikyuKeisan::kTitleUriage = QStringLiteral("売上伝票チェック中...");
const QString TSeikyuKeisan::kTitleNyukin = QStringLiteral("入金伝票チェック中...");
const QString TSeikyuKeisan::kTitleKagami = QStringLiteral("請求書かがみ計算中...");
const QString TSeikyuKeisan::kTitleSeiri = QStringLiteral("データ整理中....");

namespace {

using Params = QList<std::pair<QString, Value>>;

// Dates are stored as timestamps at midnight.
Value midnight(const QDate &date) {
    return QDateTime(date, QTime(0, 0));
}

QString yen(double value) {
    return QString::number(value, 'f', 0);
}

// The single amount of a "sum ... GROUP BY" selection, 0 when it has no row.
double sumOf(const QString &sql, double code) {
    db::Statement statement(DM->FDConnection1, sql);
    statement.setParam(QStringLiteral("keyword"), code);
    const DataSet rows = statement.open();
    return rows.isEmpty() ? 0.0 : rows.value(0, 0).toDouble();
}

} // namespace

TSeikyuKeisan::TSeikyuKeisan(ProgressCallback progress)
    : progress_(std::move(progress)), SeikyusyoRec(std::make_unique<TSeikyusyoRec>()),
      TokuisakiRec(std::make_unique<TTokuisakiRec>(QStringLiteral("M10"))) {}

TSeikyuKeisan::~TSeikyuKeisan() = default;

bool TSeikyuKeisan::SeikyuuDataKeisann(const QDate &Hiduke) {
    return run(5, [&] {
        beginStep(kTitleKurikoshi);
        stepKurikoshi(Hiduke);
        endStep();
        beginStep(kTitleUriage);
        stepUriage(Hiduke);
        endStep();
        beginStep(kTitleNyukin);
        stepNyukin(Hiduke);
        endStep();
        beginStep(kTitleKagami);
        stepKagami();
        endStep();
        beginStep(kTitleSeiri);
        stepSeiri();
        endStep();
    });
}

bool TSeikyuKeisan::SeikyuuDataKeisan2(const QDate &Hiduke) {
    return run(1, [&] {
        beginStep(QString());
        stepKurikoshi(Hiduke);
        endStep();
    });
}

bool TSeikyuKeisan::run(int steps, const std::function<void()> &work) {
    db::Transaction &transaction = DM->FDTransaction1;
    // A transaction of the caller's is neither joined nor ended here.
    if (transaction.isActive())
        return false;
    state_ = SeikyuKeisanProgress();
    state_.running = true;
    state_.overallMax = steps;
    bool committed = false;
    try {
        report();
        transaction.start();
        work();
        transaction.commit();
        committed = true;
    } catch (...) {
        // The caller shows the invoices as they stood before; nothing is reported.
        transaction.rollback();
    }
    state_.running = false;
    state_.stepTitle.clear();
    state_.stepMax = 0;
    state_.stepPosition = 0;
    try {
        report();
    } catch (...) {
        // The run has ended; a failing window cannot change its outcome.
    }
    return committed;
}

void TSeikyuKeisan::beginStep(const QString &title) {
    state_.stepTitle = title;
    state_.stepMax = 0;
    state_.stepPosition = 0;
    report();
}

void TSeikyuKeisan::setStepMax(int rows) {
    state_.stepMax = rows;
    state_.stepPosition = 0;
    report();
}

void TSeikyuKeisan::advanceStep() {
    ++state_.stepPosition;
    report();
}

void TSeikyuKeisan::endStep() {
    ++state_.overallPosition;
    report();
}

void TSeikyuKeisan::report() {
    if (progress_)
        progress_(state_);
}

bool TSeikyuKeisan::openSelection(const QString &sql, const Params &params, DataSet &rows) {
    db::Statement statement(DM->FDConnection1, sql);
    try {
        for (const auto &[name, value] : params)
            statement.setParam(name, value);
        rows = statement.open();
        return true;
    } catch (const db::DbError &e) {
        // A selection that cannot be read ends its step only.
        DM->SqlLogOutput(e, e.message());
        return false;
    }
}

// Step A: every customer with a balance at the end of last month gets an invoice for the next
// period.
void TSeikyuKeisan::stepKurikoshi(const QDate &hiduke) {
    const QDate thisMonth(hiduke.year(), hiduke.month(), 1);
    DataSet rows;
    if (!openSelection(QStringLiteral("SELECT * FROM T40V\n"
                                      "WHERE (T40_DATE BETWEEN :keyword1 and :keyword2)\n"
                                      " and (T40_KURI-T40_NYUU+T40_URI)<>0\n"
                                      "ORDER BY T40_CODE"),
                       {{QStringLiteral("keyword1"), midnight(thisMonth.addMonths(-1))},
                        {QStringLiteral("keyword2"), midnight(thisMonth.addDays(-1))}},
                       rows))
        return;
    setStepMax(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString customer = rows.value(r, u"T40_M10_CODE").toString();
        const QDate date = rows.value(r, u"T40_DATE").toDate();
        const double balance = rows.value(r, u"T40_KURI").toDouble() -
                               rows.value(r, u"T40_NYUU").toDouble() +
                               rows.value(r, u"T40_URI").toDouble();
        const QDate next = TokuisakiRec->GetSeikyubi(customer, date.addDays(1));
        if (!SeikyusyoRec->RecSearch(customer, next)) {
            SeikyusyoRec->setM10_CODE(customer);
            SeikyusyoRec->setDATES(next);
            SeikyusyoRec->setKURI(balance);
            SeikyusyoRec->setSYSINFO(QStringLiteral("繰越より作成"));
            SeikyusyoRec->setPRINT(false);
            SeikyusyoRec->setCALC(true);
            SeikyusyoRec->RecWrite();
        }
        advanceStep();
    }
}

void TSeikyuKeisan::stepUriage(const QDate &hiduke) {
    assignPending(hiduke, QStringLiteral("T11"), QStringLiteral("T11_SDATE"),
                  QStringLiteral("日報より作成"), true);
}

void TSeikyuKeisan::stepNyukin(const QDate &hiduke) {
    // By payment date: a payment received by the billing date is credited even when it is
    // settled on a later closing date. History rows are marked along with the live ones.
    assignPending(hiduke, QStringLiteral("T20"), QStringLiteral("T20_DATE"),
                  QStringLiteral("入金より作成"), false);
}

void TSeikyuKeisan::assignPending(const QDate &hiduke, const QString &table,
                                  const QString &dateColumn, const QString &info, bool liveOnly) {
    const QString p = table + QLatin1Char('_');
    DataSet rows;
    if (!openSelection(QStringLiteral("SELECT DISTINCT %1M10_CODE, %1T40_CODE, %1SDATE\n"
                                      "FROM %2V\n"
                                      "WHERE %3 <= :keyword2\n"
                                      "and ( %1SYSEIF='1' or %1T40_CODE=0)")
                           .arg(p, table, dateColumn),
                       {{QStringLiteral("keyword2"), midnight(hiduke)}}, rows))
        return;
    setStepMax(rows.rowCount());
    db::Statement assign(DM->FDConnection1,
                         QStringLiteral("UPDATE %1 SET %2SYSEIF='0', %2T40_CODE=:keyword3\n"
                                        "WHERE %2M10_CODE=:keyword1 and %2SDATE=:keyword2")
                                 .arg(table, p) +
                             (liveOnly ? QStringLiteral(" and %1HISTORY=0").arg(p) : QString()));
    // Rows moved from another invoice (a payment keeps its invoice while it waits) leave that
    // invoice with amounts it no longer holds: it is flagged for recalculation.
    db::Statement flagPrevious(
        DM->FDConnection1,
        QStringLiteral("UPDATE T40 SET T40_CALC=1\n"
                       "WHERE T40_HISTORY=0 and T40_CALC=0 and T40_CODE<>:keyword3\n"
                       "and T40_CODE IN (SELECT %1T40_CODE FROM %2V\n"
                       "WHERE %1M10_CODE=:keyword1 and %1SDATE=:keyword2)")
            .arg(p, table));
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString customer = rows.value(r, 0).toString();
        const double invoice = rows.value(r, 1).toDouble();
        const QDate sdate = rows.value(r, 2).toDate();
        bool found = SeikyusyoRec->RecSearch(customer, sdate);
        const bool fresh = invoice == 0 || !found;
        if (!found) {
            // A closing date that is not the customer's (the closing day was changed) goes to
            // the invoice of the closing date it falls on; when that one exists it is used, so
            // that a customer never has two live invoices on one date.
            const QDate closing = TokuisakiRec->GetSeikyubi(customer, sdate);
            if (closing != sdate)
                found = SeikyusyoRec->RecSearch(customer, closing);
            if (!found) {
                SeikyusyoRec->setM10_CODE(customer);
                SeikyusyoRec->setDATES(closing);
            }
        }
        if (fresh) {
            // An invoice receiving a line it did not hold counts as unprinted again.
            SeikyusyoRec->setSYSINFO(info);
            SeikyusyoRec->setPRINT(false);
        }
        SeikyusyoRec->setCALC(true);
        assign.setParam(QStringLiteral("keyword1"), customer);
        assign.setParam(QStringLiteral("keyword2"), rows.value(r, 2));
        assign.setParam(QStringLiteral("keyword3"), SeikyusyoRec->CODES());
        flagPrevious.setParam(QStringLiteral("keyword1"), customer);
        flagPrevious.setParam(QStringLiteral("keyword2"), rows.value(r, 2));
        flagPrevious.setParam(QStringLiteral("keyword3"), SeikyusyoRec->CODES());
        flagPrevious.execute();
        try {
            assign.execute();
        } catch (const db::DbError &e) {
            // Ends this step only; what was assigned so far is committed with the rest.
            DM->SqlLogOutput(e, e.message());
            break;
        }
        SeikyusyoRec->RecWrite();
        advanceStep();
    }
}

// Step D: recomputes every flagged invoice. Invoices are taken in order of closing date, so an
// invoice's carry-over is read from a predecessor already recomputed; when a recomputed
// balance changes, the customer's later invoices are flagged and taken in turn (by a further
// pass when they were not flagged at the start of this one).
void TSeikyuKeisan::stepKagami() {
    for (;;) {
        DataSet rows;
        if (!openSelection(QStringLiteral("select T40_CODE, T40_M10_CODE, T40_DATE FROM T40V\n"
                                          "where T40_CALC=1\n"
                                          "order by T40_DATE,T40_CODE"),
                           {}, rows))
            return;
        if (rows.isEmpty())
            return;
        setStepMax(rows.rowCount());
        // A pass that could read none of its invoices would find them flagged again.
        bool readAny = false;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const double code = rows.value(r, 0).toDouble();
            if (!SeikyusyoRec->RecRead(code, 0)) {
                advanceStep();
                continue;
            }
            readAny = true;
            const double oldKuri = SeikyusyoRec->KURI();
            const double oldNyuu = SeikyusyoRec->NYUU();
            const double oldUri = SeikyusyoRec->URI();
            SeikyusyoRec->setCALC(false);
            const QString customer = SeikyusyoRec->M10_CODE();
            const QDate date = SeikyusyoRec->DATES();
            const double kuri = TokuisakiRec->GetKurikoshi(customer, date);
            const double nyuu = sumOf(QStringLiteral("SELECT sum(T20_AMOUNT) as amount\n"
                                                     "FROM T20V\n"
                                                     "WHERE T20_T40_CODE=:keyword\n"
                                                     "GROUP BY T20_T40_CODE"),
                                      code);
            const double uri =
                sumOf(QStringLiteral("SELECT sum(T11_AMOUNT)+sum(T11_KOUSOKU) as amount\n"
                                     "FROM T11V\n"
                                     "WHERE T11_T40_CODE=:keyword\n"
                                     "GROUP BY T11_T40_CODE"),
                      code);
            SeikyusyoRec->setKURI(kuri);
            SeikyusyoRec->setNYUU(nyuu);
            SeikyusyoRec->setURI(uri);
            QString note = QStringLiteral("再計算");
            if (kuri != oldKuri)
                note += QStringLiteral("、繰越(%1->%2)").arg(yen(oldKuri), yen(kuri));
            if (nyuu != oldNyuu)
                note += QStringLiteral("、入金(%1->%2)").arg(yen(oldNyuu), yen(nyuu));
            if (uri != oldUri)
                note += QStringLiteral("、売上(%1->%2)").arg(yen(oldUri), yen(uri));
            SeikyusyoRec->setSYSINFO(note);
            SeikyusyoRec->RecWrite();
            if (kuri - nyuu + uri != oldKuri - oldNyuu + oldUri)
                SeikyusyoRec->SetReCallTokuisaki(customer, date);
            advanceStep();
        }
        if (!readAny)
            return;
    }
}

// Step E: invoices that hold nothing leave the live view.
void TSeikyuKeisan::stepSeiri() {
    DataSet rows;
    if (!openSelection(QStringLiteral("SELECT T40_CODE\n"
                                      "FROM T40V\n"
                                      "WHERE T40_KURI=0 and T40_NYUU=0 and T40_URI=0"),
                       {}, rows))
        return;
    setStepMax(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        SeikyusyoRec->Rec_del(rows.value(r, 0).toDouble());
        advanceStep();
    }
}

} // namespace vornex
