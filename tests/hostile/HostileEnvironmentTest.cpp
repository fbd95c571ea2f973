// The program in a hostile machine: a program folder it may not write, a disk that fills up
// during a save, a database file that goes missing or that another program holds. Each case
// drives the real data module and the daily report's record classes (the save the daily report
// screen runs) and checks what the clerk is told, that nothing saved before is lost, that the
// failed save left nothing half-written, and that the same work succeeds once the cause is gone.
//
// The mount cases need root in a private mount namespace: run-hostile-tests.sh starts the
// binary under `unshare -m` and says so in VORNEX_PRIVATE_MOUNTS; elsewhere they skip.

#include "Backup.h"
#include "Common.h"
#include "DM_Busyo.h"
#include "DM_Nippou.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "DbError.h"
#include "Errors.h"
#include "HostileSupport.h"
#include "RecordError.h"
#include "Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sys/mount.h>

namespace vornex::test {
namespace {

using db::DbErrorKind;

bool privateMounts() {
    return qEnvironmentVariable("VORNEX_PRIVATE_MOUNTS") == QLatin1String("1");
}

// The settings of a local database file, the other fields at their defaults.
db::ConnectionSettings localFile(const QString &path) {
    db::ConnectionSettings settings;
    settings.database = path;
    return settings;
}

#define REQUIRE_PRIVATE_MOUNTS()                                                                   \
    if (!privateMounts())                                                                          \
    GTEST_SKIP() << "needs root in a private mount namespace (tests/hostile/run-hostile-tests.sh)"

// A mount made for one test and undone with it.
class Mount {
public:
    // A tmpfs of `bytes` over the folder.
    static std::unique_ptr<Mount> tmpfs(const QString &folder, qint64 bytes) {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            return nullptr;
        return std::unique_ptr<Mount>(new Mount(folder));
    }
    // The folder bound onto itself read-only: even root cannot write there.
    static std::unique_ptr<Mount> readOnly(const QString &folder) {
        const QByteArray path = QFile::encodeName(folder);
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
            return nullptr;
        auto made = std::unique_ptr<Mount>(new Mount(folder));
        if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return nullptr;
        return made;
    }
    ~Mount() { ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH); }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

private:
    explicit Mount(const QString &folder) : folder_(folder) {}
    QString folder_;
};

// Fills the file system of `path` with the file until it is full; answers the bytes written.
qint64 fillUp(const QString &path) {
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return 0;
    const QByteArray block(64 * 1024, 'x');
    qint64 written = 0;
    for (;;) {
        const qint64 n = filler.write(block);
        if (n <= 0 || !filler.flush())
            break;
        written += n;
    }
    // What a whole block no longer fitted into, page by page.
    const QByteArray page(512, 'x');
    while (filler.write(page) == page.size() && filler.flush())
        written += page.size();
    return written;
}

// A program folder of its own ("vornex.ini", the schema scripts) naming the database
// `databasePath` (a copy of the schema template put there), and a data module on it.
class Office {
public:
    Office(const QString &programFolder, const QString &databasePath)
        : folder_(programFolder), database_(databasePath) {
        setProgramDir(folder_);
        copySchemaScripts(folder_);
        const auto made = schemaDatabase();
        QFile::remove(database_);
        EXPECT_TRUE(QFile::copy(made->path(), database_));
        QFile(database_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        IniFile(QDir(folder_).filePath(QStringLiteral("vornex.ini")))
            .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), database_);
        // A customer for the credit-sale lines.
        db::Connection c;
        c.open(localFile(database_));
        db::Statement(c, QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME, M10_SIME) VALUES "
                                        "('0001', '得意先', 31)"))
            .execute();
    }
    ~Office() {
        installed_.reset();
        dm_.reset();
        setProgramDir(QString());
    }

    // Creates the data module as the program's start does.
    TDM &start() {
        installed_.reset();
        dm_.reset();
        TDMOptions options;
        options.programDir = folder_;
        options.chooser = chooser_;
        options.lockTimeoutSeconds = 2;
        options.executableName = kTestExecutable;
        dm_ = std::make_unique<TDM>(std::move(options));
        installed_ = std::make_unique<ScopedDM>(*dm_);
        return *dm_;
    }
    TDM &dm() { return *dm_; }
    ScriptedChooser &chooser() { return *chooser_; }
    const QString &database() const { return database_; }
    const QString &folder() const { return folder_; }

private:
    QString folder_;
    QString database_;
    std::shared_ptr<ScriptedChooser> chooser_ = std::make_shared<ScriptedChooser>();
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

