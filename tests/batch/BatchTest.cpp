// vornex-batch as a user runs it: the built executable copied into a fresh program folder with
// the schema scripts, started with QProcess, its databases read back afterwards.

#include "Connection.h"
#include "DataModuleFixture.h"
#include "IniFile.h"
#include "Sjis.h"
#include "Statement.h"
#include "ZipNoKensaku.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// The two failure values lie outside what the tests expect: -1 stands until run() fills the field
// in, and run() stores -1000 when the process did not end normally. A crash can therefore not be
// mistaken for the deliberate answers 0, 1 and 2.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Lets a failing assertion end in `<< o` and print the exit code with both output streams, which
// is often the only trace of what the child process did. It has to sit in the same namespace as
// Outcome so that GoogleTest's message stream finds it by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "exit " << o.exitCode << "\n--- stdout\n"
              << o.out.toStdString() << "\n--- stderr\n"
              << o.err.toStdString();
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own program
// folder and no database. The members are public because the BrokenCase lambdas further down call
// run() and file() through a BatchTest reference from outside the class.
class BatchTest : public testing::Test {
public:
    // Uses EXPECT and not ASSERT because GoogleTest's fatal assertions return from the enclosing
    // function and cannot be used in a constructor.
    BatchTest() {
        EXPECT_TRUE(folder_.isValid());
        // The command is run from a copy because the tests look for vornex.ini, vornex.fdb and the
        // rotating backups beside the executable; started from the build folder, the tests would
        // share those files.
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(VORNEX_BATCH_EXECUTABLE), executable()));
        copySchemaScripts(folder_.path());
        // run() makes this folder the working directory of the process, so it must exist before
        // the first start. Being separate from the program folder, it shows whether a relative
        // name was resolved against the caller's folder or the executable's.
        QDir(folder_.path()).mkpath(QStringLiteral("work"));
    }

    QString executable() const { return folder_.filePath(QStringLiteral("vornex-batch")); }
    QString file(const QString &name) const { return folder_.filePath(name); }
    // The folder the command is started in (relative paths of the command line).
    QString work() const { return folder_.filePath(QStringLiteral("work")); }

    // Runs vornex-batch with `arguments` and waits for its end.
    Outcome run(const QStringList &arguments) const {
        QProcess process;
        // Has to be set before start(); it does not affect a process that is already running.
        process.setWorkingDirectory(work());
        process.start(executable(), arguments);
        EXPECT_TRUE(process.waitForStarted(-1));
        // -1 switches off QProcess's default limit of 30 seconds, since creating a database or
        // generating demo data may take longer. QProcess keeps collecting both output channels
        // while it waits, so a talkative command does not block on a full pipe.
        process.waitForFinished(-1);
        Outcome outcome;
        // exitCode() only means something after a normal exit, hence the check of exitStatus()
        // first.
        outcome.exitCode =
            process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1000;
        // Both streams are decoded as UTF-8, so the Japanese messages can be compared directly
        // with the literals in the tests.
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    // Every file below the program folder, with its size.
    QStringList listing() const {
        QStringList entries;
        // Folders are listed as well as files, so even an empty folder created by a command
        // changes the result.
        QDirIterator it(folder_.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size());
        }
        // QDirIterator promises no order; without sorting, two listings of an unchanged folder
        // could compare unequal.
        entries.sort();
        return entries;
    }

    // Owns the program folder and deletes it with everything in it when the fixture is destroyed.
    // As a member it is constructed before the constructor body runs, which already uses its path.
    QTemporaryDir folder_;
};

// A value of one query on a database file, opened after the batch run ended.
Value QueryValue(const QString &database, const QString &sql) {
    db::Connection connection;
    db::ConnectionSettings settings;
    settings.database = database;
    connection.open(settings);
    // The statement is a temporary and is destroyed at the end of this expression, before the
    // local connection it works on.
    return db::Statement(connection, sql).singleValue();
}

// For queries that yield a single number, in practice `SELECT count(*)`.
int Count(const QString &database, const QString &sql) {
    return QueryValue(database, sql).toInt();
}

