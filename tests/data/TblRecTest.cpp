// The table record base on real embedded databases: version shifts and counts, next codes,
// audit-column repair, the export, the duplicate questions of the masters, the audit texts cut
// to their byte widths, the logged and wrapped failures, and the shift inside a save that is
// rolled back.
#include "TblRec.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "Sjis.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace vornex;
using namespace vornex::test;

namespace {

using Columns = QList<std::pair<QString, Value>>;

// A record class as the program's record classes are built on the base: saving shifts the
// code's versions and inserts the new live row with the audit parameters, inside the data
// module's transaction.
class TestRecord : public TMstTblRec {
public:
    // Constructing a record already works on the database: the base looks at the table, adds the
    // audit columns it lacks and raises when the table is not there. The data module must
    // therefore exist first, and a test that needs a missing table has to drop it after this call.
    explicit TestRecord(const QString &table) : TMstTblRec(table) {}

    // A new live version of `code` with the data columns given; the audit fields as held.
    void save(const Value &code, const Columns &columns = {}) {
        // The guard opens before the shift so that the renumbering and the insert are committed
        // together by save.commit() at the end. Committing between them would leave a moment in
        // which the code has no live version.
        db::TransactionGuard save(DM->FDTransaction1);
        // The shift must come before the insert. It raises the history number of each stored
        // version by one and so frees number 0, which the new row then takes because the INSERT
        // names no _HISTORY column and the default applies.
        shift(code);
        QString names = TBLNM + QStringLiteral("_CODE");
        QString params = QStringLiteral(":") + TBLNM + QStringLiteral("_CODE");
        // Both lists grow in step, and each parameter carries the name of its column, so the
        // values can be bound by column name further down without counting positions.
        for (const auto &[name, value] : columns) {
            names += QStringLiteral(", ") + name;
            params += QStringLiteral(", :") + name;
        }
        // Only four of the six audit columns are written. _HISTORY and _UPDATE are left out on
        // purpose: the database supplies them, history as 0 and the update time as a valid time.
        for (const QString &audit : {QStringLiteral("_REGISTER"), QStringLiteral("_SYSINFO"),
                                     QStringLiteral("_CREATES"), QStringLiteral("_CREATER")}) {
            names += QStringLiteral(", ") + TBLNM + audit;
            params += QStringLiteral(", :") + TBLNM + audit;
        }
        TBL.setSql(QStringLiteral("INSERT INTO ") + TBLNM + QStringLiteral(" (") + names +
                   QStringLiteral(") VALUES (") + params + QStringLiteral(");"));
        TBL.setParam(TBLNM + QStringLiteral("_CODE"), code);
        for (const auto &[name, value] : columns)
            TBL.setParam(name, value);
        // Binds the four audit parameters named above. The register parameter comes from the data
        // module's current user and not from the held REGISTERS field; the creation time, creator
        // and system text come from the record.
        SetAuditParams(TBL);
        TBL.execute();
        TBL.unprepare();
        save.commit();
    }

    // Deletes the record as a screen does: the shift alone, committed.
    void remove(const Value &code) {
        // With no insert after the shift, number 0 stays empty and the live view no longer shows
        // the code. The older versions remain in the table, which is why a deleted code still
        // counts when the next code is proposed.
        db::TransactionGuard save(DM->FDTransaction1);
        shift(code);
        save.commit();
    }

    void shift(const Value &code) {
        if (code.type() == Value::Type::Text)
            Rec_del(code.toString());
        else
            Rec_del(code.toDouble());
    }

    // Reads one version into the audit fields; a missing one leaves a cleared record.
    bool read(const QString &code, int history) {
        // A cleared record is not a blank one: creation and update time become the present moment
        // and the creator the current user. Clearing first keeps the values of an earlier read
        // from surviving when the version is not found.
        ClearAuditFields();
        TBL.setSql(QStringLiteral("SELECT * FROM ") + TBLNM + QStringLiteral(" WHERE ") + TBLNM +
                   QStringLiteral("_CODE=:_CODE and ") + TBLNM +
                   QStringLiteral("_HISTORY=:_HISTORY"));
        TBL.setParam(QStringLiteral("_CODE"), code);
        TBL.setParam(QStringLiteral("_HISTORY"), history);
        const DataSet rows = TBL.open();
        TBL.unprepare();
        if (rows.isEmpty())
            return false;
        ReadAuditFields(rows);
        return true;
    }

