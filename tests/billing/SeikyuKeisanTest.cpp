// The billing calculation on small, hand-made histories: what each step makes of them, the
// progress it reports, the order of recomputation and the rollback of a failed run.

#include "BillingSupport.h"

#include <QDir>

#include <stdexcept>

namespace vornex::test {
namespace {

const QDate kApril(2024, 4, 30);
const QDate kMay(2024, 5, 31);
const QDate kJune(2024, 6, 30);

Invoice OnlyInvoice(const QString &customer, const QDate &date) {
    for (const Invoice &inv : LiveInvoices())
        if (inv.customer == customer && inv.date == date)
            return inv;
    ADD_FAILURE() << "no invoice of " << customer.toStdString() << " on "
                  << date.toString(Qt::ISODate).toStdString();
    return {};
}

QString Note(double code) {
    return Query(QStringLiteral("SELECT T40_SYSINFO FROM T40V WHERE T40_CODE = :c"),
                 {{QStringLiteral("c"), code}})
        .value(0, 0)
        .toString()
        .trimmed();
}

// A live invoice as it stands before a run, committed.
void AddInvoice(double code, const QString &customer, const QDate &date, double kuri, double nyuu,
                double uri, int calc) {
    Exec(QStringLiteral("INSERT INTO T40 (T40_CODE, T40_DATE, T40_M10_CODE, T40_KURI, T40_NYUU, "
                        "T40_URI, T40_CALC, T40_PRINT, T40_REPRINT) "
                        "VALUES (:c, :d, :m, :k, :n, :u, :calc, 1, 0)"),
         {{QStringLiteral("c"), code},
          {QStringLiteral("d"), Midnight(date)},
          {QStringLiteral("m"), customer},
          {QStringLiteral("k"), kuri},
          {QStringLiteral("n"), nyuu},
          {QStringLiteral("u"), uri},
          {QStringLiteral("calc"), calc}});
}

// A line billed on invoice `invoice`, committed.
void AddBilledLine(double report, double invoice, const QString &customer, const QDate &sdate,
                   double amount) {
    Exec(QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_AMOUNT, T11_SDATE, "
                        "T11_SYSEIF, T11_T40_CODE, T11_KOUSOKU) VALUES "
                        "(:r, 1, :m, :a, :d, 0, :i, 0)"),
         {{QStringLiteral("r"), report},
          {QStringLiteral("m"), customer},
          {QStringLiteral("a"), amount},
          {QStringLiteral("d"), Midnight(sdate)},
          {QStringLiteral("i"), invoice}});
}

class SeikyuKeisanTest : public ::testing::Test {
protected:
    BillingDataModule t;
};

TEST_F(SeikyuKeisanTest, CarriesLastMonthsBalanceIntoAQuietMonth) {
    AddCustomer(QStringLiteral("0001"), 31, 1000);
    AddInvoice(900, QStringLiteral("0001"), kApril, 1000, 0, 2000, 0);
    AddBilledLine(1, 900, QStringLiteral("0001"), kApril, 2000);

    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));

    const Invoice may = OnlyInvoice(QStringLiteral("0001"), kMay);
    EXPECT_EQ(may.kuri, 3000);
    EXPECT_EQ(may.nyuu, 0);
    EXPECT_EQ(may.uri, 0);
    EXPECT_EQ(Note(may.code), QStringLiteral("再計算"));
    ExpectBillingInvariants(kMay, "quiet month");
}

TEST_F(SeikyuKeisanTest, CarryOverAloneCreatesTheNextInvoiceFlagged) {
    AddCustomer(QStringLiteral("0001"), 20);
    AddInvoice(900, QStringLiteral("0001"), QDate(2024, 4, 20), 0, 500, 3500, 0);

    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisan2(kMay));

    const Invoice next = OnlyInvoice(QStringLiteral("0001"), QDate(2024, 5, 20));
    EXPECT_EQ(next.kuri, 3000);
    EXPECT_EQ(next.calc, 1);
    EXPECT_EQ(Note(next.code), QStringLiteral("繰越より作成"));
}

