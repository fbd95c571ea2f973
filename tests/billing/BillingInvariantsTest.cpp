// Random histories of the clerks' work (reports written, edited and deleted, payments entered,
// changed and deleted, invoices printed, customers' closing days changed) with billing runs and
// data carry-overs in between; after every run the billing invariants must hold, and every
// carry-over must move into the opening balances exactly what it archived. Seeded: every run of
// the test replays the same histories.

#include "BillingSupport.h"
#include "Kurikoshi.h"

#include <QHash>

#include <random>

namespace vornex::test {
namespace {

struct Customer {
    QString code;
    int closingDay;
    double opening;
};

const QList<Customer> kCustomers = {
    {QStringLiteral("0001"), 31, 0}, {QStringLiteral("0002"), 20, 15000},
    {QStringLiteral("0003"), 5, 0},  {QStringLiteral("0004"), 31, 2300},
    {QStringLiteral("0005"), 15, 0}, {QStringLiteral("0006"), 25, 0}};

const QDate kFirstDay(2024, 1, 1);
constexpr int kDays = 182; // January to June

class History {
public:
    explicit History(unsigned seed) : random_(seed) {}

    int below(int n) { return int(random_() % unsigned(n)); }
    // A day the clerk may still type: on or after the last carry-over's cut-off.
    QDate someDay() {
        const QDate end = kFirstDay.addDays(kDays);
        return cutoff_.addDays(below(int(cutoff_.daysTo(end))));
    }
    Customer &someCustomer() { return customers_[below(int(customers_.size()))]; }
    const QDate &cutoff() const { return cutoff_; }
    void setCutoff(const QDate &cutoff) { cutoff_ = cutoff; }
    // Whole yen in tens, never 0, so that no invoice empties by a line of nothing.
    double someAmount() { return 10.0 * (1 + below(900)); }
    QDate someMonthEnd() {
        const QDate day = someDay();
        return QDate(day.year(), day.month(), day.daysInMonth());
    }