// A customer that cannot be billed: the run is rolled back whole, the command names the
// customer on stderr and answers 1, and no customer is billed.
TEST_F(BatchTest, BillingThatFailsForOneCustomerNamesItAndBillsNone) {
    const QString database = file(QStringLiteral("vornex.fdb"));
    ASSERT_EQ(run({QStringLiteral("create-db")}).exitCode, 0);
    {
        // The connection lives only in this block, so the test no longer holds it when the billing
        // process starts.
        db::Connection connection;
        db::ConnectionSettings settings;
        settings.database = database;
        connection.open(settings);
        // The customer that will fail stands between two that can be billed. Whether billing goes
        // up or down the codes, one good customer comes before the failure, so the checks at the
        // end really test a rollback.
        for (const char *code : {"0001", "0002", "0003"}) {
            // One arg() call replaces every %1: for "0001" the code becomes '0001' and the name
            // '得意先0001'.
            connection.executeImmediate(
                QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME, M10_SIME) "
                               "VALUES ('%1', '得意先%1', 31)")
                    .arg(QLatin1String(code)));
            // The first %1 is unquoted and the second quoted: for "0001" T11_CODE gets the numeric
            // literal 0001, that is 1, while T11_M10_CODE gets the text '0001' that matches
            // M10_CODE. T11_T40_CODE starts at 0, the value the test later counts to prove that
            // nothing was billed.
            connection.executeImmediate(
                QStringLiteral("INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_AMOUNT, "
                               "T11_KOUSOKU, T11_SDATE, T11_SYSEIF, T11_T40_CODE) "
                               "VALUES (%1, 1, '%1', 1000, 0, '2024-01-31', 1, 0)")
                    .arg(QLatin1String(code)));
        }
        // Must exist before the trigger below, whose body refers to it by name.
        connection.executeImmediate(QStringLiteral("CREATE EXCEPTION E_TEST 'injected failure'"));
        // Fires on updates only, so the inserts above pass and the failure first appears when
        // billing writes to the line of customer 0002. The lines of the other two customers can be
        // updated normally.
        connection.executeImmediate(
            QStringLiteral("CREATE TRIGGER TEST_FAIL FOR T11 BEFORE UPDATE AS BEGIN "
                           "IF (NEW.T11_M10_CODE = '0002') THEN EXCEPTION E_TEST; END"));
    }

    const Outcome o = run({QStringLiteral("billing"), QStringLiteral("2024-01-31")});
    EXPECT_EQ(o.exitCode, 1) << o;
    // The message has to carry both the code and the name of the customer: "0002" followed by
    // M10_NAME, which the insert above set to "得意先0002".
    EXPECT_TRUE(
        o.err.contains(QStringLiteral("得意先 0002 得意先0002 の請求を計算できませんでした")))
        << o;
    // The word for completion must not reach stdout when the run was rolled back.
    EXPECT_FALSE(o.out.contains(QStringLiteral("完了"))) << o;
    // All three lines are still at 0, including those of 0001 and 0003, which the trigger lets
    // through. Together with the empty T40 this shows that no part of the run was kept.
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM T11V WHERE T11_T40_CODE = 0")),
              3);
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM T40")), 0);
}