TEST_F(SeikyuKeisanTest, BillsLinesAndPaymentsUpToTheBillingDate) {
    AddCustomer(QStringLiteral("0001"), 31);
    WriteReport(
        1, {{QStringLiteral("0001"), kMay, 12000, 500}, {QStringLiteral("0001"), kJune, 3000, 0}});
    // Received in May, settled on the June invoice: credited by the May run already.
    WritePayment(1, {QStringLiteral("0001"), QDate(2024, 5, 28), kJune, 4000});

    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));
    ExpectBillingInvariants(kMay, "May");
    const Invoice may = OnlyInvoice(QStringLiteral("0001"), kMay);
    EXPECT_EQ(may.uri, 12500);
    const Invoice june = OnlyInvoice(QStringLiteral("0001"), kJune);
    EXPECT_EQ(june.kuri, 12500);
    EXPECT_EQ(june.nyuu, 4000);
    EXPECT_EQ(june.uri, 0) << "the June line waits for a run that reaches its closing date";

    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kJune));
    ExpectBillingInvariants(kJune, "June");
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kJune).uri, 3000);
}

TEST_F(SeikyuKeisanTest, NotesTheChangeOfAnEditedLineAndRecomputesLaterInvoices) {
    AddCustomer(QStringLiteral("0001"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 12000, 0}});
    WriteReport(2, {{QStringLiteral("0001"), kJune, 1000, 0}});
    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kJune));

    WriteReport(1, {{QStringLiteral("0001"), kMay, 12500, 0}});
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kJune));

    const Invoice may = OnlyInvoice(QStringLiteral("0001"), kMay);
    EXPECT_EQ(Note(may.code), QStringLiteral("再計算、売上(12000->12500)"));
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kJune).kuri, 12500);
    ExpectBillingInvariants(kJune, "after the edit");
}

// Recomputing in number order would take the June invoice (lower number) first and carry the
// stale balance of the May invoice (higher number) into it.
TEST_F(SeikyuKeisanTest, RecomputesAnEarlierInvoiceWithAHigherNumberFirst) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddInvoice(100, QStringLiteral("0001"), kJune, 0, 0, 0, 1);
    AddInvoice(200, QStringLiteral("0001"), kMay, 0, 0, 0, 1);
    AddBilledLine(1, 200, QStringLiteral("0001"), kMay, 7000);

    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kJune));

    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kJune).kuri, 7000);
    ExpectBillingInvariants(kJune, "earlier invoice with the higher number");
}

// Deleting a line flags only its own invoice; the change of its balance must still reach the
// customer's later invoices.
TEST_F(SeikyuKeisanTest, CarriesADeletedLinesChangeIntoLaterInvoices) {
    AddCustomer(QStringLiteral("0001"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kApril, 2000, 0}});
    WriteReport(2, {{QStringLiteral("0001"), kApril, 5000, 0}});
    WriteReport(3, {{QStringLiteral("0001"), kMay, 1000, 0}});
    WriteReport(4, {{QStringLiteral("0001"), kJune, 1000, 0}});
    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kJune));
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kJune).kuri, 8000);

    DeleteReport(2);
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kJune));

    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kMay).kuri, 2000);
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kJune).kuri, 3000);
    ExpectBillingInvariants(kJune, "after the delete");
}

// A changed payment keeps its invoice while it waits; when a later run credits it elsewhere,
// the invoice it left must lose it.
TEST_F(SeikyuKeisanTest, RecomputesTheInvoiceAPaymentWasMovedFrom) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 9000, 0}});
    WritePayment(1, {QStringLiteral("0001"), QDate(2024, 5, 10), kMay, 4000});
    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));

    // Re-entered for another customer and received in June: still on the May invoice.
    WritePayment(1, {QStringLiteral("0002"), QDate(2024, 6, 10), kJune, 4000});
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kMay).nyuu, 4000);

    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kJune));
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kMay).nyuu, 0);
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0002"), kJune).nyuu, 4000);
    ExpectBillingInvariants(kJune, "after the move");
}

// A line entered while the customer closed on the 20th, billed after the closing day became
// the 31st: it goes onto the invoice of the 31st that exists already, not a second one.
TEST_F(SeikyuKeisanTest, BillsALineOfAFormerClosingDayOntoTheExistingInvoice) {
    AddCustomer(QStringLiteral("0001"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 3000, 0}});
    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));
    WriteReport(2, {{QStringLiteral("0001"), QDate(2024, 5, 20), 1000, 0}});

    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));

    ASSERT_EQ(LiveInvoices().size(), 1);
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kMay).uri, 4000);
    ExpectBillingInvariants(kMay, "former closing day");
}

