// The daily report records on real embedded databases: the tax rule under the settings, the
// versions a save leaves, the lines waiting for billing and the invoices they flag, the
// deletion of a report, the action log, and the carry-over's archive and purge.
#include "DM_Kinmu.h"
#include "DM_Nippou.h"
#include "JapaneseText.h"
#include "TransactionRecordsSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace vornex;
using namespace vornex::test;

namespace {

// --- Tax ---------------------------------------------------------------------------------------

struct TaxCase {
    // Also becomes the last part of the test's name through the generator below, so it must be
    // unique and made of letters, digits or underscores.
    const char *name;
    std::optional<double> zei; // none: the default 10
    const char *tenka;         // nullptr: the default "4"
    double count;
    double tax;
};

class NippouTax : public ::testing::TestWithParam<TaxCase> {};

// The tax is the rate times the count, made whole by the "tenka" setting: "0" drops the fraction,
// "4" rounds it and "9" raises it. With 8.5 and a count of 3 that is 25.5, giving 25, 26 and 26;
// with 8.4 it is 25.2, giving 25, 25 and 26. A setting left out of the case stays at its default,
// so the defaults are tested as well.
TEST_P(NippouTax, FollowsTheSettingsOfTheMoment) {
    const TaxCase &c = GetParam();
    TestDataModule t;
    if (c.zei)
        DM->SetCtlNum(QStringLiteral("zei"), *c.zei);
    if (c.tenka)
        DM->SetCtlStr(QStringLiteral("tenka"), QString::fromUtf8(c.tenka));
    TNippouHederRec rec(QStringLiteral("T10"));
    rec.setZEI_CNT(c.count);
    rec.setZEI(12345); // ignored: the tax is always derived
    EXPECT_EQ(rec.ZEI(), c.tax);
    // The static function must agree with the record for the same count, since both read the
    // settings at the time of the call.
    EXPECT_EQ(TNippouHederRec::TaxOf(c.count), c.tax);
}

// The negative row shows that rounding mirrors the positive side: 8.5 times -3 is -25.5 and
// becomes -26, away from zero.
INSTANTIATE_TEST_SUITE_P(Records, NippouTax,
                         ::testing::Values(TaxCase{"Defaults", std::nullopt, nullptr, 3, 30},
                                           TaxCase{"NoCounts", std::nullopt, nullptr, 0, 0},
                                           TaxCase{"HalfTruncated", 8.5, "0", 3, 25},
                                           TaxCase{"HalfRounded", 8.5, "4", 3, 26},
                                           TaxCase{"HalfRaised", 8.5, "9", 3, 26},
                                           TaxCase{"FifthTruncated", 8.4, "0", 3, 25},
                                           TaxCase{"FifthRounded", 8.4, "4", 3, 25},
                                           TaxCase{"FifthRaised", 8.4, "9", 3, 26},
                                           // 1.1 x 10 is 11.000000000000002 as a double: whole yen
                                           // in ten-thousandths, so rounding up leaves 11.
                                           TaxCase{"DoubleNoiseNotRaised", 1.1, "9", 10, 11},
                                           TaxCase{"NegativeCountRounded", 8.5, "4", -3, -26}),
                         [](const ::testing::TestParamInfo<TaxCase> &info) {
                             return info.param.name;
                         });

TEST(NippouHeder, ACountBeyondAnyAmountIsRefusedWithoutTouchingTheStoredReport) {
    TestDataModule t;
    TNippouHederRec rec(QStringLiteral("T10"));
    rec.GetNewCode();
    // The count itself is accepted; the refusal comes when a tax is derived from it, in setZEI and
    // again in RecWrite.
    rec.setZEI_CNT(1e300);
    EXPECT_THROW(rec.setZEI(0), VornexError);
    db::TransactionGuard save(DM->FDTransaction1);
    EXPECT_THROW(rec.RecWrite(), VornexError);
    // HistoryMax answers -1 when a report has no version at all. The check runs inside the still
    // open transaction, so a row stored before the exception would show here.
    EXPECT_EQ(rec.HistoryMax(rec.CODES()), -1);
}

// The inserted tax of 24 does not fit a count of 3 at the default rate of 10, so it can be told
// from a derived one. Reading must give 30, and saving stores 30 in a new version while the old
// row keeps its 24. Opening and saving an old report therefore applies the settings of today.
TEST(NippouHeder, ReadingRecomputesTheStoredTaxAndSavingStoresIt) {
    TestDataModule t;
    Exec(QStringLiteral("INSERT INTO T10 (T10_CODE, T10_DATE, T10_ZEI_CNT, T10_ZEI) "
                        "VALUES (77, :d, 3, 24)"),
         {{QStringLiteral("d"), Midnight(QDate(2024, 4, 5))}});
    TNippouHederRec rec(QStringLiteral("T10"));
    ASSERT_TRUE(rec.RecRead(77, 0));
    EXPECT_EQ(rec.ZEI(), 30);
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
    const DataSet rows =
        Query(QStringLiteral("SELECT T10_HISTORY, T10_ZEI FROM T10 ORDER BY T10_HISTORY"));
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, 1).toDouble(), 30); // the live row
    EXPECT_EQ(rows.value(1, 1).toDouble(), 24); // the version before, as it was
}

// --- Header --------------------------------------------------------------------------------------

