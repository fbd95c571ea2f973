// The data carry-over on real embedded databases: the cut-off, the question, a successful run,
// failures injected by triggers at every stage (all rolled back), and the ledger across the
// cut-off together with the billing calculation.

#include "Kurikoshi.h"
#include "BillingSupport.h"
#include "DM_Tokuisaki.h"
#include "RecordingMessageSink.h"

#include <QDate>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>
#include <vector>

namespace vornex::test {
namespace {

// --- Cut-off -------------------------------------------------------------------------------

struct CutoffCase {
    QDate today;
    double editblock;
    QDate expected;
};

class KurikoshiCutoffTest : public testing::TestWithParam<CutoffCase> {};

TEST_P(KurikoshiCutoffTest, FirstDayOfTheMonthEditblockMonthsBack) {
    const CutoffCase &c = GetParam();
    EXPECT_EQ(KurikoshiCutoff(c.today, c.editblock), c.expected)
        << c.today.toString(Qt::ISODate).toStdString() << " editblock " << c.editblock;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KurikoshiCutoffTest,
    testing::Values(
        CutoffCase{QDate(2024, 5, 17), 2, QDate(2024, 3, 1)},
        // The month arithmetic lands on 31 March; a day missing in the month would be clamped.
        CutoffCase{QDate(2024, 5, 31), 2, QDate(2024, 3, 1)},
        CutoffCase{QDate(2024, 5, 31), 3, QDate(2024, 2, 1)}, // 31 Feb -> 29 Feb
        CutoffCase{QDate(2024, 5, 31), 0, QDate(2024, 5, 1)},
        CutoffCase{QDate(2024, 5, 1), 0, QDate(2024, 5, 1)},
        // Fractional settings are rounded, halves away from zero.
        CutoffCase{QDate(2024, 5, 17), 2.4, QDate(2024, 3, 1)},
        CutoffCase{QDate(2024, 5, 17), 2.5, QDate(2024, 2, 1)},
        CutoffCase{QDate(2024, 5, 17), 1.5, QDate(2024, 3, 1)},
        CutoffCase{QDate(2024, 5, 17), 0.49, QDate(2024, 5, 1)},
        // Year boundaries.
        CutoffCase{QDate(2024, 1, 15), 2, QDate(2023, 11, 1)},
        CutoffCase{QDate(2024, 2, 29), 2, QDate(2023, 12, 1)},
        CutoffCase{QDate(2024, 1, 31), 13, QDate(2022, 12, 1)},
        CutoffCase{QDate(2024, 2, 29), 12, QDate(2023, 2, 1)}, CutoffCase{QDate(), 2, QDate()}));

TEST(KurikoshiQuestionTest, NamesTheCutoffInTheFixedText) {
    EXPECT_EQ(
        KurikoshiQuestion(QDate(2024, 3, 1)),
        QStringLiteral("繰越処理を実行してもよろしいですか？\r\n2024/03/01より古い過去データは、"
                       "\r\n集計専用データとして保護されます\r\n"
                       "※保存期間はコントロールマスタで調整してください\r\n"
                       "※一度保護されたデータは編集できません"));
}

// --- Database fixture ------------------------------------------------------------------------

// The failure points a test can switch on: a trigger per point raises once the session context
// TEST_FAIL names it.
struct FailurePoint {
    const char *name;
    const char *table;
    const char *event;
};

const FailurePoint kFailurePoints[] = {
    {"T10_UPDATE", "T10", "UPDATE"},   {"M30_DELETE", "M30", "DELETE"},
    {"T40_HDELETE", "T40", "DELETE"},  {"T10B_INSERT", "T10b", "INSERT"},
    {"T11B_INSERT", "T11b", "INSERT"}, {"T20B_INSERT", "T20b", "INSERT"},
    {"T20_DELETE", "T20", "DELETE"},   {"T30B_INSERT", "T30b", "INSERT"},
    {"T40B_INSERT", "T40b", "INSERT"}, {"M10_INSERT", "M10", "INSERT"},
};

class KurikoshiDataModule : public TestDataModule {
public:
    KurikoshiDataModule() : TestDataModule(&addFailureTriggers) {}

