// The payment record on real embedded databases: lines counted from 1 on the screen and from 0
// in the table, the maturity date that may be missing, payments that keep their invoice and
// flag it, the deletion of a voucher, the action log, and the carry-over by payment date.
#include "DM_Nyukin.h"
#include "TransactionRecordsSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vornex;
using namespace vornex::test;

namespace {

// One line of a voucher, written and committed after the voucher's rows were pushed back.
void writeLine(TNyukinRec &rec, double number, int line, double amount, double invoice = 0) {
    // For a new line this read finds nothing, but it is still needed: it leaves LINES at line - 1.
    // It also puts CODES back to 0, so the voucher number has to be set again right after it.
    rec.RecRead(number, line, 0);
    rec.setCODES(number);
    rec.setDATES(QDate(2024, 4, 5));
    rec.setM10_CODE(QStringLiteral("0001"));
    rec.setKUBUN(3);
    rec.setAMOUNT(amount);
    rec.setSDATE(QDate(2024, 4, 20));
    rec.setT40_CODE(invoice);
    rec.setSYSINFO(QStringLiteral("入金入力で登録"));
    db::TransactionGuard save(DM->FDTransaction1);
    // In a void helper a failed ASSERT leaves only this function, so the calling test goes on; the
    // commit below is then skipped.
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
}

TEST(NyukinRec, TheScreensLineTwoIsStoredAsLineOne) {
    TestDataModule t;
    TNyukinRec rec(QStringLiteral("T20"));
    rec.GetNewCode();
    // Kept in a local variable because a read that finds nothing resets CODES to 0.
    const double number = rec.CODES();
    ASSERT_GT(number, 0);
    // Drops whatever the set-up has logged, so the list compared at the end starts with the read
    // below.
    ClearActionLog(t);

    EXPECT_FALSE(rec.RecRead(number, 2, 0));
    EXPECT_EQ(rec.LINES(), 1); // ready to write line 1
    EXPECT_EQ(rec.CODES(), 0);
    writeLine(rec, number, 2, 5000);
    EXPECT_EQ(Query(QStringLiteral("SELECT T20_LINE, T20_AMOUNT FROM T20V")).row(0),
              (QList<Value>{Value(1LL), Value(5000.0)}));

    TNyukinRec read(QStringLiteral("T20"));
    EXPECT_FALSE(read.RecRead(number, 1, 0));
    ASSERT_TRUE(read.RecRead(number, 2, 0));
    EXPECT_EQ(read.LINES(), 1);
    EXPECT_EQ(read.DATES(), QDate(2024, 4, 5));
    EXPECT_EQ(read.M10_CODE(), QStringLiteral("0001"));
    EXPECT_EQ(read.KUBUN(), 3);
    EXPECT_EQ(read.AMOUNT(), 5000);
    EXPECT_EQ(read.SDATE(), QDate(2024, 4, 20));
    // writeLine never sets SYSEIF; the write stores 1 by itself.
    EXPECT_EQ(read.SYSEIF(), 1);
    EXPECT_EQ(read.SYSINFO().trimmed(), QStringLiteral("入金入力で登録"));
    // Goes through an integer because QString::number on a double keeps six significant digits by
    // default and would turn a long number into exponent form.
    const QString n = QString::number(qint64(number));
    EXPECT_EQ(LogTexts(t), (QStringList{QStringLiteral("入金データ_読込ERROR[") + n + u']',
                                        QStringLiteral("入金データ_読込ERROR[") + n + u']',
                                        QStringLiteral("入金データ_保存OK[") + n + u']',
                                        QStringLiteral("入金データ_読込ERROR[") + n + u']',
                                        QStringLiteral("入金データ_読込OK[") + n + u']'}));
}

// The date passed to setMANKBI, whether the column must then be NULL, and what MANKBI returns
// after a fresh read. An invalid QDate stands for no date.
struct MaturityCase {
    const char *name;
    QDate given;
    bool storedNull;
    QDate readBack;
};

class NyukinMaturity : public ::testing::TestWithParam<MaturityCase> {};

TEST_P(NyukinMaturity, NoneIsStoredAsNull) {
    const MaturityCase &c = GetParam();
    TestDataModule t;
    TNyukinRec rec(QStringLiteral("T20"));
    rec.RecRead(0, 1, 0);
    rec.setCODES(9);
    rec.setKUBUN(4);
    rec.setAMOUNT(100000);
    rec.setMANKBI(c.given);
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
    // The column itself is inspected because the getter returns the same empty date for both cases
    // without a maturity and could not show how they were stored.
    EXPECT_EQ(Query(QStringLiteral("SELECT T20_MANKBI FROM T20V")).value(0, 0).isNull(),
              c.storedNull);
    ASSERT_TRUE(rec.RecRead(9, 1, 0));
    EXPECT_EQ(rec.MANKBI(), c.readBack);
}

// 1899-12-30 counts as no date: like an invalid QDate it ends up as NULL and reads back as
// invalid. A real date passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Records, NyukinMaturity,
    ::testing::Values(MaturityCase{"NoDate", QDate(), true, QDate()},
                      MaturityCase{"DateValueZero", QDate(1899, 12, 30), true, QDate()},
                      MaturityCase{"ABillsDate", QDate(2024, 6, 30), false, QDate(2024, 6, 30)}),
    [](const ::testing::TestParamInfo<MaturityCase> &info) { return info.param.name; });