void fillHeader(TNippouHederRec &rec, double miles) {
    // Fills the header's own fields but not its number, note or tax. Two counts at the default
    // rate make the tax 20, which the tests can expect without setting it. `miles` is a parameter
    // so that two versions of one report can be told apart.
    rec.setDATES(QDate(2024, 4, 5));
    // Given at full width, because the report's radio number is not zero-filled as the vehicle
    // master's is.
    rec.setMUSENS(QStringLiteral("012"));
    rec.setSYARYOUS(QStringLiteral("3456"));
    rec.setUNNTENNS(QStringLiteral("0007"));
    rec.setSOUKOU(miles);
    rec.setJISYA(120.5);
    rec.setJOSYA_CNT(21);
    rec.setJIGO_CNT(40);
    rec.setJO_NINNZUU(30);
    rec.setZEI_CNT(2);
    rec.setNENRYOUs(35.5);
    rec.setMISYUU(12000);
    rec.setGENSYUU(30000);
    rec.setGOUKEI(42000);
    rec.setKOUSOKU(1600);
}

TEST(NippouHeder, EverySaveIsANewLiveVersionReadBackWithEveryField) {
    TestDataModule t;
    TNippouHederRec rec(QStringLiteral("T10"));
    rec.GetNewCode();
    const double number = rec.CODES();
    ASSERT_GT(number, 0);
    // The same record is saved twice, so the version with 200.5 ends as history 1 and the one with
    // 210.0 stays live.
    for (double miles : {200.5, 210.0}) {
        fillHeader(rec, miles);
        rec.setSYSINFO(QStringLiteral("運転日報入力で登録"));
        // Declared inside the loop, so each save has a transaction of its own, closed before the
        // next one starts.
        db::TransactionGuard save(DM->FDTransaction1);
        ASSERT_TRUE(rec.RecWrite());
        save.commit();
    }
    EXPECT_EQ(rec.HistoryMax(number), 1);
    // Drops the lines of the two saves, so that the log compared below holds just the reads.
    ClearActionLog(t);

    TNippouHederRec read(QStringLiteral("T10"));
    ASSERT_TRUE(read.RecRead(number, 0));
    EXPECT_EQ(read.CODES(), number);
    EXPECT_EQ(read.DATES(), QDate(2024, 4, 5));
    EXPECT_EQ(read.MUSENS(), QStringLiteral("012"));
    EXPECT_EQ(read.SYARYOUS(), QStringLiteral("3456"));
    EXPECT_EQ(read.UNNTENNS(), QStringLiteral("0007"));
    EXPECT_EQ(read.SOUKOU(), 210.0);
    EXPECT_EQ(read.JISYA(), 120.5);
    EXPECT_EQ(read.JOSYA_CNT(), 21);
    EXPECT_EQ(read.JIGO_CNT(), 40);
    EXPECT_EQ(read.JO_NINNZUU(), 30);
    EXPECT_EQ(read.ZEI_CNT(), 2);
    EXPECT_EQ(read.NENRYOUs(), 35.5);
    EXPECT_EQ(read.MISYUU(), 12000);
    EXPECT_EQ(read.GENSYUU(), 30000);
    EXPECT_EQ(read.GOUKEI(), 42000);
    EXPECT_EQ(read.ZEI(), 20);
    EXPECT_EQ(read.KOUSOKU(), 1600);
    EXPECT_EQ(read.SYSINFO().trimmed(), QStringLiteral("運転日報入力で登録"));
    EXPECT_EQ(read.REGISTERS(), LeftBytes(DM->MyNameIs, TTblRec::kRegistersBytes));
    // The stored date carries no time of day.
    EXPECT_EQ(Query(QStringLiteral("SELECT T10_DATE FROM T10V")).value(0, 0),
              Midnight(QDate(2024, 4, 5)));

    ASSERT_TRUE(read.RecRead(number, 1));
    EXPECT_EQ(read.SOUKOU(), 200.5);
    EXPECT_EQ(read.HISTORY_NO(), 1);

    // A number that was never stored clears the record that had just been read: its number goes to
    // 0, its texts are emptied and its date becomes today. The log line still names the number
    // asked for.
    EXPECT_FALSE(read.RecRead(number + 1000, 0));
    EXPECT_EQ(read.CODES(), 0);
    EXPECT_EQ(read.MUSENS(), QString());
    EXPECT_EQ(read.DATES(), QDate::currentDate());
    EXPECT_FALSE(read.RecRead(0, 0)); // no statement, no log line
    // The number is a double, and QString::number() on a double would turn to exponent form for
    // large ones: 1234567 would read "1.23457e+06". The cast keeps plain digits, as in the log.
    const QString n = QString::number(qint64(number));
    EXPECT_EQ(LogTexts(t),
              (QStringList{QStringLiteral("運転日報H_読込OK[") + n + u']',
                           QStringLiteral("運転日報H_読込OK[") + n + u']',
                           QStringLiteral("運転日報H_読込ERROR[%1]").arg(qint64(number) + 1000)}));

    // Deleting the report only pushes its versions back.
    db::TransactionGuard remove(DM->FDTransaction1);
    // The record was emptied by the failed read above, so the delete has to work from the number
    // passed in and not from the record's own.
    read.Rec_del(number);
    remove.commit();
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T10V")).isEmpty());
    // Two rows with a lowest history of 1: both versions are still there and neither is live.
    EXPECT_EQ(Query(QStringLiteral("SELECT MIN(T10_HISTORY), COUNT(*) FROM T10")).row(0),
              (QList<Value>{Value(1LL), Value(2LL)}));
}

TEST(NippouHeder, NumbersAreNeverDrawnTwiceAndReportZeroIsNeverWritten) {
    TestDataModule t;
    TNippouHederRec rec(QStringLiteral("T10"));
    rec.GetNewCode();
    const double first = rec.CODES();
    // The first number was never saved, yet the next draw must be higher. Numbers are used up by
    // drawing them, not by storing a report.
    rec.GetNewCode();
    EXPECT_GT(rec.CODES(), first);

    rec.setCODES(0);
    ClearActionLog(t);
    db::TransactionGuard save(DM->FDTransaction1);
    // False without an error: a report numbered 0 is passed over, which is a different answer from
    // a write the database refused. Neither a row nor a log line comes of it.
    EXPECT_FALSE(rec.RecWrite());
    EXPECT_FALSE(rec.LastError());
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T10")).isEmpty());
    EXPECT_TRUE(LogTexts(t).isEmpty());
}

