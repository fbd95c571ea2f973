#include "SeikyuKeisan.h"

#include "BillingClaim.h"
#include "BillingWrites.h"

#include "Common.h"
#include "DataModule.h"
#include "DbError.h"
#include "Statement.h"

#include "Errors.h"
#include "JapaneseText.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTime>

#include <algorithm>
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

// A live invoice (T40V) as the invoice record holds it after reading it, or as a new one.
struct Invoice {
    double code = 0;
    QDate date;
    QString customer;
    double kuri = 0;
    double nyuu = 0;
    double uri = 0;
    // T40_CALC = 0 (not Null, not 1): what the flag of an invoice that rows leave requires.
    bool calcZero = false;
    bool calc = true;
    bool print = false;
    QString sysinfo;
    QDateTime creates;
    QString creater;
};

// A write of the run that failed, with the customer it was for (empty when unknown).
struct WriteFailure {
    db::DbError error;
    QString customer;
};

const QString kRolledBack =
    QStringLiteral("請求計算はすべて取り消しました（どの得意先の請求も変わっていません）。");

// "得意先 0001 山田商事" as far as the customer can still be read.
QString customerLabel(const QString &code) {
    QString name;
    try {
        db::Statement statement(DM->FDConnection1,
                                QStringLiteral("SELECT M10_NAME FROM M10V WHERE M10_CODE = :c"));
        statement.setParam(QStringLiteral("c"), code);
        const DataSet rows = statement.open();
        if (!rows.isEmpty())
            name = rows.value(0, 0).toString().trimmed();
    } catch (const db::DbError &) {
        // The code alone names the customer.
    }
    return QStringLiteral("得意先 ") + code.trimmed() +
           (name.isEmpty() ? QString() : QStringLiteral(" ") + name);
}

QString failureMessage(const WriteFailure &failure) {
    const QString who = failure.customer.isEmpty()
                            ? QStringLiteral("請求書")
                            : customerLabel(failure.customer) + QStringLiteral(" の請求");
    const QString why =
        failure.error.isConflict()
            ? QStringLiteral(
                  "他の端末でこの得意先の伝票などが保存されている途中のため、保存が終わる"
                  "のを待って計算し直しましたが、まだ保存中でした。")
            : failure.error.message();
    return who + QStringLiteral("を計算できませんでした。\n") + why + QLatin1Char('\n') +
           kRolledBack +
           (failure.error.isConflict()
                ? QStringLiteral("\n他の端末の保存が終わってから、もう一度やり直してください。")
                : QString());
}

} // namespace

// The run's books: every live invoice and every customer's closing day and opening balance,
// read once at the start of a run and kept in step with every write of the run, so that the
// look-ups the calculation makes per row (the invoice of a customer and date, the closing date,
// the balance carried) cost no statement. The writes are queued (BillingWrites) and sent
// together at the end of a step. They are the same rows the invoice record writes: RecWrite's
// history shift and insert, SetReCallTokuisaki's flags, SetReCall's flag and the assignment
// updates; statements that could change no row (a history shift of a number never stored, a flag of
// later invoices the customer does not have) are left out.
//
// "<table>_HISTORY+0=0" in the writes keeps Firebird from using the history
// index: nearly every row has history 0, and that index would add a bitmap of all live rows to
// every look-up by customer and date, so each statement would cost as much as the table is long.
struct TSeikyuKeisan::Books {
    struct Customer {
        int sime = 0;
        double opening = 0;
    };

    QHash<double, Invoice> live;
    // Live invoice numbers per customer and closing date, each list in ascending order.
    QHash<QString, QMap<QDate, QList<double>>> byCustomer;
    // Every number T40 holds, live or history.
    QSet<double> stored;
    QHash<QString, Customer> customers;
    // The customer of every invoice number the run has known, live or moved into history by it:
    // the customer a failed write of an invoice is reported for.
    QHash<double, QString> owner;

    // The run's writes, sent at the end of each step (and of each pass of step D).
    BillingWrites writes{DM->FDConnection1, LeftBytes(DM->MyNameIs, TTblRec::kRegisterColumnBytes)};
    db::Statement newCode{DM->FDConnection1, QStringLiteral("select ICD FROM INCICD('09')")};
    // `N` invoice numbers at once: one autonomous commit, which the disk must write before the
    // numbers are known, instead of one per new invoice.
    db::Statement reserve{DM->FDConnection1, QStringLiteral("select ICD FROM INCICD_N('09', :N)")};
    // Numbers reserved for the invoices a step is about to create, in order.
    QList<double> reserved;