TEST(NyukinRec, AResavedPaymentKeepsItsInvoiceAndFlagsIt) {
    TestDataModule t;
    AddInvoice(55);
    AddInvoice(56);
    TNyukinRec rec(QStringLiteral("T20"));
    writeLine(rec, 30, 1, 1000);
    writeLine(rec, 30, 3, 2000);
    // Billing credits the voucher on invoice 55.
    Exec(QStringLiteral("UPDATE T20 SET T20_SYSEIF=0, T20_T40_CODE=55"));
    // Clears the flags once the set-up is done, so a 1 found later can only come from the re-save.
    Exec(QStringLiteral("UPDATE T40 SET T40_CALC=0"));

    // The entry screen re-saves it: read both lines, push the voucher back, write them again.
    TNyukinRec first(QStringLiteral("T20"));
    // One object holds one line, so each line that is to be written back needs its own.
    TNyukinRec third(QStringLiteral("T20"));
    ASSERT_TRUE(first.RecRead(30, 1, 0));
    ASSERT_TRUE(third.RecRead(30, 3, 0));
    EXPECT_EQ(first.T40_CODE(), 55);
    EXPECT_EQ(first.SYSEIF(), 0);
    db::TransactionGuard save(DM->FDTransaction1);
    // Must follow the reads and precede the writes: it pushes back every live line of the voucher,
    // so run after RecWrite it would take the new lines too.
    ASSERT_TRUE(first.Rec_del(30));
    first.setAMOUNT(1500);
    ASSERT_TRUE(first.RecWrite());
    ASSERT_TRUE(third.RecWrite());
    save.commit();

    const DataSet rows = Query(QStringLiteral(
        "SELECT T20_LINE, T20_AMOUNT, T20_SYSEIF, T20_T40_CODE FROM T20V ORDER BY T20_LINE"));
    ASSERT_EQ(rows.rowCount(), 2);
    // Neither object had its invoice set here; 55 was picked up by the read and written back with
    // the line. SYSEIF was read as 0 and is stored as 1.
    EXPECT_EQ(rows.row(0), (QList<Value>{Value(0LL), Value(1500.0), Value(1LL), Value(55.0)}));
    EXPECT_EQ(rows.row(1), (QList<Value>{Value(2LL), Value(2000.0), Value(1LL), Value(55.0)}));
    EXPECT_EQ(InvoiceCalc(55), 1);
    EXPECT_EQ(InvoiceCalc(56), 0);
    // The two earlier versions stay in T20 with T20_HISTORY 1, beside the two new live rows.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T20 WHERE T20_HISTORY=1")).value(0, 0),
              Value(2LL));
}

TEST(NyukinRec, DeletingAVoucherFlagsOnlyTheInvoiceItsObjectHolds) {
    TestDataModule t;
    AddInvoice(55);
    AddInvoice(56);
    TNyukinRec rec(QStringLiteral("T20"));
    writeLine(rec, 30, 1, 1000, 56);
    writeLine(rec, 30, 2, 2000, 55);
    writeLine(rec, 30, 3, 3000, 56);
    // Shares invoice 56 with the deleted voucher, so it would disappear if rows were chosen by
    // invoice instead of voucher number.
    writeLine(rec, 31, 1, 4000, 56); // another voucher
    Exec(QStringLiteral("UPDATE T40 SET T40_CALC=0"));

    TNyukinRec second(QStringLiteral("T20"));
    ASSERT_TRUE(second.RecRead(30, 2, 0));
    db::TransactionGuard remove(DM->FDTransaction1);
    ASSERT_TRUE(second.Rec_del(30));
    remove.commit();

    EXPECT_EQ(InvoiceCalc(55), 1);
    EXPECT_EQ(InvoiceCalc(56), 0);
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T20V WHERE T20_CODE=30")).isEmpty());
    // Deleting keeps the rows: all three lines leave the view T20V but remain in T20 as history.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T20 WHERE T20_CODE=30 AND "
                                   "T20_HISTORY=1"))
                  .value(0, 0),
              Value(3LL));
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T20V WHERE T20_CODE=31")).value(0, 0),
              Value(1LL));
}