    bool errorSqlWritten() const {
        return QFile::exists(folder().file(QStringLiteral("Error.SQL")));
    }

private:
    static void addFailureTriggers(db::Connection &c) {
        db::Statement(c, QStringLiteral("CREATE EXCEPTION E_TEST_FAILURE 'injected failure'"))
            .execute();
        for (const FailurePoint &point : kFailurePoints) {
            db::Statement(c, QStringLiteral("CREATE TRIGGER TEST_FAIL_%1 FOR %2 BEFORE %3 AS\n"
                                            "BEGIN\n"
                                            "  IF (RDB$GET_CONTEXT('USER_SESSION', 'TEST_FAIL') "
                                            "= '%1') THEN\n"
                                            "    EXCEPTION E_TEST_FAILURE;\n"
                                            "END")
                                 .arg(QLatin1String(point.name), QLatin1String(point.table),
                                      QLatin1String(point.event)))
                .execute();
        }
    }
};

// From now on, the trigger of `point` raises (for the rest of the attachment).
void FailAt(const QString &point) {
    Query(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'TEST_FAIL', :p) "
                         "FROM RDB$DATABASE"),
          {{QStringLiteral("p"), point}});
}

const QDate kCutoff(2024, 3, 1);
const QDate kOld(2024, 2, 10);
const QDate kNew(2024, 3, 5);