// --- Lines ---------------------------------------------------------------------------------------

// A committed line row as billing leaves it: SYSEIF 0 on invoice `invoice`.
void addBilledLine(double report, double no, double invoice, const QDate &billingDate) {
    // The history column is left out, and the row is then read as live version 0. Tests that need
    // an older version write their own INSERT. An `invoice` of 0 stands for a line on no invoice.
    Exec(QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_AMOUNT, T11_SDATE, "
                        "T11_SYSEIF, T11_T40_CODE) VALUES (:c, :n, '0001', 1500, :d, 0, :i)"),
         {{QStringLiteral("c"), report},
          {QStringLiteral("n"), no},
          {QStringLiteral("d"), Midnight(billingDate)},
          {QStringLiteral("i"), invoice}});
}

// The record is read from a billed line and written under a new number. The new row waits for
// billing again: SYSEIF is 1 and the invoice number 0, while the billing date is kept. Invoice
// 120, which the record was read with, is flagged for recalculation; 121 was never involved and
// must stay at 0.
TEST(NippouDetail, AWrittenLineWaitsForBillingAndItsOldInvoiceIsRecomputed) {
    TestDataModule t;
    AddInvoice(120);
    AddInvoice(121);
    addBilledLine(500, 1, 120, QDate(2024, 4, 20));
    TNippouDetailRec rec(QStringLiteral("T11"));
    ASSERT_TRUE(rec.RecRead(500, 1, 0));
    EXPECT_EQ(rec.T40_CODE(), 120);
    EXPECT_EQ(rec.SYSEIF(), 0);
    ClearActionLog(t);

    rec.setNOS(2); // beside the billed line, which is left as it was
    rec.setSYSINFO(QStringLiteral("運転日報入力で更新"));
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();

    const DataSet rows = Query(QStringLiteral(
        "SELECT T11_SYSEIF, T11_T40_CODE, T11_SDATE FROM T11V WHERE T11_CODE=500 AND T11_NO=2"));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toInt(), 1);
    EXPECT_EQ(rows.value(0, 1).toDouble(), 0);
    EXPECT_EQ(rows.value(0, 2), Midnight(QDate(2024, 4, 20)));
    EXPECT_EQ(InvoiceCalc(120), 1);
    EXPECT_EQ(InvoiceCalc(121), 0);
    EXPECT_EQ(LogTexts(t), QStringList{QStringLiteral("運転日報D_保存OK[500/2]")});
}

TEST(NippouDetail, ALineOfReportZeroIsNotWritten) {
    TestDataModule t;
    AddInvoice(120);
    TNippouDetailRec rec(QStringLiteral("T11"));
    rec.setNOS(1);
    rec.setM10_CODE(QStringLiteral("0001"));
    // The invoice is set so that the test can also see that a line which is not written does not
    // flag its invoice.
    rec.setT40_CODE(120);
    db::TransactionGuard save(DM->FDTransaction1);
    EXPECT_FALSE(rec.RecWrite());
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T11")).isEmpty());
    EXPECT_EQ(InvoiceCalc(120), 0);
}

// Reading a line that is not there clears the record, its report number included, but keeps the
// line number asked for. The log still gets both numbers, "500/4".
TEST(NippouDetail, AMissingLineKeepsItsNumberForTheLog) {
    TestDataModule t;
    for (double no : {1, 2, 3})
        addBilledLine(500, no, 0, QDate(2024, 4, 20));
    TNippouDetailRec rec(QStringLiteral("T11"));
    ClearActionLog(t);
    EXPECT_TRUE(rec.RecRead(500, 3, 0));
    EXPECT_FALSE(rec.RecRead(500, 4, 0));
    EXPECT_EQ(rec.NOS(), 4);
    EXPECT_EQ(rec.CODES(), 0);
    EXPECT_EQ(rec.M10_CODE(), QString());
    EXPECT_EQ(rec.SDATE(), QDate::currentDate());
    EXPECT_EQ(LogTexts(t), (QStringList{QStringLiteral("運転日報D_読込OK[500/3]"),
                                        QStringLiteral("運転日報D_読込ERROR[500/4]")}));
}

// Invoice 120 is on two live lines of the report and is flagged once. 121 belongs to another
// report and 122 to an older version, so both stay at 0. The third line has no invoice and must
// not disturb the delete.
TEST(NippouDetail, DeletingAReportFlagsTheInvoicesOfItsLiveLinesOnly) {
    TestDataModule t;
    for (double invoice : {120, 121, 122})
        AddInvoice(invoice);
    addBilledLine(500, 1, 120, QDate(2024, 4, 20));
    addBilledLine(500, 2, 120, QDate(2024, 4, 20));
    addBilledLine(500, 3, 0, QDate(2024, 4, 20));
    addBilledLine(501, 1, 121, QDate(2024, 4, 20)); // another report
    // An older version of line 1 on invoice 122: history is not looked at.
    Exec(QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_T40_CODE, T11_HISTORY) "
                        "VALUES (500, 1, 122, 1)"));

    TNippouDetailRec rec(QStringLiteral("T11"));
    db::TransactionGuard remove(DM->FDTransaction1);
    ASSERT_TRUE(rec.Rec_del(500));
    remove.commit();

    EXPECT_EQ(InvoiceCalc(120), 1);
    EXPECT_EQ(InvoiceCalc(121), 0);
    EXPECT_EQ(InvoiceCalc(122), 0);
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T11V WHERE T11_CODE=500")).isEmpty());
    // Three live lines and one older version make four rows, and the delete must keep them all;
    // the lowest history of 1 below shows that none is live any more.
    EXPECT_EQ(Query(QStringLiteral("SELECT T11_NO, T11_HISTORY FROM T11 WHERE T11_CODE=500 "
                                   "ORDER BY T11_NO, T11_HISTORY"))
                  .rowCount(),
              4);
    EXPECT_EQ(Query(QStringLiteral("SELECT MIN(T11_HISTORY) FROM T11 WHERE T11_CODE=500"))
                  .value(0, 0)
                  .toInt(),
              1);
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T11V WHERE T11_CODE=501")).value(0, 0),
              Value(1LL));
}