// The same, read through a connection of its own, as the next start of the program sees it.
QMap<int, int> StoredReportsAtNextStart(const QString &database) {
    db::Connection c;
    c.open(localFile(database));
    return StoredReports(c);
}

// A message for the clerk: Japanese, without the engine's English ("I/O error", "write").
void ExpectClerkText(const QString &message) {
    EXPECT_FALSE(message.isEmpty());
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    EXPECT_FALSE(message.contains(english)) << message.toStdString();
}

const QDate kDay(2026, 11, 20);

// --- The disk fills up during a save ----------------------------------------------------------

TEST(HostileEnvironment, ADiskThatFillsUpDuringASaveLosesNothingAndTheSameSaveWorksOnceFreed) {
    REQUIRE_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    const auto made = schemaDatabase();
    const qint64 databaseSize = QFileInfo(made->path()).size();
    // The database, the program folder and a little room: a few reports fit, then the disk is
    // full.
    auto disk = Mount::tmpfs(dir.path(), databaseSize + 4 * 1024 * 1024);
    ASSERT_TRUE(disk) << "mount tmpfs";
    Office office(dir.path(), dir.filePath(QStringLiteral("vornex.fdb")));
    TDM &dm = office.start();
    ASSERT_TRUE(dm.FDConnection1.isConnected());

    const QString filler = dir.filePath(QStringLiteral("filler.bin"));
    ASSERT_GT(fillUp(filler), 0);

    // Reports of 60 lines until one no longer fits; every one before it was committed.
    QMap<int, int> committed;
    Saved failed;
    for (int i = 0; i < 200; ++i) {
        Saved saved = SaveReport(kDay, 60);
        if (!saved.ok) {
            failed = saved;
            break;
        }
        committed[int(saved.number)] = 60;
    }
    ASSERT_FALSE(failed.ok) << "the disk never filled up";
    EXPECT_EQ(failed.kind, DbErrorKind::DiskFull) << failed.message.toStdString();
    EXPECT_EQ(failed.message, db::DbError::clerkMessage(DbErrorKind::DiskFull));
    ExpectClerkText(failed.message);
    // Nothing saved before is lost, nothing of the failed report was kept.
    EXPECT_EQ(StoredReports(dm.FDConnection1), committed);

    // Space freed: the same save on the same data module, without a restart.
    ASSERT_TRUE(QFile::remove(filler));
    const Saved again = SaveReport(kDay, 60);
    ASSERT_TRUE(again.ok) << again.message.toStdString();
    committed[int(again.number)] = 60;
    EXPECT_EQ(StoredReports(dm.FDConnection1), committed);

    // What the next start sees.
    office.dm().FDConnection1.close();
    EXPECT_EQ(StoredReportsAtNextStart(office.database()), committed);
}

// The exit's backup on a disk without room for another copy: refused with the clerk's reason,
// every earlier generation as it was and no part copy left; once there is room the same backup
// makes generation 1 and moves the others up.
TEST(HostileEnvironment, ABackupOnAFullDiskIsRefusedAndEveryGenerationStays) {
    REQUIRE_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    const auto made = schemaDatabase();
    const qint64 databaseSize = QFileInfo(made->path()).size();
    // Room for the database and one copy of it, once the filler is gone.
    auto disk = Mount::tmpfs(dir.path(), 2 * databaseSize + 4 * 1024 * 1024);
    ASSERT_TRUE(disk) << "mount tmpfs";
    Office office(dir.path(), dir.filePath(QStringLiteral("vornex.fdb")));
    TDM &dm = office.start();
    ASSERT_TRUE(dm.FDConnection1.isConnected());
    dm.SetCtlNum(QStringLiteral("BackupSedai"), 3);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto read = [&](const QString &name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    write(QStringLiteral("dbbackup(1).fbk"), "generation 1");
    write(QStringLiteral("dbbackup(2).fbk"), "generation 2");
    const QString filler = dir.filePath(QStringLiteral("filler.bin"));
    ASSERT_GT(fillUp(filler), 0);

    try {
        BackupRotation(dm);
        ADD_FAILURE() << "a backup on a full disk must fail";
    } catch (const VornexError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("バックアップを作成できませんでした。")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("これまでのバックアップはそのまま")));
    }
    EXPECT_EQ(read(QStringLiteral("dbbackup(1).fbk")), "generation 1");
    EXPECT_EQ(read(QStringLiteral("dbbackup(2).fbk")), "generation 2");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dbbackup(3).fbk"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dbbackup(new).fbk"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dbbackup(new).fbk.part"))));

    // Room again: the backup is made and checked, the generations move up.
    ASSERT_TRUE(QFile::remove(filler));
    EXPECT_EQ(BackupRotation(dm), dir.filePath(QStringLiteral("dbbackup(1).fbk")));
    EXPECT_EQ(CheckBackupFile(dir.filePath(QStringLiteral("dbbackup(1).fbk")), 1), QString());
    EXPECT_EQ(read(QStringLiteral("dbbackup(2).fbk")), "generation 1");
    EXPECT_EQ(read(QStringLiteral("dbbackup(3).fbk")), "generation 2");
}