// Every row of the ten working tables and the five archive tables, in a fixed order, as text.
QStringList Snapshot() {
    static const std::pair<const char *, const char *> tables[] = {
        {"M10", "M10_CODE, M10_HISTORY"},
        {"M20", "M20_CODE, M20_HISTORY"},
        {"M30", "M30_CODE, M30_HISTORY"},
        {"M40", "M40_CODE, M40_HISTORY"},
        {"M50", "M50_CODE, M50_HISTORY"},
        {"T10", "T10_CODE, T10_HISTORY"},
        {"T11", "T11_CODE, T11_NO, T11_HISTORY"},
        {"T20", "T20_CODE, T20_LINE, T20_HISTORY"},
        {"T30", "T30_M30_CODE, T30_DATE, T30_HISTORY"},
        {"T40", "T40_CODE, T40_HISTORY"},
        {"T10b", "T10_CODE, T10_HISTORY"},
        {"T11b", "T11_CODE, T11_NO"},
        {"T20b", "T20_CODE"},
        {"T30b", "T30_M30_CODE, T30_DATE"},
        {"T40b", "T40_CODE"},
    };
    QStringList lines;
    for (const auto &[table, order] : tables) {
        const DataSet rows = Query(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                                       .arg(QLatin1String(table), QLatin1String(order)));
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList values{QLatin1String(table)};
            for (int c = 0; c < rows.columnCount(); ++c)
                values << rows.column(c).name + QLatin1Char('=') + rows.value(r, c).toString();
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

int Count(const QString &sql) {
    return Query(sql).value(0, 0).toInt();
}

// A small company: every table has live rows with history, and rows on both sides of the
// cut-off (1 March 2024).
void SeedCompany() {
    // Masters: a live row and one older version each (M10 comes from the records below).
    for (const QString &table : {QStringLiteral("M20"), QStringLiteral("M30"),
                                 QStringLiteral("M40"), QStringLiteral("M50")}) {
        const QString code = table == QStringLiteral("M20")   ? QStringLiteral("01")
                             : table == QStringLiteral("M50") ? QStringLiteral("001")
                                                              : QStringLiteral("0001");
        for (int history : {1, 0})
            Exec(QStringLiteral("INSERT INTO %1 (%1_CODE, %1_HISTORY) VALUES (:c, :h)").arg(table),
                 {{QStringLiteral("c"), code}, {QStringLiteral("h"), history}});
    }

    // Customer 0001 saved four times (edited three times) through the record, as the master
    // screen does; customer 0002 once, with invoices on both sides of the cut-off.
    {
        db::TransactionGuard guard(DM->FDTransaction1);
        TTokuisakiRec customer;
        for (int version = 0; version < 4; ++version) {
            customer.RecRead(QStringLiteral("0001"), 0);
            customer.setCODES(QStringLiteral("0001"));
            customer.setNAMES(QStringLiteral("得意先%1").arg(version));
            customer.setSIME(20);
            ASSERT_TRUE(customer.RecWrite());
        }
        customer.RecRead(QStringLiteral("0002"), 0);
        customer.setCODES(QStringLiteral("0002"));
        customer.setNAMES(QStringLiteral("ふたつめ"));
        customer.setSIME(20);
        ASSERT_TRUE(customer.RecWrite());
        guard.commit();
    }

    // Daily reports: one before, one after the cut-off, each with an older version. The tax of
    // the newer one disagrees with its count.
    for (const auto &[code, date, taxCount, tax] :
         {std::tuple{1.0, kOld, 3.0, 24.0}, std::tuple{2.0, kNew, 2.0, 16.0}}) {
        for (int history : {1, 0})
            Exec(QStringLiteral("INSERT INTO T10 (T10_CODE, T10_DATE, T10_UNNTENN, T10_ZEI_CNT, "
                                "T10_ZEI, T10_HISTORY) VALUES (:c, :d, '0001', :n, :z, :h)"),
                 {{QStringLiteral("c"), code},
                  {QStringLiteral("d"), Midnight(date)},
                  {QStringLiteral("n"), taxCount},
                  {QStringLiteral("z"), tax},
                  {QStringLiteral("h"), history}});
    }
    // Lines: report 1 has one line billed before the cut-off and one billed after it.
    for (const auto &[code, no, sdate] :
         {std::tuple{1.0, 1.0, QDate(2024, 2, 20)}, std::tuple{1.0, 2.0, QDate(2024, 3, 20)},
          std::tuple{2.0, 1.0, QDate(2024, 3, 20)}}) {
        for (int history : {1, 0})
            Exec(QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_AMOUNT, "
                                "T11_SDATE, T11_SYSEIF, T11_T40_CODE, T11_HISTORY) "
                                "VALUES (:c, :n, '0002', 1000, :s, 0, 0, :h)"),
                 {{QStringLiteral("c"), code},
                  {QStringLiteral("n"), no},
                  {QStringLiteral("s"), Midnight(sdate)},
                  {QStringLiteral("h"), history}});
    }
    // Payments before and after the cut-off.
    for (const auto &[code, date] : {std::pair{1.0, QDate(2024, 2, 15)}, std::pair{2.0, kNew}}) {
        for (int history : {1, 0})
            Exec(QStringLiteral("INSERT INTO T20 (T20_CODE, T20_DATE, T20_M10_CODE, T20_AMOUNT, "
                                "T20_SDATE, T20_SYSEIF, T20_T40_CODE, T20_HISTORY) "
                                "VALUES (:c, :d, '0002', 500, :d, 0, 0, :h)"),
                 {{QStringLiteral("c"), code},
                  {QStringLiteral("d"), Midnight(date)},
                  {QStringLiteral("h"), history}});
    }
    // Work days: the last day before the cut-off and the cut-off day itself.
    for (const QDate &day : {QDate(2024, 2, 29), kCutoff}) {
        for (int history : {1, 0})
            Exec(QStringLiteral("INSERT INTO T30 (T30_M30_CODE, T30_DATE, T30_YYYYMM, "
                                "T30_HISTORY) VALUES ('0001', :d, :m, :h)"),
                 {{QStringLiteral("d"), Midnight(day)},
                  {QStringLiteral("m"), day.toString(QStringLiteral("yyyyMM"))},
                  {QStringLiteral("h"), history}});
    }
    // Invoices of customer 0002: January and February before the cut-off, March after it.
    struct Inv {
        double code;
        QDate date;
        double kuri, nyuu, uri;
    };
    for (const Inv &inv :
         {Inv{1, QDate(2024, 1, 20), 0, 0, 5000}, Inv{2, QDate(2024, 2, 20), 5000, 4000, 2500},
          Inv{3, QDate(2024, 3, 20), 3500, 0, 1000}}) {
        for (int history : {1, 0})
            Exec(QStringLiteral("INSERT INTO T40 (T40_CODE, T40_DATE, T40_M10_CODE, T40_KURI, "
                                "T40_NYUU, T40_URI, T40_CALC, T40_PRINT, T40_REPRINT, "
                                "T40_HISTORY) VALUES (:c, :d, '0002', :k, :n, :u, 0, 0, 1, :h)"),
                 {{QStringLiteral("c"), inv.code},
                  {QStringLiteral("d"), Midnight(inv.date)},
                  {QStringLiteral("k"), inv.kuri},
                  {QStringLiteral("n"), inv.nyuu},
                  {QStringLiteral("u"), inv.uri},
                  {QStringLiteral("h"), history}});
    }
}

// The live rows dated on or after the cut-off (the tax of the reports aside, which step 0
// rewrites): what the carry-over must leave alone.
QStringList NewerLiveRows() {
    QStringList lines;
    for (const QString &sql :
         {QStringLiteral("SELECT T10_CODE, T10_DATE, T10_UNNTENN, T10_ZEI_CNT, T10_UPDATE, "
                         "T10_SYSINFO FROM T10 WHERE T10_HISTORY = 0 AND T10_DATE >= :k "
                         "ORDER BY T10_CODE"),
          QStringLiteral("SELECT * FROM T11 WHERE T11_HISTORY = 0 AND T11_SDATE >= :k "
                         "ORDER BY T11_CODE, T11_NO"),
          QStringLiteral("SELECT * FROM T20 WHERE T20_HISTORY = 0 AND T20_DATE >= :k "
                         "ORDER BY T20_CODE"),
          QStringLiteral("SELECT * FROM T30 WHERE T30_HISTORY = 0 AND T30_DATE >= :k "
                         "ORDER BY T30_DATE"),
          QStringLiteral("SELECT * FROM T40 WHERE T40_HISTORY = 0 AND T40_DATE >= :k "
                         "ORDER BY T40_CODE")}) {
        const DataSet rows = Query(sql, {{QStringLiteral("k"), Midnight(kCutoff)}});
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << rows.value(r, c).toString();
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

class KurikoshiRunTest : public testing::Test {
protected:
    std::vector<int> steps;
    KurikoshiProgress recordSteps() {
        return [this](int step) { steps.push_back(step); };
    }
    static std::vector<int> stepsUpTo(int last) {
        std::vector<int> all;
        for (int s = 0; s <= last; ++s)
            all.push_back(s);
        return all;
    }

    KurikoshiDataModule dm;
};

TEST_F(KurikoshiRunTest, ArchivesOldRowsPurgesHistoriesAndKeepsNewerRows) {
    SeedCompany();
    const QStringList newer = NewerLiveRows();

    ASSERT_TRUE(DataKurikoshi(kCutoff, recordSteps()));
    EXPECT_EQ(steps, stepsUpTo(16));
    EXPECT_FALSE(dm->FDTransaction1.isActive());

    // No history left, except the version of customer 0002 from before the run: the invoice
    // purge writes its last balance as a new version after the history purge.
    for (const QString &table :
         {QStringLiteral("M20"), QStringLiteral("M30"), QStringLiteral("M40"),
          QStringLiteral("M50"), QStringLiteral("T10"), QStringLiteral("T11"),
          QStringLiteral("T20"), QStringLiteral("T30"), QStringLiteral("T40")})
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM %1 WHERE %1_HISTORY > 0").arg(table)),
                  0)
            << table.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM M10 WHERE M10_HISTORY > 0")), 1);
    EXPECT_EQ(TTokuisakiRec().HistoryMax(QStringLiteral("0001")), 0);

    // Nothing dated before the cut-off stays in the working tables...
    for (const auto &[table, column] :
         {std::pair{QStringLiteral("T10"), QStringLiteral("T10_DATE")},
          std::pair{QStringLiteral("T11"), QStringLiteral("T11_SDATE")},
          std::pair{QStringLiteral("T20"), QStringLiteral("T20_DATE")},
          std::pair{QStringLiteral("T30"), QStringLiteral("T30_DATE")},
          std::pair{QStringLiteral("T40"), QStringLiteral("T40_DATE")}})
        EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 < :k").arg(table, column),
                        {{QStringLiteral("k"), Midnight(kCutoff)}})
                      .value(0, 0)
                      .toInt(),
                  0)
            << table.toStdString();
    // ...their live rows (only those) are in the archives...
    const struct {
        const char *sql;
        QString expected;
    } archived[] = {
        {"SELECT list(CAST(T10_CODE AS INTEGER) || ':' || T10_HISTORY) FROM T10b",
         QStringLiteral("1:0")},
        {"SELECT list(CAST(T11_CODE AS INTEGER) || '-' || CAST(T11_NO AS INTEGER)) FROM T11b",
         QStringLiteral("1-1")},
        {"SELECT list(CAST(T20_CODE AS INTEGER)) FROM T20b", QStringLiteral("1")},
        {"SELECT list(T30_YYYYMM) FROM T30b", QStringLiteral("202402")},
        {"SELECT list(CAST(T40_CODE AS INTEGER) || ':' || T40_CALC || T40_PRINT || T40_REPRINT, "
         "',') FROM (SELECT * FROM T40b ORDER BY T40_CODE)",
         QStringLiteral("1:010,2:010")},
    };
    for (const auto &a : archived)
        EXPECT_EQ(Query(QString::fromUtf8(a.sql)).value(0, 0).toString(), a.expected) << a.sql;
    // ...and the live rows on or after it are untouched.
    EXPECT_EQ(NewerLiveRows(), newer);

    // Step 0: the tax of the remaining report is ten yen per count again.
    EXPECT_EQ(Query(QStringLiteral("SELECT T10_ZEI FROM T10V WHERE T10_CODE = 2")).value(0, 0),
              Value(20.0));

    // The last balance before the cut-off (5000 - 4000 + 2500) is the customer's opening
    // balance, so the March invoice's balance brought forward is still explained.
    TTokuisakiRec customer;
    ASSERT_TRUE(customer.RecRead(QStringLiteral("0002"), 0));
    EXPECT_EQ(customer.SYSINFO().trimmed(), QStringLiteral("データ繰越処理"));
    EXPECT_EQ(customer.GetKurikoshi(QStringLiteral("0002"), QDate(2024, 3, 20)), 3500.0);
    EXPECT_FALSE(dm.errorSqlWritten());
}