// The entry screen's order of calls: a report saved with three lines, then again with two.
TEST(NippouDetail, ResavingAReportLeavesOnlyItsNewLinesLive) {
    TestDataModule t;
    TNippouHederRec header(QStringLiteral("T10"));
    TNippouDetailRec line(QStringLiteral("T11"));
    header.GetNewCode();
    const double number = header.CODES();
    // One save as a whole: header, old lines into history, new lines. Rec_del has to come before
    // the new lines, or it would push those back too. A failed ASSERT leaves the lambda before
    // commit(), so a half-saved report does not stay.
    auto save = [&](const QStringList &customers) {
        db::TransactionGuard guard(DM->FDTransaction1);
        fillHeader(header, 100);
        header.setSYSINFO(QStringLiteral("運転日報入力で登録"));
        ASSERT_TRUE(header.RecWrite());
        line.Rec_del(number);
        int no = 0;
        for (const QString &customer : customers) {
            // One record serves all lines. Report 0 is never stored, so this read finds nothing
            // and just clears what the line before left; number and line are then set afresh.
            line.RecRead(0, 0, 0);
            line.setCODES(number);
            line.setNOS(++no);
            line.setM10_CODE(customer);
            line.setAMOUNT(1000 * no);
            line.setSDATE(QDate(2024, 4, 20));
            line.setSYSINFO(QStringLiteral("運転日報入力で登録"));
            ASSERT_TRUE(line.RecWrite());
        }
        guard.commit();
    };
    save({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    save({QStringLiteral("0003"), QStringLiteral("0001")});

    const DataSet live =
        Query(QStringLiteral("SELECT T11_NO, T11_M10_CODE, T11_AMOUNT FROM T11V ORDER BY T11_NO"));
    ASSERT_EQ(live.rowCount(), 2);
    EXPECT_EQ(live.row(0), (QList<Value>{Value(1.0), Value("0003"), Value(1000.0)}));
    EXPECT_EQ(live.row(1), (QList<Value>{Value(2.0), Value("0001"), Value(2000.0)}));
    // All three lines of the first save are at history 1, the one without a successor included.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T11 WHERE T11_HISTORY=1")).value(0, 0),
              Value(3LL));
    EXPECT_EQ(header.HistoryMax(number), 1);
}

// The entry screen's whole-report forms: the lines written through one prepared insert and read
// back with one SELECT, each as its own RecWrite and RecRead would.
TEST(NippouDetail, AReportsLinesAreWrittenAndReadInOneGo) {
    TestDataModule t;
    AddInvoice(120);
    // `owned` keeps the records alive while `lines` hands out plain pointers, the form WriteLines
    // and ReadLines take. It is a std::vector because QList needs elements that can be copied, and
    // a unique_ptr cannot be.
    std::vector<std::unique_ptr<TNippouDetailRec>> owned;
    QList<TNippouDetailRec *> lines;
    // Four records for three stored lines: the fourth shows what ReadLines does with a record that
    // has no row.
    for (int no = 1; no <= 4; ++no) {
        owned.push_back(std::make_unique<TNippouDetailRec>(QStringLiteral("T11")));
        lines << owned.back().get();
    }
    for (int no = 1; no <= 3; ++no) {
        TNippouDetailRec &line = *lines.at(no - 1);
        line.setCODES(500);
        line.setNOS(no);
        line.setM10_CODE(QStringLiteral("000%1").arg(no));
        line.setAMOUNT(1000 * no);
        line.setSDATE(QDate(2024, 4, 20));
        line.setSYSINFO(QStringLiteral("運転日報入力で登録"));
    }
    lines.at(1)->setT40_CODE(120); // read from an invoice: flagged when written again
    {
        db::TransactionGuard save(DM->FDTransaction1);
        // -1 means that all lines were written; any other value is the index of the line that
        // failed.
        EXPECT_EQ(TNippouDetailRec::WriteLines(lines.mid(0, 3)), -1);
        save.commit();
    }
    EXPECT_EQ(InvoiceCalc(120), 1);

    ClearActionLog(t);
    TNippouDetailRec::ReadLines(500, 0, lines);
    EXPECT_EQ(lines.at(2)->M10_CODE(), QStringLiteral("0003"));
    EXPECT_EQ(lines.at(2)->AMOUNT(), 3000);
    EXPECT_EQ(lines.at(2)->SYSEIF(), 1);
    EXPECT_EQ(lines.at(1)->T40_CODE(), 0);
    EXPECT_EQ(lines.at(0)->SYSINFO().trimmed(), QStringLiteral("運転日報入力で登録"));
    EXPECT_EQ(lines.at(3)->NOS(), 4) << "a line not stored is cleared with its number";
    EXPECT_EQ(lines.at(3)->M10_CODE(), QString());
    // The whole read writes one log line with the number of lines found, 3, where separate RecRead
    // calls would write one each.
    EXPECT_EQ(LogTexts(t), QStringList{QStringLiteral("運転日報D_読込OK[500/3行]")});

    // A line the database refuses stops the writing at its index, with its error.
    lines.at(1)->setBIKOU(QStringLiteral("①"));
    // This guard is never committed, so the delete and the first line written again are undone
    // when the test ends.
    db::TransactionGuard again(DM->FDTransaction1);
    lines.at(0)->Rec_del(500);
    // mid(0, 3) leaves out the fourth record, which has no report number after the read. Index 1
    // is the line with the remark that cannot be stored.
    EXPECT_EQ(TNippouDetailRec::WriteLines(lines.mid(0, 3)), 1);
    ASSERT_TRUE(lines.at(1)->LastError());
    EXPECT_EQ(lines.at(1)->LastError()->kind(), db::DbErrorKind::UnstorableCharacter);
}

// --- A report's save in one statement ----------------------------------------------------------

// The rows of `table` whose `where` holds, ordered, without the columns a second write of the
// same record cannot repeat (its code or history, the time of the write).
QList<QList<Value>> storedRows(const QString &table, const QString &where, const QString &order,
                               const QStringList &skipped) {
    const DataSet rows =
        Query(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY %3").arg(table, where, order));
    QList<QList<Value>> kept;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QList<Value> row;
        // Cuts the table's prefix off the column name, table.size() + 1 characters with the
        // underscore, so T11_CODE is looked up as CODE. One list of skipped names then works for
        // each table.
        for (int c = 0; c < rows.columnCount(); ++c)
            if (!skipped.contains(rows.column(c).name.mid(table.size() + 1)))
                row << rows.value(r, c);
        kept << row;
    }
    return kept;
}

// A report with `count` lines whose texts hold what the block's encoding escapes or must carry
// through (its separator ";", its escape "%", the line end's escape, quotes, Japanese, the
// characters Shift-JIS databases keep under other forms), each text within its column.
struct SaveRecords {
    TNippouHederRec header{QStringLiteral("T10")};
    TKinmuDataRec day{QStringLiteral("T30")};
    // Owns the records that `lines` points to. The unique_ptr elements also make the struct
    // impossible to copy, so no copy can end up pointing at another object's lines.
    std::vector<std::unique_ptr<TNippouDetailRec>> owned;
    QList<TNippouDetailRec *> lines;

    explicit SaveRecords(int count) {
        // Ten texts, chosen by the line number with a different offset for each of the four text
        // fields. Within one line the fields hold different texts, and over ten lines each text
        // passes through each field. The empty one checks that an empty value does not shift its
        // neighbours.
        static const QStringList texts = {
            QStringLiteral("a;b;c"),   QStringLiteral("%3B%0A%25"),
            QStringLiteral("'\"''"),   QStringLiteral("駅前;東口"),
            QStringLiteral("１０％;"), QStringLiteral("～－∥"),
            QStringLiteral("%;%;%"),   QString(),
            QStringLiteral("O'Neil"),  QStringLiteral("半角ｶﾅ%"),
        };
        fillHeader(header, 100);
        header.setSYSINFO(QStringLiteral("運転日報入力で登録"));
        day.setM30_CODE(QStringLiteral("0007"));
        day.setHIDUKE(QDate(2024, 4, 5));
        day.setSYUKKIN(QStringLiteral("0830"));
        day.setTAISYA(QStringLiteral("2615"));
        day.setTEKIYOU(QStringLiteral("早番;'%"));
        day.setSYSINFO(QStringLiteral("運転日報入力で登録"));
        for (int no = 1; no <= count; ++no) {
            owned.push_back(std::make_unique<TNippouDetailRec>(QStringLiteral("T11")));
            TNippouDetailRec &line = *owned.back();
            line.setNOS(no);
            line.setM10_CODE(QStringLiteral("%1").arg(no % 7 + 1, 4, 10, QLatin1Char('0')));
            // The half yen shows whether fractions survive the way into the statement.
            line.setAMOUNT(1000 * no + 0.5);
            line.setSDATE(QDate(2024, 4, 20).addDays(no % 3));
            line.setTIKETTO(texts.at(no % texts.size()));
            line.setBIKOU(texts.at((no + 3) % texts.size()));
            line.setM40_FCD(QStringLiteral("00%1").arg(no % 10, 2, 10, QLatin1Char('0')));
            line.setM40_FNAME(texts.at((no + 5) % texts.size()));
            line.setM40_TNAME(texts.at((no + 7) % texts.size()));
            line.setKOUSOKU(no % 2 ? 0 : 850);
            line.setSYSINFO(QStringLiteral("運転日報入力で登録"));
            lines << &line;
        }
    }
    // Gives header and lines the same report number, so that one set of records can be saved as
    // two reports. The day is left alone, because it is found by driver and date. as_const keeps
    // the loop from detaching the list.
    void number(double code) {
        header.setCODES(code);
        for (TNippouDetailRec *line : std::as_const(lines))
            line->setCODES(code);
    }
};

// The records' own save of a report, a statement per row, as the entry screen writes when the
// one statement is refused.
void saveByRecords(SaveRecords &r) {
    // Runs in the caller's transaction and commits nothing itself. A failed ASSERT leaves just
    // this function, so the caller's comparison is what shows the rest.
    ASSERT_TRUE(r.header.RecWrite());
    ASSERT_TRUE(r.day.RecWrite());
    // A separate record does the delete, so the lines to be written keep what they hold. It must
    // come before WriteLines, which would otherwise have its fresh rows pushed into history.
    TNippouDetailRec stored(QStringLiteral("T11"));
    stored.Rec_del(r.header.CODES());
    ASSERT_EQ(TNippouDetailRec::WriteLines(r.lines), -1);
}

// The same records saved both ways store the same rows, flag the same invoices and log the same
// lines; the one statement stays one statement for 99 and 400 lines.
TEST(NippouSave, OneStatementStoresWhatTheRecordsStoreOneByOne) {
    // 400 lines: more than the 30,000 bytes sent inside the statement, so in a blob.
    for (int count : {1, 30, 99, 400}) {
        SCOPED_TRACE(count);
        // Made anew for each count, so each round starts on an empty database and the expected row
        // counts do not add up over the rounds.
        TestDataModule t;
        for (double invoice : {120, 121, 122})
            AddInvoice(invoice);
        SaveRecords r(count);
        r.lines.first()->setT40_CODE(120); // read from an invoice: flagged when written again
        // Each report had a live line on an invoice (flagged) and an older one (not).
        for (double report : {500, 501}) {
            addBilledLine(report, 1, 121, QDate(2024, 4, 20));
            Exec(QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_T40_CODE, T11_HISTORY) "
                                "VALUES (:c, 1, 122, 1)"),
                 {{QStringLiteral("c"), report}});
        }

        ClearActionLog(t);
        r.number(500);
        {
            db::TransactionGuard save(DM->FDTransaction1);
            saveByRecords(r);
            save.commit();
        }
        const QStringList byRecords = LogTexts(t);
        const QList<int> flagsByRecords = {InvoiceCalc(120), InvoiceCalc(121), InvoiceCalc(122)};
        // Puts the flags back to 0, so that the second save has to set them itself and cannot pass
        // on what the first one left.
        Exec(QStringLiteral("UPDATE T40 SET T40_CALC=0"));

        ClearActionLog(t);
        r.number(501);
        TNippouSaveWrites writes;
        // Reset right before the save, so that the set-up statements do not count and the single
        // run below belongs to Write alone.
        db::resetStatementCounts();
        {
            db::TransactionGuard save(DM->FDTransaction1);
            ASSERT_TRUE(writes.Write(r.header, r.day, r.lines));
            save.commit();
        }
        EXPECT_EQ(db::statementCounts().runs, 1u);
        QStringList inOne = LogTexts(t);
        // The two saves differ in the report number; replacing it makes the logs comparable line
        // by line. The opening bracket keeps other digits from matching.
        inOne.replaceInStrings(QStringLiteral("[501"), QStringLiteral("[500"));
        EXPECT_EQ(inOne, byRecords);
        EXPECT_EQ((QList<int>{InvoiceCalc(120), InvoiceCalc(121), InvoiceCalc(122)}),
                  flagsByRecords);
        // 120 was held by the first line when it was written, and 121 was on the live line that
        // the save replaced; both are flagged. 122 was on an older version and is not.
        EXPECT_EQ(flagsByRecords, (QList<int>{1, 1, 0}));

        const QStringList noCode = {QStringLiteral("CODE"), QStringLiteral("UPDATE")};
        for (const auto &[table, order] :
             {std::pair{QStringLiteral("T10"), QStringLiteral("T10_HISTORY")},
              std::pair{QStringLiteral("T11"), QStringLiteral("T11_HISTORY, T11_NO")}}) {
            const auto of = [&](double report) {
                return storedRows(table, QStringLiteral("%1_CODE = %2").arg(table).arg(report),
                                  order, noCode);
            };
            EXPECT_EQ(of(501), of(500)) << table.toStdString();
            // The lines table has the new lines plus the two rows from the set-up, which are now
            // both history: for 99 lines that is 101. The header has one row, since no header was
            // stored before.
            EXPECT_EQ(of(501).size(), table == u"T10" ? 1 : count + 2) << table.toStdString();
        }
        // The day written twice: the first save's row pushed into history by the second.
        const QStringList noHistory = {QStringLiteral("HISTORY"), QStringLiteral("UPDATE")};
        EXPECT_EQ(storedRows(QStringLiteral("T30"), QStringLiteral("T30_HISTORY = 0"),
                             QStringLiteral("T30_DATE"), noHistory),
                  storedRows(QStringLiteral("T30"), QStringLiteral("T30_HISTORY = 1"),
                             QStringLiteral("T30_DATE"), noHistory));

        // Read back through the records: every text as it was set.
        SaveRecords back(count);
        TNippouDetailRec::ReadLines(501, 0, back.lines);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(back.lines.at(i)->TIKETTO(), r.lines.at(i)->TIKETTO());
            EXPECT_EQ(back.lines.at(i)->BIKOU(), r.lines.at(i)->BIKOU());
            EXPECT_EQ(back.lines.at(i)->M40_FNAME(), r.lines.at(i)->M40_FNAME());
            EXPECT_EQ(back.lines.at(i)->M40_TNAME(), r.lines.at(i)->M40_TNAME());
        }
        ASSERT_TRUE(back.day.RecRead(QStringLiteral("0007"), QDate(2024, 4, 5), 0));
        EXPECT_EQ(back.day.TEKIYOU(), QStringLiteral("早番;'%"));
        EXPECT_EQ(back.day.TAISYA(), QStringLiteral("2615"));
    }
}