// --- The program folder cannot be written --------------------------------------------------

TEST(HostileEnvironment, AReadOnlyProgramFolderStillDoesTheDaysWorkAndSaysWhatIsNotKept) {
    REQUIRE_PRIVATE_MOUNTS();
    QTemporaryDir program;
    QTemporaryDir data;
    Office office(program.path(), data.filePath(QStringLiteral("vornex.fdb")));
    // A leftover action log, as a run that ended badly leaves it.
    {
        QFile log(QDir(program.path()).filePath(QStringLiteral("action.log")));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("2026-11-19 09:00:00 START\r\n");
    }
    auto readOnly = Mount::readOnly(program.path());
    ASSERT_TRUE(readOnly) << "bind the program folder read-only";
    ASSERT_FALSE(programFolderWritable());

    // The start: the data module reads its settings and opens the database elsewhere.
    WriteActionLogQuietly(QStringLiteral("START"));
    TDM &dm = office.start();
    ASSERT_TRUE(dm.FDConnection1.isConnected()) << dm.ConnectFailure.toStdString();

    // The day's work: a master and a daily report, each logging its save in the action log
    // that cannot be written.
    {
        db::TransactionGuard transaction(dm.FDTransaction1);
        TBusyoRec department;
        department.setCODES(QStringLiteral("01"));
        department.setNAMES(QStringLiteral("本社営業所"));
        ASSERT_NO_THROW(department.EnsureWritten(department.RecWrite()));
        transaction.commit();
    }
    TBusyoRec department;
    EXPECT_TRUE(department.RecRead(QStringLiteral("01"), 0));
    const Saved saved = SaveReport(kDay, 3);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(StoredReports(dm.FDConnection1), (QMap<int, int>{{int(saved.number), 3}}));

    // The backup goes beside the database, which is writable.
    const QString backup = dm.DataBackup();
    EXPECT_TRUE(backup.startsWith(data.path())) << backup.toStdString();
    EXPECT_GT(QFileInfo(backup).size(), 0) << backup.toStdString();

    // A failed statement's report has nowhere to go: nothing is raised for it.
    db::Statement bad(dm.FDConnection1, QStringLiteral("SELECT NO_SUCH_COLUMN FROM M20"));
    try {
        bad.open();
        ADD_FAILURE() << "the statement must fail";
    } catch (const db::DbError &e) {
        dm.SqlLogOutput(e, e.message());
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(program.path()).filePath(QStringLiteral("Error.SQL"))));

    // The end: the settings cannot be written back, and the clerk is told in Japanese.
    try {
        dm.shutdown();
        ADD_FAILURE() << "writing vornex.ini into a read-only folder must fail";
    } catch (const VornexError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("設定ファイル「")))
            << e.message().toStdString();
    }
    readOnly.reset();
    EXPECT_TRUE(programFolderWritable());
    dm.FDConnection1.close();
    EXPECT_EQ(StoredReportsAtNextStart(office.database()),
              (QMap<int, int>{{int(saved.number), 3}}));
}

TEST(HostileEnvironment, ADatabaseInAReadOnlyFolderIsNamedAtTheStart) {
    REQUIRE_PRIVATE_MOUNTS();
    QTemporaryDir program;
    Office office(program.path(), program.filePath(QStringLiteral("vornex.fdb")));
    {
        auto readOnly = Mount::readOnly(program.path());
        ASSERT_TRUE(readOnly);
        TDM &dm = office.start();
        EXPECT_FALSE(dm.FDConnection1.isConnected());
        EXPECT_EQ(dm.ConnectFailure, QStringLiteral("データベースファイル「%1」に書き込めません。"
                                                    "ファイルとそのフォルダーが読み取り専用に"
                                                    "なっていないか確かめてください。")
                                         .arg(office.database()));
    }
    // Writable again: the same data module connects and saves.
    ASSERT_TRUE(office.dm().ChangeDB()) << office.dm().ConnectFailure.toStdString();
    EXPECT_TRUE(SaveReport(kDay, 2).ok);
}