TEST_F(KurikoshiRunTest, ATaxCorrectionThatFailsIsPassedOver) {
    SeedCompany();
    FailAt(QStringLiteral("T10_UPDATE"));

    ASSERT_TRUE(DataKurikoshi(kCutoff, recordSteps()));
    EXPECT_EQ(steps, stepsUpTo(16));
    EXPECT_EQ(Query(QStringLiteral("SELECT T10_ZEI FROM T10V WHERE T10_CODE = 2")).value(0, 0),
              Value(16.0));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM T10 WHERE T10_HISTORY > 0")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM T40b")), 2);
}

TEST_F(KurikoshiRunTest, RunsOnAnEmptyDatabase) {
    ASSERT_TRUE(DataKurikoshi(kCutoff, recordSteps()));
    EXPECT_EQ(steps, stepsUpTo(16));
}

struct FailureCase {
    const char *point;
    int failingStep;
};

class KurikoshiFailureTest : public KurikoshiRunTest,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(KurikoshiFailureTest, RollsEverythingBackSilently) {
    const FailureCase &c = GetParam();
    SeedCompany();
    const QStringList before = Snapshot();
    ScopedRecordingSink sink;
    FailAt(QString::fromLatin1(c.point));

    EXPECT_FALSE(DataKurikoshi(kCutoff, recordSteps()));