// One continuous story: every step works on the database the previous one left behind. The exit
// codes of the steps that later ones build on are therefore checked with ASSERT, as going on after
// a failed step would only produce misleading errors.
TEST_F(BatchTest, FromANewDatabaseThroughBillingAndCarryOverToTheExport) {
    const QString database = file(QStringLiteral("vornex.fdb"));

    Outcome o = run({QStringLiteral("create-db")});
    ASSERT_EQ(o.exitCode, 0) << o;
    EXPECT_TRUE(QFileInfo::exists(database));
    // The path is read back from the ini with an empty default, so a missing entry fails the
    // comparison. The commands below are given no database name and depend on this entry.
    EXPECT_EQ(IniFile(file(QStringLiteral("vornex.ini")))
                  .ReadString(QStringLiteral("database"), QStringLiteral("DatabaseName"), {}),
              database);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("action.log"))))
        << "the program would take a leftover action.log for a crash";

    // Mixes the two spellings of an option value, "--vehicles 2" and "--months=2", so both are
    // covered.
    o = run({QStringLiteral("demo"), QStringLiteral("--vehicles"), QStringLiteral("2"),
             QStringLiteral("--months=2"), QStringLiteral("--month"), QStringLiteral("2024-01"),
             QStringLiteral("--seed"), QStringLiteral("7")});
    ASSERT_EQ(o.exitCode, 0) << o;
    // Kept to prove further down that the refused second demo added nothing.
    const int reports = Count(database, QStringLiteral("SELECT count(*) FROM T10V"));
    EXPECT_GT(reports, 0);
    // Two months from 2024-01 cover January and February, so a date before 2024-01-01 or from
    // 2024-03-01 on is outside the requested range. The upper bound is exclusive, which keeps the
    // leap day 2024-02-29 inside.
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM T10V WHERE T10_DATE < "
                                             "'2024-01-01' OR T10_DATE >= '2024-03-01'")),
              0);

    // A second demo into the same database is refused: the generator needs an empty company.
    o = run({QStringLiteral("demo")});
    EXPECT_EQ(o.exitCode, 1) << o;
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM T10V")), reports);

    // Billed month by month in date order. 2024 is a leap year, so February closes on the 29th.
    for (const QString &day : {QStringLiteral("2024-01-31"), QStringLiteral("2024-02-29")}) {
        o = run({QStringLiteral("billing"), day});
        ASSERT_EQ(o.exitCode, 0) << o;
    }
    // After both runs no line dated up to the second closing day may still have T11_SYSEIF = 1.
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM T11V WHERE T11_SYSEIF = 1 "
                                             "AND T11_SDATE <= '2024-02-29'")),
              0);
    // Has to be counted before the carry-over, which takes these invoices out of T40. The number
    // is compared with T40b afterwards.
    const int invoicesOfJanuary =
        Count(database, QStringLiteral("SELECT count(*) FROM T40V WHERE T40_DATE < '2024-02-01'"));

    // Without --yes: the question, and nothing changes.
    const QStringList carryOver = {QStringLiteral("carry-over"), QStringLiteral("--as-of"),
                                   QStringLiteral("2024-04-15"), QStringLiteral("--editblock"),
                                   QStringLiteral("2")};
    o = run(carryOver);
    // A question left unconfirmed counts as failure, so a calling script cannot take it for a
    // finished carry-over.
    EXPECT_EQ(o.exitCode, 1) << o;
    EXPECT_TRUE(o.out.contains(QStringLiteral("2024/02/01より古い過去データは、"))) << o;
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM T40b")), 0);

    o = run(carryOver + QStringList{QStringLiteral("--yes")});
    ASSERT_EQ(o.exitCode, 0) << o;
    // Nothing older than the cut-off may remain in T10 or T40, and no T11 line may remain with
    // T11_HISTORY above 0.
    for (const QString &sql :
         {QStringLiteral("SELECT count(*) FROM T10 WHERE T10_DATE < '2024-02-01'"),
          QStringLiteral("SELECT count(*) FROM T40 WHERE T40_DATE < '2024-02-01'"),
          QStringLiteral("SELECT count(*) FROM T11 WHERE T11_HISTORY > 0")})
        EXPECT_EQ(Count(database, sql), 0) << sql.toStdString();
    // The invoices must have been moved and not just deleted: T40b, empty before, now holds
    // exactly as many as January had.
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM T40b")), invoicesOfJanuary);
    EXPECT_GT(Count(database, QStringLiteral("SELECT count(*) FROM T10b")), 0);

    // Relative file names are the caller's: the working folder.
    o = run({QStringLiteral("export-csv"), QStringLiteral("m10"), QStringLiteral("customers.csv")});
    // The table name is given in lower case here, so this also checks that export-csv accepts
    // "m10" for M10.
    ASSERT_EQ(o.exitCode, 0) << o;
    QFile csv(QDir(work()).filePath(QStringLiteral("customers.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The file starts with the UTF-8 byte order mark, directly followed by the header. In the
    // literal the last hex escape ends at the M, because M is not a hexadecimal digit.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFM10_CODE,")) << bytes.left(40).toStdString();
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // Two parts are not customers: the header and the empty string after the final line break.
    // With 3 customers the split gives 5 parts, and 5 - 2 = 3.
    EXPECT_EQ(lines.size() - 2, Count(database, QStringLiteral("SELECT count(*) FROM M10V")));
}

// Runs one statement on a database file, committed.
void ExecOn(const QString &database, const QString &sql) {
    db::Connection connection;
    db::ConnectionSettings settings;
    settings.database = database;
    connection.open(settings);
    db::Statement(connection, sql).execute();
}

// Runs the same file, one good ride and one faulty one, through every mode in turn: refused, tried
// out, imported, imported again, and with an unknown profile. The order matters, as the repeat is
// only meaningful after the real import.
TEST_F(BatchTest, ImportsRidesOnlyWhenTheFileHoldsNoProblem) {
    const QString database = file(QStringLiteral("vornex.fdb"));
    Outcome o = run({QStringLiteral("create-db")});
    ASSERT_EQ(o.exitCode, 0) << o;
    // Creates just what the first ride of the file refers to: customer 0001, driver 0101 and radio
    // 101 with vehicle 1234. Customer 0002 is left out on purpose, which makes the second ride
    // faulty.
    for (const char *sql :
         {"INSERT INTO M10 (M10_CODE, M10_NAME, M10_SIME) VALUES ('0001', 'A', 31)",
          "INSERT INTO M30 (M30_CODE, M30_NAME) VALUES ('0101', 'B')",
          "INSERT INTO M50 (M50_CODE, M50_SYARYOU) VALUES ('101', '1234')"})
        ExecOn(database, QString::fromUtf8(sql));
    // Relative to today, so the ride dates lie in the past whenever the test is run.
    const QString day = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy/MM/dd"));
    const QString rides = QDir(work()).filePath(QStringLiteral("rides.csv"));
    {
        // The block closes the file, and so flushes it to disk, before the command reads it.
        QFile csv(rides);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(toSjis(QStringLiteral("乗車日,運転者,無線,得意先,運賃\r\n"
                                        "%1,0101,101,0001,1500\r\n"
                                        "%1,0101,101,0002,800\r\n")
                             .arg(day)));
    }
    // The profile names only the fare and date columns; the driver, radio and customer columns
    // must be recognised without an entry. The writes go into the ini that create-db made, and its
    // database entry must survive them, as the command still needs it.
    IniFile(file(QStringLiteral("vornex.ini")))
        .WriteString(QStringLiteral("RideImport.MeterA"), QStringLiteral("Fare"),
                     QStringLiteral("運賃"));
    IniFile(file(QStringLiteral("vornex.ini")))
        .WriteString(QStringLiteral("RideImport.MeterA"), QStringLiteral("Date"),
                     QStringLiteral("乗車日"));
    const QStringList command = {QStringLiteral("import-rides"), QStringLiteral("rides.csv"),
                                 QStringLiteral("--profile"), QStringLiteral("MeterA")};
    const QString lines = QStringLiteral("SELECT count(*) FROM T11V");

    o = run(command);
    EXPECT_EQ(o.exitCode, 1) << o;
    EXPECT_TRUE(o.err.contains(QStringLiteral("3行目: 得意先コード「0002」"))) << o;
    EXPECT_EQ(Count(database, lines), 0);

    // The dry run reports the one ride it would import, with driver, radio and the vehicle 1234
    // looked up through M50, while the table stays empty.
    o = run(command + QStringList{QStringLiteral("--skip-faulty"), QStringLiteral("--dry-run")});
    EXPECT_EQ(o.exitCode, 0) << o;
    EXPECT_TRUE(o.out.contains(QStringLiteral("運転者0101 無線101 車両1234: 1件"))) << o;
    EXPECT_EQ(Count(database, lines), 0);

    o = run(command + QStringList{QStringLiteral("--skip-faulty")});
    EXPECT_EQ(o.exitCode, 0) << o;
    EXPECT_EQ(Count(database, lines), 1);

    // Importing the same file again succeeds but adds nothing: the ride is reported as already
    // imported and the count stays at 1, so a repeated run does not double the rides.
    o = run(command + QStringList{QStringLiteral("--skip-faulty")});
    EXPECT_EQ(o.exitCode, 0) << o;
    EXPECT_TRUE(o.out.contains(QStringLiteral("取込済みの1件"))) << o;
    EXPECT_EQ(Count(database, lines), 1);

    // An unknown profile is a failure, answered with 1, and the message must repeat the name that
    // was given.
    o = run({QStringLiteral("import-rides"), QStringLiteral("rides.csv"),
             QStringLiteral("--profile"), QStringLiteral("Unknown")});
    EXPECT_EQ(o.exitCode, 1) << o;
    EXPECT_TRUE(o.err.contains(QStringLiteral("Unknown"))) << o;
}

TEST_F(BatchTest, BacksUpToAFileAndInGenerations) {
    ASSERT_EQ(run({QStringLiteral("create-db")}).exitCode, 0);

    Outcome o = run({QStringLiteral("backup"), QDir(work()).filePath(QStringLiteral("copy.fbk"))});
    ASSERT_EQ(o.exitCode, 0) << o;
    EXPECT_TRUE(QFileInfo::exists(QDir(work()).filePath(QStringLiteral("copy.fbk"))));

    // Two runs are needed to see the numbering advance from (1) to (2). The counter is called run_
    // because a variable named run would hide the fixture's method called in the loop body.
    for (int run_ = 0; run_ < 2; ++run_) {
        o = run({QStringLiteral("backup"), QStringLiteral("--rotation")});
        ASSERT_EQ(o.exitCode, 0) << o;
    }
    // The generations are placed in the program folder, although the command was started in the
    // working folder.
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("dbbackup(1).fbk"))));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("dbbackup(2).fbk"))));

    // A folder that does not exist fails the backup.
    o = run({QStringLiteral("backup"), QDir(work()).filePath(QStringLiteral("none/x.fbk"))});
    EXPECT_EQ(o.exitCode, 1) << o;
}

