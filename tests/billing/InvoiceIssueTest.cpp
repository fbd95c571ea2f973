// The invoices as issued for print: an invoice whose customer still has credit-sale lines or
// payments the billing calculation has not put on it is refused, naming the customer, and
// nothing is issued.

#include "BillingSupport.h"
#include "InvoicePrint.h"

#include <functional>

namespace vornex::test {
namespace {

const QDate kMay(2024, 5, 31);

double InvoiceOf(const QString &customer, const QDate &date) {
    return Query(QStringLiteral("SELECT T40_CODE FROM T40V WHERE T40_M10_CODE = :c AND "
                                "T40_DATE = :d"),
                 {{QStringLiteral("c"), customer}, {QStringLiteral("d"), Midnight(date)}})
        .value(0, 0)
        .toDouble();
}

int Printed(double invoice) {
    return Query(QStringLiteral("SELECT T40_PRINT FROM T40V WHERE T40_CODE = :c"),
                 {{QStringLiteral("c"), invoice}})
        .value(0, 0)
        .toInt();
}

struct PendingCase {
    const char *name;
    // What was written after the May run, committed.
    std::function<void()> written;
    bool refused;
};

class InvoiceIssueTest : public ::testing::TestWithParam<PendingCase> {
protected:
    BillingDataModule t;
};

TEST_P(InvoiceIssueTest, RefusesAnInvoiceWithPendingRowsOfItsCustomer) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 2000, 0}});
    WriteReport(2, {{QStringLiteral("0002"), kMay, 700, 0}});
    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(kMay));
    const double invoice = InvoiceOf(QStringLiteral("0001"), kMay);
    ASSERT_NE(invoice, 0);
    GetParam().written();
    const QStringList before = BillingSnapshot();

    if (GetParam().refused) {
        try {
            invoice::InvoiceRows({invoice}, true);
            FAIL() << "an incomplete invoice was printed";
        } catch (const invoice::UnbilledInvoices &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("得意先 0001 得意先0001")))
                << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("0002")));
        }
        EXPECT_EQ(BillingSnapshot(), before) << "nothing issued";
        EXPECT_FALSE(DM->FDTransaction1.isActive());
    } else {
        EXPECT_FALSE(invoice::InvoiceRows({invoice}, true).isEmpty());
        EXPECT_EQ(Printed(invoice), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pending, InvoiceIssueTest,
    ::testing::Values(
        PendingCase{"NothingPending", [] {}, false},
        PendingCase{"LineEditedAfterTheRun",
                    [] {
                        WriteReport(1, {{QStringLiteral("0001"), kMay, 2500, 0}});
                    },
                    true},
        PendingCase{"LineOfAnEarlierClosingDate",
                    [] {
                        WriteReport(3, {{QStringLiteral("0001"), QDate(2024, 4, 30), 100, 0}});
                    },
                    true},
        PendingCase{"PaymentReceivedAndCreditedByTheClosingDate",
                    [] {
                        WritePayment(1, {QStringLiteral("0001"), QDate(2024, 5, 20), kMay, 500});
                    },
                    true},
        PendingCase{"LineOfAnotherCustomer",
                    [] {
                        WriteReport(2, {{QStringLiteral("0002"), kMay, 800, 0}});
                    },
                    false},
        PendingCase{"LineOfALaterClosingDate",
                    [] {
                        WriteReport(3, {{QStringLiteral("0001"), QDate(2024, 6, 30), 100, 0}});
                    },
                    false},
        PendingCase{"PaymentReceivedAfterTheClosingDate",
                    [] {
                        WritePayment(1, {QStringLiteral("0001"), QDate(2024, 6, 3), kMay, 500});
                    },
                    false}),
    [](const ::testing::TestParamInfo<PendingCase> &info) { return info.param.name; });

} // namespace
} // namespace vornex::test
