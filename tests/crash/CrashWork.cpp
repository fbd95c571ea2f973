// A clerk's work chosen by a seeded random generator, for the crash harness: daily reports saved
// new and edited (header, the day's work record, the credit-sale lines, as the entry screen
// saves), payment vouchers saved new and edited, customers saved, billing runs, carry-overs and
// backups. Each save goes through the record classes in one transaction; the journal says what
// was about to commit and what did.

#include "CrashWork.h"

#include "Common.h"
#include "DM_Kinmu.h"
#include "DM_Nippou.h"
#include "DM_Nyukin.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "Kurikoshi.h"
#include "SeikyuKeisan.h"
#include "Statement.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>
#include <random>

namespace vornex::crash {
namespace {

using Params = QList<std::pair<QString, Value>>;

DataSet Query(const QString &sql, const Params &params = {}) {
    db::Statement statement(DM->FDConnection1, sql);
    for (const auto &[name, value] : params)
        statement.setParam(name, value);
    return statement.open();
}

QString Whole(double value) {
    return QString::number(qint64(std::llround(value)));
}

// "<live headers>/<live lines>/<sum of the lines' fares and tolls>" of a daily report.
QString ReportState(double code) {
    const Params p = {{QStringLiteral("c"), code}};
    const DataSet h = Query(QStringLiteral("SELECT count(*) FROM T10V WHERE T10_CODE = :c"), p);
    const DataSet l = Query(QStringLiteral("SELECT count(*), coalesce(sum(T11_AMOUNT), 0) + "
                                           "coalesce(sum(T11_KOUSOKU), 0) FROM T11V "
                                           "WHERE T11_CODE = :c"),
                            p);
    return QStringLiteral("%1/%2/%3")
        .arg(h.value(0, 0).toInt())
        .arg(l.value(0, 0).toInt())
        .arg(Whole(l.value(0, 1).toDouble()));
}

// "<live lines>/<sum of the amounts>" of a payment voucher.
QString VoucherState(double code) {
    const DataSet l = Query(QStringLiteral("SELECT count(*), coalesce(sum(T20_AMOUNT), 0) "
                                           "FROM T20V WHERE T20_CODE = :c"),
                            {{QStringLiteral("c"), code}});
    return QStringLiteral("%1/%2").arg(l.value(0, 0).toInt()).arg(Whole(l.value(0, 1).toDouble()));
}

// The live name; names hold no spaces (the journal splits at them).
QString CustomerState(const QString &code) {
    const DataSet rows = Query(QStringLiteral("SELECT M10_NAME FROM M10V WHERE M10_CODE = :c"),
                               {{QStringLiteral("c"), code}});
    return rows.rowCount() == 1 ? rows.value(0, 0).toString().trimmed()
                                : QStringLiteral("<%1-live-rows>").arg(rows.rowCount());
}

class Worker {
public:
    Worker(quint32 seed, Journal &journal, const QDate &lastDay, const QDate &cutoff)
        : random_(seed), seed_(seed), journal_(journal), lastDay_(lastDay), cutoff_(cutoff) {}

    void run(int saves) {
        customers_ = Query(QStringLiteral("SELECT M10_CODE, M10_SIME FROM M10V ORDER BY 1"));
        vehicles_ = Query(QStringLiteral(
            "SELECT DISTINCT T10_MUSEN, T10_SYARYOU, T10_UNNTENN FROM T10V ORDER BY 1, 2, 3"));
        if (customers_.isEmpty() || vehicles_.isEmpty())
            throw std::runtime_error("the database holds no customers or daily reports");
        journal_.write({QStringLiteral("READY")});
        journal_.write({QStringLiteral("NOTE"), backupState()});
        for (int i = 0; i < saves; ++i) {
            const int pick = below(100);
            WriteActionLog(
                QStringLiteral("crash worker %1: work %2 (%3)").arg(seed_).arg(i).arg(pick));
            if (pick < 35)
                saveReport(0);
            else if (pick < 50)
                saveReport(someLive(QStringLiteral("T10V"), QStringLiteral("T10_CODE"),
                                    QStringLiteral("T10_DATE")));
            else if (pick < 65)
                saveVoucher(0);
            else if (pick < 72)
                saveVoucher(someLive(QStringLiteral("T20V"), QStringLiteral("T20_CODE"),
                                     QStringLiteral("T20_DATE")));
            else if (pick < 82)
                saveCustomer();
            else if (pick < 90)
                bill();
            else if (pick < 94)
                carryOver();
            else
                backup(i);
        }
        journal_.write({QStringLiteral("END")});
    }

private:
    int below(int n) { return int(random_() % quint32(n)); }
    QDate someDay() { return cutoff_.addDays(below(int(cutoff_.daysTo(lastDay_)) + 1)); }
    // Whole yen in tens, never 0.
    double someAmount() { return 10.0 * (1 + below(900)); }