// The way back to yesterday: yesterday's backup restored by the command, the day's work since
// gone and kept in "<database>.before-restore"; a backup cut short refused with the database
// untouched.
TEST_F(BatchTest, RestoreBringsYesterdaysBackupBackAndRefusesOneCutShort) {
    const QString database = file(QStringLiteral("vornex.fdb"));
    ASSERT_EQ(run({QStringLiteral("create-db")}).exitCode, 0);
    // Opens its own connection for each call and drops it on return, so the test holds none while
    // the backup and restore commands work on the file.
    const auto addCustomer = [&](const char *code) {
        db::Connection connection;
        db::ConnectionSettings settings;
        settings.database = database;
        connection.open(settings);
        connection.executeImmediate(QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME) VALUES "
                                                   "('%1', '得意先')")
                                        .arg(QLatin1String(code)));
    };
    const QString customers = QStringLiteral("SELECT count(*) FROM M10V");
    addCustomer("0001");
    const QString yesterday = QDir(work()).filePath(QStringLiteral("yesterday.fbk"));
    ASSERT_EQ(run({QStringLiteral("backup"), yesterday}).exitCode, 0);
    // Added after the backup, this customer tells the two states apart: 1 customer in the backup,
    // 2 in the database as it stands now.
    addCustomer("0002");
    ASSERT_EQ(Count(database, customers), 2);

    // Cut short: refused, the database as it was.
    const QString cut = QDir(work()).filePath(QStringLiteral("cut.fbk"));
    {
        QFile whole(yesterday);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile part(cut);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        // Copies the first half plus 100 bytes, for example 5,100 of 10,000, so the beginning is
        // genuine and only the end is missing. For this to be a real cut, the backup must be
        // larger than 200 bytes. Both files are closed at the end of the block, before the restore
        // reads the copy.
        part.write(whole.read(whole.size() / 2 + 100));
    }
    Outcome o = run({QStringLiteral("restore"), cut});
    EXPECT_EQ(o.exitCode, 1) << o;
    // The text is checked as well as the exit code, so that a refusal for some other reason does
    // not pass.
    EXPECT_TRUE(o.err.contains(QStringLiteral("途中で切れています"))) << o;
    EXPECT_EQ(Count(database, customers), 2);

    o = run({QStringLiteral("restore"), yesterday});
    ASSERT_EQ(o.exitCode, 0) << o;
    // The database is back to the single customer of the backup, while the state replaced by it,
    // with both customers, can still be opened under the other name.
    EXPECT_EQ(Count(database, customers), 1);
    EXPECT_EQ(Count(database + QStringLiteral(".before-restore"), customers), 2);
}