    // Reserves `n` invoice numbers. A failure is written to Error.SQL; the invoices then draw
    // their numbers one by one.
    void reserveNumbers(int n) {
        reserved.clear();
        if (n <= 0)
            return;
        reserve.setParam(QStringLiteral("N"), n);
        try {
            const DataSet rows = reserve.open();
            if (rows.isEmpty() || rows.value(0, 0).isNull())
                return;
            const double first = rows.value(0, 0).toDouble();
            for (int i = 0; i < n; ++i)
                reserved << first + i;
        } catch (const db::DbError &e) {
            DM->SqlLogOutput(reserve, e.text());
        }
    }

    // The invoices the rows of a step will create, counted in advance as the step will find
    // them: a row creates an invoice when neither the books nor a row before it has one for
    // its customer and `date(row)`, nor (when `closing` names another date) for that date.
    template <typename DateOf, typename ClosingOf>
    int invoicesToCreate(const DataSet &rows, DateOf date, ClosingOf closing) const {
        QSet<std::pair<QString, QDate>> created;
        int count = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString customer = rows.value(r, 0).toString();
            const auto has = [&](const QDate &d) {
                return search(customer, d) ||
                       created.contains({customer.left(TSeikyusyoRec::kCustomerChars), d});
            };
            const QDate first = date(r);
            if (has(first))
                continue;
            const QDate second = closing(customer, first);
            if (second != first && has(second))
                continue;
            created.insert({customer.left(TSeikyusyoRec::kCustomerChars), second});
            ++count;
        }
        return count;
    }

    void load() {
        DataSet rows = db::Statement(DM->FDConnection1,
                                     QStringLiteral("SELECT T40_CODE, T40_DATE, T40_M10_CODE, "
                                                    "T40_KURI, T40_NYUU, T40_URI, T40_CALC, "
                                                    "T40_PRINT, T40_SYSINFO, T40_CREATES, "
                                                    "T40_CREATER FROM T40V"))
                           .open();
        for (int r = 0; r < rows.rowCount(); ++r) {
            Invoice inv;
            inv.code = rows.value(r, 0).toDouble();
            inv.date = rows.value(r, 1).toDate();
            inv.customer = rows.value(r, 2).toString().left(TSeikyusyoRec::kCustomerChars);
            inv.kuri = rows.value(r, 3).toDouble();
            inv.nyuu = rows.value(r, 4).toDouble();
            inv.uri = rows.value(r, 5).toDouble();
            inv.calcZero = !rows.value(r, 6).isNull() && rows.value(r, 6).toInt() == 0;
            inv.calc = rows.value(r, 6).toInt() == 1;
            inv.print = rows.value(r, 7).toInt() == 1;
            inv.sysinfo = LeftBytes(rows.value(r, 8).toString(), TTblRec::kSysinfoBytes);
            inv.creates = rows.value(r, 9).isNull() ? QDateTime() : rows.value(r, 9).toDateTime();
            inv.creater = LeftBytes(rows.value(r, 10).toString(), TTblRec::kCreaterBytes);
            index(inv);
        }
        rows =
            db::Statement(DM->FDConnection1,
                          QStringLiteral("SELECT DISTINCT T40_CODE FROM T40 WHERE T40_HISTORY>0"))
                .open();
        for (int r = 0; r < rows.rowCount(); ++r)
            stored.insert(rows.value(r, 0).toDouble());
        rows = db::Statement(DM->FDConnection1,
                             QStringLiteral("SELECT M10_CODE, M10_SIME, M10_KURI FROM M10V"))
                   .open();
        for (int r = 0; r < rows.rowCount(); ++r)
            customers.insert(rows.value(r, 0).toString(),
                             {rows.value(r, 1).toInt(),
                              recfield::YenFromCurrency(
                                  recfield::CurrencyFromYen(rows.value(r, 2).toDouble()))});
    }

    void index(const Invoice &inv) {
        owner.insert(inv.code, inv.customer);
        live.insert(inv.code, inv);
        stored.insert(inv.code);
        QList<double> &codes = byCustomer[inv.customer][inv.date];
        codes.insert(std::lower_bound(codes.begin(), codes.end(), inv.code), inv.code);
    }

    void unindex(double code) {
        const auto it = live.constFind(code);
        if (it == live.cend())
            return;
        auto &dates = byCustomer[it->customer];
        QList<double> &codes = dates[it->date];
        codes.removeOne(code);
        if (codes.isEmpty())
            dates.remove(it->date);
        live.erase(it);
    }

    // TSeikyusyoRec::RecSearch: the live invoice of the customer and date with the lowest number.
    const Invoice *search(const QString &customer, const QDate &date) const {
        const auto c = byCustomer.constFind(customer);
        if (c == byCustomer.cend())
            return nullptr;
        const auto d = c->constFind(date);
        if (d == c->cend() || d->isEmpty())
            return nullptr;
        return &live.find(d->first()).value();
    }

    // TTokuisakiRec::GetSeikyubi.
    QDate seikyubi(const QString &customer, const QDate &date) const {
        if (!date.isValid())
            return date;
        const auto it = customers.constFind(customer);
        if (it == customers.cend())
            return date;
        return TTokuisakiRec::SeikyubiOf(it->sime, date);
    }

    // TTokuisakiRec::GetKurikoshi: the balance of the customer's latest live invoice before
    // `date`, else the opening balance, else 0.
    double kurikoshi(const QString &customer, const QDate &date) const {
        const auto c = byCustomer.constFind(customer);
        if (c != byCustomer.cend()) {
            auto d = c->lowerBound(date);
            while (d != c->cbegin()) {
                --d;
                if (d->isEmpty())
                    continue;
                const Invoice &inv = live.find(d->first()).value();
                return inv.kuri - inv.nyuu + inv.uri;
            }
        }
        const auto it = customers.constFind(customer);
        return it == customers.cend() ? 0.0 : it->opening;
    }

    bool hasLater(const QString &customer, const QDate &date) const {
        const auto c = byCustomer.constFind(customer);
        return c != byCustomer.cend() && c->upperBound(date) != c->cend();
    }

    // TSeikyusyoRec::RecSearch's miss: an empty invoice with a fresh number. A number that
    // cannot be drawn ends the run (Error.SQL, rollback): an invoice 0 would gather the rows
    // of every customer whose invoice failed the same way.
    Invoice fresh() {
        Invoice inv;
        inv.date = QDate::currentDate();
        inv.creates = QDateTime::currentDateTime();
        inv.creater = LeftBytes(DM->MyNameIs, TTblRec::kCreaterBytes);
        if (!reserved.isEmpty()) {
            inv.code = reserved.takeFirst();
            return inv;
        }
        try {
            const DataSet rows = newCode.open();
            if (!rows.isEmpty() && !rows.value(0, 0).isNull())
                inv.code = rows.value(0, 0).toDouble();
        } catch (const db::DbError &e) {
            DM->SqlLogOutput(newCode, e.text());
            throw;
        }
        if (inv.code == 0) {
            DM->SqlLogOutput(newCode, QStringLiteral("請求番号を採番できません"));
            throw VornexError(QStringLiteral("請求番号を採番できません"));
        }
        return inv;
    }

    // TSeikyusyoRec::SetReCallTokuisaki.
    void flagLaterOf(const QString &customer, const QDate &date) {
        if (!hasLater(customer, date))
            return;
        const QString note = QStringLiteral("指定日(") +
                             date.toString(QStringLiteral("yyyy/MM/dd")) +
                             QStringLiteral(")以降の再計算");
        writes.flagLater(customer, date, note);
        const auto &dates = byCustomer[customer];
        for (auto d = dates.upperBound(date); d != dates.cend(); ++d)
            for (double code : *d) {
                Invoice &inv = live[code];
                inv.calc = true;
                inv.calcZero = false;
                inv.sysinfo = LeftBytes(note, TTblRec::kSysinfoBytes);
            }
    }

    // The flag SetReCall sets, on an invoice that rows were moved away from.
    void flag(double code) {
        writes.flagOne(code);
        Invoice &inv = live[code];
        inv.calc = true;
        inv.calcZero = false;
    }

    // TSeikyusyoRec::RecWrite: the stored versions one step into history, the invoice as the
    // new live row, the customer's later invoices flagged when it is flagged itself.
    void write(const Invoice &inv) {
        if (stored.contains(inv.code)) {
            writes.shift(inv.code);
            unindex(inv.code);
        }
        // Every written invoice is a print target until it is printed.
        writes.insert(inv.code, inv.date, inv.customer, inv.kuri, inv.nyuu, inv.uri, inv.calc,
                      inv.print, true, inv.sysinfo, inv.creates, inv.creater,
                      QStringLiteral(" 請求データ_保存OK[") + yen(inv.code) + QLatin1Char(']'));
        Invoice written = inv;
        written.calcZero = !inv.calc;
        index(written);
        if (inv.calc)
            flagLaterOf(inv.customer, inv.date);
    }
};