TEST_F(SeikyuKeisanTest, MovesAnInvoiceThatHoldsNothingIntoHistory) {
    AddCustomer(QStringLiteral("0001"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 2000, 0}});
    TSeikyuKeisan keisan;
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));
    const double code = OnlyInvoice(QStringLiteral("0001"), kMay).code;

    DeleteReport(1);
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));

    EXPECT_TRUE(LiveInvoices().isEmpty());
    EXPECT_GT(Query(QStringLiteral("SELECT count(*) FROM T40 WHERE T40_CODE = :c"),
                    {{QStringLiteral("c"), code}})
                  .value(0, 0)
                  .toInt(),
              0)
        << "kept as history";
}

TEST_F(SeikyuKeisanTest, ReportsStepTitlesAndProgress) {
    AddCustomer(QStringLiteral("0001"), 31);
    WriteReport(1,
                {{QStringLiteral("0001"), kMay, 2000, 0}, {QStringLiteral("0002"), kMay, 1000, 0}});
    QList<SeikyuKeisanProgress> seen;
    TSeikyuKeisan keisan([&](const SeikyuKeisanProgress &p) { seen << p; });
    ASSERT_TRUE(keisan.SeikyuuDataKeisann(kMay));

    QStringList titles;
    for (const SeikyuKeisanProgress &p : seen) {
        EXPECT_EQ(p.overallMax, 5);
        EXPECT_LE(p.stepPosition, p.stepMax);
        if (titles.isEmpty() || titles.last() != p.stepTitle)
            titles << p.stepTitle;
    }
    EXPECT_EQ(titles,
              (QStringList{QString(), TSeikyuKeisan::kTitleKurikoshi, TSeikyuKeisan::kTitleUriage,
                           TSeikyuKeisan::kTitleNyukin, TSeikyuKeisan::kTitleKagami,
                           TSeikyuKeisan::kTitleSeiri, QString()}));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.last().running);
    EXPECT_EQ(seen.last().overallPosition, 5);
    bool stepBFull = false;
    for (const SeikyuKeisanProgress &p : seen)
        stepBFull |=
            p.stepTitle == TSeikyuKeisan::kTitleUriage && p.stepMax == 2 && p.stepPosition == 2;
    EXPECT_TRUE(stepBFull) << "two (customer, closing date) rows walked in step B";

    seen.clear();
    ASSERT_TRUE(keisan.SeikyuuDataKeisan2(kJune));
    for (const SeikyuKeisanProgress &p : seen) {
        EXPECT_EQ(p.overallMax, 1);
        EXPECT_TRUE(p.stepTitle.isEmpty());
    }
    EXPECT_EQ(seen.last().overallPosition, 1);
}

// A write that fails for one customer never leaves the others unbilled behind a run reported
// as done: the whole run is rolled back and the clerk is told which customer could not be
// billed.
struct CustomerFailureCase {
    const char *name;
    const char *trigger;  // created on the test database
    const char *customer; // the customer named
};

class CustomerFailureTest : public SeikyuKeisanTest,
                            public ::testing::WithParamInterface<CustomerFailureCase> {};