TEST_F(BatchTest, ADatabaseOptionLeavesTheProgramsIniAlone) {
    const QString other = QDir(work()).filePath(QStringLiteral("other.fdb"));
    // Here the option stands before the command and its value is a relative name, which must
    // resolve to the working folder.
    Outcome o = run(
        {QStringLiteral("--database"), QStringLiteral("other.fdb"), QStringLiteral("create-db")});
    ASSERT_EQ(o.exitCode, 0) << o;
    EXPECT_TRUE(QFileInfo::exists(other));
    // Neither the ini nor the default database may appear in the program folder; otherwise a
    // single run with --database would change what later runs without it work on.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("vornex.ini"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("vornex.fdb"))));

    // The other spelling: after the command, joined with "=" and with an absolute path. The new
    // database has nothing to bill, and that counts as success.
    o = run({QStringLiteral("billing"), QStringLiteral("2024-01-31"),
             QStringLiteral("--database=") + other});
    EXPECT_EQ(o.exitCode, 0) << o;
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("vornex.ini"))));
}

TEST_F(BatchTest, CreateDbNeverOverwritesADatabase) {
    ASSERT_EQ(run({QStringLiteral("create-db")}).exitCode, 0);
    const QString database = file(QStringLiteral("vornex.fdb"));
    db::Connection connection;
    db::ConnectionSettings settings;
    settings.database = database;
    connection.open(settings);
    // This row serves as a marker: a database created anew in the same place would not have it,
    // and the count at the end would be 0.
    db::Statement(connection, QStringLiteral("INSERT INTO M20 (M20_CODE, M20_NAME) VALUES "
                                             "('01', '営業')"))
        .execute();
    // Closed by hand because the object lives until the end of the test, and the command should
    // not meet a connection still held here.
    connection.close();

    // The existing file is reached once through the default name and once through an explicit
    // path; both ways must refuse.
    for (const QStringList &arguments : {QStringList{QStringLiteral("create-db")},
                                         QStringList{QStringLiteral("create-db"), database}}) {
        const Outcome o = run(arguments);
        EXPECT_EQ(o.exitCode, 1) << o;
        EXPECT_FALSE(o.err.isEmpty());
    }
    EXPECT_EQ(Count(database, QStringLiteral("SELECT count(*) FROM M20V")), 1);
}