// The day read locked with one statement, as RecRead and EnsureUnchanged would leave it; a day
// that had no live row when read but has one when written (another PC registered it) refuses
// the one statement and the day's own check then names the conflict.
TEST(NippouSave, TheDayIsReadLockedAndOneRegisteredSinceRefusesTheSave) {
    TestDataModule t;
    // No lines are needed here: just its day is stored, for 5 April, with a YFROM that a
    // successful read must bring back.
    SaveRecords stored(0);
    stored.day.setYFROM(QStringLiteral("0700"));
    {
        db::TransactionGuard save(DM->FDTransaction1);
        ASSERT_TRUE(stored.day.RecWrite());
        save.commit();
    }
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        SaveRecords r(3);
        r.number(500);
        // 5 April has the row stored above and 6 April has none, so the two rounds cover a day
        // found and a day missing.
        r.day.setHIDUKE(exists ? QDate(2024, 4, 5) : QDate(2024, 4, 6));
        TKinmuDataRec byRecord(QStringLiteral("T30"));
        byRecord.RecRead(r.day.M30_CODE(), r.day.HIDUKE(), 0);
        // Opened before the day is read, because a lock on a row lasts no longer than its
        // transaction. The save that relies on the read has to happen under this same guard.
        db::TransactionGuard save(DM->FDTransaction1);
        TNippouSaveWrites writes;
        writes.ReadDay(r.day);
        EXPECT_EQ(r.day.YFROM(), byRecord.YFROM());
        // The version read is compared too, not just the fields: it is what EnsureUnchanged later
        // measures the stored day against, so both ways of reading must leave the same one.
        EXPECT_EQ(r.day.ReadVersion(), byRecord.ReadVersion());
        EXPECT_EQ(r.day.ReadVersion().exists, exists);
        if (exists)
            continue;
        // Stands in for the other PC. Exec runs inside the active transaction, so the save sees
        // the new row at once, while the record still remembers that there was none when it was
        // read.
        Exec(QStringLiteral("INSERT INTO T30 (T30_M30_CODE, T30_DATE, T30_YYYYMM) "
                            "VALUES ('0007', :d, '202404')"),
             {{QStringLiteral("d"), Midnight(QDate(2024, 4, 6))}});
        EXPECT_FALSE(writes.Write(r.header, r.day, r.lines));
        EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T10")).isEmpty());
        try {
            // The refused save answers just false. This call turns it into a reason for the user,
            // and it must say that the day was registered since, not that it was changed.
            r.day.EnsureUnchanged();
            ADD_FAILURE() << "the day registered since was not refused";
        } catch (const SaveConflict &conflict) {
            EXPECT_EQ(conflict.kind(), SaveConflict::Kind::Registered);
        }
    }
}