    Line someLine() { return someLineOf(someCustomer()); }
    Line someLineOf(const Customer &c) {
        return {c.code, TTokuisakiRec::SeikyubiOf(c.closingDay, someDay()), someAmount(),
                below(4) == 0 ? 10.0 * (1 + below(300)) : 0.0};
    }
    Payment somePayment() {
        const Customer &c = someCustomer();
        const QDate received = someDay();
        // Mostly the period it was received in, sometimes the next one.
        QDate settled = TTokuisakiRec::SeikyubiOf(c.closingDay, received);
        if (below(4) == 0)
            settled = TTokuisakiRec::SeikyubiOf(c.closingDay, settled.addDays(1));
        return {c.code, received, settled, someAmount()};
    }
    QList<Line> someReport() {
        QList<Line> lines;
        for (int n = 1 + below(4); n > 0; --n)
            lines << someLine();
        return lines;
    }

private:
    std::mt19937 random_;
    QList<Customer> customers_ = kCustomers;
    QDate cutoff_ = kFirstDay;
};

// Prints some invoices as the invoice list does after a run: marks them printed and opens the
// next period with their balance.
void PrintSome(History &history, const QDate &hiduke) {
    db::TransactionGuard guard(DM->FDTransaction1);
    TSeikyusyoRec rec;
    for (const Invoice &inv : LiveInvoices()) {
        if (inv.date > hiduke || history.below(3) != 0)
            continue;
        ASSERT_TRUE(rec.RePrintOff(inv.code));
        rec.NextSeikyu(inv.customer, inv.date, inv.balance());
    }
    guard.commit();
}

// Per customer, the billed sales and credited payments of the live rows, keyed by row.
struct LiveRows {
    QHash<QString, std::pair<QString, double>> sales;
    QHash<QString, std::pair<QString, double>> payments;
};

LiveRows BilledLiveRows() {
    LiveRows rows;
    DataSet set = Query(QStringLiteral(
        "SELECT T11_CODE || '/' || T11_NO, T11_M10_CODE, T11_AMOUNT + T11_KOUSOKU FROM T11V "
        "WHERE T11_SYSEIF = 0 and T11_T40_CODE <> 0"));
    for (int r = 0; r < set.rowCount(); ++r)
        rows.sales.insert(set.value(r, 0).toString(),
                          {set.value(r, 1).toString(), set.value(r, 2).toDouble()});
    set = Query(QStringLiteral("SELECT T20_CODE || '/' || T20_LINE, T20_M10_CODE, T20_AMOUNT "
                               "FROM T20V WHERE T20_SYSEIF = 0 and T20_T40_CODE <> 0"));
    for (int r = 0; r < set.rowCount(); ++r)
        rows.payments.insert(set.value(r, 0).toString(),
                             {set.value(r, 1).toString(), set.value(r, 2).toDouble()});
    return rows;
}

QHash<QString, double> OpeningBalances() {
    QHash<QString, double> opening;
    const DataSet rows = Query(QStringLiteral("SELECT M10_CODE, M10_KURI FROM M10V"));
    for (int r = 0; r < rows.rowCount(); ++r)
        opening.insert(rows.value(r, 0).toString(), rows.value(r, 1).toDouble());
    return opening;
}

// Each customer's new opening balance is the old one plus the billed sales minus the credited
// payments the carry-over took out of the working tables.
void ExpectOpeningBalancesTookWhatWasArchived(const LiveRows &before,
                                              const QHash<QString, double> &openingBefore,
                                              const std::string &context) {
    SCOPED_TRACE(context);
    const LiveRows after = BilledLiveRows();
    QHash<QString, double> expected = openingBefore;
    for (auto it = before.sales.cbegin(); it != before.sales.cend(); ++it)
        if (!after.sales.contains(it.key()))
            expected[it->first] += it->second;
    for (auto it = before.payments.cbegin(); it != before.payments.cend(); ++it)
        if (!after.payments.contains(it.key()))
            expected[it->first] -= it->second;
    const QHash<QString, double> opening = OpeningBalances();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(opening.value(it.key()), it.value())
            << "opening balance of " << it.key().toStdString();
}

class BillingInvariantsTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(BillingInvariantsTest, HoldAfterEveryRunOfARandomHistory) {
    BillingDataModule t;
    for (const Customer &c : kCustomers)
        AddCustomer(c.code, c.closingDay, c.opening);
    History history(GetParam());
    TSeikyuKeisan keisan;
    // The reports and payments a clerk may still edit, with the first date each holds.
    QMap<double, QDate> reports;
    QMap<double, QDate> payments;
    double nextReport = 1;
    double nextPayment = 1;
    int runs = 0;
    int carryOvers = 0;
    // Rows a carry-over kept although dated before its cut-off: billed on a later invoice after
    // their customer's closing day changed.
    int keptWithTheirInvoice = 0;