TEST_P(CustomerFailureTest, RollsTheWholeRunBackAndNamesTheCustomer) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    AddCustomer(QStringLiteral("0003"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 2000, 0},
                    {QStringLiteral("0002"), kMay, 900, 0},
                    {QStringLiteral("0003"), kMay, 500, 0}});
    WritePayment(1, {QStringLiteral("0001"), QDate(2024, 5, 10), kMay, 1500});
    WritePayment(2, {QStringLiteral("0003"), QDate(2024, 5, 12), kMay, 300});
    Exec(QString::fromUtf8(GetParam().trigger));
    t.clearErrorSql();
    const QStringList before = BillingSnapshot();

    TSeikyuKeisan keisan;
    EXPECT_FALSE(keisan.SeikyuuDataKeisann(kMay));

    EXPECT_TRUE(t.errorSqlWritten());
    EXPECT_EQ(BillingSnapshot(), before) << "nothing of the run stays";
    const QString customer = QString::fromUtf8(GetParam().customer);
    EXPECT_TRUE(keisan.FailureMessage().contains(QStringLiteral("得意先 ") + customer +
                                                 QStringLiteral(" 得意先") + customer))
        << keisan.FailureMessage().toStdString();
    EXPECT_TRUE(keisan.FailureMessage().contains(QStringLiteral("取り消しました")))
        << keisan.FailureMessage().toStdString();
    EXPECT_FALSE(DM->FDTransaction1.isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CustomerFailureTest,
    ::testing::Values(
        // The assignments of 0001 come before it in the same send.
        CustomerFailureCase{"LinesOfTheSecondCustomer",
                            "CREATE TRIGGER TEST_FAIL_SECOND FOR T11 BEFORE UPDATE AS\n"
                            "BEGIN\n"
                            "  IF (NEW.T11_M10_CODE = '0002') THEN EXCEPTION E_TEST_FAILURE;\n"
                            "END",
                            "0002"},
        // The lines were assigned by the step before.
        CustomerFailureCase{"PaymentsOfTheLastCustomer",
                            "CREATE TRIGGER TEST_FAIL_PAYMENT FOR T20 BEFORE UPDATE AS\n"
                            "BEGIN\n"
                            "  IF (NEW.T20_M10_CODE = '0003') THEN EXCEPTION E_TEST_FAILURE;\n"
                            "END",
                            "0003"},
        CustomerFailureCase{"NewInvoiceOfTheFirstCustomer",
                            "CREATE TRIGGER TEST_FAIL_NEW FOR T40 BEFORE INSERT AS\n"
                            "BEGIN\n"
                            "  IF (NEW.T40_M10_CODE = '0001') THEN EXCEPTION E_TEST_FAILURE;\n"
                            "END",
                            "0001"}),
    [](const ::testing::TestParamInfo<CustomerFailureCase> &info) { return info.param.name; });

// Texts travel to the database with the characters that separate the queued writes.
TEST_F(SeikyuKeisanTest, BillsACustomerWhoseCodeHoldsSeparators) {
    const QString odd = QStringLiteral("%3B;");
    AddCustomer(odd, 31);
    WriteReport(1, {{odd, kMay, 1200, 30}});

    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(kMay));

    const Invoice may = OnlyInvoice(odd, kMay);
    EXPECT_EQ(may.uri, 1230);
    EXPECT_EQ(Note(may.code), QStringLiteral("再計算、売上(0->1230)"));
}

// A failure escaping any step leaves every table as it was before the run.
struct FailureCase {
    const char *name;
    int step;             // index into the step titles
    bool raiseInDatabase; // a database error on updating an invoice, else the window fails
};