    EXPECT_FALSE(dm->FDTransaction1.isActive());
    EXPECT_EQ(steps, stepsUpTo(c.failingStep)) << "the steps after the failing one are skipped";
    FailAt(QString());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(dm.errorSqlWritten());
    EXPECT_TRUE(sink->shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, KurikoshiFailureTest,
    testing::Values(FailureCase{"M30_DELETE", 4},   // history of drivers
                    FailureCase{"T40_HDELETE", 11}, // history of invoices
                    FailureCase{"T10B_INSERT", 12}, FailureCase{"T11B_INSERT", 13},
                    FailureCase{"T20B_INSERT", 14},
                    FailureCase{"T20_DELETE", 9}, // history of payments
                    FailureCase{"T30B_INSERT", 15}, FailureCase{"T40B_INSERT", 16},
                    FailureCase{"M10_INSERT", 16}), // last balance
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.point); });

TEST_F(KurikoshiRunTest, AFailingProgressCallbackRollsBack) {
    SeedCompany();
    const QStringList before = Snapshot();
    EXPECT_FALSE(DataKurikoshi(kCutoff, [](int step) {
        if (step == 12)
            throw std::runtime_error("window closed");
    }));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(KurikoshiRunTest, RefusesToRunInsideAnActiveTransaction) {
    SeedCompany();
    db::TransactionGuard guard(dm->FDTransaction1);
    EXPECT_THROW(DataKurikoshi(kCutoff), std::logic_error);
    EXPECT_TRUE(dm->FDTransaction1.isActive());
}

TEST_F(KurikoshiRunTest, EditBlockSettingDefaultsToTwoAndFollowsTheControlSetting) {
    EXPECT_EQ(KurikoshiEditBlock(), 2.0);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM C30V WHERE C30_KEY = 'editblock'")), 1);
    dm->SetCtlNum(QStringLiteral("EditBlock"), 6);
    EXPECT_EQ(KurikoshiEditBlock(), 6.0);
}

// --- The ledger across the cut-off, with the billing calculation --------------------------

class KurikoshiLedgerTest : public testing::Test {
protected:
    void bill(const QDate &date) { ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(date)); }

    // Every live invoice recomputed from what is left, as after any later change would.
    void recomputeAll(const QDate &date) {
        Exec(QStringLiteral("UPDATE T40 SET T40_CALC = 1 WHERE T40_HISTORY = 0"));
        bill(date);
    }

    BillingDataModule dm;
};

