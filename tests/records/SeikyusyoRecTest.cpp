// The invoice record on real embedded databases: reading and searching, fresh numbers, the
// versions a write leaves, the recalculation and print flags, the next period, and the
// carry-over's archive, opening balances and purge inside the caller's transaction.
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "JapaneseText.h"
#include "MasterRecordsSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <optional>

using namespace vornex;
using namespace vornex::test;

namespace {

// Commits one customer through the record itself. The opening balance is in ten-thousandths of a
// yen, so 50000 stands for 5 yen. The closing day matters to the tests of the next period, which
// find the next invoice date from it. ASSERT_TRUE leaves only this helper when the write fails;
// the guard then ends without a commit.
void saveCustomer(const QString &code, int closingDay, std::int64_t openingBalance = 0) {
    TTokuisakiRec rec(QStringLiteral("M10"));
    rec.setCODES(code);
    rec.setNAMES(QStringLiteral("得意先") + code);
    rec.setSIME(closingDay);
    rec.setKURI(openingBalance);
    rec.setSYSINFO(QStringLiteral("得意先マスタで登録"));
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
}

// Filled by position in braces, so the order of the fields is part of the contract with the
// callers. calc is false unless a caller asks for it, because a write with CALC set flags the
// customer's later invoices and would disturb the rows a test has already laid down.
struct Invoice {
    QString customer;
    QDate date;
    double kuri = 0;
    double nyuu = 0;
    double uri = 0;
    bool calc = false;
    bool print = false;
};

// Writes an invoice through the record, committed; answers its number.
double writeInvoice(const Invoice &invoice) {
    // The search decides which number the write gets. A hit loads the existing invoice, so a
    // second call with the same customer and date adds a version under the same number; a miss
    // draws a fresh one. The setters must follow the search, since a miss empties the record.
    TSeikyusyoRec rec(QStringLiteral("T40"));
    rec.RecSearch(invoice.customer, invoice.date);
    rec.setM10_CODE(invoice.customer);
    rec.setDATES(invoice.date);
    rec.setKURI(invoice.kuri);
    rec.setNYUU(invoice.nyuu);
    rec.setURI(invoice.uri);
    rec.setCALC(invoice.calc);
    rec.setPRINT(invoice.print);
    rec.setSYSINFO(QStringLiteral("テスト"));
    db::TransactionGuard save(DM->FDTransaction1);
    // EXPECT and not ASSERT, because the fatal form needs a function that returns void. After a
    // refused write the helper goes on and still answers the number.
    EXPECT_TRUE(rec.RecWrite());
    save.commit();
    return rec.CODES();
}

// The live row of an invoice number.
DataSet liveRow(double code) {
    // T40V shows live versions, those with T40_HISTORY 0, so the answer has one row for a live
    // invoice and none for an unknown or purged number.
    return Query(QStringLiteral("SELECT * FROM T40V WHERE T40_CODE = :c"), {{"c", code}});
}

// Puts the T40_ prefix before the field, so "KURI" reads T40_KURI. It serves the table, the view
// and the archive alike, since they share the column names.
Value column(const DataSet &rows, const char *field, int row = 0) {
    return rows.value(row, QStringLiteral("T40_") + QString::fromUtf8(field));
}

// The action-log lines without their time stamps (the log routine also trims the leading blank
// the record gives them).
QStringList logTexts(const TestDataModule &t) {
    // The first 20 characters of a line are its time stamp. Empty parts, such as the one left
    // after a closing line break, are skipped so that a test can compare the whole list exactly.
    QStringList texts;
    for (const QString &line : ActionLog(t).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.mid(20);
    return texts;
}

// --- Reading -----------------------------------------------------------------------------------

TEST(SeikyusyoRec, SearchWithoutAnInvoiceGivesAnEmptyOneWithAFreshNumber) {
    TestDataModule t;
    ClearActionLog(t);
    TSeikyusyoRec rec(QStringLiteral("T40"));
    EXPECT_FALSE(rec.RecSearch(QStringLiteral("0001"), QDate(2024, 5, 20)));
    EXPECT_EQ(rec.M10_CODE(), QString());
    // An empty invoice starts with CALC set. A caller that writes it without clearing the flag
    // therefore also flags the customer's later invoices.
    EXPECT_TRUE(rec.CALC());
    EXPECT_FALSE(rec.PRINT());
    EXPECT_FALSE(rec.REPRINT());
    EXPECT_EQ(rec.KURI(), 0);
    EXPECT_EQ(rec.NYUU(), 0);
    EXPECT_EQ(rec.URI(), 0);
    // The miss keeps neither the customer nor the date that was searched for: M10_CODE is empty
    // and the date is today, not 2024-05-20. A caller who wants to create the invoice has to set
    // both before writing.
    EXPECT_EQ(rec.DATES(), QDate::currentDate());
    EXPECT_EQ(rec.CREATER(), LeftBytes(DM->MyNameIs, TTblRec::kCreaterBytes));
    const double first = rec.CODES();
    EXPECT_GT(first, 0);
    // Every miss draws a new number from counter '09'; a number is never given twice.
    EXPECT_FALSE(rec.RecRead(first, 0));
    EXPECT_GT(rec.CODES(), first);
    rec.GetNewCode();
    // The search drew first, the failed read drew at least first + 1, and this call must go beyond
    // that. Gaps are allowed, so the test asks for a greater number and not for the next one.
    EXPECT_GT(rec.CODES(), first + 1);
    // Two lines for three draws: GetNewCode by itself logs nothing here. The read's line names the
    // number that was asked for, not the new one the record holds afterwards.
    EXPECT_EQ(logTexts(t), (QStringList{"請求データ_検索読込ERROR[0001,20240520]",
                                        QStringLiteral("請求データ_読込ERROR[%1]").arg(first)}));
}

TEST(SeikyusyoRec, WrittenInvoicesAreFoundAndReadBackWithEveryField) {
    TestDataModule t;
    const double code =
        writeInvoice({QStringLiteral("0001"), QDate(2024, 5, 20), 1000.5, 300, 4500, false, true});
    ClearActionLog(t);
    TSeikyusyoRec rec(QStringLiteral("T40"));
    ASSERT_TRUE(rec.RecSearch(QStringLiteral("0001"), QDate(2024, 5, 20)));
    EXPECT_EQ(rec.CODES(), code);
    // Reading by number and history 0 replaces what the search loaded, so the checks below apply
    // to the row as RecRead fetches it.
    ASSERT_TRUE(rec.RecRead(code, 0));
    EXPECT_EQ(rec.DATES(), QDate(2024, 5, 20));
    EXPECT_EQ(rec.M10_CODE(), QStringLiteral("0001"));
    EXPECT_EQ(rec.KURI(), 1000.5);
    EXPECT_EQ(rec.NYUU(), 300);
    EXPECT_EQ(rec.URI(), 4500);
    EXPECT_FALSE(rec.CALC());
    EXPECT_TRUE(rec.PRINT());
    EXPECT_TRUE(rec.REPRINT()); // every written invoice is a print target
    EXPECT_EQ(rec.SYSINFO().trimmed(), QStringLiteral("テスト"));
    EXPECT_EQ(rec.HISTORY_NO(), 0);
    EXPECT_FALSE(rec.RecSearch(QStringLiteral("0001"), QDate(2024, 5, 21)));
    EXPECT_FALSE(rec.RecSearch(QStringLiteral("0002"), QDate(2024, 5, 20)));
    // The search takes the code as given and does not cut it to four characters as setM10_CODE
    // does; the log line below shows all five.
    EXPECT_FALSE(rec.RecSearch(QStringLiteral("00001"), QDate(2024, 5, 20)));
    EXPECT_EQ(logTexts(t), (QStringList{"請求データ_検索読込OK[0001,20240520]",
                                        QStringLiteral("請求データ_読込OK[%1]").arg(code),
                                        "請求データ_検索読込ERROR[0001,20240521]",
                                        "請求データ_検索読込ERROR[0002,20240520]",
                                        "請求データ_検索読込ERROR[00001,20240520]"}));
}

TEST(SeikyusyoRec, CustomerCodeKeepsFourCharacters) {
    TestDataModule t;
    TSeikyusyoRec rec(QStringLiteral("T40"));
    // The limit counts characters, not bytes: six kanji keep four, although they take more bytes
    // than four digits. Short and empty codes stay as they are, without padding.
    const std::pair<QString, QString> cases[] = {
        {"0001", "0001"}, {"000123", "0001"}, {"漢字漢字漢字", "漢字漢字"}, {"", ""}, {"7", "7"}};
    for (const auto &[given, kept] : cases) {
        rec.setM10_CODE(given);
        EXPECT_EQ(rec.M10_CODE(), kept);
    }
}

// --- Writing -----------------------------------------------------------------------------------

TEST(SeikyusyoRec, EveryWriteIsANewLiveVersionAndAPrintTarget) {
    TestDataModule t;
    TSeikyusyoRec rec(QStringLiteral("T40"));
    rec.RecSearch(QStringLiteral("0001"), QDate(2024, 5, 20));
    const double code = rec.CODES();
    rec.setM10_CODE(QStringLiteral("0001"));
    rec.setDATES(QDate(2024, 5, 20));
    rec.setCALC(false);
    // Cleared on purpose: the rows below must still hold T40_REPRINT 1, which shows that the write
    // sets the flag whatever the record says.
    rec.setREPRINT(false);
    // Cleared after the search, whose miss also leaves a line; otherwise the first line checked
    // below would not be the save.
    ClearActionLog(t);
    for (const double uri : {100.0, 200.0, 300.0}) {
        rec.setURI(uri);
        db::TransactionGuard save(DM->FDTransaction1);
        ASSERT_TRUE(rec.RecWrite());
        save.commit();
    }
    const DataSet rows = Query(QStringLiteral("SELECT T40_HISTORY, T40_URI, T40_REPRINT FROM T40 "
                                              "WHERE T40_CODE = :c ORDER BY T40_HISTORY"),
                               {{"c", code}});
    ASSERT_EQ(rows.rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // The newest version is always history 0 and a write moves the older ones up by one. After
        // 100, 200 and 300 the rows therefore read 300, 200, 100 for histories 0, 1, 2, which is
        // 300 - 100 * r.
        EXPECT_EQ(rows.value(r, 0).toInt(), r);
        EXPECT_EQ(rows.value(r, 1).toDouble(), 300.0 - 100 * r);
        EXPECT_EQ(rows.value(r, 2).toInt(), 1);
    }
    ASSERT_TRUE(rec.RecRead(code, 2));
    EXPECT_EQ(rec.URI(), 100);
    EXPECT_EQ(logTexts(t).value(0), QStringLiteral("請求データ_保存OK[%1]").arg(code));
    // The register column takes the user's name cut by bytes, so a long name, or one in kanji, has
    // to be compared in its shortened form.
    EXPECT_EQ(
        Query(QStringLiteral("SELECT T40_REGISTER FROM T40V WHERE T40_CODE = :c"), {{"c", code}})
            .value(0, 0)
            .toString(),
        LeftBytes(DM->MyNameIs, TTblRec::kRegisterColumnBytes));
}

// Writing with CALC flags the customer's later live invoices; nothing else.
TEST(SeikyusyoRec, WritingForRecalculationFlagsTheCustomersLaterInvoices) {
    TestDataModule t;
    struct Row {
        const char *customer;
        QDate date;
        bool flagged;
    };
    // The limit is strict: an invoice on the written date itself stays unflagged, and so does
    // another customer's later one.
    const Row rows[] = {
        {"0001", QDate(2024, 4, 20), false}, // earlier
        {"0001", QDate(2024, 5, 20), false}, // the written one's date, another invoice
        {"0001", QDate(2024, 6, 20), true},  {"0001", QDate(2024, 7, 20), true},
        {"0002", QDate(2024, 6, 20), false}, // another customer
    };
    // Runs parallel to rows: codes[i] is the number of rows[i]. Index 2 is the invoice of
    // 2024-06-20, which gets a second version below.
    QList<double> codes;
    for (const Row &row : rows)
        codes << writeInvoice({QString::fromUtf8(row.customer), row.date});
    // An older version of a later invoice stays as it was.
    writeInvoice({QStringLiteral("0001"), QDate(2024, 6, 20), 5});

    TSeikyusyoRec rec(QStringLiteral("T40"));
    // No invoice has the date 05-21, so this miss gives a fresh number with CALC set. Moving the
    // date back to 05-20 then makes a second invoice beside the existing one; a search for 05-20
    // would have loaded that one and written a new version of it.
    rec.RecSearch(QStringLiteral("0001"), QDate(2024, 5, 21));
    rec.setM10_CODE(QStringLiteral("0001"));
    rec.setDATES(QDate(2024, 5, 20));
    ASSERT_TRUE(rec.CALC());
    {
        db::TransactionGuard save(DM->FDTransaction1);
        ASSERT_TRUE(rec.RecWrite());
        save.commit();
    }
    for (int i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(rows[i].date.toString(Qt::ISODate).toStdString() + rows[i].customer);
        const DataSet live = liveRow(codes[i]);
        ASSERT_EQ(live.rowCount(), 1);
        EXPECT_EQ(column(live, "CALC").toInt(), rows[i].flagged ? 1 : 0);
        // Flagging also replaces the change note with one that names the written date, so the note
        // tells flagged rows from untouched ones, which keep the helper's text.
        EXPECT_EQ(column(live, "SYSINFO").toString().trimmed(),
                  rows[i].flagged ? QStringLiteral("指定日(2024/05/20)以降の再計算")
                                  : QStringLiteral("テスト"));
    }
    // History 1 of the 06-20 invoice is its first version. Its number matches a flagged invoice,
    // but the update must reach the live row alone.
    const DataSet history = Query(QStringLiteral("SELECT T40_CALC, T40_SYSINFO FROM T40 WHERE "
                                                 "T40_CODE = :c AND T40_HISTORY = 1"),
                                  {{"c", codes[2]}});
    ASSERT_EQ(history.rowCount(), 1);
    EXPECT_EQ(history.value(0, 0).toInt(), 0);
    EXPECT_EQ(liveRow(rec.CODES()).rowCount(), 1);
}

TEST(SeikyusyoRec, WritingWithoutRecalculationFlagsNothing) {
    TestDataModule t;
    // The later invoice has to exist before the earlier one is written, or there would be nothing
    // the write could flag.
    const double later = writeInvoice({QStringLiteral("0001"), QDate(2024, 6, 20)});
    writeInvoice({QStringLiteral("0001"), QDate(2024, 5, 20), 0, 0, 0, false});
    EXPECT_EQ(column(liveRow(later), "CALC").toInt(), 0);
}

TEST(SeikyusyoRec, TheCustomerMasterFlagsInvoicesAfterItsDate) {
    TestDataModule t;
    // The given date is 2024-03-31 and is itself excluded: an invoice of that day stays as it is,
    // and flagging begins with 04-01. The last date shows that it has no upper end and runs past
    // the turn of the year.
    const std::pair<QDate, bool> dates[] = {{QDate(2024, 3, 20), false},
                                            {QDate(2024, 3, 31), false},
                                            {QDate(2024, 4, 1), true},
                                            {QDate(2024, 4, 20), true},
                                            {QDate(2025, 1, 20), true}};
    QList<double> codes;
    for (const auto &[date, flagged] : dates)
        codes << writeInvoice({QStringLiteral("0001"), date});
    const double other = writeInvoice({QStringLiteral("0002"), QDate(2024, 4, 20)});

    TSeikyusyoRec rec(QStringLiteral("T40"));
    EXPECT_TRUE(rec.SetReCallTokuisaki(QStringLiteral("0001"), QDate(2024, 3, 31)));
    for (int i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(dates[i].first.toString(Qt::ISODate).toStdString());
        const DataSet live = liveRow(codes[i]);
        EXPECT_EQ(column(live, "CALC").toInt(), dates[i].second ? 1 : 0);
        if (dates[i].second) {
            EXPECT_EQ(column(live, "SYSINFO").toString().trimmed(),
                      QStringLiteral("指定日(2024/03/31)以降の再計算"));
        }
    }
    EXPECT_EQ(column(liveRow(other), "CALC").toInt(), 0);
}

TEST(SeikyusyoRec, RecallAndPrintFlagsChangeOnlyTheLiveRow) {
    TestDataModule t;
    const double code = writeInvoice({QStringLiteral("0001"), QDate(2024, 5, 20)});
    writeInvoice({QStringLiteral("0001"), QDate(2024, 5, 20), 1}); // version 1 is the first
    TSeikyusyoRec rec(QStringLiteral("T40"));
    // Packs CALC, PRINT and REPRINT of one version into three digits. "001" is a freshly written
    // invoice: no recalculation pending, not printed, still a print target.
    const auto flags = [&](int history) {
        const DataSet rows = Query(QStringLiteral("SELECT T40_CALC, T40_PRINT, T40_REPRINT FROM "
                                                  "T40 WHERE T40_CODE = :c AND T40_HISTORY = :h"),
                                   {{"c", code}, {"h", history}});
        return QStringLiteral("%1%2%3")
            .arg(rows.value(0, 0).toInt())
            .arg(rows.value(0, 1).toInt())
            .arg(rows.value(0, 2).toInt());
    };
    EXPECT_EQ(flags(0), QStringLiteral("001"));
    EXPECT_TRUE(rec.SetReCall(code));
    EXPECT_EQ(flags(0), QStringLiteral("101"));
    EXPECT_EQ(flags(1), QStringLiteral("001"));
    EXPECT_TRUE(rec.RePrintOff(code));
    // RePrintOff turns PRINT on and REPRINT off but leaves CALC alone, so "101" becomes "110".
    EXPECT_EQ(flags(0), QStringLiteral("110")) << "printed, its recalculation still pending";
    EXPECT_EQ(flags(1), QStringLiteral("001"));
    // A number without a live invoice changes nothing and is no error.
    EXPECT_TRUE(rec.SetReCall(code + 1000));
    EXPECT_TRUE(rec.RePrintOff(code + 1000));
    EXPECT_FALSE(ErrorSqlWritten(t));
    EXPECT_FALSE(rec.Relation_check(0));
}

// Database errors of the flag updates are logged and answered false.
TEST(SeikyusyoRec, FailedFlagUpdatesAreLoggedAndAnsweredFalse) {
    // The trigger refuses an update of T40 once it meets a row. It is set up with the test
    // database, before a record is used.
    TestDataModule t([](db::Connection &c) {
        db::Statement(c, "CREATE EXCEPTION T40_LOCKED 'invoices are locked'").execute();
        db::Statement(c, "CREATE TRIGGER T40_NO_UPDATE FOR T40 BEFORE UPDATE AS BEGIN "
                         "EXCEPTION T40_LOCKED; END")
            .execute();
    });
    // The row is needed for the failure: a row trigger does not fire when no row matches, and such
    // an update answers true, as for an unknown number. Plain SQL puts it in without going through
    // the record's write.
    Exec(QStringLiteral("INSERT INTO T40 (T40_CODE, T40_DATE, T40_M10_CODE) VALUES (1, DATE "
                        "'2024-05-20', '0001')"));
    TSeikyusyoRec rec(QStringLiteral("T40"));
    const std::pair<const char *, std::function<bool()>> cases[] = {
        {"SetReCall", [&] { return rec.SetReCall(1); }},
        {"RePrintOff", [&] { return rec.RePrintOff(1); }},
        {"SetReCallTokuisaki",
         [&] { return rec.SetReCallTokuisaki(QStringLiteral("0001"), QDate(2024, 1, 1)); }},
        {"SetReCallTokuisaki, customer too long",
         [&] { return rec.SetReCallTokuisaki(QStringLiteral("000001"), QDate(2024, 1, 1)); }},
    };
    // Error.SQL is removed before the call so that finding it afterwards proves this case logged
    // its error, not an earlier one. In the last case no row belongs to 000001, so the failure
    // comes from the overlong code and not from the trigger.
    for (const auto &[label, call] : cases) {
        SCOPED_TRACE(label);
        QFile::remove(t.folder().file(QStringLiteral("Error.SQL")));
        EXPECT_FALSE(call());
        EXPECT_TRUE(ErrorSqlWritten(t));
    }
}

// A search that could not draw a number leaves 0, and an invoice 0 is never written: the rows
// of every customer whose draw failed would end up on it.
TEST(SeikyusyoRec, WithoutTheCounterTheNumberIsKeptAndTheErrorLogged) {
    // Without the procedure INCICD a draw of a number fails, which is the one fault this test
    // needs; reading and writing T40 remain possible.
    TestDataModule t(
        [](db::Connection &c) { db::Statement(c, "DROP PROCEDURE INCICD").execute(); });
    TSeikyusyoRec rec(QStringLiteral("T40"));
    rec.setCODES(42);
    rec.GetNewCode();
    // GetNewCode by itself leaves the old number in place when the draw fails. The search below
    // differs: it empties the record first, so a failed draw leaves 0 and not 42.
    EXPECT_EQ(rec.CODES(), 42);
    EXPECT_TRUE(ErrorSqlWritten(t));
    EXPECT_FALSE(rec.RecSearch(QStringLiteral("0001"), QDate(2024, 5, 20)));
    EXPECT_EQ(rec.CODES(), 0);
    rec.setM10_CODE(QStringLiteral("0001"));
    rec.setKURI(1000);
    // The earlier failed draws have already written this file. Removing it makes the check below
    // speak for the refused write alone.
    QFile::remove(t.folder().file(QStringLiteral("Error.SQL")));
    EXPECT_FALSE(rec.RecWrite());
    EXPECT_TRUE(ErrorSqlWritten(t));
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T40")).value(0, 0).toInt(), 0);
}

TEST(SeikyusyoRec, AChangeNoteTheDatabaseCannotStoreIsRefusedAndRolledBack) {
    TestDataModule t;
    const double code = writeInvoice({QStringLiteral("0001"), QDate(2024, 5, 20), 100});
    TSeikyusyoRec rec(QStringLiteral("T40"));
    ASSERT_TRUE(rec.RecRead(code, 0));
    rec.setURI(999);
    // The database's character set has no "①". RecWrite raises this error here and does not answer
    // false, so the commit is not reached.
    rec.setSYSINFO(QStringLiteral("再計算①"));
    try {
        db::TransactionGuard save(DM->FDTransaction1);
        rec.RecWrite();
        save.commit();
        ADD_FAILURE() << "the write went through";
    } catch (const db::DbError &e) {
        EXPECT_EQ(e.kind(), db::DbErrorKind::UnstorableCharacter);
    }
    // The guard lives inside the try block and is gone before the handler runs, so this query sees
    // the state after the rollback: one row at history 0, with URI still 0 and not 999.
    const DataSet rows = Query(QStringLiteral("SELECT T40_HISTORY, T40_KURI, T40_URI FROM T40 "
                                              "WHERE T40_CODE = :c"),
                               {{"c", code}});
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toInt(), 0);
    EXPECT_EQ(rows.value(0, 2).toDouble(), 0);
    EXPECT_TRUE(ErrorSqlWritten(t));
}

// --- The next period ---------------------------------------------------------------------------

TEST(SeikyusyoRec, NextSeikyuCarriesTheBalanceIntoTheNextPeriod) {
    // Each case is a balance carried out of the period closing on 2024-05-20, with or without an
    // invoice already standing for the next one. nextKuri and created are never both set, since an
    // existing invoice is flagged at most and no second one is made.
    struct Case {
        const char *label;
        double balance;
        std::optional<double> nextKuri; // the next invoice, if there is one
        bool flagged;                   // the existing next invoice is flagged
        std::optional<double> created;  // KURI of a created next invoice
    };
    const Case cases[] = {
        {"no balance, no next invoice", 0, std::nullopt, false, std::nullopt},
        {"no balance, next invoice with another balance", 0, 1000, true, std::nullopt},
        {"a balance, no next invoice", 500, std::nullopt, false, 500},
        {"a negative balance, no next invoice", -80, std::nullopt, false, -80},
        {"the same balance", 500, 500, false, std::nullopt},
        {"another balance", 500, 1000, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestDataModule t;
        // The next date comes from the stored closing day: with 20, the period after 2024-05-20
        // closes on 2024-06-20.
        saveCustomer(QStringLiteral("0001"), 20);
        const QDate next(2024, 6, 20);
        std::optional<double> nextCode;
        if (c.nextKuri)
            nextCode = writeInvoice({QStringLiteral("0001"), next, *c.nextKuri});
        TSeikyusyoRec rec(QStringLiteral("T40"));
        {
            db::TransactionGuard run(DM->FDTransaction1);
            // The answer is false in all six cases, even when an invoice is created or flagged, so
            // it says nothing about the outcome. The test reads the rows instead.
            EXPECT_FALSE(rec.NextSeikyu(QStringLiteral("0001"), QDate(2024, 5, 20), c.balance));
            run.commit();
        }
        const DataSet live =
            Query(QStringLiteral("SELECT * FROM T40V WHERE T40_M10_CODE = '0001' ORDER BY "
                                 "T40_DATE"));
        if (nextCode) {
            ASSERT_EQ(live.rowCount(), 1);
            EXPECT_EQ(column(live, "CODE").toDouble(), *nextCode);
            EXPECT_EQ(column(live, "CALC").toInt(), c.flagged ? 1 : 0);
            // An existing invoice keeps its own balance even when it differs: with 500 carried
            // over and 1000 stored, 1000 stays and only CALC is set.
            EXPECT_EQ(column(live, "KURI").toDouble(), *c.nextKuri);
        } else if (c.created) {
            ASSERT_EQ(live.rowCount(), 1);
            EXPECT_EQ(column(live, "DATE").toDate(), next);
            EXPECT_EQ(column(live, "KURI").toDouble(), *c.created);
            EXPECT_EQ(column(live, "NYUU").toDouble(), 0);
            EXPECT_EQ(column(live, "URI").toDouble(), 0);
            // A created invoice holds just the carried balance, with no payments or sales, and is
            // marked for recalculation at once. A zero balance creates nothing.
            EXPECT_EQ(column(live, "CALC").toInt(), 1);
            EXPECT_EQ(column(live, "PRINT").toInt(), 0);
        } else {
            EXPECT_EQ(live.rowCount(), 0);
        }
    }
}

TEST(SeikyusyoRec, NextSeikyuFollowsTheClosingDayAcrossTheYearEnd) {
    TestDataModule t;
    saveCustomer(QStringLiteral("0001"), 31);
    TSeikyusyoRec rec(QStringLiteral("T40"));
    // Closing day 31 means the month's end. 2024-12-31 leads to 2025-01-31, and that date to
    // 2025-02-28. The second call starts from the date the first one created and must leave that
    // invoice as it is, so exactly two rows remain.
    rec.NextSeikyu(QStringLiteral("0001"), QDate(2024, 12, 31), 700);
    rec.NextSeikyu(QStringLiteral("0001"), QDate(2025, 1, 31), 800);
    const DataSet live = Query(QStringLiteral("SELECT T40_DATE, T40_KURI FROM T40V ORDER BY "
                                              "T40_DATE"));
    ASSERT_EQ(live.rowCount(), 2);
    EXPECT_EQ(live.value(0, 0).toDate(), QDate(2025, 1, 31));
    EXPECT_EQ(live.value(1, 0).toDate(), QDate(2025, 2, 28));
    EXPECT_EQ(live.value(1, 1).toDouble(), 800);
}

// --- Data carry-over ---------------------------------------------------------------------------

const QDate kCutOff(2024, 6, 1);

// The invoice numbers, for finding the rows again after a carry-over.
struct CarryOverData {
    double april = 0, may = 0, june = 0, other = 0, orphan = 0;
};

// Customer 0001 with invoices closing 04-20 (two versions), 05-20 and 06-20; customer 0002
// with one on 03-20; an invoice of a customer that no longer exists; all committed.
CarryOverData carryOverData() {
    CarryOverData d;
    saveCustomer(QStringLiteral("0001"), 20, 50000); // opening balance 5 yen
    saveCustomer(QStringLiteral("0002"), 20);
    // The two April writes share customer and date, so they share one number: 999 becomes history
    // 1 and 1000 is live. The figures chain: 5 - 0 + 1000 = 1005 goes into May, and 1005 - 400 +
    // 2500.5 = 3105.5 into June.
    d.april = writeInvoice({QStringLiteral("0001"), QDate(2024, 4, 20), 5, 0, 999});
    writeInvoice({QStringLiteral("0001"), QDate(2024, 4, 20), 5, 0, 1000}); // live: carries 1005
    d.may = writeInvoice({QStringLiteral("0001"), QDate(2024, 5, 20), 1005, 400, 2500.5});
    d.june = writeInvoice({QStringLiteral("0001"), QDate(2024, 6, 20), 3105.5, 0, 100});
    // Written with CALC and PRINT set, unlike the others, so the archive's fixed flags are tested
    // against a row that starts out differently. Customer 0002 has no later invoice for the write
    // to flag.
    d.other = writeInvoice({QStringLiteral("0002"), QDate(2024, 3, 20), 0, 0, 7000, true, true});
    d.orphan = writeInvoice({QStringLiteral("0009"), QDate(2024, 5, 20), 0, 0, 300});
    // The customer record rounds balances to ten-thousandths of a yen.
    return d;
}

TEST(SeikyusyoRecCarryOver, ArchivesOpeningBalancesAndPurges) {
    TestDataModule t;
    const CarryOverData d = carryOverData();
    TTokuisakiRec customer(QStringLiteral("M10"));
    // Before the purge this balance comes from the May invoice, the latest one before 06-20. The
    // end of the test asks again, when it can only come from the customer's opening balance.
    const double before = customer.GetKurikoshi(QStringLiteral("0001"), QDate(2024, 6, 20));
    EXPECT_EQ(before, 3105.5);
    const QStringList liveBefore =
        Snapshot(QStringLiteral("(SELECT * FROM T40V WHERE T40_DATE < DATE '2024-06-01') live"),
                 QStringLiteral("T40_CODE"));

    TSeikyusyoRec rec(QStringLiteral("T40"));
    {
        db::TransactionGuard carry(DM->FDTransaction1);
        EXPECT_TRUE(rec.OldDataDel(kCutOff));
        carry.commit();
    }

    // The archive: exactly the live rows before the cut-off, 15 values in its column order,
    // each as printed and settled.
    const DataSet archived = Query(QStringLiteral("SELECT * FROM T40b ORDER BY T40_CODE"));
    const QStringList order = {"T40_CODE",    "T40_DATE",    "T40_M10_CODE", "T40_KURI",
                               "T40_NYUU",    "T40_URI",     "T40_CALC",     "T40_PRINT",
                               "T40_REPRINT", "T40_HISTORY", "T40_UPDATE",   "T40_REGISTER",
                               "T40_SYSINFO", "T40_CREATES", "T40_CREATER"};
    EXPECT_EQ(archived.columnNames(), order);
    // April, May, the one of customer 0002 and the one without a customer. The older April version
    // is purged without being archived, and June lies after the cut-off.
    ASSERT_EQ(archived.rowCount(), 4);
    for (int r = 0; r < archived.rowCount(); ++r) {
        EXPECT_EQ(column(archived, "CALC", r).toInt(), 0);
        EXPECT_EQ(column(archived, "PRINT", r).toInt(), 1);
        EXPECT_EQ(column(archived, "REPRINT", r).toInt(), 0);
        EXPECT_EQ(column(archived, "HISTORY", r).toInt(), 0);
        for (const char *field : {"CODE", "DATE", "M10_CODE", "KURI", "NYUU", "URI", "UPDATE",
                                  "REGISTER", "SYSINFO", "CREATES", "CREATER"})
            EXPECT_FALSE(column(archived, field, r).isNull()) << field;
    }
    // Everything but the three flags as it was in the live row.
    const auto withoutFlags = [](const QStringList &lines) {
        // Counted from 0, the three flags are columns 6 to 8 of a snapshot line, which joins its
        // values with "|". They must go from both sides because the archive sets them anew.
        QStringList result;
        for (const QString &line : lines) {
            QStringList parts = line.split(QLatin1Char('|'));
            parts.remove(6, 3); // T40_CALC, T40_PRINT, T40_REPRINT
            result << parts.join(QLatin1Char('|'));
        }
        return result;
    };
    EXPECT_EQ(withoutFlags(Snapshot(QStringLiteral("T40b"), QStringLiteral("T40_CODE"))),
              withoutFlags(liveBefore));

    // The purge: nothing before the cut-off, history included; later invoices untouched.
    EXPECT_EQ(Query(QStringLiteral("SELECT count(*) FROM T40 WHERE T40_DATE < DATE '2024-06-01'"))
                  .value(0, 0)
                  .toInt(),
              0);
    EXPECT_EQ(liveRow(d.june).rowCount(), 1);

    // The opening balances: the latest purged balance of each existing customer.
    TTokuisakiRec back(QStringLiteral("M10"));
    ASSERT_TRUE(back.RecRead(QStringLiteral("0001"), 0));
    EXPECT_EQ(back.KURI(), 31055000); // 1005 - 400 + 2500.5
    EXPECT_EQ(back.SYSINFO().trimmed(), QStringLiteral("データ繰越処理"));
    EXPECT_EQ(back.HistoryMax(QStringLiteral("0001")), 1); // a new live version
    ASSERT_TRUE(back.RecRead(QStringLiteral("0001"), 1));
    EXPECT_EQ(back.KURI(), 50000);
    ASSERT_TRUE(back.RecRead(QStringLiteral("0002"), 0));
    // 0 - 0 + 7000 is 7000 yen, or 70,000,000 ten-thousandths.
    EXPECT_EQ(back.KURI(), 70000000);
    EXPECT_FALSE(back.RecRead(QStringLiteral("0009"), 0)); // skipped, not created

    // The first invoice after the purge is brought the same balance.
    EXPECT_EQ(customer.GetKurikoshi(QStringLiteral("0001"), QDate(2024, 6, 20)), before);
}

TEST(SeikyusyoRecCarryOver, RunsInsideTheCallersTransaction) {
    TestDataModule t;
    carryOverData();
    // Sorted by number and history, because versions share a number and the number alone would
    // leave their order open.
    const QStringList t40 =
        Snapshot(QStringLiteral("T40"), QStringLiteral("T40_CODE, T40_HISTORY"));
    const QStringList m10 =
        Snapshot(QStringLiteral("M10"), QStringLiteral("M10_CODE, M10_HISTORY"));
    TSeikyusyoRec rec(QStringLiteral("T40"));
    {
        db::TransactionGuard carry(DM->FDTransaction1);
        EXPECT_TRUE(rec.OldDataDel(kCutOff));
        // OldDataDel must neither commit nor roll back by itself; the caller's transaction is
        // still open after it, and leaving the block without a commit undoes all its stages.
        EXPECT_TRUE(DM->FDTransaction1.isActive());
    } // rolled back
    EXPECT_EQ(Snapshot(QStringLiteral("T40"), QStringLiteral("T40_CODE, T40_HISTORY")), t40);
    EXPECT_EQ(Snapshot(QStringLiteral("M10"), QStringLiteral("M10_CODE, M10_HISTORY")), m10);
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T40b")).isEmpty());
}

TEST(SeikyusyoRecCarryOver, AFailingStageRaisesItsHeadingAndTheRollbackRestoresAll) {
    struct Case {
        const char *label;
        const char *setup; // DDL that makes one stage fail
        const char *heading;
        const char *errorClass;
    };
    // In the order in which the stages run, so a later case also proves that the finished stages
    // before it are undone. The archive takes its 15 values by position, so an extra column is
    // enough to make that insert fail.
    const Case cases[] = {
        {"archive", "ALTER TABLE T40b ADD EXTRA_COLUMN INTEGER", "請求年間データ移行エラー",
         "DbError:Other"},
        {"opening balance, history step",
         "CREATE TRIGGER M10_NO_UPDATE FOR M10 BEFORE UPDATE AS BEGIN EXCEPTION STOP_IT; END",
         "請求年間データ繰越再計算エラー", "DbError:Other"},
        {"opening balance, new version",
         "CREATE TRIGGER M10_NO_INSERT FOR M10 BEFORE INSERT AS BEGIN EXCEPTION STOP_IT; END",
         "請求年間データ繰越再計算エラー", "VornexError"},
        {"purge",
         "CREATE TRIGGER T40_NO_DELETE FOR T40 BEFORE DELETE AS BEGIN EXCEPTION STOP_IT; END",
         "レコード削除エラー", "DbError:Other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The exception has to exist before the triggers that name it can be created.
        TestDataModule t([&](db::Connection &connection) {
            db::Statement(connection, "CREATE EXCEPTION STOP_IT 'stopped'").execute();
        });
        // The data must come before the failing DDL, since a trigger that blocks inserts into M10
        // would also stop saveCustomer.
        carryOverData();
        Exec(QString::fromUtf8(c.setup));
        const QStringList t40 =
            Snapshot(QStringLiteral("T40"), QStringLiteral("T40_CODE, T40_HISTORY"));
        const QStringList m10 =
            Snapshot(QStringLiteral("M10"), QStringLiteral("M10_CODE, M10_HISTORY"));
        TSeikyusyoRec rec(QStringLiteral("T40"));
        try {
            db::TransactionGuard carry(DM->FDTransaction1);
            // The answer is not looked at: a failing stage is expected to raise, and leaving the
            // try block by the exception rolls the transaction back before the checks below read
            // the tables.
            rec.OldDataDel(kCutOff);
            carry.commit();
            ADD_FAILURE() << "the carry-over went through";
        } catch (const VornexError &e) {
            const QStringList lines = e.message().split(QLatin1Char('\n'));
            // Stops the test before the indexing below if the message is too short. The first line
            // is the stage's heading, the second the kind of error, and at least one more line
            // must follow.
            ASSERT_GE(lines.size(), 3) << e.message().toStdString();
            EXPECT_EQ(lines[0], QString::fromUtf8(c.heading));
            EXPECT_EQ(lines[1], QString::fromUtf8(c.errorClass));
        }
        EXPECT_TRUE(ErrorSqlWritten(t));
        EXPECT_EQ(Snapshot(QStringLiteral("T40"), QStringLiteral("T40_CODE, T40_HISTORY")), t40);
        EXPECT_EQ(Snapshot(QStringLiteral("M10"), QStringLiteral("M10_CODE, M10_HISTORY")), m10);
        EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM T40b")).isEmpty());
    }
}

} // namespace