// The batch program started from a read-only program folder (its executable, "vornex.ini"
// and the schema scripts there) does a day's work: it imports the meter's rides as daily
// reports into the database named in "vornex.ini".
TEST(HostileEnvironment, TheBatchProgramImportsRidesFromAReadOnlyProgramFolder) {
    REQUIRE_PRIVATE_MOUNTS();
    QTemporaryDir program;
    QTemporaryDir data;
    Office office(program.path(), data.filePath(QStringLiteral("vornex.fdb")));
    const QString executable = program.filePath(QStringLiteral("vornex-batch"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORNEX_BATCH_EXECUTABLE), executable));
    {
        db::Connection c;
        c.open(localFile(office.database()));
        db::Statement(c, QStringLiteral("INSERT INTO M30 (M30_CODE, M30_NAME) VALUES "
                                        "('0101', '運転者')"))
            .execute();
        db::Statement(c, QStringLiteral("INSERT INTO M50 (M50_CODE, M50_SYARYOU) VALUES "
                                        "('101', '1234')"))
            .execute();
    }
    IniFile ini(QDir(program.path()).filePath(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("RideImport.MeterA"), QStringLiteral("Fare"),
                    QStringLiteral("運賃"));
    ini.WriteString(QStringLiteral("RideImport.MeterA"), QStringLiteral("Date"),
                    QStringLiteral("乗車日"));
    const QString rides = data.filePath(QStringLiteral("rides.csv"));
    {
        QFile csv(rides);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(QStringLiteral("乗車日,運転者,無線,得意先,運賃\r\n"
                                 "2026/11/20,0101,101,0001,1500\r\n"
                                 "2026/11/20,0101,101,0001,800\r\n")
                      .toUtf8());
    }
    auto readOnly = Mount::readOnly(program.path());
    ASSERT_TRUE(readOnly);

    QProcess batch;
    batch.setWorkingDirectory(data.path());
    batch.start(executable, {QStringLiteral("import-rides"), rides, QStringLiteral("--profile"),
                             QStringLiteral("MeterA")});
    ASSERT_TRUE(batch.waitForFinished(120000));
    const QString messages = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit) << messages.toStdString();
    EXPECT_EQ(batch.exitCode(), 0) << messages.toStdString();
    db::Connection c;
    c.open(localFile(office.database()));
    EXPECT_EQ(
        db::Statement(c, QStringLiteral("SELECT SUM(T11_AMOUNT) FROM T11V")).singleValue().toInt(),
        2300);
}

// --- The database file goes missing -----------------------------------------------------------