    const auto runBilling = [&](const QDate &hiduke) {
        ++runs;
        const std::string context = "seed " + std::to_string(GetParam()) + ", run " +
                                    std::to_string(runs) + " for " +
                                    hiduke.toString(Qt::ISODate).toStdString();
        ASSERT_TRUE(keisan.SeikyuuDataKeisann(hiduke)) << context;
        ASSERT_FALSE(t.errorSqlWritten()) << context;
        ExpectBillingInvariants(hiduke, context);
    };
    const auto firstDate = [](const QList<Line> &lines) {
        QDate first = lines.first().sdate;
        for (const Line &line : lines)
            first = std::min(first, line.sdate);
        return first;
    };
    const auto pick = [&](const QMap<double, QDate> &vouchers) {
        return std::next(vouchers.cbegin(), history.below(int(vouchers.size()))).key();
    };
    // Billing up to a month end, then the carry-over of everything before that month or the
    // next one, as an office does once the month is invoiced.
    const auto carryOver = [&] {
        const QDate hiduke = history.someMonthEnd();
        runBilling(hiduke);
        if (testing::Test::HasFatalFailure())
            return;
        // Never past June, so that the history keeps days to type.
        const QDate cutoff = history.below(4) != 0 || hiduke.month() == 6
                                 ? QDate(hiduke.year(), hiduke.month(), 1)
                                 : hiduke.addDays(1);
        const std::string context = "seed " + std::to_string(GetParam()) + ", carry-over to " +
                                    cutoff.toString(Qt::ISODate).toStdString();
        const LiveRows before = BilledLiveRows();
        const QHash<QString, double> opening = OpeningBalances();
        ASSERT_TRUE(DataKurikoshi(cutoff)) << context;
        ++carryOvers;
        ExpectOpeningBalancesTookWhatWasArchived(before, opening, context);
        keptWithTheirInvoice +=
            Query(QStringLiteral("SELECT (SELECT count(*) FROM T11V WHERE T11_SDATE < :c) + "
                                 "(SELECT count(*) FROM T20V WHERE T20_SDATE < :c) "
                                 "FROM RDB$DATABASE"),
                  {{QStringLiteral("c"), Midnight(cutoff)}})
                .value(0, 0)
                .toInt();
        ExpectBillingInvariants(hiduke, context);
        history.setCutoff(std::max(history.cutoff(), cutoff));
        for (QMap<double, QDate> *vouchers : {&reports, &payments})
            vouchers->removeIf([&](auto it) { return it.value() < history.cutoff(); });
    };

    for (int step = 0; step < 100 && !HasFatalFailure(); ++step) {
        const int what = history.below(100);
        if (what < 26 || reports.isEmpty()) {
            const QList<Line> lines = history.someReport();
            reports.insert(nextReport, firstDate(lines));
            WriteReport(nextReport++, lines);
        } else if (what < 39) {
            const QList<Line> lines = history.someReport();
            const double report = pick(reports);
            reports[report] = firstDate(lines);
            WriteReport(report, lines);
        } else if (what < 45) {
            const double report = pick(reports);
            reports.remove(report);
            DeleteReport(report);
        } else if (what < 62 || payments.isEmpty()) {
            const Payment payment = history.somePayment();
            payments.insert(nextPayment, payment.received);
            WritePayment(nextPayment++, payment);
        } else if (what < 70) {
            const Payment payment = history.somePayment();
            const double number = pick(payments);
            payments[number] = payment.received;
            WritePayment(number, payment);
        } else if (what < 75) {
            const double number = pick(payments);
            payments.remove(number);
            DeletePayment(number);
        } else if (what < 81) {
            // Mostly while the customer has unbilled fares: a report of its own first.
            Customer &c = history.someCustomer();
            if (history.below(3) != 0) {
                QList<Line> lines;
                for (int n = 1 + history.below(3); n > 0; --n)
                    lines << history.someLineOf(c);
                reports.insert(nextReport, firstDate(lines));
                WriteReport(nextReport++, lines);
            }
            c.closingDay = QList<int>{5, 10, 15, 20, 25, 31}.at(history.below(6));
            ChangeClosingDay(c.code, c.closingDay, history.cutoff().addDays(-1));
        } else if (what < 86) {
            carryOver();
        } else {
            const QDate hiduke = history.someMonthEnd();
            runBilling(hiduke);
            if (!HasFatalFailure())
                PrintSome(history, hiduke);
        }
    }
    if (!HasFatalFailure())
        runBilling(QDate(2024, 6, 30));
    EXPECT_GE(runs, 2);
    EXPECT_GE(carryOvers, 1);
    RecordProperty("carry_overs", carryOvers);
    RecordProperty("rows_kept_with_a_later_invoice", keptWithTheirInvoice);
}

// Seeds 2, 13 and 17 bill fares of a former closing day on a later invoice and then carry over
// between the two dates.
INSTANTIATE_TEST_SUITE_P(Seeds, BillingInvariantsTest,
                         ::testing::Values(1u, 7u, 2024u, 2u, 13u, 17u));

} // namespace
} // namespace vornex::test