class RollbackTest : public SeikyuKeisanTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RollbackTest, LeavesTheDatabaseAsBefore) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 20, 800);
    AddInvoice(900, QStringLiteral("0001"), kApril, 1000, 0, 2000, 0);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 2000, 100},
                    {QStringLiteral("0002"), QDate(2024, 5, 20), 1000, 0}});
    WritePayment(1, {QStringLiteral("0001"), QDate(2024, 5, 10), kMay, 1500});
    TSeikyuKeisan first;
    ASSERT_TRUE(first.SeikyuuDataKeisann(kMay));
    // Work for every step of the June run: a carry-over, an edited and a new line, a payment,
    // recomputations and an invoice that empties.
    WriteReport(1, {{QStringLiteral("0001"), kMay, 2500, 100}});
    WriteReport(2, {{QStringLiteral("0001"), kJune, 700, 0}});
    WritePayment(2, {QStringLiteral("0001"), QDate(2024, 6, 3), kJune, 300});
    Exec(QStringLiteral("UPDATE T40 SET T40_CALC = 1 WHERE T40_HISTORY = 0"));
    t.clearErrorSql();
    const QStringList before = BillingSnapshot();

    const QStringList titles = {TSeikyuKeisan::kTitleKurikoshi, TSeikyuKeisan::kTitleUriage,
                                TSeikyuKeisan::kTitleNyukin, TSeikyuKeisan::kTitleKagami,
                                TSeikyuKeisan::kTitleSeiri};
    const FailureCase c = GetParam();
    bool armed = false;
    TSeikyuKeisan keisan([&](const SeikyuKeisanProgress &p) {
        if (p.stepTitle != titles.at(c.step))
            return;
        if (c.raiseInDatabase && !armed) {
            armed = true;
            FailInThisTransaction(QStringLiteral("T40"));
        } else if (!c.raiseInDatabase && p.overallPosition == c.step + 1) {
            // The step's last report, once all its work is done.
            throw std::runtime_error("window failed");
        }
    });
    EXPECT_FALSE(keisan.SeikyuuDataKeisann(kJune));

    EXPECT_EQ(BillingSnapshot(), before);
    EXPECT_FALSE(DM->FDTransaction1.isActive());
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, RollbackTest,
    ::testing::Values(FailureCase{"CarryOverStep", 0, false}, FailureCase{"LinesStep", 1, false},
                      FailureCase{"PaymentsStep", 2, false}, FailureCase{"RecomputeStep", 3, false},
                      FailureCase{"TidyStep", 4, false},
                      FailureCase{"InvoiceUpdateInLinesStep", 1, true},
                      FailureCase{"InvoiceUpdateInRecomputeStep", 3, true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

// Failures that would leave wrong invoices end the run: written to Error.SQL, everything rolled
// back, and no invoice numbered 0.
struct EndingFailure {
    const char *name;
    const char *trigger; // created on the test database; fails while the session says so
};

class EndingFailureTest : public SeikyuKeisanTest,
                          public ::testing::WithParamInterface<EndingFailure> {};

TEST_P(EndingFailureTest, RollsTheRunBackWithAnErrorReport) {
    AddCustomer(QStringLiteral("0001"), 31);
    // A later invoice, which the new May invoice must flag.
    AddInvoice(900, QStringLiteral("0001"), kJune, 0, 0, 700, 0);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 2000, 0}});
    Exec(QString::fromUtf8(GetParam().trigger));
    t.clearErrorSql();
    const QStringList before = BillingSnapshot();
    Query(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'TEST_FAIL', 'yes') "
                         "FROM RDB$DATABASE"));

    EXPECT_FALSE(TSeikyuKeisan().SeikyuuDataKeisann(kMay));

    EXPECT_TRUE(t.errorSqlWritten());
    EXPECT_EQ(BillingSnapshot(), before);
    EXPECT_EQ(
        Query(QStringLiteral("SELECT count(*) FROM T40 WHERE T40_CODE = 0")).value(0, 0).toInt(),
        0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EndingFailureTest,
    ::testing::Values(
        // Both the reservation and the single draw of invoice numbers fail.
        EndingFailure{"InvoiceNumberDraw",
                      "CREATE TRIGGER TEST_FAIL_COUNTER FOR C30 BEFORE INSERT OR UPDATE AS\n"
                      "BEGIN\n"
                      "  IF (RDB$GET_CONTEXT('USER_SESSION', 'TEST_FAIL') = 'yes' and\n"
                      "      COALESCE(NEW.C30_KBN, '') = '09') THEN\n"
                      "    EXCEPTION E_TEST_FAILURE;\n"
                      "END"},
        // A new invoice cannot be stored: the lines already pointed at its number must not
        // stay committed.
        EndingFailure{"InvoiceInsert",
                      "CREATE TRIGGER TEST_FAIL_INSERT FOR T40 BEFORE INSERT AS\n"
                      "BEGIN\n"
                      "  IF (RDB$GET_CONTEXT('USER_SESSION', 'TEST_FAIL') = 'yes') THEN\n"
                      "    EXCEPTION E_TEST_FAILURE;\n"
                      "END"},
        // Setting an invoice's recalculation flag fails; its history shift does not.
        EndingFailure{"RecalculationFlag",
                      "CREATE TRIGGER TEST_FAIL_FLAG FOR T40 BEFORE UPDATE AS\n"
                      "BEGIN\n"
                      "  IF (RDB$GET_CONTEXT('USER_SESSION', 'TEST_FAIL') = 'yes' and\n"
                      "      NEW.T40_HISTORY = OLD.T40_HISTORY and NEW.T40_CALC = 1) THEN\n"
                      "    EXCEPTION E_TEST_FAILURE;\n"
                      "END"}),
    [](const ::testing::TestParamInfo<EndingFailure> &info) { return info.param.name; });

// The action log is a trace: a line that cannot be written does not undo the run.
TEST_F(SeikyuKeisanTest, AnActionLogThatCannotBeWrittenDoesNotRollTheRunBack) {
    AddCustomer(QStringLiteral("0001"), 31);
    WriteReport(1, {{QStringLiteral("0001"), kMay, 2000, 0}});
    const QString log = t.folder().file(QStringLiteral("action.log"));
    QFile::remove(log);
    ASSERT_TRUE(QDir().mkpath(log)) << "a folder where the log file would go";

    EXPECT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(kMay));
    EXPECT_EQ(OnlyInvoice(QStringLiteral("0001"), kMay).uri, 2000);
    QDir(log).removeRecursively();
}

} // namespace
} // namespace vornex::test