// setCODES is never called, so the number is still 0 and RecWrite must return false. The table is
// checked while the transaction is still open, so a rollback cannot be what leaves it empty.
TEST(NyukinRec, VoucherZeroIsNeverWritten) {
    TestDataModule t;
    TNyukinRec rec(QStringLiteral("T20"));
    rec.setKUBUN(1);
    rec.setAMOUNT(100);
    db::TransactionGuard save(DM->FDTransaction1);
    EXPECT_FALSE(rec.RecWrite());
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T20")).isEmpty());
}

// Setter and getter are member pointers, so one test body can serve several text fields.
struct NyukinCutCase {
    const char *name;
    void (TNyukinRec::*set)(const QString &);
    QString (TNyukinRec::*get)() const;
    const char *given;
    const char *kept;
};

class NyukinCuts : public ::testing::TestWithParam<NyukinCutCase> {};

// The cut happens in the setter: the getter already returns the shortened text, with no write to
// the database in between.
TEST_P(NyukinCuts, KeepWhatFitsInTheFieldsBytes) {
    const NyukinCutCase &c = GetParam();
    TestDataModule t;
    TNyukinRec rec(QStringLiteral("T20"));
    (rec.*c.set)(QString::fromUtf8(c.given));
    EXPECT_EQ((rec.*c.get)(), QString::fromUtf8(c.kept));
}

// Lengths count as Shift-JIS bytes, two for a kanji and one for an ASCII character. The bank name
// keeps 8 + 3 + 8 = 19 bytes, as the next kanji would make 21 and pass the limit of 20; a
// character is never split. Short codes are not padded, and characters outside Shift-JIS are not
// dropped here.
INSTANTIATE_TEST_SUITE_P(
    Records, NyukinCuts,
    ::testing::Values(NyukinCutCase{"CustomerNotZeroFilled", &TNyukinRec::setM10_CODE,
                                    &TNyukinRec::M10_CODE, "12", "12"},
                      NyukinCutCase{"CustomerFourBytes", &TNyukinRec::setM10_CODE,
                                    &TNyukinRec::M10_CODE, "00012", "0001"},
                      NyukinCutCase{"BankTenKanji", &TNyukinRec::setGINKOU, &TNyukinRec::GINKOU,
                                    "三菱東京UFJ銀行新宿中央支店", "三菱東京UFJ銀行新宿"},
                      NyukinCutCase{"BillNumberTenBytes", &TNyukinRec::setTEGNO, &TNyukinRec::TEGNO,
                                    "AB-123456789", "AB-1234567"},
                      NyukinCutCase{"BillNumberOutsideShiftJis", &TNyukinRec::setTEGNO,
                                    &TNyukinRec::TEGNO, "№😀1", "№😀1"}),
    [](const ::testing::TestParamInfo<NyukinCutCase> &info) { return info.param.name; });

TEST(NyukinRec, KindsAreListedByNameAndStoredByCode) {
    const QList<CodeNameEntry> &kinds = NyukinKubunList();
    ASSERT_EQ(kinds.size(), 10);
    // The lookups are given the highest index, 9 for ten entries, and not the size.
    const int last = int(kinds.size()) - 1;
    EXPECT_EQ(CodeToName(kinds.constData(), last, 4), QStringLiteral("手形"));
    EXPECT_EQ(CodeToName(kinds.constData(), last, 10), QStringLiteral("QR決済"));
    EXPECT_EQ(NameToCode(kinds.constData(), last, QStringLiteral("クレジット")), 9);
    EXPECT_EQ(NameToCode(kinds.constData(), last, QStringLiteral("現金")), 1);
}