TEST(HostileEnvironment, ADatabaseFileMovedOrDeletedDuringTheDayRefusesSavesUntilItIsBack) {
    QTemporaryDir dir;
    Office office(dir.path(), dir.filePath(QStringLiteral("vornex.fdb")));
    TDM &dm = office.start();
    ASSERT_TRUE(dm.FDConnection1.isConnected());
    QMap<int, int> committed;
    const Saved first = SaveReport(kDay, 4);
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    committed[int(first.number)] = 4;

    const QString aside = dir.filePath(QStringLiteral("moved.fdb"));
    const QString copy = dir.filePath(QStringLiteral("copy.fdb"));
    const struct {
        const char *name;
        std::function<void()> away;
        std::function<void()> back;
    } cases[] = {
        {"renamed, then renamed back",
         [&] { ASSERT_TRUE(QFile::rename(office.database(), aside)); },
         [&] { ASSERT_TRUE(QFile::rename(aside, office.database())); }},
        // Deleted while open: the engine would go on writing into the deleted file, and
        // every save would vanish with the program's end. The clerk puts a copy back.
        {"deleted, then a copy put back",
         [&] {
             QFile::remove(copy);
             ASSERT_TRUE(QFile::copy(office.database(), copy));
             ASSERT_TRUE(QFile::remove(office.database()));
         },
         [&] { ASSERT_TRUE(QFile::rename(copy, office.database())); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.away();
        const Saved refused = SaveReport(kDay, 4);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.kind, DbErrorKind::DatabaseMissing);
        EXPECT_TRUE(refused.message.startsWith(
            QStringLiteral("データベースファイル「%1」が見つかりません。").arg(office.database())))
            << refused.message.toStdString();
        c.back();
        const Saved saved = SaveReport(kDay, 4);
        ASSERT_TRUE(saved.ok) << saved.message.toStdString();
        committed[int(saved.number)] = 4;
        EXPECT_EQ(StoredReports(dm.FDConnection1), committed);
    }
    dm.FDConnection1.close();
    EXPECT_EQ(StoredReportsAtNextStart(office.database()), committed);
}

TEST(HostileEnvironment, ADatabaseFileMissingAtTheStartIsNamedAndFoundOnceBack) {
    QTemporaryDir dir;
    Office office(dir.path(), dir.filePath(QStringLiteral("vornex.fdb")));
    const QString aside = dir.filePath(QStringLiteral("aside.fdb"));
    ASSERT_TRUE(QFile::rename(office.database(), aside));
    // The clerk cancels the dialog that offers to create a database.
    TDM &dm = office.start();
    EXPECT_FALSE(dm.FDConnection1.isConnected());
    EXPECT_EQ(office.chooser().proposals, QStringList{office.database()});
    EXPECT_EQ(dm.ConnectFailure,
              QStringLiteral("データベース「%1」がありません。接続先のパスを確かめてください。")
                  .arg(office.database()));
    EXPECT_FALSE(QFileInfo::exists(office.database())) << "nothing created in its place";

    ASSERT_TRUE(QFile::rename(aside, office.database()));
    ASSERT_TRUE(dm.ChangeDB());
    EXPECT_TRUE(dm.ConnectFailure.isEmpty());
    EXPECT_TRUE(SaveReport(kDay, 2).ok);
}

// --- Another program holds the database ---------------------------------------------------

// Another process with the database file open through its own embedded engine (Firebird's
// isql), until release().
class OtherProgram {
public:
    explicit OtherProgram(const QString &database) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database});
        if (!process_.waitForStarted(10000))
            return;
        process_.write("SELECT 'HELD' FROM RDB$DATABASE;\n");
        while (!output_.contains("HELD ") && process_.waitForReadyRead(10000))
            output_ += process_.readAll();
    }
    ~OtherProgram() { release(); }
    bool holding() const { return output_.contains("HELD "); }
    QByteArray output() const { return output_; }
    void release() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

private:
    QProcess process_;
    QByteArray output_;
};

QString batchExecutable() {
    return QStringLiteral(VORNEX_BATCH_EXECUTABLE);
}

// vornex-batch exporting the departments: its exit code and its messages.
std::pair<int, QString> RunBatch(const QString &database, const QString &out) {
    QProcess batch;
    batch.setProcessChannelMode(QProcess::SeparateChannels);
    batch.start(batchExecutable(), {QStringLiteral("--database"), database,
                                    QStringLiteral("export-csv"), QStringLiteral("M20"), out});
    if (!batch.waitForFinished(60000)) {
        batch.kill();
        batch.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    return {batch.exitCode(), QString::fromUtf8(batch.readAllStandardError())};
}

TEST(HostileEnvironment, ADatabaseAnotherProgramHoldsIsNamedAndOpensOnceReleased) {
    QTemporaryDir dir;
    Office office(dir.path(), dir.filePath(QStringLiteral("vornex.fdb")));
    const QString inUse = db::DbError::clerkMessage(DbErrorKind::DatabaseInUse, office.database());
    {
        OtherProgram other(office.database());
        ASSERT_TRUE(other.holding()) << other.output().toStdString();

        // The program's start.
        TDM &dm = office.start();
        EXPECT_FALSE(dm.FDConnection1.isConnected());
        EXPECT_EQ(dm.ConnectFailure, inUse);
        ExpectClerkText(dm.ConnectFailure.section(u'\n', 0, 0).remove(office.database()));
        EXPECT_TRUE(QFileInfo(office.database()).size() > 0) << "the file is left alone";

        // The batch program's start.
        const auto [code, messages] =
            RunBatch(office.database(), dir.filePath(QStringLiteral("m20.csv")));
        EXPECT_EQ(code, 1) << messages.toStdString();
        EXPECT_TRUE(messages.contains(inUse)) << messages.toStdString();
        other.release();
    }
    // Released: the same data module connects and saves; so does the batch program.
    ASSERT_TRUE(office.dm().ChangeDB()) << office.dm().ConnectFailure.toStdString();
    const Saved saved = SaveReport(kDay, 2);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    office.dm().FDConnection1.close();
    const auto [code, messages] =
        RunBatch(office.database(), dir.filePath(QStringLiteral("m20.csv")));
    EXPECT_EQ(code, 0) << messages.toStdString();
    EXPECT_EQ(StoredReportsAtNextStart(office.database()),
              (QMap<int, int>{{int(saved.number), 2}}));
}

} // namespace
} // namespace vornex::test
