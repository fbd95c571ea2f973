// The demo-data generator on real databases of the program's schema: the same seed gives the
// same company, the rows it reports are the rows it wrote, and what it wrote is consistent the
// way the entry screens keep it (billing dates from the closing days, report totals from the
// lines, corrections as new versions).

#include "DemoData.h"
#include "BillingSupport.h"

#include <QMap>
#include <QSet>

namespace vornex::test {
namespace {

using demo::DemoCounts;
using demo::DemoPlan;
using demo::GenerateDemoData;

const QDate kMay(2024, 5, 1);

int CountOf(const QString &sql, const Params &params = {}) {
    return Query(sql, params).value(0, 0).toInt();
}

// The generated content of the database without the clock-dependent audit columns.
QStringList Content() {
    QStringList lines;
    for (const QString &sql :
         {QStringLiteral("SELECT M10_CODE, M10_NAME, M10_KANA, M10_POST, M10_ADD1, M10_ADD2, "
                         "M10_TEL, M10_SIME, M10_KURI FROM M10 ORDER BY M10_CODE"),
          QStringLiteral("SELECT M30_CODE, M30_NAME, M30_KANA, M30_M20_CODE FROM M30 "
                         "ORDER BY M30_CODE"),
          QStringLiteral("SELECT M50_CODE, M50_SYARYOU, M50_BUSYO FROM M50 ORDER BY M50_CODE"),
          QStringLiteral("SELECT T10_CODE, T10_HISTORY, T10_DATE, T10_MUSEN, T10_UNNTENN, "
                         "T10_MISYUU, T10_GENSYUU, T10_KOUSOKU FROM T10 "
                         "ORDER BY T10_CODE, T10_HISTORY"),
          QStringLiteral("SELECT T11_CODE, T11_NO, T11_HISTORY, T11_M10_CODE, T11_TIKETTO, "
                         "T11_M40_FCD, T11_M40_TCD, T11_AMOUNT, T11_KOUSOKU, T11_SDATE, "
                         "T11_BIKOU FROM T11 ORDER BY T11_CODE, T11_NO, T11_HISTORY"),
          QStringLiteral("SELECT T20_CODE, T20_LINE, T20_HISTORY, T20_DATE, T20_M10_CODE, "
                         "T20_KUBUN, T20_AMOUNT, T20_SDATE, T20_MANKBI FROM T20 "
                         "ORDER BY T20_CODE, T20_LINE, T20_HISTORY")}) {
        const DataSet rows = Query(sql);
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << rows.value(r, c).toString();
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

struct Generated {
    DemoCounts counts;
    QStringList content;
};

Generated GenerateIntoFreshDatabase(const DemoPlan &plan) {
    TestDataModule t;
    Generated g;
    g.counts = GenerateDemoData(plan);
    g.content = Content();
    return g;
}

TEST(DemoDataTest, TheSameSeedGivesTheSameRowsAndAnotherSeedOthers) {
    DemoPlan plan;
    plan.vehicles = 1;
    plan.firstMonth = kMay;
    plan.seed = 11;
    const Generated first = GenerateIntoFreshDatabase(plan);
    const Generated second = GenerateIntoFreshDatabase(plan);
    ASSERT_FALSE(first.content.isEmpty());
    EXPECT_EQ(first.content, second.content);

    plan.seed = 12;
    EXPECT_NE(GenerateIntoFreshDatabase(plan).content, first.content);
}

// Two months of a small company, corrections included, billed month by month: the billing
// invariants hold after each run.
TEST(DemoDataBilling, TheGeneratedMonthsBillConsistently) {
    BillingDataModule t;
    DemoPlan plan;
    plan.vehicles = 1;
    plan.firstMonth = kMay;
    plan.months = 2;
    plan.seed = 9;
    plan.editShare = 0.1;
    plan.deleteShare = 0.05;
    GenerateDemoData(plan);
    TSeikyuKeisan keisan;
    for (const QDate &hiduke : {QDate(2024, 5, 31), QDate(2024, 6, 30)}) {
        ASSERT_TRUE(keisan.SeikyuuDataKeisann(hiduke));
        EXPECT_FALSE(t.errorSqlWritten());
        ExpectBillingInvariants(hiduke, hiduke.toString(Qt::ISODate).toStdString());
    }
    EXPECT_GT(CountOf(QStringLiteral("SELECT count(*) FROM T40V WHERE T40_NYUU > 0")), 0)
        << "payments credited";
}

// The statements a billing run sends follow the invoices it touches, not the lines on them:
// the same customers and closing dates with ten times the lines cost the same statements.
TEST(BillingStatements, DoNotGrowWithTheLinesOfAnInvoice) {
    const auto statementsFor = [](int linesPerCustomer) {
        BillingDataModule t;
        AddCustomer(QStringLiteral("0001"), 31);
        AddCustomer(QStringLiteral("0002"), 20);
        QList<Line> lines;
        for (int i = 0; i < linesPerCustomer; ++i) {
            lines << Line{QStringLiteral("0001"), QDate(2024, 5, 31), 1000.0 + i, 0};
            lines << Line{QStringLiteral("0002"), QDate(2024, 5, 20), 2000.0 + i,
                          i % 3 ? 0 : 500.0};
        }
        WriteReport(1, lines);
        WritePayment(1, {QStringLiteral("0001"), QDate(2024, 5, 10), QDate(2024, 5, 31), 500});
        TSeikyuKeisan keisan;
        db::resetStatementCounts();
        EXPECT_TRUE(keisan.SeikyuuDataKeisann(QDate(2024, 5, 31)));
        const db::StatementCounts counts = db::statementCounts();
        ExpectBillingInvariants(QDate(2024, 5, 31), std::to_string(linesPerCustomer) + " lines");
        return std::pair{counts.runs, counts.prepares};
    };
    EXPECT_EQ(statementsFor(3), statementsFor(30));
}

// What the generator reports is what the live views hold, with and without corrections; the
// corrections leave the history rows a re-saved report or voucher leaves.
struct ShapeCase {
    const char *name;
    double editShare;
    double deleteShare;
    bool corrected; // whether some rows must have been saved again
};

class DemoDataShapeTest : public ::testing::TestWithParam<ShapeCase> {
protected:
    TestDataModule t;
};

TEST_P(DemoDataShapeTest, CountsAndConsistency) {
    const ShapeCase c = GetParam();
    DemoPlan plan;
    plan.vehicles = 2;
    plan.firstMonth = kMay.addDays(13); // any day of the month names the month
    plan.months = 1;
    plan.seed = 5;
    plan.editShare = c.editShare;
    plan.deleteShare = c.deleteShare;
    int lastDone = 0;
    int lastTotal = 0;
    const DemoCounts counts = GenerateDemoData(plan, [&](int done, int total) {
        EXPECT_GT(done, lastDone);
        EXPECT_LE(done, total);
        lastDone = done;
        lastTotal = total;
    });
    EXPECT_EQ(lastDone, lastTotal) << "progress reaches its total";

    EXPECT_EQ(counts.vehicles, 2);
    EXPECT_EQ(counts.customers, 40) << "twenty customers per vehicle";
    EXPECT_EQ(counts.departments, CountOf(QStringLiteral("SELECT count(*) FROM M20V")));
    EXPECT_EQ(counts.drivers, CountOf(QStringLiteral("SELECT count(*) FROM M30V")));
    EXPECT_EQ(counts.vehicles, CountOf(QStringLiteral("SELECT count(*) FROM M50V")));
    EXPECT_EQ(counts.places, CountOf(QStringLiteral("SELECT count(*) FROM M40V")));
    EXPECT_EQ(counts.customers, CountOf(QStringLiteral("SELECT count(*) FROM M10V")));
    EXPECT_EQ(counts.reports, 2 * 31) << "one report per vehicle and day of May";
    EXPECT_EQ(counts.reports, CountOf(QStringLiteral("SELECT count(*) FROM T10V")));
    EXPECT_EQ(counts.lines, CountOf(QStringLiteral("SELECT count(*) FROM T11V")));
    EXPECT_EQ(counts.payments, CountOf(QStringLiteral("SELECT count(*) FROM T20V")));
    EXPECT_GT(counts.lines, counts.reports * 8);
    EXPECT_LT(counts.lines, counts.reports * 22);
    EXPECT_GT(counts.payments, counts.customers / 2) << "most customers pay last month's rides";

    EXPECT_EQ(CountOf(QStringLiteral("SELECT count(*) FROM T10V WHERE T10_DATE < :a "
                                     "OR T10_DATE > :b"),
                      {{QStringLiteral("a"), Midnight(kMay)},
                       {QStringLiteral("b"), Midnight(QDate(2024, 5, 31))}}),
              0)
        << "reports within the month";
    EXPECT_EQ(CountOf(QStringLiteral("SELECT count(*) FROM (SELECT T11_CODE FROM T11V "
                                     "GROUP BY T11_CODE HAVING count(*) > 30 "
                                     "OR max(T11_NO) <> count(*))")),
              0)
        << "at most 30 lines per report, numbered without gaps";
    EXPECT_EQ(CountOf(QStringLiteral("SELECT count(*) FROM T10V h WHERE h.T10_MISYUU <> "
                                     "(SELECT coalesce(sum(T11_AMOUNT + T11_KOUSOKU), 0) "
                                     "FROM T11V WHERE T11_CODE = h.T10_CODE)")),
              0)
        << "each report's credit sales are the sum of its lines";
    EXPECT_EQ(CountOf(QStringLiteral("SELECT count(*) FROM T11V WHERE NOT EXISTS "
                                     "(SELECT 1 FROM M10V WHERE M10_CODE = T11_M10_CODE)")),
              0);
    EXPECT_GT(CountOf(QStringLiteral("SELECT count(*) FROM T11V WHERE T11_KOUSOKU > 0")), 0)
        << "tolls on some lines";

    // Every line is billed on its customer's closing date for the report's day, every payment
    // on the closing date for its payment date.
    QMap<QString, int> closingDay;
    QMap<int, int> customersPerDay;
    const DataSet customers = Query(QStringLiteral("SELECT M10_CODE, M10_SIME FROM M10V"));
    for (int r = 0; r < customers.rowCount(); ++r) {
        closingDay[customers.value(r, 0).toString()] = customers.value(r, 1).toInt();
        ++customersPerDay[customers.value(r, 1).toInt()];
    }
    // Closing days spread over the six days the office uses, the month's end the most common.
    EXPECT_EQ(QSet<int>(customersPerDay.keyBegin(), customersPerDay.keyEnd()),
              (QSet<int>{5, 10, 15, 20, 25, 31}));
    for (auto it = customersPerDay.cbegin(); it != customersPerDay.cend(); ++it)
        if (it.key() != 31) {
            EXPECT_GT(customersPerDay.value(31), it.value()) << "closing day " << it.key();
        }
    const DataSet lines = Query(QStringLiteral(
        "SELECT T11_M10_CODE, T10_DATE, T11_SDATE FROM T11V JOIN T10V ON T10_CODE = T11_CODE"));
    ASSERT_EQ(lines.rowCount(), counts.lines);
    int wrong = 0;
    for (int r = 0; r < lines.rowCount(); ++r)
        wrong +=
            TTokuisakiRec::SeikyubiOf(closingDay.value(lines.value(r, 0).toString()),
                                      lines.value(r, 1).toDate()) != lines.value(r, 2).toDate();
    EXPECT_EQ(wrong, 0) << "lines billed on another date than their customer's closing date";
    const DataSet payments =
        Query(QStringLiteral("SELECT T20_M10_CODE, T20_DATE, T20_SDATE FROM T20V"));
    wrong = 0;
    for (int r = 0; r < payments.rowCount(); ++r)
        wrong += TTokuisakiRec::SeikyubiOf(closingDay.value(payments.value(r, 0).toString()),
                                           payments.value(r, 1).toDate()) !=
                 payments.value(r, 2).toDate();
    EXPECT_EQ(wrong, 0) << "payments settled on another date than the closing date";

    // Written as the program writes: waiting for billing, with the change note.
    EXPECT_EQ(CountOf(QStringLiteral("SELECT count(*) FROM T11V WHERE T11_SYSEIF <> 1 "
                                     "OR T11_T40_CODE <> 0 OR T11_SYSINFO IS NULL")),
              0);
    EXPECT_EQ(CountOf(QStringLiteral("SELECT count(*) FROM T20V WHERE T20_SYSEIF <> 1")), 0);

    const int history = CountOf(QStringLiteral("SELECT count(*) FROM T11 WHERE T11_HISTORY > 0"));
    if (c.corrected) {
        EXPECT_GT(history, 0);
        EXPECT_GT(CountOf(QStringLiteral("SELECT count(*) FROM T10 WHERE T10_HISTORY > 0")), 0);
    } else {
        EXPECT_EQ(history, 0);
        EXPECT_EQ(CountOf(QStringLiteral("SELECT count(*) FROM T20 WHERE T20_HISTORY > 0")), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Corrections, DemoDataShapeTest,
                         ::testing::Values(ShapeCase{"None", 0.0, 0.0, false},
                                           ShapeCase{"Usual", 0.05, 0.01, true},
                                           ShapeCase{"Many", 0.4, 0.2, true}),
                         [](const ::testing::TestParamInfo<ShapeCase> &info) {
                             return info.param.name;
                         });

} // namespace
} // namespace vornex::test