// --- Usage -----------------------------------------------------------------------------------

class BatchUsageTest : public BatchTest, public testing::WithParamInterface<QStringList> {};

// Exit code 2 is kept for a wrong command line, while 1 means that a correct command failed. No
// database is created here, so a command that got past its argument check would not go unnoticed.
TEST_P(BatchUsageTest, AnswersTwoWithAMessageAndTouchesNothing) {
    const QStringList before = listing();
    const Outcome o = run(GetParam());
    EXPECT_EQ(o.exitCode, 2) << o;
    // The message goes to stderr and points to --help. Stdout stays empty, so output redirected to
    // a file is not mixed with errors.
    EXPECT_TRUE(o.err.contains(QStringLiteral("--help"))) << o;
    EXPECT_TRUE(o.out.isEmpty()) << o;
    EXPECT_EQ(listing(), before);
}

// Each row is one wrong command line: no command, unknown words, missing or empty option values,
// impossible dates such as 2024-13-01 and 2024-02-30, a wrong date separator, surplus arguments,
// numbers out of range, a value for the plain switch --yes, --rotation together with a file name,
// and a table that is not exported. The carry-over rows include --yes to show that consent does
// not skip the checks.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchUsageTest,
    testing::Values(
        QStringList{}, QStringList{QStringLiteral("frobnicate")},
        QStringList{QStringLiteral("--frob")}, QStringList{QStringLiteral("--database")},
        QStringList{QStringLiteral("--database="), QStringLiteral("billing"),
                    QStringLiteral("2024-01-31")},
        QStringList{QStringLiteral("billing")},
        QStringList{QStringLiteral("billing"), QStringLiteral("2024-13-01")},
        QStringList{QStringLiteral("billing"), QStringLiteral("2024/01/31")},
        QStringList{QStringLiteral("billing"), QStringLiteral("2024-01-31"),
                    QStringLiteral("2024-02-29")},
        QStringList{QStringLiteral("create-db"), QStringLiteral("a.fdb"), QStringLiteral("b.fdb")},
        QStringList{QStringLiteral("demo"), QStringLiteral("--vehicles"), QStringLiteral("0")},
        QStringList{QStringLiteral("demo"), QStringLiteral("--months"), QStringLiteral("many")},
        QStringList{QStringLiteral("demo"), QStringLiteral("--seed")},
        QStringList{QStringLiteral("demo"), QStringLiteral("--month"), QStringLiteral("2024/01")},
        QStringList{QStringLiteral("demo"), QStringLiteral("extra")},
        QStringList{QStringLiteral("carry-over"), QStringLiteral("--editblock"),
                    QStringLiteral("-1"), QStringLiteral("--yes")},
        QStringList{QStringLiteral("carry-over"), QStringLiteral("--as-of"),
                    QStringLiteral("2024-02-30"), QStringLiteral("--yes")},
        QStringList{QStringLiteral("carry-over"), QStringLiteral("--yes=no")},
        QStringList{QStringLiteral("backup"), QStringLiteral("--rotation"),
                    QStringLiteral("x.fbk")},
        QStringList{QStringLiteral("export-csv"), QStringLiteral("T10"), QStringLiteral("x.csv")},
        QStringList{QStringLiteral("export-csv"), QStringLiteral("M10")}));