TSeikyuKeisan::TSeikyuKeisan(ProgressCallback progress) : progress_(std::move(progress)) {}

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
    failure_.clear();
    waited_ = false;
    // A transaction of the caller's is neither joined nor ended here.
    if (transaction.isActive())
        return false;
    bool committed = false;
    // A conflict with another PC's save is met after waiting the lock timeout for it: the whole
    // run is tried once more, from a new transaction that sees what that save committed.
    for (int attempt = 1; !committed; ++attempt) {
        const bool lastAttempt = attempt == 2;
        state_ = SeikyuKeisanProgress();
        state_.running = true;
        state_.overallMax = steps;
        const auto rollback = [&] {
            books_.reset();
            transaction.rollback();
        };
        try {
            report();
            transaction.start();
            waited_ = TakeBillingClaim([this] {
                          state_.stepTitle = kBillingWaitingTitle;
                          report();
                      }) ||
                      waited_;
            books_ = std::make_unique<Books>();
            books_->load();
            work();
            books_.reset();
            transaction.commit();
            committed = true;
        } catch (const WriteFailure &failure) {
            rollback();
            if (failure.error.isConflict() && !lastAttempt)
                continue;
            failure_ = failureMessage(failure);
        } catch (const BillingBusy &busy) {
            rollback();
            failure_ = busy.message();
        } catch (const db::DbError &e) {
            rollback();
            if (e.isConflict() && !lastAttempt)
                continue;
            failure_ = QStringLiteral("請求計算を完了できませんでした。\n") + e.message() +
                       QLatin1Char('\n') + kRolledBack;
        } catch (const std::exception &e) {
            rollback();
            failure_ = QStringLiteral("請求計算を完了できませんでした。\n") +
                       QString::fromUtf8(e.what()) + QLatin1Char('\n') + kRolledBack;
        } catch (...) {
            rollback();
            failure_ = QStringLiteral("請求計算を完了できませんでした。\n") + kRolledBack;
        }
        break;
    }
    if (!committed)
        WriteActionLogQuietly(QStringLiteral(" 請求計算_取消[") + failure_ + QLatin1Char(']'));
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
    if (!openSelection(QStringLiteral("SELECT T40_M10_CODE, T40_DATE, T40_KURI, T40_NYUU, T40_URI\n"
                                      "FROM T40V\n"
                                      "WHERE (T40_DATE BETWEEN :keyword1 and :keyword2)\n"
                                      " and (T40_KURI-T40_NYUU+T40_URI)<>0\n"
                                      "ORDER BY T40_CODE"),
                       {{QStringLiteral("keyword1"), midnight(thisMonth.addMonths(-1))},
                        {QStringLiteral("keyword2"), midnight(thisMonth.addDays(-1))}},
                       rows))
        return;
    Books &books = *books_;
    // Step A searches only the customer's next closing date.
    books.reserveNumbers(books.invoicesToCreate(
        rows,
        [&](int r) {
            return books.seikyubi(rows.value(r, 0).toString(),
                                  rows.value(r, 1).toDate().addDays(1));
        },
        [](const QString &, const QDate &date) { return date; }));
    setStepMax(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString customer = rows.value(r, 0).toString();
        const QDate date = rows.value(r, 1).toDate();
        const double balance =
            rows.value(r, 2).toDouble() - rows.value(r, 3).toDouble() + rows.value(r, 4).toDouble();
        const QDate next = books.seikyubi(customer, date.addDays(1));
        if (!books.search(customer, next)) {
            Invoice inv = books.fresh();
            inv.customer = customer.left(TSeikyusyoRec::kCustomerChars);
            inv.date = next;
            inv.kuri = balance;
            inv.sysinfo = QStringLiteral("繰越より作成");
            inv.print = false;
            inv.calc = true;
            books.write(inv);
        }
        advanceStep();
    }
    sendWrites();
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
    const QString pending = QStringLiteral("FROM %2V\n"
                                           "WHERE %3 <= :keyword2\n"
                                           "and ( %1SYSEIF='1' or %1T40_CODE=0)")
                                .arg(p, table, dateColumn);
    DataSet rows;
    // Ordered as DISTINCT sorts them, so that new invoices are numbered as they always were.
    if (!openSelection(QStringLiteral("SELECT DISTINCT %1M10_CODE, %1T40_CODE, %1SDATE\n").arg(p) +
                           pending + QStringLiteral("\nORDER BY 1, 2, 3"),
                       {{QStringLiteral("keyword2"), midnight(hiduke)}}, rows))
        return;
    // The invoices the live rows of each pending customer and closing date point at: rows
    // moved to another invoice leave these with amounts they no longer hold.
    DataSet pointers;
    if (!rows.isEmpty() &&
        !openSelection(QStringLiteral("SELECT DISTINCT a.%1M10_CODE, a.%1SDATE, a.%1T40_CODE\n"
                                      "FROM (SELECT DISTINCT %1M10_CODE, %1SDATE\n")
                               .arg(p) +
                           pending +
                           QStringLiteral(") g\nJOIN %2 a ON a.%1M10_CODE = g.%1M10_CODE and "
                                          "a.%1SDATE = g.%1SDATE and a.%1HISTORY+0 = 0")
                               .arg(p, table),
                       {{QStringLiteral("keyword2"), midnight(hiduke)}}, pointers))
        return;
    using Group = std::pair<QString, QDateTime>;
    QMap<Group, QSet<double>> pointedAt;
    for (int r = 0; r < pointers.rowCount(); ++r)
        pointedAt[{pointers.value(r, 0).toString(), pointers.value(r, 1).toDateTime()}].insert(
            pointers.value(r, 2).toDouble());

    Books &books = *books_;
    books.reserveNumbers(books.invoicesToCreate(
        rows, [&](int r) { return rows.value(r, 2).toDate(); },
        [&](const QString &customer, const QDate &date) {
            return books.seikyubi(customer, date);
        }));
    setStepMax(rows.rowCount());
    const BillingWrites::Kind assignment =
        liveOnly ? BillingWrites::Kind::AssignLines : BillingWrites::Kind::AssignPayments;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString customer = rows.value(r, 0).toString();
        const double invoice = rows.value(r, 1).toDouble();
        const QDate sdate = rows.value(r, 2).toDate();
        const Invoice *found = books.search(customer, sdate);
        const bool fresh = invoice == 0 || !found;
        Invoice inv;
        if (found) {
            inv = *found;
        } else {
            // A closing date that is not the customer's (the closing day was changed) goes to
            // the invoice of the closing date it falls on; when that one exists it is used, so
            // that a customer never has two live invoices on one date.
            const QDate closing = books.seikyubi(customer, sdate);
            if (closing != sdate)
                found = books.search(customer, closing);
            if (found) {
                inv = *found;
            } else {
                inv = books.fresh();
                inv.customer = customer.left(TSeikyusyoRec::kCustomerChars);
                inv.date = closing;
            }
        }
        if (fresh) {
            // An invoice receiving a line it did not hold counts as unprinted again.
            inv.sysinfo = info;
            inv.print = false;
        }
        inv.calc = true;
        QSet<double> &before = pointedAt[{customer, rows.value(r, 2).toDateTime()}];
        for (double code : std::as_const(before)) {
            const auto it = books.live.constFind(code);
            if (code != inv.code && it != books.live.cend() && it->calcZero)
                books.flag(code);
        }
        books.writes.assign(assignment, customer, rows.value(r, 2).toDateTime(), inv.code);
        before = {inv.code};
        books.write(inv);
        advanceStep();
    }
    sendWrites();
}