// A voucher saved in one statement: the invoices of its live lines as stored now and of the
// lines written are flagged (an older version's is not), the history step and the new lines
// stored as RecWrite stores them, as one statement; a refused line leaves nothing stored.
TEST(NyukinWrites, AVoucherInOneStatementFlagsItsInvoicesAndStoresItsLines) {
    TestDataModule t;
    // Each invoice has one role: 120 is used by no line, 121 by the live line stored before, 122
    // only by a history row, and 123 by a line about to be written. Only 121 and 123 may end up
    // flagged.
    for (double invoice : {120, 121, 122, 123})
        AddInvoice(invoice);
    TNyukinRec stored(QStringLiteral("T20"));
    writeLine(stored, 500, 1, 1000, 121);
    Exec(QStringLiteral("INSERT INTO T20 (T20_CODE, T20_LINE, T20_T40_CODE, T20_HISTORY) "
                        "VALUES (500, 0, 122, 1)"));
    Exec(QStringLiteral("UPDATE T40 SET T40_CALC=0"));

    // Owns the records for the whole test, since the list below holds plain pointers to them.
    std::vector<std::unique_ptr<TNyukinRec>> owned;
    QList<TNyukinRec *> lines;
    for (int line = 1; line <= 3; ++line) {
        owned.push_back(std::make_unique<TNyukinRec>(QStringLiteral("T20")));
        TNyukinRec &rec = *owned.back();
        // Reads voucher 0 and not 500, so the object gets its line number without taking over the
        // stored line's invoice 121.
        rec.RecRead(0, line, 0);
        rec.setCODES(500);
        rec.setDATES(QDate(2024, 4, 5));
        rec.setM10_CODE(QStringLiteral("0001"));
        rec.setKUBUN(line + 2);
        // Gives 1000.5, 2001 and 3001.5, which a double holds exactly, so the amounts can be
        // compared for equality after the round trip.
        rec.setAMOUNT(1000.5 * line);
        // Quotes, semicolons and percent sequences have a meaning in SQL or in escaped text; both
        // fields must come back exactly as typed.
        rec.setGINKOU(QStringLiteral("三井;'%"));
        rec.setTEGNO(QStringLiteral("%3B%0A;"));
        rec.setMANKBI(line == 3 ? QDate(2024, 6, 30) : QDate());
        rec.setSDATE(QDate(2024, 4, 20));
        rec.setT40_CODE(line == 2 ? 123 : 0);
        rec.setSYSINFO(QStringLiteral("入金入力で更新"));
        lines << &rec;
    }
    ClearActionLog(t);
    TNyukinWrites writes;
    // Reset after the set-up, so the single run expected below covers the flags, the history step
    // and all three lines together.
    db::resetStatementCounts();
    {
        // The inner block ends this transaction before the guard for the refused save is opened.
        db::TransactionGuard save(DM->FDTransaction1);
        ASSERT_TRUE(writes.Write(*lines.first(), lines));
        save.commit();
    }
    EXPECT_EQ(db::statementCounts().runs, 1u);
    EXPECT_EQ((QList<int>{InvoiceCalc(120), InvoiceCalc(121), InvoiceCalc(122), InvoiceCalc(123)}),
              (QList<int>{0, 1, 0, 1}));
    // Although one statement did the work, the log gets one entry per line, just as separate
    // RecWrite calls would give.
    EXPECT_EQ(LogTexts(t), QStringList(3, QStringLiteral("入金データ_保存OK[500]")));
    for (int line = 1; line <= 3; ++line) {
        TNyukinRec back(QStringLiteral("T20"));
        ASSERT_TRUE(back.RecRead(500, line, 0));
        const TNyukinRec &typed = *lines.at(line - 1);
        EXPECT_EQ(back.KUBUN(), typed.KUBUN());
        EXPECT_EQ(back.AMOUNT(), typed.AMOUNT());
        EXPECT_EQ(back.GINKOU(), typed.GINKOU());
        EXPECT_EQ(back.TEGNO(), typed.TEGNO());
        EXPECT_EQ(back.MANKBI(), typed.MANKBI());
        EXPECT_EQ(back.T40_CODE(), typed.T40_CODE());
        EXPECT_EQ(back.SYSEIF(), 1);
        EXPECT_EQ(back.SYSINFO().trimmed(), QStringLiteral("入金入力で更新"));
    }
    // Two rows: the live line pushed back by this save and the row that was history already. The
    // test is "> 0" because it does not fix which history number each one has.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T20 WHERE T20_CODE=500 AND "
                                   "T20_HISTORY > 0"))
                  .value(0, 0),
              Value(2LL));

    lines.at(1)->setGINKOU(QStringLiteral("①"));
    db::TransactionGuard save(DM->FDTransaction1);
    EXPECT_FALSE(writes.Write(*lines.first(), lines));
    // Still two history rows plus three live ones, counted before the guard ends. A partly
    // executed save would have added rows.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T20 WHERE T20_CODE=500")).value(0, 0),
              Value(5LL));
}