    using TTblRec::ClearAuditFields;
};

// The history numbers stored for a code, ascending; in DM's transaction while it is active.
QList<int> histories(const QString &table, const Value &code) {
    // Sorting by the first selected column lets callers compare the result with a plain ascending
    // list. A code without rows gives an empty list.
    db::Statement s(DM->FDConnection1, QStringLiteral("SELECT ") + table +
                                           QStringLiteral("_HISTORY FROM ") + table +
                                           QStringLiteral(" WHERE ") + table +
                                           QStringLiteral("_CODE = :C ORDER BY 1"));
    s.setParam(QStringLiteral("C"), code);
    const DataSet rows = s.open();
    QList<int> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toInt();
    return out;
}

// Counts in the view named after the table with a V added, not in the table itself, so an
// expectation on it also covers the view's own choice of live rows.
int liveRows(const QString &table, const Value &code) {
    db::Statement s(DM->FDConnection1, QStringLiteral("SELECT count(*) FROM ") + table +
                                           QStringLiteral("V WHERE ") + table +
                                           QStringLiteral("_CODE = :C"));
    s.setParam(QStringLiteral("C"), code);
    return s.singleValue().toInt();
}

// Reads a single field of one version; code and history number together pick the row. The code is
// bound as text, so this helper is used for the masters with text codes.
Value column(const QString &table, const QString &column, const QString &code, int history) {
    db::Statement s(DM->FDConnection1,
                    QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                        QStringLiteral(" WHERE ") + table + QStringLiteral("_CODE = :C AND ") +
                        table + QStringLiteral("_HISTORY = :H"));
    s.setParam(QStringLiteral("C"), code);
    s.setParam(QStringLiteral("H"), history);
    return s.singleValue();
}

// A file that cannot be opened gives the same empty array as an empty file. The callers notice it
// through their own checks: the byte-order mark is then missing, or the expected statement is not
// found.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An exported file's text; marks a failure when it does not start with the UTF-8 byte-order mark.
QString exported(const QString &path) {
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << path.toStdString();
    // Drops the three bytes of the mark before decoding. The check above does not stop the test,
    // so when the mark is missing the comparison that follows also lacks three bytes of real
    // content.
    return QString::fromUtf8(bytes.mid(3));
}

// Error.SQL in the program folder is where the numeric shift and the purge record a failed
// statement with its parameters. Read it after the failure, while the fixture still exists.
QString errorReport() {
    return QString::fromUtf8(readFile(QDir(DM->ProgramFolder()).filePath("Error.SQL")));
}

// Makes a value of type Text, so that shift() takes the text overload of Rec_del even for a code
// made of digits such as "05".
Value text(const char *utf8) {
    return Value(QString::fromUtf8(utf8));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Version history

TEST(TblRecHistory, SavingThreeTimesKeepsThreeVersionsAndDeletingLeavesNoLiveRow) {
    TestDataModule t;
    TestRecord rec(QStringLiteral("M20"));
    for (const char *name : {"総務", "総務部", "総務課"})
        rec.save(text("05"), {{QStringLiteral("M20_NAME"), text(name)}});

    // The first save stores number 0; the second moves it to 1 and the third to 2, each time
    // putting the new row at 0. Higher numbers are therefore older.
    EXPECT_EQ(histories("M20", text("05")), (QList<int>{0, 1, 2}));
    EXPECT_EQ(rec.HistoryMax(QStringLiteral("05")), 2);
    EXPECT_EQ(column("M20", "M20_NAME", "05", 0).toString(), QStringLiteral("総務課"))
        << "the last save is live";
    EXPECT_EQ(column("M20", "M20_NAME", "05", 2).toString(), QStringLiteral("総務"))
        << "the first save is oldest";

    rec.remove(text("05"));
    // The delete shifts 0, 1, 2 to 1, 2, 3 and leaves nothing at 0.
    EXPECT_EQ(histories("M20", text("05")), (QList<int>{1, 2, 3}));
    EXPECT_EQ(liveRows("M20", text("05")), 0);
    // The answer is the number of stored versions less one, not the highest history number: three
    // rows numbered 1 to 3 still give 2, as they did when they were numbered 0 to 2.
    EXPECT_EQ(rec.HistoryMax(QStringLiteral("05")), 2);
}

TEST(TblRecHistory, NumericCodesShiftAndCountLikeTextCodes) {
    TestDataModule t;
    TestRecord rec(QStringLiteral("T40"));
    rec.save(Value(41.0));
    rec.save(Value(41.0));
    rec.save(Value(42.0));
    EXPECT_EQ(histories("T40", Value(41.0)), (QList<int>{0, 1}));
    EXPECT_EQ(histories("T40", Value(42.0)), (QList<int>{0})) << "other codes are untouched";
    EXPECT_EQ(rec.HistoryMax(41.0), 1);
}

TEST(TblRecHistory, HistoryMaxCountsVersionsAndAnswersMinusOneForNone) {
    TestDataModule t;
    TestRecord departments(QStringLiteral("M20"));
    TestRecord invoices(QStringLiteral("T40"));
    departments.save(text("01"));
    departments.save(text("02"));
    departments.save(text("02"));
    departments.remove(text("02"));
    invoices.save(Value(7.0));

    struct Case {
        const char *what;
        std::function<int()> call;
        int expected;
    };
    // Code "02" was saved twice and then deleted, so its rows are numbered 1 and 2, and two
    // versions less one give 1. A code never stored has no rows, and nought less one gives -1. An
    // empty text and a zero number give the same -1.
    const Case cases[] = {
        {"text, live row only", [&] { return departments.HistoryMax(QStringLiteral("01")); }, 0},
        {"text, deleted after two saves",
         [&] { return departments.HistoryMax(QStringLiteral("02")); }, 1},
        {"text, never stored", [&] { return departments.HistoryMax(QStringLiteral("03")); }, -1},
        {"text, empty", [&] { return departments.HistoryMax(QString()); }, -1},
        {"number, live row only", [&] { return invoices.HistoryMax(7.0); }, 0},
        {"number, never stored", [&] { return invoices.HistoryMax(8.0); }, -1},
        {"number, zero", [&] { return invoices.HistoryMax(0.0); }, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
}

TEST(TblRecHistory, AnEmptyCodeNeverReachesTheDatabase) {
    TestDataModule t;
    TestRecord departments(QStringLiteral("M20"));
    // Closing the connection makes every real query fail, so an answer of -1 below can only come
    // from a check made before the database is asked. The last expectation proves that the closed
    // connection does raise.
    t->FDConnection1.close();
    EXPECT_EQ(departments.HistoryMax(QString()), -1);
    EXPECT_EQ(departments.HistoryMax(0.0), -1);
    EXPECT_THROW(departments.HistoryMax(QStringLiteral("01")), db::DbError)
        << "a real code does ask the (closed) database";
}

TEST(TblRecHistory, RecRefreshDeletesOnlyHistoryRows) {
    TestDataModule t;
    TestRecord rec(QStringLiteral("M20"));
    rec.save(text("05"));
    rec.save(text("05"));
    rec.save(text("05"));
    rec.save(text("06"));
    rec.remove(text("06"));
    rec.save(text("07"));

    // At this point code 05 has versions 0, 1 and 2, code 06 only version 1 because it was
    // deleted, and code 07 only version 0. The purge removes whatever is not number 0, so nothing
    // is left of 06 and its number is no longer remembered.
    EXPECT_TRUE(rec.Rec_Refresh());
    EXPECT_EQ(histories("M20", text("05")), (QList<int>{0}));
    EXPECT_EQ(histories("M20", text("06")), QList<int>()) << "a deleted code disappears";
    EXPECT_EQ(histories("M20", text("07")), (QList<int>{0}));
    EXPECT_EQ(rec.HistoryMax(QStringLiteral("05")), 0);
}

TEST(TblRecHistory, TheShiftBelongsToTheSaveTransaction) {
    struct Case {
        const char *what;
        bool commit;
        QList<int> textAfter;
        QList<int> numberAfter;
    };
    // Code 05 is saved twice and invoice 9 once, so before the shift they hold 0, 1 and 0. A
    // rollback must bring back exactly these numbers; a commit keeps them raised by one.
    const Case cases[] = {
        {"rolled back", false, {0, 1}, {0}},
        {"committed", true, {1, 2}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDataModule t;
        TestRecord departments(QStringLiteral("M20"));
        TestRecord invoices(QStringLiteral("T40"));
        departments.save(text("05"));
        departments.save(text("05"));
        invoices.save(Value(9.0));

        // The caller starts the transaction, and both shifts join it without committing on their
        // own. Were either to commit, the rollback case could not restore the old numbers.
        t->FDTransaction1.start();
        EXPECT_TRUE(departments.Rec_del(QStringLiteral("05")));
        EXPECT_TRUE(invoices.Rec_del(9.0));
        // The helper reads through the same connection while the transaction is active, so it sees
        // the raised numbers before they are committed.
        EXPECT_EQ(histories("M20", text("05")), (QList<int>{1, 2})) << "seen inside the save";
        if (c.commit)
            t->FDTransaction1.commit();
        else
            t->FDTransaction1.rollback();

        EXPECT_EQ(histories("M20", text("05")), c.textAfter);
        EXPECT_EQ(histories("T40", Value(9.0)), c.numberAfter);
    }
}

// ---------------------------------------------------------------------------------------------
// Failures: passed on, or logged and wrapped

TEST(TblRecFailures, NumericShiftAndPurgeLogTheStatementAndRaiseThreeLines) {
    struct Case {
        const char *what;
        std::function<void(TTblRec &)> call;
        QString title;
        QString sqlInReport;
        QString parameterInReport;
    };
    const Case cases[] = {
        {"numeric shift", [](TTblRec &r) { r.Rec_del(5.0); }, QStringLiteral("履歴作成エラー"),
         QStringLiteral("update X96"), QStringLiteral("ICD (DOUBLE) = 5")},
        {"purge", [](TTblRec &r) { r.Rec_Refresh(); }, QStringLiteral("レコード削除エラー"),
         QStringLiteral("DELETE FROM X96"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDataModule t;
        // The table has to exist while the record is constructed, since the constructor raises for
        // an unknown table. It is dropped only afterwards, so that the failure happens in the call
        // under test.
        t->FDConnection1.executeImmediate(
            QStringLiteral("CREATE TABLE X96 (X96_CODE DOUBLE PRECISION, X96_HISTORY INTEGER "
                           "DEFAULT 0 NOT NULL)"));
        TTblRec rec(QStringLiteral("X96"));
        // The table goes away under the record: every statement on it now fails.
        t->FDConnection1.executeImmediate(QStringLiteral("DROP TABLE X96"));

        try {
            c.call(rec);
            ADD_FAILURE() << "no error raised";
        } catch (const db::DbError &e) {
            // The database error is caught ahead of the general one, so an error that was passed
            // on without wrapping is reported as such and not examined as if it were the wrapped
            // message.
            ADD_FAILURE() << "the database error was not wrapped: " << e.text().toStdString();
        } catch (const VornexError &e) {
            // The wrapped message is built in lines: a title for the failed action, then the class
            // and kind of the caught error, then that error's own message, which may itself run
            // over several lines. The size check protects the indexing below it.
            const QStringList lines = e.message().split(QLatin1Char('\n'));
            ASSERT_GE(lines.size(), 3);
            EXPECT_EQ(lines[0], c.title);
            EXPECT_EQ(lines[1], QStringLiteral("DbError:Other"));
            // From the third line on: the caught error's message, the clerk's text and then
            // the database's own, which names the table.
            EXPECT_EQ(lines[2], db::DbError::clerkMessage(db::DbErrorKind::Other, QString())
                                    .section(QLatin1Char('\n'), 0, 0));
            EXPECT_TRUE(lines.mid(3).join(QLatin1Char('\n')).contains(QStringLiteral("X96")))
                << e.message().toStdString();
        }
        const QString report = errorReport();
        EXPECT_TRUE(report.contains(c.sqlInReport)) << report.toStdString();
        EXPECT_TRUE(report.contains(c.parameterInReport)) << report.toStdString();
    }
}

TEST(TblRecFailures, NumericShiftOfARowHeldByAnotherStationNamesTheConflict) {
    TestDataModule t;
    TestRecord invoices(QStringLiteral("T40"));
    invoices.save(Value(3.0));
    // The row stays held for the whole call, so the shift would wait for the other side. A timeout
    // of one second makes it give up quickly and report the conflict.
    t->FDConnection1.setLockTimeoutSeconds(1);

    // A second connection to the same database plays the other station. Its transaction updates
    // the invoice and stays open, and this uncommitted change is what blocks the shift.
    db::Connection other;
    t.database().open(other);
    db::Transaction pending(other);
    pending.start();
    other.executeImmediate(QStringLiteral("UPDATE T40 SET T40_URI = 1 WHERE T40_CODE = 3"),
                           &pending);

    try {
        invoices.Rec_del(3.0);
        ADD_FAILURE() << "no error raised";
    } catch (const db::DbError &e) {
        ADD_FAILURE() << "the database error was not wrapped: " << e.text().toStdString();
    } catch (const VornexError &e) {
        const QStringList lines = e.message().split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("履歴作成エラー"));
        EXPECT_EQ(lines[1], QStringLiteral("DbError:UpdateConflict"));
        // For a conflict, all that follows the second line must equal the clerk's text. The
        // database's own wording is not added here, unlike for errors of kind Other, where it
        // comes after that text.
        EXPECT_EQ(lines.mid(2).join(QLatin1Char('\n')),
                  db::DbError::clerkMessage(db::DbErrorKind::UpdateConflict));
    }
    // The other side's change is undone before the versions are read, so the single row numbered 0
    // shows the state that the failed shift left behind.
    pending.rollback();
    EXPECT_EQ(histories("T40", Value(3.0)), (QList<int>{0})) << "nothing shifted";
    EXPECT_TRUE(errorReport().contains(QStringLiteral("ICD (DOUBLE) = 3")));
}

TEST(TblRecFailures, TextShiftAndReadsPassTheDatabaseErrorOnUnchanged) {
    TestDataModule t;
    t->FDConnection1.executeImmediate(
        QStringLiteral("CREATE TABLE X95 (X95_CODE VARCHAR(4), X95_NAME VARCHAR(10), "
                       "X95_HISTORY INTEGER DEFAULT 0 NOT NULL)"));
    TestRecord rec(QStringLiteral("X95"));
    t->FDConnection1.executeImmediate(QStringLiteral("DROP TABLE X95"));

    // These calls let the database error through with its own type, so callers can look at its
    // kind. The numeric shift and the purge are missing here because they log and wrap.
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"Rec_del text", [&] { rec.Rec_del(QStringLiteral("01")); }},
        {"HistoryMax", [&] { rec.HistoryMax(QStringLiteral("01")); }},
        {"LastKanriNo", [&] { rec.LastKanriNo(); }},
        {"LastKanriNo number", [&] { rec.LastKanriNo(1); }},
        {"csvdata", [&] { rec.csvdata(t.folder().file(QStringLiteral("x.csv"))); }},
    };
    for (const auto &[what, call] : calls)
        EXPECT_THROW(call(), db::DbError) << what;
    EXPECT_FALSE(QFile::exists(QDir(t->ProgramFolder()).filePath("Error.SQL")))
        << "nothing is logged for errors passed on";
    // The export raises before it creates its target, so a failed read leaves no half-written or
    // empty file behind.
    EXPECT_FALSE(QFile::exists(t.folder().file(QStringLiteral("x.csv"))));
}

// ---------------------------------------------------------------------------------------------
// The audit columns

TEST(TblRecAuditColumns, ATableWithoutThemGainsAllSixOnTheFirstRecord) {
    TestDataModule t;
    t->FDConnection1.executeImmediate(
        QStringLiteral("CREATE TABLE X98 (X98_CODE VARCHAR(4), X98_NAME VARCHAR(10))"));
    // Both rows are stored before a record exists for the table, so they show what the repair does
    // to old data and not only to the table's definition.
    t->FDConnection1.executeImmediate(
        QStringLiteral("INSERT INTO X98 (X98_CODE, X98_NAME) VALUES ('0001', 'A')"));
    t->FDConnection1.executeImmediate(
        QStringLiteral("INSERT INTO X98 (X98_CODE, X98_NAME) VALUES ('0002', 'B')"));

    TestRecord rec(QStringLiteral("X98"));

    // The columns are read from the Firebird system table in their stored order. Names there are
    // padded with blanks, hence the TRIM; without it the comparison with the plain names would
    // fail.
    db::Statement fields(t->FDConnection1,
                         QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                        "WHERE RDB$RELATION_NAME = 'X98' "
                                        "ORDER BY RDB$FIELD_POSITION"));
    const DataSet names = fields.open();
    QStringList order;
    for (int r = 0; r < names.rowCount(); ++r)
        order << names.value(r, 0).toString();
    EXPECT_EQ(order, (QStringList{"X98_CODE", "X98_NAME", "X98_HISTORY", "X98_UPDATE",
                                  "X98_REGISTER", "X98_SYSINFO", "X98_CREATES", "X98_CREATER"}));

    for (const char *code : {"0001", "0002"}) {
        SCOPED_TRACE(code);
        // Reading version 0 succeeds for rows that had no history column before, so the repair has
        // made them live versions. It also filled their register, creator and both times.
        ASSERT_TRUE(rec.read(QString::fromLatin1(code), 0));
        EXPECT_EQ(rec.REGISTERS(), QStringLiteral("FERNCROFT INC."));
        EXPECT_EQ(rec.CREATER(), QStringLiteral("FERNCROFT INC."));
        EXPECT_TRUE(rec.CREATES().isValid());
        EXPECT_TRUE(rec.UPDATES().isValid());
        EXPECT_EQ(rec.SYSINFO(), QString());
    }

    // A table that has them is left alone: rows written since keep their register.
    t->FDConnection1.executeImmediate(QStringLiteral(
        "INSERT INTO X98 (X98_CODE, X98_REGISTER, X98_CREATER) VALUES ('0003', 'me', 'me')"));
    TestRecord again(QStringLiteral("X98"));
    ASSERT_TRUE(again.read(QStringLiteral("0003"), 0));
    EXPECT_EQ(again.REGISTERS(), QStringLiteral("me"));
}

TEST(TblRecAuditColumns, ATableThatDoesNotExistRaisesFromTheConstructor) {
    TestDataModule t;
    // The constructor itself has to look at the table, so a wrong table name fails where the
    // record is made and not at its first use.
    EXPECT_THROW(TTblRec(QStringLiteral("X99")), db::DbError);
}

TEST(TblRecAuditColumns, AuditFieldsTravelThroughASaveAndARead) {
    TestDataModule t;
    t->MyNameIs = QStringLiteral("yamada@PC-01");
    TestRecord rec(QStringLiteral("M20"));
    rec.ClearAuditFields();
    const QDateTime created(QDate(2023, 4, 1), QTime(8, 30));
    rec.setCREATES(created);
    rec.setCREATER(QStringLiteral("suzuki@PC-02"));
    // Set only to show that it has no effect: the save writes the current user into the register
    // column, whatever this field holds.
    rec.setREGISTERS(QStringLiteral("not written"));
    rec.setSYSINFO(QStringLiteral("部署マスタで更新"));
    rec.save(text("05"));

    // A second record does the reading, so the values compared below come from the database and
    // cannot be left over in the fields of the first one.
    TestRecord back(QStringLiteral("M20"));
    ASSERT_TRUE(back.read(QStringLiteral("05"), 0));
    EXPECT_EQ(back.HISTORY_NO(), 0);
    EXPECT_EQ(back.REGISTERS(), QStringLiteral("yamada@PC-01")) << "the current user, always";
    EXPECT_EQ(back.SYSINFO(), QStringLiteral("部署マスタで更新"));
    EXPECT_EQ(back.CREATES(), created) << "the creation is kept across versions";
    EXPECT_EQ(back.CREATER(), QStringLiteral("suzuki@PC-02"));
    EXPECT_TRUE(back.UPDATES().isValid());

    // A version without a creation time is written back without one.
    back.setCREATES(QDateTime());
    // This save moves the earlier version to number 1 and writes a live one whose creation time is
    // null. The checks below show both: null at number 0, and the original time untouched at
    // number 1.
    back.save(text("05"));
    EXPECT_TRUE(column("M20", "M20_CREATES", "05", 0).isNull());
    ASSERT_TRUE(back.read(QStringLiteral("05"), 1));
    EXPECT_EQ(back.HISTORY_NO(), 1);
    EXPECT_EQ(back.CREATES(), created);
}

TEST(TblRecAuditColumns, ClearingStartsANewRecordByTheCurrentUser) {
    TestDataModule t;
    t->MyNameIs = QStringLiteral("takahashi.ichiro@OFFICE-PC-0123456789"); // 37 bytes
    TestRecord rec(QStringLiteral("M20"));
    rec.setHISTORY_NO(3);
    rec.setSYSINFO(QStringLiteral("old"));
    // Taking the clock before and after the call gives bounds for the creation time, which cannot
    // be known exactly. Both ends are included, as the readings may coincide.
    const QDateTime before = QDateTime::currentDateTime();
    rec.ClearAuditFields();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(rec.HISTORY_NO(), 0);
    EXPECT_EQ(rec.SYSINFO(), QString());
    EXPECT_EQ(rec.REGISTERS(), QStringLiteral("takahashi.ichiro@OFF"));
    EXPECT_EQ(rec.CREATER(), QStringLiteral("takahashi.ichiro@OFF"));
    EXPECT_TRUE(rec.CREATES() >= before && rec.CREATES() <= after);
    EXPECT_EQ(rec.UPDATES(), rec.CREATES());

    // The register column holds 32 characters: the user name is cut to it, the save succeeds.
    rec.save(text("05"));
    EXPECT_EQ(column("M20", "M20_REGISTER", "05", 0).toString(),
              QStringLiteral("takahashi.ichiro@OFFICE-PC-01234"));
    // The two columns differ because their sources do. The creator is written from the held field,
    // already cut to 20 bytes, while the register is cut from the full user name to the 32
    // characters of its column.
    EXPECT_EQ(column("M20", "M20_CREATER", "05", 0).toString(),
              QStringLiteral("takahashi.ichiro@OFF"));
}

TEST(TblRecAuditColumns, AuditTextsAreCutToTheirBytesWithoutSplittingACharacter) {
    const QString a79(79, u'a');
    const QString a80(80, u'a');
    const QString kana25(25, QChar(0xFF71)); // half-width katakana: one byte each
    struct Case {
        const char *what;
        void (TTblRec::*set)(const QString &);
        const QString &(TTblRec::*get)() const;
        QString given;
        QString kept;
    };
    // The limits are 80 bytes for SYSINFO and 20 for the other two, with a full-width character
    // counting as two. Thus 41 of them make 82 bytes and 40 are kept. After 79 letters the next
    // full-width character would end at byte 81, so it is dropped whole and 79 bytes remain;
    // likewise 19 letters and a kanji keep only the letters.
    const Case cases[] = {
        {"SYSINFO, 81 ASCII", &TTblRec::setSYSINFO, &TTblRec::SYSINFO, a80 + "b", a80},
        {"SYSINFO, exactly 80", &TTblRec::setSYSINFO, &TTblRec::SYSINFO, a80, a80},
        {"SYSINFO, 41 full-width", &TTblRec::setSYSINFO, &TTblRec::SYSINFO,
         QString(41, QChar(0x3042)), QString(40, QChar(0x3042))},
        {"SYSINFO, a full-width character across the limit", &TTblRec::setSYSINFO,
         &TTblRec::SYSINFO, a79 + QStringLiteral("あい"), a79},
        {"REGISTERS, half-width kana", &TTblRec::setREGISTERS, &TTblRec::REGISTERS, kana25,
         kana25.left(20)},
        {"REGISTERS, across the limit", &TTblRec::setREGISTERS, &TTblRec::REGISTERS,
         QStringLiteral("abcdefghijklmnopqrs漢字"), QStringLiteral("abcdefghijklmnopqrs")},
        {"CREATER, 11 full-width", &TTblRec::setCREATER, &TTblRec::CREATER,
         QStringLiteral("山田太郎山田太郎山田太"), QStringLiteral("山田太郎山田太郎山田")},
        {"CREATER, short", &TTblRec::setCREATER, &TTblRec::CREATER, QStringLiteral("佐藤"),
         QStringLiteral("佐藤")},
    };
    TestDataModule t;
    TestRecord rec(QStringLiteral("M20"));
    for (const Case &c : cases) {
        (rec.*c.set)(c.given);
        EXPECT_EQ((rec.*c.get)(), c.kept) << c.what;
    }
}

TEST(TblRecAuditColumns, ALongSysinfoIsStoredCutTo80Bytes) {
    TestDataModule t;
    TestRecord rec(QStringLiteral("M20"));
    rec.ClearAuditFields();
    // 39 full-width characters (78 bytes), then "ab" and more: 80 bytes end after the "b".
    rec.setSYSINFO(QString(39, QChar(0x90E8)) + QStringLiteral("abcdef"));
    rec.save(text("05"));
    const QString stored = column("M20", "M20_SYSINFO", "05", 0).toString();
    EXPECT_EQ(stored, QString(39, QChar(0x90E8)) + QStringLiteral("ab"));
    // The text has only 41 characters, so its length would not show the limit. Converted to
    // Shift-JIS it is 39 times 2 plus 2, exactly 80 bytes.
    EXPECT_EQ(toSjis(stored).size(), 80);
}

// ---------------------------------------------------------------------------------------------
// Next codes

TEST(TblRecCodes, LastKanriNoProposesTheNextCodeInTheTablesWidth) {
    struct Case {
        const char *what;
        QString table;
        QList<Value> saved;
        QList<Value> deleted;
        QString expected;
    };
    // The proposal is the highest stored code plus one, filled with zeros to the table's width:
    // "0120" gives "0121". The width is a minimum, so 99 becomes "100" in a table of two digits.
    // Deleted codes count through their history rows. "AB" sorts above "05" and has no number, so
    // counting starts again at "01".
    const Case cases[] = {
        {"empty vehicles", "M50", {}, {}, "001"},
        {"empty places", "M40", {}, {}, "0001"},
        {"departments up to 99", "M20", {text("07"), text("99")}, {}, "100"},
        {"departments", "M20", {text("12"), text("03")}, {}, "13"},
        {"customers", "M10", {text("0007")}, {}, "0008"},
        {"drivers", "M30", {text("0120")}, {}, "0121"},
        {"a deleted code is never issued again",
         "M20",
         {text("04"), text("12")},
         {text("12")},
         "13"},
        {"non-numeric highest restarts at 1", "M20", {text("05"), text("AB")}, {}, "01"},
        {"numeric codes are not padded", "T40", {Value(5.0), Value(12.0)}, {}, "13"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own database, because several of them use the same table and codes
        // left by one would change the proposal of the next.
        TestDataModule t;
        TestRecord rec(c.table);
        for (const Value &code : c.saved)
            rec.save(code);
        for (const Value &code : c.deleted)
            rec.remove(code);
        EXPECT_EQ(rec.LastKanriNo(), c.expected);
    }
}

TEST(TblRecCodes, OtherTablesPadToTheDeclaredSizeOfTheirCodeColumn) {
    TestDataModule t;
    t->FDConnection1.executeImmediate(QStringLiteral(
        "CREATE TABLE X94 (X94_CODE VARCHAR(6), X94_HISTORY INTEGER DEFAULT 0 NOT NULL)"));
    TTblRec rec(QStringLiteral("X94"));
    EXPECT_EQ(rec.LastKanriNo(), QStringLiteral("000001"));
    // The row is inserted past the record object, and without leading zeros. The next answer still
    // counts from 41, so the highest code is read again at each call, and the padding follows the
    // column's size of 6 and not the stored text.
    t->FDConnection1.executeImmediate(QStringLiteral("INSERT INTO X94 (X94_CODE) VALUES ('41')"));
    EXPECT_EQ(rec.LastKanriNo(), QStringLiteral("000042"));
}

TEST(TblRecCodes, TheNumberVariantFallsBackWhenThereIsNoCodeToCountFrom) {
    struct Case {
        const char *what;
        QString table;
        QList<Value> saved;
        int fallback;
        int expected;
    };
    // The fallback is returned as it stands, not raised by one. It applies when the table is empty
    // and also when the highest code yields no number above zero, as "00" and "AB" do; otherwise
    // "12" gives 13 and 41 gives 42.
    const Case cases[] = {
        {"empty table", "M20", {}, 7, 7},
        {"text codes", "M20", {text("03"), text("12")}, 7, 13},
        {"highest code 00", "M20", {text("00")}, 7, 7},
        {"non-numeric highest", "M20", {text("05"), text("AB")}, 7, 7},
        {"numeric codes", "T40", {Value(40.0), Value(41.0)}, 1, 42},
        {"empty numeric table", "T40", {}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDataModule t;
        TestRecord rec(c.table);
        for (const Value &code : c.saved)
            rec.save(code);
        EXPECT_EQ(rec.LastKanriNo(c.fallback), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Export

TEST(TblRecExport, TheSeparatorFollowsTheExtensionInAnyCase) {
    struct Case {
        QString file;
        QString separator;
    };
    // Only the last extension counts: "list.csv.txt" gets blanks and "list.txt.csv" gets commas. A
    // name with another extension, or with none, is separated by blanks.
    const Case cases[] = {
        {"list.csv", ","}, {"LIST.TSV", "\t"}, {"list.Tsv", "\t"},    {"list.CSV", ","},
        {"list.txt", " "}, {"list", " "},      {"list.csv.txt", " "}, {"list.txt.csv", ","},
    };
    TestDataModule t;
    TestRecord rec(QStringLiteral("M20"));
    // Code 07 is saved ahead of 05 so that the expected order of the lines shows sorting by code
    // and not by time of entry. Code 06 is deleted again and must not appear.
    rec.save(text("07"), {{"M20_NAME", text("営業")}, {"M20_KANA", text("ｴｲｷﾞｮｳ")}});
    rec.save(text("05"), {{"M20_NAME", text("総務")}});
    rec.save(text("06"), {{"M20_NAME", text("廃止")}});
    rec.remove(text("06"));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = t.folder().file(c.file);
        rec.csvdata(path);
        const QString &s = c.separator;
        // The history and audit columns are left out of the heading and the rows. Code 05 has no
        // kana, so its line ends with a separator and an empty field, which keeps the columns
        // aligned.
        const QString expected = QStringLiteral("M20_CODE") + s + "M20_NAME" + s + "M20_KANA\r\n" +
                                 "05" + s + "総務" + s + "\r\n" + //
                                 "07" + s + "営業" + s + "ｴｲｷﾞｮｳ\r\n";
        EXPECT_EQ(exported(path), expected);
    }
}

TEST(TblRecExport, NumbersAreWrittenAsTheyAreShownAndAnExistingFileIsReplaced) {
    TestDataModule t;
    TestRecord rec(QStringLiteral("M10"));
    // The sum of 0.1 and 0.2 is not exactly 0.3 in binary floating point. The export has to write
    // the short form a user would see, not the long run of digits.
    rec.save(
        text("0001"),
        {{"M10_NAME", text("山田交通")}, {"M10_SIME", Value(20)}, {"M10_KURI", Value(0.1 + 0.2)}});
    rec.save(text("0002"), {{"M10_NAME", text("東邦商事, 本社")}, {"M10_KURI", Value(1500.0)}});
    const QString path = t.folder().file(QStringLiteral("customers.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is made much longer than the export, so content left over from it would
        // show up after the last line if the file were overwritten without being cut.
        old.write(QByteArray(4096, 'x'));
    }
    rec.csvdata(path);
    const QString expected = QStringLiteral(
        "M10_CODE,M10_KANA,M10_NAME,M10_POST,M10_ADD1,M10_ADD2,M10_TEL,M10_CHIKU,M10_SIME,"
        "M10_KURI\r\n"
        "0001,,山田交通,,,,,,20,0.3\r\n"
        "0002,,東邦商事, 本社,,,,,,,1500\r\n");
    EXPECT_EQ(exported(path), expected) << "values are neither quoted nor escaped";
}

TEST(TblRecExport, AViewWithoutDataColumnsGivesEmptyLines) {
    TestDataModule t;
    t->FDConnection1.executeImmediate(QStringLiteral(
        "CREATE TABLE X93 (X93_CODE VARCHAR(2), X93_HISTORY INTEGER DEFAULT 0 NOT NULL)"));
    // The view is defined before the record is constructed, so it holds just the code and history
    // columns; the audit columns that the constructor adds to the table do not become part of it.
    t->FDConnection1.executeImmediate(QStringLiteral(
        "CREATE VIEW X93V AS SELECT X93_CODE, X93_HISTORY FROM X93 WHERE X93_HISTORY = 0"));
    t->FDConnection1.executeImmediate(QStringLiteral("INSERT INTO X93 (X93_CODE) VALUES ('01')"));
    t->FDConnection1.executeImmediate(QStringLiteral("INSERT INTO X93 (X93_CODE) VALUES ('02')"));
    TTblRec rec(QStringLiteral("X93"));
    const QString path = t.folder().file(QStringLiteral("x.tsv"));
    rec.csvdata(path);
    // One line end belongs to the heading and one to each of the two rows. Rows are still counted
    // out, but not even the code is written, unlike in the exports of the masters.
    EXPECT_EQ(exported(path), QStringLiteral("\r\n\r\n\r\n"));
}

TEST(TblRecExport, AFileThatCannotBeWrittenRaisesAClerkMessage) {
    TestDataModule t;
    TestRecord rec(QStringLiteral("M20"));
    // The folder in the path is never created, so opening the target fails although the table can
    // be read. The message must name the path so that the user can tell which file was meant.
    const QString path = t.folder().file(QStringLiteral("no such folder/list.csv"));
    try {
        rec.csvdata(path);
        ADD_FAILURE() << "no error raised";
    } catch (const VornexError &e) {
        EXPECT_TRUE(e.message().contains(path));
    }
}

TEST(TblRecExport, DisplayTexts) {
    // Whole numbers appear without a decimal point or exponent, and rounding hides binary
    // remainders. A time of exactly midnight is dropped and only the date shown; otherwise the
    // hour has no leading zero, as in 9:05:03, and milliseconds are cut off. A null value gives an
    // empty text.
    const std::pair<Value, QString> cases[] = {
        {Value(12.0), "12"},
        {Value(1.5), "1.5"},
        {Value(-3000.0), "-3000"},
        {Value(0.1 + 0.2), "0.3"},
        {Value(123456789012.0), "123456789012"},
        {Value(42), "42"},
        {Value(QDateTime(QDate(2024, 5, 20), QTime(0, 0))), "2024/05/20"},
        {Value(QDateTime(QDate(2024, 5, 20), QTime(9, 5, 3))), "2024/05/20 9:05:03"},
        {Value(QDateTime(QDate(2024, 5, 20), QTime(21, 0, 0, 250))), "2024/05/20 21:00:00"},
        {Value(QDate(2024, 12, 1)), "2024/12/01"},
        {Value(), ""},
        {text("ﾃｽﾄ"), "ﾃｽﾄ"},
    };
    for (const auto &[value, shown] : cases)
        EXPECT_EQ(TTblRec::displayText(value), shown) << value.toString().toStdString();
}

// ---------------------------------------------------------------------------------------------
// Duplicate questions of the masters

TEST(TblRecDuplicates, ANameHeldByTwoLiveCodesListsBothInNameOrder) {
    TestDataModule t;
    TestRecord rec(QStringLiteral("M20"));
    rec.save(text("07"), {{"M20_NAME", text("総務")}});
    rec.save(text("03"), {{"M20_NAME", text("総務")}});
    rec.save(text("05"), {{"M20_NAME", text("営業")}});
    rec.save(text("09"), {{"M20_NAME", text("総務")}});
    rec.remove(text("09"));

    // The list starts with a text of its own so that the comparison below also proves that the
    // check replaces what the caller passed in and does not add to it.
    QString list = QStringLiteral("unchanged?");
    EXPECT_TRUE(rec.DoubleEntoryCechkNM(QStringLiteral("総務"), list));
    // The two names are equal, so the code decides the order: 03 comes first although 07 was saved
    // earlier. Code 09 had the same name but is deleted and does not count.
    EXPECT_EQ(list, QStringLiteral("『03』:総務\n『07』:総務\n"));
}

TEST(TblRecDuplicates, CodeAndNameChecks) {
    TestDataModule t;
    TestRecord departments(QStringLiteral("M20"));
    departments.save(text("05"), {{"M20_NAME", text("営業")}});
    departments.save(text("06"), {{"M20_NAME", text("廃止")}});
    departments.remove(text("06"));
    TestRecord vehicles(QStringLiteral("M50"));
    vehicles.save(text("001"), {{"M50_SYARYOU", text("1234")}});

    struct Case {
        const char *what;
        TMstTblRec &rec;
        bool byName;
        QString key;
        bool found;
        QString text;
    };
    const QString untouched = QStringLiteral("untouched");
    // A blank or empty key is answered without a search and leaves the caller's list alone,
    // whereas a search without a match empties it. Keys longer than their column simply find
    // nothing and raise no error. For vehicles, M50_SYARYOU takes the place of the name, both as
    // the text shown and as the key searched by name.
    const Case cases[] = {
        {"live code", departments, false, "05", true, "『05』:営業\n"},
        {"deleted code", departments, false, "06", false, ""},
        {"unknown code", departments, false, "08", false, ""},
        {"blank code", departments, false, "  ", false, untouched},
        {"empty name", departments, true, "", false, untouched},
        {"unknown name", departments, true, "経理", false, ""},
        {"deleted name", departments, true, "廃止", false, ""},
        {"code longer than the column", departments, false, "12345", false, ""},
        {"name longer than the column", departments, true, QString(13, QChar(0x55B6)), false, ""},
        {"vehicles show their number", vehicles, false, "001", true, "『001』:1234\n"},
        {"vehicle number as the name", vehicles, true, "1234", true, "『001』:1234\n"},
    };
    for (const Case &c : cases) {
        // The marker is set again for each case; otherwise a list emptied by one case would hide
        // whether the next one touched it.
        QString list = untouched;
        const bool found = c.byName ? c.rec.DoubleEntoryCechkNM(c.key, list)
                                    : c.rec.DoubleEntoryCechkCD(c.key, list);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(list, c.text) << c.what;
    }
}
