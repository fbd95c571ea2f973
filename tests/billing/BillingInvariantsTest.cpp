// Random histories of the clerks' work (reports written, edited and deleted, payments entered,
// changed and deleted, invoices printed) with billing runs in between; after every run the
// billing invariants must hold. Seeded: every run of the test replays the same histories.

#include "BillingSupport.h"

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
    QDate someDay() { return kFirstDay.addDays(below(kDays)); }
    const Customer &someCustomer() { return kCustomers.at(below(int(kCustomers.size()))); }
    // Whole yen in tens, never 0, so that no invoice empties by a line of nothing.
    double someAmount() { return 10.0 * (1 + below(900)); }
    QDate someMonthEnd() {
        const QDate day = someDay();
        return QDate(day.year(), day.month(), day.daysInMonth());
    }

    Line someLine() {
        const Customer &c = someCustomer();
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

class BillingInvariantsTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(BillingInvariantsTest, HoldAfterEveryRunOfARandomHistory) {
    BillingDataModule t;
    for (const Customer &c : kCustomers)
        AddCustomer(c.code, c.closingDay, c.opening);
    History history(GetParam());
    TSeikyuKeisan keisan;
    QList<double> reports;
    QList<double> payments;
    double nextReport = 1;
    double nextPayment = 1;
    int runs = 0;

    const auto runBilling = [&](const QDate &hiduke) {
        ++runs;
        const std::string context = "seed " + std::to_string(GetParam()) + ", run " +
                                    std::to_string(runs) + " for " +
                                    hiduke.toString(Qt::ISODate).toStdString();
        ASSERT_TRUE(keisan.SeikyuuDataKeisann(hiduke)) << context;
        ASSERT_FALSE(t.errorSqlWritten()) << context;
        ExpectBillingInvariants(hiduke, context);
    };

    for (int step = 0; step < 70 && !HasFatalFailure(); ++step) {
        const int what = history.below(100);
        if (what < 28 || reports.isEmpty()) {
            reports << nextReport;
            WriteReport(nextReport++, history.someReport());
        } else if (what < 42) {
            WriteReport(reports.at(history.below(int(reports.size()))), history.someReport());
        } else if (what < 48) {
            DeleteReport(reports.takeAt(history.below(int(reports.size()))));
        } else if (what < 66 || payments.isEmpty()) {
            payments << nextPayment;
            WritePayment(nextPayment++, history.somePayment());
        } else if (what < 74) {
            WritePayment(payments.at(history.below(int(payments.size()))), history.somePayment());
        } else if (what < 79) {
            DeletePayment(payments.takeAt(history.below(int(payments.size()))));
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
}

INSTANTIATE_TEST_SUITE_P(Seeds, BillingInvariantsTest, ::testing::Values(1u, 7u, 2024u));

} // namespace
} // namespace vornex::test