struct RefusedCase {
    const char *name;
    int line;             // 0-based, of 30
    const char *remark;   // set on that line
    bool refuseCut;       // the save runs under RefuseCutTexts
    db::DbErrorKind kind; // what the records' own save then says of that line
};

class NippouSaveRefused : public ::testing::TestWithParam<RefusedCase> {};

// A line that cannot be stored: the one statement stores nothing and leaves the save to the
// records, whose own writing names that line; the transaction goes on.
TEST_P(NippouSaveRefused, StoresNothingAndTheRecordsNameTheLine) {
    const RefusedCase &c = GetParam();
    TestDataModule t;
    SaveRecords r(30);
    r.number(500);
    r.lines.at(c.line)->setBIKOU(QString::fromUtf8(c.remark));
    // An optional, so that the object is made when the case asks for it and then lives to the end
    // of the test. A plain local inside the if would be gone before the save.
    std::optional<RefuseCutTexts> whole;
    if (c.refuseCut)
        whole.emplace();
    ClearActionLog(t);
    // One transaction covers both attempts. The refused statement must leave it usable, since the
    // records write in it right afterwards.
    db::TransactionGuard save(DM->FDTransaction1);
    TNippouSaveWrites writes;
    EXPECT_FALSE(writes.Write(r.header, r.day, r.lines));
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T10")).isEmpty());
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T11")).isEmpty());
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T30")).isEmpty());
    // The log must stay empty too: a line saying the report was saved would be wrong after a
    // refusal, and the records log their own writes when they take over.
    EXPECT_TRUE(LogTexts(t).isEmpty());

    ASSERT_TRUE(r.header.RecWrite());
    ASSERT_TRUE(r.day.RecWrite());
    // The header and the day go in, and the lines stop at the bad one. The answer is its index in
    // the list, counted from 0 like `line` in the case.
    EXPECT_EQ(TNippouDetailRec::WriteLines(r.lines), c.line);
    ASSERT_TRUE(r.lines.at(c.line)->LastError());
    EXPECT_EQ(r.lines.at(c.line)->LastError()->kind(), c.kind);
    // The error also names the column's parameter, so a caller can point to the field. Upper and
    // lower case are ignored, so the test does not depend on how the name is spelled there.
    EXPECT_TRUE(r.lines.at(c.line)->LastError()->offendingParameters().contains(
        QStringLiteral("T11_BIKOU"), Qt::CaseInsensitive));
}

