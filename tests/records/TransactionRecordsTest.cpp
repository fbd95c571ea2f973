// What the daily report, payment and work schedule records share, case by case over the four
// classes: a character the database cannot store, the carry-over's purge failing at its copy or
// its delete and undone by the caller's rollback, the purge refused outside a transaction, and
// an invoice that cannot be flagged for recalculation.
#include "DM_Kinmu.h"
#include "DM_Nippou.h"
#include "DM_Nyukin.h"
#include "TransactionRecordsSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vornex;
using namespace vornex::test;

namespace {

// --- Characters the database cannot store -------------------------------------------------------

struct UnstorableCase {
    // Ends the generated test name, as in Records/Unstorable.<test>/HeaderDriver, so it must be
    // unique within its table and hold only letters, digits or underscores.
    const char *name;
    // Writes a first record and then one holding `text` in a text field; answers what the
    // second RecWrite answered and the error it kept.
    std::function<std::pair<bool, std::optional<db::DbError>>(const QString &text)> write;
    // Serves twice: as the table that must be empty after the rollback and, with V appended
    // (T10V), as the view that must show two rows after the commit.
    const char *table;
    const char *parameter;
    const char *bad;  // holds "①", which Shift-JIS has and the database's SJIS_0208 has not
    const char *good; // the same corrected
};

// RecWrite has to run before LastError is read, hence the separate statement. The error is handed
// out by value because the record is a local of the calling lambda and is gone when the test looks
// at it.
template <typename Rec> std::pair<bool, std::optional<db::DbError>> outcome(Rec &rec) {
    const bool written = rec.RecWrite();
    return {written, rec.LastError()};
}

// Each case writes two records that differ in code, line number or date. The first must succeed,
// so that the rollback has a good row to take away as well as a refused one, and so that the
// corrected text leaves exactly two rows.
const UnstorableCase kUnstorable[] = {
    {"HeaderDriver",
     [](const QString &text) {
         TNippouHederRec rec(QStringLiteral("T10"));
         rec.setCODES(1);
         EXPECT_TRUE(rec.RecWrite());
         rec.setCODES(2);
         rec.setUNNTENNS(text);
         return outcome(rec);
     },
     "T10", "T10_UNNTENN", "①2", "12"},
    {"LineRemark",
     [](const QString &text) {
         TNippouDetailRec rec(QStringLiteral("T11"));
         rec.setCODES(1);
         rec.setNOS(1);
         EXPECT_TRUE(rec.RecWrite());
         rec.setNOS(2);
         rec.setBIKOU(text);
         return outcome(rec);
     },
     "T11", "T11_BIKOU", "会議室①", "会議室1"},
    {"PaymentBank",
     [](const QString &text) {
         TNyukinRec rec(QStringLiteral("T20"));
         rec.setCODES(1);
         EXPECT_TRUE(rec.RecWrite());
         rec.setLINES(1);
         rec.setGINKOU(text);
         return outcome(rec);
     },
     "T20", "T20_GINKOU", "会議室①", "会議室1"},
    {"WorkRemark",
     [](const QString &text) {
         TKinmuDataRec rec(QStringLiteral("T30"));
         // The answer is not checked because nothing is stored for that day yet. The call stands
         // in for setters: it is what gives the record its key before the first write.
         rec.RecRead(QStringLiteral("0001"), QDate(2024, 4, 5), 0);
         EXPECT_TRUE(rec.RecWrite());
         rec.setHIDUKE(QDate(2024, 4, 6));
         rec.setTEKIYOU(text);
         return outcome(rec);
     },
     "T30", "T30_TEKIYOU", "会議室①", "会議室1"},
};

class Unstorable : public ::testing::TestWithParam<UnstorableCase> {};

// Runs the same case twice on one database, first with the bad text and then with the good one.
// The second half starts from empty tables only because the first was rolled back.
TEST_P(Unstorable, IsRefusedWithItsErrorAndTheSaveRollsBack) {
    const UnstorableCase &c = GetParam();
    TestDataModule t;
    const QString table = QString::fromLatin1(c.table);
    {
        // The inner block ends this guard before the table is read and before the second guard
        // takes the same transaction.
        db::TransactionGuard save(DM->FDTransaction1);
        // The literals are UTF-8, where "①" takes three bytes; fromLatin1 would turn it into three
        // characters and the error would name the wrong ones.
        const auto [written, error] = c.write(QString::fromUtf8(c.bad));
        EXPECT_FALSE(written);
        // An ASSERT, since the lines below dereference the optional. Leaving the test here still
        // destroys the guard and so rolls back.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), db::DbErrorKind::UnstorableCharacter);
        // Just the character at fault is reported, not the whole text: for "会議室①" the answer is
        // "①".
        EXPECT_EQ(error->unstorableCharacters(), QStringLiteral("①"));
        EXPECT_EQ(error->offendingParameters(), QStringList{QString::fromLatin1(c.parameter)});
        EXPECT_TRUE(ErrorSqlWritten(t));
        // The screen shows the message and rolls back: the guard's scope ends uncommitted.
    }
    // Reads the table itself rather than its view, so a leftover row of any kind would show,
    // including the first record, whose own write had succeeded.
    EXPECT_TRUE(Query(QStringLiteral("SELECT * FROM ") + table).isEmpty());

    // The same save with the text corrected goes through, and a new write forgets the error.
    db::TransactionGuard again(DM->FDTransaction1);
    const auto [written, error] = c.write(QString::fromUtf8(c.good));
    EXPECT_TRUE(written);
    EXPECT_FALSE(error.has_value());
    again.commit();
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM ") + table + u'V').value(0, 0),
              Value(2LL));
}