    // A live report or voucher dated on or after the cut-off: a carry-over archives what lies
    // before it, and the harness follows only what the worker saved.
    double someLive(const QString &view, const QString &column, const QString &dateColumn) {
        const DataSet rows =
            Query(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 >= :d ORDER BY 1")
                      .arg(column, view, dateColumn),
                  {{QStringLiteral("d"), QDateTime(cutoff_, QTime(0, 0))}});
        return rows.isEmpty() ? 0.0 : rows.value(below(rows.rowCount()), 0).toDouble();
    }

    // A number drawn from a counter; 0 is a draw that failed (the save then fails too).
    void drawn(const QString &counter, double number) {
        if (number != 0)
            journal_.write({QStringLiteral("NUM"), counter, Whole(number)});
    }

    void begin(const QString &kind, const QString &key, const QString &after,
               const QString &before) {
        journal_.write({QStringLiteral("BEGIN"), kind, key, after, before});
    }
    void done(const QString &kind, const QString &key) {
        journal_.write({QStringLiteral("DONE"), kind, key});
    }

    // A new report (number 0) or report `number` saved again with new lines, as the entry
    // screen saves: the header, the driver's work record of the day, the lines.
    void saveReport(double number) {
        const int vehicle = below(vehicles_.rowCount());
        const QDate day = someDay();
        db::TransactionGuard guard(DM->FDTransaction1);
        TNippouHederRec h(QStringLiteral("T10"));
        if (number != 0) {
            h.RecRead(number, 0);
        } else {
            h.RecRead(0, 0);
            h.GetNewCode();
            number = h.CODES();
            drawn(QStringLiteral("07"), number);
            h.setDATES(day);
            h.setMUSENS(vehicles_.value(vehicle, 0).toString());
            h.setSYARYOUS(vehicles_.value(vehicle, 1).toString());
            h.setUNNTENNS(vehicles_.value(vehicle, 2).toString());
        }
        const QString before = ReportState(number);
        std::vector<std::unique_ptr<TNippouDetailRec>> lines;
        QList<TNippouDetailRec *> written;
        double credit = 0;
        for (int n = 1 + below(30); n > 0; --n) {
            const int c = below(customers_.rowCount());
            auto d = std::make_unique<TNippouDetailRec>(QStringLiteral("T11"));
            d->RecRead(0, 0, 0);
            d->setCODES(number);
            d->setNOS(double(written.size() + 1));
            d->setM10_CODE(customers_.value(c, 0).toString());
            d->setSDATE(TTokuisakiRec::SeikyubiOf(customers_.value(c, 1).toInt(), h.DATES()));
            d->setAMOUNT(someAmount());
            d->setKOUSOKU(below(4) == 0 ? someAmount() : 0.0);
            d->setSYSINFO(QStringLiteral("crash"));
            credit += d->AMOUNT() + d->KOUSOKU();
            written << d.get();
            lines.push_back(std::move(d));
        }
        h.setMISYUU(credit);
        h.setGOUKEI(credit + h.GENSYUU());
        h.setSYSINFO(QStringLiteral("crash"));
        h.EnsureWritten(h.RecWrite());

        TKinmuDataRec k;
        k.RecRead(h.UNNTENNS(), h.DATES(), 0);
        k.setSYUKKIN(QStringLiteral("0800"));
        k.setTAISYA(QStringLiteral("1730"));
        k.setSYSINFO(QStringLiteral("crash"));
        k.EnsureWritten(k.RecWrite());

        TNippouDetailRec().Rec_del(number);
        const int failed = TNippouDetailRec::WriteLines(written);
        if (failed >= 0)
            written.at(failed)->EnsureWritten(false);
        begin(QStringLiteral("R"), Whole(number), ReportState(number), before);
        guard.commit();
        done(QStringLiteral("R"), Whole(number));
    }