TEST(NyukinCarryOver, PaymentsGoBySettlementDateWithSeventeenValues) {
    TestDataModule t;
    const QDate key(2024, 4, 1);
    // Inserts straight into T20, since RecWrite could not produce history rows or chosen flags.
    // The maturity is passed as a Value so that it can be NULL.
    auto addPayment = [](double code, int line, const QDate &date, const QDate &settled,
                         const Value &maturity, int history) {
        Exec(QStringLiteral("INSERT INTO T20 (T20_CODE, T20_LINE, T20_DATE, T20_M10_CODE, "
                            "T20_KUBUN, T20_AMOUNT, T20_GINKOU, T20_TEGNO, T20_MANKBI, T20_SDATE, "
                            "T20_SYSEIF, T20_T40_CODE, T20_HISTORY, T20_SYSINFO) "
                            "VALUES (:c, :l, :d, '0001', 4, 5000, '銀行', 'T1', :m, :s, 0, 55, "
                            ":h, 'note')"),
             {{QStringLiteral("c"), code},
              {QStringLiteral("l"), line},
              {QStringLiteral("d"), Midnight(date)},
              {QStringLiteral("m"), maturity},
              {QStringLiteral("s"), Midnight(settled)},
              {QStringLiteral("h"), history}});
    };
    // Credited before the key: archived (two lines), its history row purged.
    addPayment(1, 0, QDate(2024, 3, 10), QDate(2024, 3, 20), Value::null(), 0);
    addPayment(1, 2, QDate(2024, 3, 10), QDate(2024, 3, 20), Midnight(QDate(2024, 6, 30)), 0);
    // Has the same settlement date as the two archived lines, so only its history number keeps it
    // out of the archive.
    addPayment(1, 0, QDate(2024, 3, 9), QDate(2024, 3, 20), Value::null(), 1);
    // Received before the key but credited after it: stays with the invoice it is credited on.
    addPayment(2, 0, QDate(2024, 3, 31), QDate(2024, 4, 20), Value::null(), 0);
    addPayment(3, 0, QDate(2024, 4, 1), QDate(2024, 4, 20), Value::null(), 0);
    TNyukinRec rec(QStringLiteral("T20"));
    db::TransactionGuard carry(DM->FDTransaction1);
    // The key is compared with T20_SDATE, not T20_DATE: voucher 2 is dated 31 March, before the
    // key, yet stays because it settles on 20 April.
    EXPECT_TRUE(rec.OldDataDel(key));
    carry.commit();

    // The archive has no line column to sort by; the maturity date gives a fixed order, with the
    // replaced empty date first.
    const DataSet archived = Query(QStringLiteral("SELECT * FROM T20b ORDER BY T20_MANKBI"));
    ASSERT_EQ(archived.rowCount(), 2);
    EXPECT_EQ(archived.columnCount(), 17);
    EXPECT_FALSE(archived.hasColumn(u"T20_LINE"));
    // The reverse of what RecWrite does: a NULL maturity is archived as 1899-12-30.
    EXPECT_EQ(archived.value(0, u"T20_MANKBI"), Midnight(QDate(1899, 12, 30)));
    EXPECT_EQ(archived.value(1, u"T20_MANKBI"), Midnight(QDate(2024, 6, 30)));
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(archived.value(r, u"T20_CODE"), Value(1.0));
        EXPECT_EQ(archived.value(r, u"T20_SDATE"), Midnight(QDate(2024, 3, 20)));
        EXPECT_EQ(archived.value(r, u"T20_GINKOU"), Value("銀行"));
        EXPECT_EQ(archived.value(r, u"T20_T40_CODE"), Value(55.0));
        EXPECT_EQ(archived.value(r, u"T20_HISTORY"), Value(0LL));
        EXPECT_EQ(archived.value(r, u"T20_SYSINFO"), Value("note"));
    }
    // Reads T20 itself and not the view, so a history row of voucher 1 left behind would show up
    // here.
    const DataSet kept = Query(QStringLiteral("SELECT T20_CODE FROM T20 ORDER BY T20_CODE"));
    ASSERT_EQ(kept.rowCount(), 2);
    EXPECT_EQ(kept.value(0, 0), Value(2.0));
    EXPECT_EQ(kept.value(1, 0), Value(3.0));
}

} // namespace