TEST_F(KurikoshiLedgerTest, BalancesAfterTheCutoffSurviveARecalculation) {
    AddCustomer(QStringLiteral("0003"), 20, 1000);
    WriteReport(10, {{QStringLiteral("0003"), QDate(2024, 1, 20), 5000}});
    WriteReport(11, {{QStringLiteral("0003"), QDate(2024, 2, 20), 3000, 400}});
    WriteReport(12, {{QStringLiteral("0003"), QDate(2024, 3, 20), 4000}});
    WritePayment(20, {QStringLiteral("0003"), QDate(2024, 2, 10), QDate(2024, 2, 20), 6000});
    for (const QDate &month : {QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 3, 31)})
        bill(month);
    const QList<Invoice> before = LiveInvoices();
    ASSERT_EQ(before.size(), 3);
    const Invoice march = before.at(2);
    ASSERT_EQ(march.kuri, 1000 + 5000 - 6000 + 3400);

    ASSERT_TRUE(DataKurikoshi(kCutoff));

    TTokuisakiRec customer;
    ASSERT_TRUE(customer.RecRead(QStringLiteral("0003"), 0));
    EXPECT_EQ(customer.GetKurikoshi(QStringLiteral("0003"), march.date), march.kuri);
    ExpectBillingInvariants(QDate(2024, 3, 31), "right after the carry-over");

    recomputeAll(QDate(2024, 3, 31));
    const QList<Invoice> after = LiveInvoices();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.at(0).kuri, march.kuri);
    EXPECT_EQ(after.at(0).balance(), march.balance());
    ExpectBillingInvariants(QDate(2024, 3, 31), "after recomputing every invoice");
}