    // A new voucher (number 0) or voucher `number` saved again, as the payment entry saves: the
    // stored rows into history (flagging their invoice), then one to three lines.
    void saveVoucher(double number) {
        const int c = below(customers_.rowCount());
        const QDate day = someDay();
        db::TransactionGuard guard(DM->FDTransaction1);
        TNyukinRec p(QStringLiteral("T20"));
        double invoice = 0;
        if (number != 0) {
            p.RecRead(number, 1, 0);
            invoice = p.T40_CODE();
        } else {
            p.RecRead(0, 1, 0);
            p.GetNewCode();
            number = p.CODES();
            drawn(QStringLiteral("08"), number);
        }
        const QString before = VoucherState(number);
        p.Rec_del(number);
        for (int i = 0, n = 1 + below(3); i < n; ++i) {
            p.RecRead(0, i + 1, 0);
            p.setCODES(number);
            p.setLINES(i);
            p.setDATES(day);
            p.setM10_CODE(customers_.value(c, 0).toString());
            p.setKUBUN(i == 0 ? 3 : 7);
            p.setAMOUNT(someAmount());
            p.setSDATE(TTokuisakiRec::SeikyubiOf(customers_.value(c, 1).toInt(), day));
            p.setT40_CODE(invoice);
            p.setSYSINFO(QStringLiteral("crash"));
            p.EnsureWritten(p.RecWrite());
        }
        begin(QStringLiteral("P"), Whole(number), VoucherState(number), before);
        guard.commit();
        done(QStringLiteral("P"), Whole(number));
    }

    // A customer saved with a new name: a new version of the master row.
    void saveCustomer() {
        const QString code = customers_.value(below(customers_.rowCount()), 0).toString();
        db::TransactionGuard guard(DM->FDTransaction1);
        const QString before = CustomerState(code);
        TTokuisakiRec customer;
        customer.RecRead(code, 0);
        customer.setNAMES(QStringLiteral("得意先%1の%2").arg(seed_).arg(below(100000)));
        customer.EnsureWritten(customer.RecWrite());
        begin(QStringLiteral("C"), code, CustomerState(code), before);
        guard.commit();
        done(QStringLiteral("C"), code);
    }

    void bill() {
        const QString key = lastDay_.toString(Qt::ISODate);
        begin(QStringLiteral("B"), key, QStringLiteral("-"), QStringLiteral("-"));
        TSeikyuKeisan calculation;
        const bool ok = calculation.SeikyuuDataKeisann(lastDay_);
        journal_.write({QStringLiteral("DONE"), QStringLiteral("B"), key,
                        ok ? QStringLiteral("ok") : QStringLiteral("failed")});
    }

    void carryOver() {
        const QString key = cutoff_.toString(Qt::ISODate);
        begin(QStringLiteral("K"), key, QStringLiteral("-"), QStringLiteral("-"));
        const bool ok = DataKurikoshi(cutoff_);
        journal_.write({QStringLiteral("DONE"), QStringLiteral("K"), key,
                        ok ? QStringLiteral("ok") : QStringLiteral("failed")});
    }

    // The database's backup state and whether its ".delta" file exists, for the journal.
    QString backupState() {
        const QString delta = DM->DatabaseParam() + QStringLiteral(".delta");
        return QStringLiteral("state=%1,delta=%2")
            .arg(Query(QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE"))
                     .value(0, 0)
                     .toInt())
            .arg(QFileInfo::exists(delta) ? 1 : 0);
    }

    void backup(int i) {
        journal_.write({QStringLiteral("NOTE"), backupState()});
        const QString name = QStringLiteral("crash-%1-%2").arg(seed_).arg(i);
        begin(QStringLiteral("X"), name, QStringLiteral("-"), QStringLiteral("-"));
        const QString file = DM->DataBackup(name);
        journal_.write({QStringLiteral("DONE"), QStringLiteral("X"), name, file,
                        QFileInfo::exists(file) ? QStringLiteral("ok") : QStringLiteral("failed")});
    }

    std::mt19937 random_;
    quint32 seed_;
    Journal &journal_;
    QDate lastDay_;
    QDate cutoff_;
    DataSet customers_;
    DataSet vehicles_;
};

} // namespace

QString SavedState(const QString &kind, const QString &key) {
    if (kind == QLatin1String("R"))
        return ReportState(key.toDouble());
    if (kind == QLatin1String("P"))
        return VoucherState(key.toDouble());
    return CustomerState(key);
}

void RunWork(quint32 seed, Journal &journal, const QDate &lastDay, const QDate &cutoff, int saves) {
    Worker(seed, journal, lastDay, cutoff).run(saves);
}

} // namespace vornex::crash