INSTANTIATE_TEST_SUITE_P(Records, Unstorable, ::testing::ValuesIn(kUnstorable),
                         [](const ::testing::TestParamInfo<UnstorableCase> &info) {
                             return info.param.name;
                         });

// --- Carry-over purges ------------------------------------------------------------------------

struct PurgeCase {
    const char *name;
    const char *table;
    // The lower-case b matters. SQL folds the unquoted name, but the test triggers compare the
    // failure point as text, so "T10b:INSERT" must be spelled as in FailurePoints().
    const char *archive;
    // First line of the message when the copy into the archive fails. It differs per table, while
    // a failing delete has one title for all four.
    const char *archiveTitle;
    // Takes the key date: rows dated before it go, rows on or after it stay.
    std::function<bool(const QDate &)> purge;
};

// The order counts. The failure test purges the entries standing before the tested one first, so
// "Payments" runs after "Headers" and "Lines" in the same transaction.
const PurgeCase kPurges[] = {
    {"Headers", "T10", "T10b", "日報ヘッダー年間データ移行エラー",
     [](const QDate &key) { return TNippouHederRec(QStringLiteral("T10")).OldDataDel(key); }},
    {"Lines", "T11", "T11b", "日報明細年間データ移行エラー",
     [](const QDate &key) { return TNippouDetailRec(QStringLiteral("T11")).OldDataDel(key); }},
    {"Payments", "T20", "T20b", "入金年間データ移行エラー",
     [](const QDate &key) { return TNyukinRec(QStringLiteral("T20")).OldDataDel(key); }},
    {"WorkDays", "T30", "T30b", "勤務年間データ移行エラー",
     [](const QDate &key) { return TKinmuDataRec(QStringLiteral("T30")).OldDataDel(key); }},
};

// Reports, lines, payments and work days on both sides of 2024-04-01, with history rows.
void seedAllTables() {
    for (const QDate &date : {QDate(2024, 3, 31), QDate(2024, 4, 1)}) {
        // 31 for the March date and 1 for the April one, which gives the two sets different codes,
        // so writing the second cannot touch the first.
        const double n = date.day();
        db::TransactionGuard save(DM->FDTransaction1);
        TNippouHederRec header(QStringLiteral("T10"));
        header.setCODES(n);
        header.setDATES(date);
        // A failed ASSERT leaves just this function: the guard drops the rows of the current date
        // and the calling test goes on.
        ASSERT_TRUE(header.RecWrite());
        // The second write of the same report leaves one live row (HISTORY 0) and a history row
        // behind it, which lets the tests tell copying from removing.
        ASSERT_TRUE(header.RecWrite());
        TNippouDetailRec line(QStringLiteral("T11"));
        line.Rec_del(n);
        line.setCODES(n);
        line.setNOS(1);
        // The purge of lines selects by this date, not by the report's; without it the row would
        // fall on neither side of the key.
        line.setSDATE(date);
        ASSERT_TRUE(line.RecWrite());
        // Lines are saved by deleting those of the report and writing them again, so this second
        // round is what produces the history row.
        line.Rec_del(n);
        ASSERT_TRUE(line.RecWrite());
        TNyukinRec payment(QStringLiteral("T20"));
        payment.setCODES(n);
        payment.setDATES(date);
        payment.setSDATE(date);
        payment.Rec_del(n);
        ASSERT_TRUE(payment.RecWrite());
        payment.Rec_del(n);
        ASSERT_TRUE(payment.RecWrite());
        TKinmuDataRec day(QStringLiteral("T30"));
        day.RecRead(QStringLiteral("0001"), date, 0);
        ASSERT_TRUE(day.RecWrite());
        ASSERT_TRUE(day.RecWrite());
        save.commit();
    }
}