// The cases place the bad line in the middle and at the very end of 30, so a check that missed the
// last line would show. The third remark has 11 characters where the field keeps 10 bytes.
INSTANTIATE_TEST_SUITE_P(Records, NippouSaveRefused,
                         ::testing::Values(RefusedCase{"UnstorableInTheMiddle", 14, "①番乗場",
                                                       false, db::DbErrorKind::UnstorableCharacter},
                                           RefusedCase{"UnstorableLast", 29, "髙島屋", false,
                                                       db::DbErrorKind::UnstorableCharacter},
                                           RefusedCase{"TooLongUnderWholeTexts", 14, "12345678901",
                                                       true, db::DbErrorKind::ValueTooLong}),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                             return info.param.name;
                         });

// --- Field widths ------------------------------------------------------------------------------

struct CutCase {
    const char *name;
    std::function<QString(const QString &)> set; // sets a field, answers what it holds
    const char *given;
    const char *kept;
};

class NippouCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(NippouCuts, KeepWhatFitsInTheFieldsBytes) {
    const CutCase &c = GetParam();
    // Comes before c.set(), which makes its record at the time of the call.
    TestDataModule t;
    EXPECT_EQ(c.set(QString::fromUtf8(c.given)), QString::fromUtf8(c.kept));
}

template <typename Rec>
std::function<QString(const QString &)> field(const char *table, void (Rec::*set)(const QString &),
                                              QString (Rec::*get)() const) {
    // Everything is captured by value, since the function is called long after field() has
    // returned; `table` points to a string literal, which stays. Each call makes a new record, so
    // no value carries over from one case to the next.
    return [=](const QString &text) {
        Rec rec(QString::fromLatin1(table));
        (rec.*set)(text);
        return (rec.*get)();
    };
}

// These are built while the program starts, before any data module exists. That works because
// field() just stores the table name and the two member pointers and leaves the record to the
// later call.
const auto kMusen =
    field<TNippouHederRec>("T10", &TNippouHederRec::setMUSENS, &TNippouHederRec::MUSENS);