// The postal service's national file replaces the postcode table beside the executable; a file
// of another layout leaves the table as it was.
TEST_F(BatchTest, ImportsThePostcodesOfTheNationalFile) {
    const QString table = file(kPostcodeTableFile);
    // The file is closed when the lambda returns, so its content is on disk before the command
    // starts.
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // One record of the national file, in Shift_JIS with 15 fields. The third, 1000001, is the
    // postcode searched for below, and the ninth, 千代田, is expected back as address3.
    write(file(QStringLiteral("work/KEN_ALL.CSV")),
          toSjis(QStringLiteral(
              "13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\","
              "\"千代田\",0,0,0,0,0,0\r\n")));
    write(file(QStringLiteral("work/other.csv")), "name,address\r\n");

    const Outcome o = run({QStringLiteral("import-postcodes"), QStringLiteral("KEN_ALL.CSV")});
    ASSERT_EQ(o.exitCode, 0) << o;
    EXPECT_EQ(LocalPostcodeTable(table).find(QStringLiteral("1000001")).address3,
              QStringLiteral("千代田"));

    // Taken after the successful import, so it holds a filled table. The comparison below is byte
    // for byte.
    const QByteArray before = read(table);
    // other.csv can be read but has the wrong layout; missing.csv is never written, so it covers a
    // file that cannot be opened.
    for (const QString &bad : {QStringLiteral("other.csv"), QStringLiteral("missing.csv")}) {
        const Outcome failed = run({QStringLiteral("import-postcodes"), bad});
        EXPECT_EQ(failed.exitCode, 1) << failed;
        EXPECT_FALSE(failed.err.isEmpty());
        EXPECT_EQ(read(table), before);
    }
}

class BatchHelpTest : public BatchTest, public testing::WithParamInterface<QStringList> {};

TEST_P(BatchHelpTest, ListsEveryCommand) {
    const QStringList before = listing();
    const Outcome o = run(GetParam());
    EXPECT_EQ(o.exitCode, 0) << o;
    // EXPECT inside the loop lets one run report every name missing from the help text, not just
    // the first.
    for (const QString &command : {QStringLiteral("create-db"),
                                   QStringLiteral("demo"),
                                   QStringLiteral("billing"),
                                   QStringLiteral("carry-over"),
                                   QStringLiteral("backup"),
                                   QStringLiteral("export-csv"),
                                   QStringLiteral("import-postcodes"),
                                   QStringLiteral("import-rides"),
                                   QStringLiteral("--dry-run"),
                                   QStringLiteral("--skip-faulty"),
                                   QStringLiteral("--database"),
                                   QStringLiteral("--rotation"),
                                   QStringLiteral("--yes"),
                                   QStringLiteral("--as-of"),
                                   QStringLiteral("--editblock"),
                                   QStringLiteral("--vehicles"),
                                   QStringLiteral("--months"),
                                   QStringLiteral("--seed"),
                                   QStringLiteral("--month"),
                                   QStringLiteral("--version")})
        EXPECT_TRUE(o.out.contains(command)) << command.toStdString();
    EXPECT_EQ(listing(), before);
}