// Expects the working table's name, but the column also fits the archive table, whose columns keep
// the working table's prefix: T11b has T11_SDATE too.
QString dateColumn(const QString &table) {
    // Lines and payments go by the date they are billed or credited on.
    return table == u"T11"   ? QStringLiteral("T11_SDATE")
           : table == u"T20" ? QStringLiteral("T20_SDATE")
           : table == u"T30" ? QStringLiteral("T30_DATE")
                             : table + QStringLiteral("_DATE");
}

// Every working and archive table, for before/after comparisons.
QStringList everything() {
    QStringList all;
    for (const QString &table : {QStringLiteral("T10"), QStringLiteral("T11"),
                                 QStringLiteral("T20"), QStringLiteral("T30")}) {
        // A fixed order by date, then history number, keeps two snapshots of unchanged data equal.
        const QString order =
            dateColumn(table) + QStringLiteral(", ") + table + QStringLiteral("_HISTORY");
        all << Snapshot(table, order) << Snapshot(table + u'b', order);
    }
    return all;
}

class Purge : public ::testing::TestWithParam<PurgeCase> {};

TEST_P(Purge, CopiesTheLiveRowsBeforeTheKeyAndRemovesEveryRowBeforeIt) {
    const PurgeCase &c = GetParam();
    TestDataModule t;
    seedAllTables();
    const QString table = QString::fromLatin1(c.table);
    const QString date = dateColumn(table);
    // Midnight of 1 April is the boundary: the seeded 31 March rows are below it, and the 1 April
    // rows equal it and so are kept.
    const Params key = {{QStringLiteral("k"), Midnight(QDate(2024, 4, 1))}};
    // Both counts must be taken before the purge. This one leaves out history rows, because only
    // live rows are expected in the archive.
    const Value liveBefore = Query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2<:k AND "
                                                  "%1_HISTORY=0")
                                       .arg(table, date),
                                   key)
                                 .value(0, 0);
    const Value kept =
        Query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2>=:k").arg(table, date), key)
            .value(0, 0);
    // Without a live row to copy, the comparisons below would hold even for a purge that copied
    // nothing.
    ASSERT_EQ(liveBefore, Value(1LL));

    db::TransactionGuard carry(DM->FDTransaction1);
    EXPECT_TRUE(c.purge(QDate(2024, 4, 1)));
    carry.commit();

    EXPECT_EQ(
        Query(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(c.archive)).value(0, 0),
        liveBefore);
    // No condition on HISTORY here: the history rows before the key must be gone as well, although
    // they were not archived.
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2<:k").arg(table, date), key)
                  .value(0, 0),
              Value(0LL));
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2>=:k").arg(table, date), key)
                  .value(0, 0),
              kept);
}

TEST_P(Purge, AFailingCopyOrDeleteRaisesAndTheRollbackLeavesEverythingAsItWas) {
    const PurgeCase &c = GetParam();
    FailingDataModule t;
    seedAllTables();
    const QStringList before = everything();
    const QString table = QString::fromLatin1(c.table);
    struct Failure {
        QString point;
        QString title;
    };
    // The first point stops the purge at its copy, the second after the copy has gone through.
    // Both passes share one database, so the second also depends on the first rollback being
    // complete.
    for (const Failure &failure :
         {Failure{QString::fromLatin1(c.archive) + QStringLiteral(":INSERT"),
                  QString::fromUtf8(c.archiveTitle)},
          Failure{table + QStringLiteral(":DELETE"), QStringLiteral("レコード削除エラー")}}) {
        SCOPED_TRACE(failure.point.toStdString());
        {
            db::TransactionGuard carry(DM->FDTransaction1);
            // The carry-over purges the other tables first, in the same transaction.
            for (const PurgeCase &other : kPurges) {
                // QByteArray compares the characters; == on two const char pointers would compare
                // addresses.
                if (QByteArray(other.name) == c.name)
                    break;
                ASSERT_TRUE(other.purge(QDate(2024, 4, 1)));
            }
            // Must come inside the guard, as the setting lives in the transaction and ends with
            // it, leaving the next pass unarmed.
            FailInThisTransaction(failure.point);
            try {
                c.purge(QDate(2024, 4, 1));
                ADD_FAILURE() << "no error";
            } catch (const VornexError &e) {
                const QStringList lines = e.message().split(u'\n');
                // Guards the indexing below: title, error kind, then at least one line of detail.
                ASSERT_GE(lines.size(), 3);
                EXPECT_EQ(lines[0], failure.title);
                EXPECT_EQ(lines[1], QStringLiteral("DbError:Other"));
                EXPECT_TRUE(e.message().contains(QStringLiteral("E_TEST_FAILURE")))
                    << e.message().toStdString();
            }
            EXPECT_TRUE(ErrorSqlWritten(t));
        }
        // Compared after the guard's scope has ended, so it also proves that the purges of the
        // earlier tables were undone.
        EXPECT_EQ(everything(), before);
    }
}