const auto kSyaryou =
    field<TNippouHederRec>("T10", &TNippouHederRec::setSYARYOUS, &TNippouHederRec::SYARYOUS);
const auto kTiketto =
    field<TNippouDetailRec>("T11", &TNippouDetailRec::setTIKETTO, &TNippouDetailRec::TIKETTO);
const auto kFname =
    field<TNippouDetailRec>("T11", &TNippouDetailRec::setM40_FNAME, &TNippouDetailRec::M40_FNAME);
const auto kBikou =
    field<TNippouDetailRec>("T11", &TNippouDetailRec::setBIKOU, &TNippouDetailRec::BIKOU);
const auto kCustomer =
    field<TNippouDetailRec>("T11", &TNippouDetailRec::setM10_CODE, &TNippouDetailRec::M10_CODE);

// The limits count Shift-JIS bytes. The radio number has three, so "無線" with four keeps its first
// character. Half-width kana take one byte, so the vehicle number keeps four of them. "A備考欄で" is 1
// + 8 = 9 bytes, and the next character would make 11 where 10 fit. A character outside Shift-JIS
// is kept by the setter, as in the masters.
INSTANTIATE_TEST_SUITE_P(
    Records, NippouCuts,
    ::testing::Values(CutCase{"RadioNumberDigits", kMusen, "12345", "123"},
                      CutCase{"RadioNumberNotZeroFilled", kMusen, "7", "7"},
                      CutCase{"RadioNumberHalfAKanji", kMusen, "無線", "無"},
                      CutCase{"VehicleHalfWidthKana", kSyaryou, "ｱｲｳｴｵ", "ｱｲｳｴ"},
                      CutCase{"TicketTenBytes", kTiketto, "12345678901", "1234567890"},
                      CutCase{"PlaceFiveKanji", kFname, "東京駅八重洲口", "東京駅八重"},
                      CutCase{"RemarkMixed", kBikou, "A備考欄です", "A備考欄で"},
                      CutCase{"CustomerOutsideShiftJis", kCustomer, "😀12", "😀12"}),
    [](const ::testing::TestParamInfo<CutCase> &info) { return info.param.name; });

// --- Carry-over ----------------------------------------------------------------------------------

TEST(NippouCarryOver, HeadersGoByReportDateAndLinesByBillingDate) {
    TestDataModule t;
    // Rows dated before this day go and rows dated on it stay: the report of 31 March is archived
    // and the one of 1 April is not.
    const QDate key(2024, 4, 1);
    auto addHeader = [](double code, const QDate &date, int history) {
        Exec(QStringLiteral("INSERT INTO T10 (T10_CODE, T10_DATE, T10_MUSEN, T10_ZEI_CNT, T10_ZEI, "
                            "T10_KOUSOKU, T10_HISTORY, T10_SYSINFO, T10_CREATER) "
                            "VALUES (:c, :d, '012', 3, 30, 800, :h, 'note', 'clerk')"),
             {{QStringLiteral("c"), code},
              {QStringLiteral("d"), Midnight(date)},
              {QStringLiteral("h"), history}});
    };
    addHeader(10, QDate(2024, 3, 31), 0);
    // An older version of report 10, also dated before the key. It is removed from the table but
    // not archived, which the single archived row below shows.
    addHeader(10, QDate(2024, 3, 30), 1);
    addHeader(11, QDate(2024, 4, 1), 0);
    addBilledLine(10, 1, 120, QDate(2024, 3, 20));
    addBilledLine(10, 2, 120, QDate(2024, 4, 20)); // billed after the key: stays
    Exec(QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_SDATE, T11_HISTORY) "
                        "VALUES (10, 1, :d, 1)"),
         {{QStringLiteral("d"), Midnight(QDate(2024, 3, 20))}});
    // Taken before the carry-over, because the row is gone from the live table afterwards.
    const DataSet liveHeader = Query(QStringLiteral("SELECT * FROM T10V WHERE T10_CODE=10"));

    TNippouHederRec header(QStringLiteral("T10"));
    TNippouDetailRec lines(QStringLiteral("T11"));
    // Header and lines are carried over in one transaction, so an archive without its purge, or
    // one table without the other, cannot be left behind.
    db::TransactionGuard carry(DM->FDTransaction1);
    EXPECT_TRUE(header.OldDataDel(key));
    EXPECT_TRUE(lines.OldDataDel(key));
    carry.commit();

    const DataSet archived = Query(QStringLiteral("SELECT * FROM T10b"));
    ASSERT_EQ(archived.rowCount(), 1);
    EXPECT_EQ(archived.columnCount(), 23);
    EXPECT_EQ(archived.row(0), liveHeader.row(0)); // every value, in the live table's order
    EXPECT_EQ(Query(QStringLiteral("SELECT T10_CODE FROM T10")).row(0), QList<Value>{11.0});

    const DataSet archivedLines = Query(QStringLiteral(
        "SELECT T11_CODE, T11_NO, T11_TIKETTO, T11_BIKOU, T11_T40_CODE, T11_HISTORY FROM T11b"));
    // One row: the live line billed in March. Its older version had the same billing date and is
    // purged without being archived, as with the header.
    ASSERT_EQ(archivedLines.rowCount(), 1);
    EXPECT_EQ(archivedLines.row(0), (QList<Value>{Value(10.0), Value(1.0), Value(""), Value(""),
                                                  Value(120.0), Value(0LL)}));
    const DataSet kept = Query(QStringLiteral("SELECT T11_CODE, T11_NO, T11_HISTORY FROM T11"));
    ASSERT_EQ(kept.rowCount(), 1);
    EXPECT_EQ(kept.row(0), (QList<Value>{Value(10.0), Value(2.0), Value(0LL)}));
}

} // namespace