// The last row lacks the date that billing requires and would otherwise be a usage error with code
// 2; --help has to take precedence over that check.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchHelpTest,
    testing::Values(QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("help")},
                    QStringList{QStringLiteral("billing"), QStringLiteral("--help")}));

TEST_F(BatchTest, VersionNamesTheProgramVersion) {
    const Outcome o = run({QStringLiteral("--version")});
    EXPECT_EQ(o.exitCode, 0) << o;
    // The expected text comes from GetVersionInfoText and not from a literal, so the version is
    // not repeated in the test.
    EXPECT_TRUE(o.out.contains(GetVersionInfoText(3))) << o;
}

// --- Databases that cannot be billed -----------------------------------------------------------

struct BrokenCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and consist
    // of characters GoogleTest accepts there.
    const char *name;
    // Prepares the database named in vornex.ini (the path given) in the program folder.
    std::function<void(BatchTest &, const QString &)> prepare;
};

class BatchBrokenDatabaseTest : public BatchTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BatchBrokenDatabaseTest, BillingAnswersOne) {
    const QString database = file(QStringLiteral("vornex.fdb"));
    GetParam().prepare(*this, database);
    // Recorded after prepare(), as only some cases put a file there: it is false for NoFile, and
    // billing must then not create one.
    const bool existed = QFileInfo::exists(database);
    // Looks only at databases and backups in the program folder and the working folder, unlike
    // listing(), so other files written by the failing run do not matter.
    const auto databaseFiles = [this] {
        QStringList names;
        for (const QString &dir : {file(QString()), work()})
            names << QDir(dir).entryList({QStringLiteral("*.fdb"), QStringLiteral("*.fbk")});
        return names;
    };
    const QStringList before = databaseFiles();

    const Outcome o = run({QStringLiteral("billing"), QStringLiteral("2024-01-31")});
    // The command line itself is correct, so the answer is 1 and not the 2 of a usage error.
    EXPECT_EQ(o.exitCode, 1) << o;
    EXPECT_FALSE(o.err.isEmpty());
    // Nothing is created in place of a database that cannot be opened.
    EXPECT_EQ(QFileInfo::exists(database), existed);
    EXPECT_EQ(databaseFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchBrokenDatabaseTest,
    testing::Values(BrokenCase{"NoFile", [](BatchTest &, const QString &) {}},
                    BrokenCase{"NotADatabase",
                               [](BatchTest &, const QString &database) {
                                   QFile f(database);
                                   ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                   // A file of plausible size whose content is no database, so the
                                   // failure comes from opening it and not from its absence.
                                   f.write(QByteArray(8192, 'x'));
                               }},
                    BrokenCase{"WithoutInvoiceView",
                               [](BatchTest &t, const QString &database) {
                                   ASSERT_EQ(t.run({QStringLiteral("create-db")}).exitCode, 0);
                                   db::Connection connection;
                                   db::ConnectionSettings settings;
                                   settings.database = database;
                                   connection.open(settings);
                                   // Starts from a complete database and removes a single view, so
                                   // the file opens normally and the failure comes later, from the
                                   // missing T40V.
                                   connection.executeImmediate(QStringLiteral("DROP VIEW T40V"));
                               }},
                    // A Firebird database, but not one of the program: no tables at all.
                    BrokenCase{"WithoutTables",
                               [](BatchTest &t, const QString &database) {
                                   db::Connection connection;
                                   db::ConnectionSettings settings;
                                   settings.database = database;
                                   connection.create(settings);
                                   connection.close();
                                   // The entry is written by hand because this case does not run
                                   // create-db, the command that otherwise records the path.
                                   IniFile(t.file(QStringLiteral("vornex.ini")))
                                       .WriteString(QStringLiteral("database"),
                                                    QStringLiteral("DatabaseName"), database);
                               }}),
    [](const testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vornex::test