// Step D: recomputes every flagged invoice. Invoices are taken in order of closing date, so an
// invoice's carry-over is read from a predecessor already recomputed; when a recomputed
// balance changes, the customer's later invoices are flagged and taken in turn (by a further
// pass when they were not flagged at the start of this one). The payments and sales of the
// flagged invoices are summed by one grouped selection per pass.
void TSeikyuKeisan::stepKagami() {
    Books &books = *books_;
    for (;;) {
        DataSet rows;
        if (!openSelection(QStringLiteral("select T40_CODE, T40_M10_CODE, T40_DATE FROM T40V\n"
                                          "where T40_CALC=1\n"
                                          "order by T40_DATE,T40_CODE"),
                           {}, rows))
            return;
        if (rows.isEmpty())
            return;
        const auto sums = [&](const QString &sql) {
            QHash<double, double> amounts;
            db::Statement statement(DM->FDConnection1, sql);
            const DataSet sumRows = statement.open();
            for (int r = 0; r < sumRows.rowCount(); ++r)
                amounts.insert(sumRows.value(r, 0).toDouble(), sumRows.value(r, 1).toDouble());
            return amounts;
        };
        // The same sums as one statement per invoice would give, for all flagged invoices at
        // once: from each flagged invoice to its rows by the invoice-number index.
        const QHash<double, double> paid =
            sums(QStringLiteral("SELECT p.T20_T40_CODE, sum(p.T20_AMOUNT) as amount\n"
                                "FROM T40 i JOIN T20 p ON p.T20_T40_CODE = i.T40_CODE\n"
                                "WHERE i.T40_CALC=1 and i.T40_HISTORY+0=0 and p.T20_HISTORY+0=0\n"
                                "GROUP BY p.T20_T40_CODE"));
        const QHash<double, double> sold = sums(
            QStringLiteral("SELECT l.T11_T40_CODE, sum(l.T11_AMOUNT)+sum(l.T11_KOUSOKU) as amount\n"
                           "FROM T40 i JOIN T11 l ON l.T11_T40_CODE = i.T40_CODE\n"
                           "WHERE i.T40_CALC=1 and i.T40_HISTORY+0=0 and l.T11_HISTORY+0=0\n"
                           "GROUP BY l.T11_T40_CODE"));
        setStepMax(rows.rowCount());
        // A pass that could read none of its invoices would find them flagged again.
        bool readAny = false;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const double code = rows.value(r, 0).toDouble();
            const auto it = books.live.constFind(code);
            if (it == books.live.cend()) {
                advanceStep();
                continue;
            }
            readAny = true;
            Invoice inv = *it;
            const double oldKuri = inv.kuri;
            const double oldNyuu = inv.nyuu;
            const double oldUri = inv.uri;
            inv.calc = false;
            const double kuri = books.kurikoshi(inv.customer, inv.date);
            const double nyuu = paid.value(code);
            const double uri = sold.value(code);
            inv.kuri = kuri;
            inv.nyuu = nyuu;
            inv.uri = uri;
            QString note = QStringLiteral("再計算");
            if (kuri != oldKuri)
                note += QStringLiteral("、繰越(%1->%2)").arg(yen(oldKuri), yen(kuri));
            if (nyuu != oldNyuu)
                note += QStringLiteral("、入金(%1->%2)").arg(yen(oldNyuu), yen(nyuu));
            if (uri != oldUri)
                note += QStringLiteral("、売上(%1->%2)").arg(yen(oldUri), yen(uri));
            inv.sysinfo = LeftBytes(note, TTblRec::kSysinfoBytes);
            books.write(inv);
            if (kuri - nyuu + uri != oldKuri - oldNyuu + oldUri)
                books.flagLaterOf(inv.customer, inv.date);
            advanceStep();
        }
        sendWrites();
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
        const double code = rows.value(r, 0).toDouble();
        books_->writes.shift(code);
        books_->unindex(code);
        advanceStep();
    }
    sendWrites();
}

// A failed write ends the run, whatever its kind: a run that went on without it would leave
// that customer's lines or payments unbilled (and every customer after it in the same send)
// while reporting success, an invoice half written, or lines pointing at an invoice that was
// never stored. The failure is written to Error.SQL and goes to run() with the customer it was
// for, where the whole run is rolled back (and tried once more after a conflict).
void TSeikyuKeisan::sendWrites() {
    using Kind = BillingWrites::Kind;
    BillingWrites &writes = books_->writes;
    const std::optional<BillingWrites::Failure> failure = writes.send();
    if (!failure)
        return;
    writes.logFailure(*failure);
    QString customer = writes.customerOf(*failure);
    if (customer.isEmpty() && (failure->kind == Kind::Shift || failure->kind == Kind::FlagOne))
        customer = books_->owner.value(writes.invoiceOf(*failure));
    throw WriteFailure{failure->error, customer};
}

} // namespace vornex