// A payment received before the cut-off but credited on the first invoice after it (received
// after the February closing day) stays with that invoice: purged by its payment date, it would
// drop out of the customer's balance as soon as the invoice is recomputed.
TEST_F(KurikoshiLedgerTest, APaymentCreditedAfterTheCutoffStaysCredited) {
    AddCustomer(QStringLiteral("0004"), 20);
    WriteReport(30, {{QStringLiteral("0004"), QDate(2024, 2, 20), 8000}});
    WriteReport(31, {{QStringLiteral("0004"), QDate(2024, 3, 20), 1000}});
    WritePayment(40, {QStringLiteral("0004"), QDate(2024, 2, 25), QDate(2024, 3, 20), 8000});
    for (const QDate &month : {QDate(2024, 2, 29), QDate(2024, 3, 31)})
        bill(month);
    const Invoice march = LiveInvoices().at(1);
    ASSERT_EQ(march.nyuu, 8000);

    ASSERT_TRUE(DataKurikoshi(kCutoff));
    recomputeAll(QDate(2024, 3, 31));

    ASSERT_EQ(LiveInvoices().size(), 1);
    EXPECT_EQ(LiveInvoices().at(0).balance(), march.balance());
    ExpectBillingInvariants(QDate(2024, 3, 31), "after recomputing every invoice");
}

// A customer whose closing day changes from the 31st to the 5th while its March lines are
// unbilled: the run bills them, still dated 03-31, on the invoice of April 5th. A carry-over
// before April must leave them with that invoice, or the next recomputation empties it and the
// fares vanish from every balance.
TEST_F(KurikoshiLedgerTest, RowsBilledOnALaterInvoiceAfterAClosingDayChangeStayWithIt) {
    const QString code = QStringLiteral("0001");
    AddCustomer(code, 31);
    WriteReport(1, {{code, QDate(2024, 3, 31), 20000, 650},
                    {code, QDate(2024, 3, 31), 16000},
                    {code, QDate(2024, 3, 31), 20000}});
    WritePayment(1, {code, QDate(2024, 3, 28), QDate(2024, 3, 31), 5000});
    ChangeClosingDay(code, 5, QDate(2024, 2, 29));
    bill(QDate(2024, 4, 30));
    QList<Invoice> invoices = LiveInvoices();
    ASSERT_EQ(invoices.size(), 1);
    ASSERT_EQ(invoices.at(0).date, QDate(2024, 4, 5));
    ASSERT_EQ(invoices.at(0).uri, 56650);
    ASSERT_EQ(invoices.at(0).nyuu, 5000);

    ASSERT_TRUE(DataKurikoshi(QDate(2024, 4, 1)));
    ExpectBillingInvariants(QDate(2024, 4, 30), "right after the carry-over");
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T11b")).value(0, 0).toInt(), 0);
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T20b")).value(0, 0).toInt(), 0);

    WritePayment(2, {code, QDate(2024, 4, 3), QDate(2024, 4, 5), 1000});
    bill(QDate(2024, 4, 30));
    invoices = LiveInvoices();
    ASSERT_EQ(invoices.size(), 1);
    EXPECT_EQ(invoices.at(0).uri, 56650);
    EXPECT_EQ(invoices.at(0).nyuu, 6000);
    EXPECT_EQ(invoices.at(0).balance(), 50650);
    ExpectBillingInvariants(QDate(2024, 4, 30), "after a payment and a new run");

    // Once the invoice itself is older than the cut-off, rows and invoice go together and the
    // balance becomes the customer's opening balance.
    ASSERT_TRUE(DataKurikoshi(QDate(2024, 5, 1)));
    EXPECT_EQ(LiveInvoices().size(), 0);
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T11V")).value(0, 0).toInt(), 0);
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T20V")).value(0, 0).toInt(), 0);
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T11b")).value(0, 0).toInt(), 3);
    TTokuisakiRec customer;
    EXPECT_EQ(customer.GetKurikoshi(code, QDate(2024, 5, 5)), 50650);
}

} // namespace
} // namespace vornex::test