TEST_P(Purge, IsRefusedOutsideATransaction) {
    const PurgeCase &c = GetParam();
    TestDataModule t;
    seedAllTables();
    const QStringList before = everything();
    // A logic_error, not the VornexError of a failing statement: calling without a transaction is
    // a mistake of the caller. The seeding has already committed, so no guard is open here.
    EXPECT_THROW(c.purge(QDate(2024, 4, 1)), std::logic_error);
    EXPECT_EQ(everything(), before);
}

INSTANTIATE_TEST_SUITE_P(Records, Purge, ::testing::ValuesIn(kPurges),
                         [](const ::testing::TestParamInfo<PurgeCase> &info) {
                             return info.param.name;
                         });

// --- Invoices that cannot be flagged
// --------------------------------------------------------------

struct ReCallCase {
    const char *name;
    // Saves or deletes a line or payment that was on invoice 120, inside the active
    // transaction; raises or answers false when the invoice cannot be flagged.
    std::function<bool()> act;
    // True when the failure must arrive as an exception, false when the call must answer false.
    bool raises;
};

// Plain SQL puts the line on the invoice without going through RecWrite, so the record call under
// test is the first to update T40. The 120 must match the invoice the test adds.
void addLineOnInvoice() {
    Exec(QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_SYSEIF, T11_T40_CODE) "
                        "VALUES (500, 1, 0, 120)"));
}

void addPaymentOnInvoice() {
    Exec(QStringLiteral("INSERT INTO T20 (T20_CODE, T20_LINE, T20_SYSEIF, T20_T40_CODE) "
                        "VALUES (500, 0, 0, 120)"));
}

const ReCallCase kReCalls[] = {
    {"LineWritten",
     [] {
         addLineOnInvoice();
         TNippouDetailRec rec(QStringLiteral("T11"));
         // Loads the stored line, invoice 120 included, so that the write below concerns that
         // invoice.
         EXPECT_TRUE(rec.RecRead(500, 1, 0));
         rec.setNOS(2);
         return rec.RecWrite();
     },
     false},
    {"ReportDeleted",
     [] {
         addLineOnInvoice();
         // No read beforehand: the report's code alone must lead Rec_del to the invoice, which the
         // test sees in the "[120]" that ends the message.
         return TNippouDetailRec(QStringLiteral("T11")).Rec_del(500);
     },
     true},
    {"PaymentWritten",
     [] {
         addPaymentOnInvoice();
         TNyukinRec rec(QStringLiteral("T20"));
         EXPECT_TRUE(rec.RecRead(500, 1, 0));
         rec.setLINES(1);
         return rec.RecWrite();
     },
     false},
    {"VoucherDeleted",
     [] {
         addPaymentOnInvoice();
         TNyukinRec rec(QStringLiteral("T20"));
         EXPECT_TRUE(rec.RecRead(500, 1, 0));
         return rec.Rec_del(500);
     },
     true},
};

class ReCallFailure : public ::testing::TestWithParam<ReCallCase> {};

TEST_P(ReCallFailure, KeepsTheChangeFromBeingSaved) {
    const ReCallCase &c = GetParam();
    FailingDataModule t;
    AddInvoice(120);
    db::TransactionGuard save(DM->FDTransaction1);
    // Armed before the case runs. The helpers insert into T11 and T20 only, so the trigger first
    // fires when the invoice is flagged.
    FailInThisTransaction(QStringLiteral("T40:UPDATE"));
    if (c.raises) {
        try {
            c.act();
            ADD_FAILURE() << "no error";
        } catch (const VornexError &e) {
            // The second line names VornexError, where a purge failure names DbError:Other.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("履歴作成エラー\nVornexError\n")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(u"[120]")) << e.message().toStdString();
        }
        // Nothing was pushed back before the error.
        EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) FROM T11V")).value(0, 0).toInt() +
                      Query(QStringLiteral("SELECT COUNT(*) FROM T20V")).value(0, 0).toInt(),
                  1);
    } else {
        EXPECT_FALSE(c.act());
    }
    EXPECT_TRUE(ErrorSqlWritten(t));
}

INSTANTIATE_TEST_SUITE_P(Records, ReCallFailure, ::testing::ValuesIn(kReCalls),
                         [](const ::testing::TestParamInfo<ReCallCase> &info) {
                             return info.param.name;
                         });

} // namespace
