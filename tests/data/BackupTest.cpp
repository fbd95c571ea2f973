// Backup and restore through the embedded engine's service manager, the backup generations of
// the exit, and what a failed backup or restore leaves behind, on real embedded databases.
#include "Backup.h"

#include "BackupFixture.h"
#include "Credentials.h"
#include "DataModule.h"
#include "DatedUpgrades.h"
#include "Errors.h"
#include "RecordingMessageSink.h"

#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

using namespace vornex;
using namespace vornex::test;

namespace {

const QString kRestoreFailed = QStringLiteral("データベースリストアに失敗しました[");

void execute(db::Connection &c, const QString &sql) {
    db::Statement(c, sql).execute();
}

// True for a file that the engine made: nbackup copies the database page by page, so a backup
// is as large as a database (several hundred kilobytes), not a few bytes of text.
bool isBackup(const QString &path) {
    return QFileInfo(path).size() > 100 * 1024;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names and service targets

TEST(ServiceTarget, LocalFilesGoToTheEmbeddedEngineAndServersToTheirServiceManager) {
    const struct {
        const char *database;
        const char *manager;
        const char *path;
        bool embedded;
        bool onThisMachine;
    } cases[] = {
        {"/data/Vornex/x.fdb", "service_mgr", "/data/Vornex/x.fdb", true, true},
        {"C:\\Data\\X.fdb", "service_mgr", "C:\\Data\\X.fdb", true, true},
        {"localhost:/srv/Vornex/x.fdb", "localhost:service_mgr", "/srv/Vornex/x.fdb", false, true},
        {"LocalHost/3051:/srv/x.fdb", "LocalHost/3051:service_mgr", "/srv/x.fdb", false, true},
        {"127.0.0.1/3050:/srv/x.fdb", "127.0.0.1/3050:service_mgr", "/srv/x.fdb", false, true},
        {"dbhost:D:\\Data\\x.fdb", "dbhost:service_mgr", "D:\\Data\\x.fdb", false, false},
        {"[::1]/3051:/srv/x.fdb", "[::1]/3051:service_mgr", "/srv/x.fdb", false, true},
        {"inet://dbhost:3051//srv/x.fdb", "inet://dbhost:3051/service_mgr", "/srv/x.fdb", false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.database);
        const ServiceTarget t = serviceTargetFor(QString::fromUtf8(c.database));
        EXPECT_EQ(t.serviceManager, QString::fromUtf8(c.manager));
        EXPECT_EQ(t.databasePath, QString::fromUtf8(c.path));
        EXPECT_EQ(t.embedded, c.embedded);
        EXPECT_EQ(t.onThisMachine, c.onThisMachine);
    }
}

TEST(BackupNames, ExtensionsAndTheTimeStampedName) {
    const struct {
        const char *path;
        const char *extension;
        const char *expected;
    } cases[] = {
        {"/data/x.fdb", ".fbk", "/data/x.fbk"},
        {"/data/x", ".fbk", "/data/x.fbk"},
        {"/data.old/x", ".fbk", "/data.old/x.fbk"},
        {"C:\\data.v2\\x.y.fdb", "_", "C:\\data.v2\\x.y_"},
        {"適用前BK(Ver2_23_02_20.sql).fbk", ".fbk", "適用前BK(Ver2_23_02_20.sql).fbk"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(changeFileExt(QString::fromUtf8(c.path), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.expected));

    const QDateTime when(QDate(2024, 5, 17), QTime(9, 30, 0));
    EXPECT_EQ(
        timestampedBackupName(QStringLiteral("C:\\data\\x.fdb"), QStringLiteral("report"), when),
        QStringLiteral("C:\\data\\x_report_bk_20240517093000.fbk"));
}

// ---------------------------------------------------------------------------------------------
// DataBackup

// Each backup is made while the program's attachment is open and a save of its own is pending;
// the save goes on afterwards.
TEST(DataBackup, MakesTheNamedFileWhileTheConnectionStaysOpen) {
    const struct {
        const char *name;
        const char *reportPath; // empty: none in vornex.ini
        const char *bkname;     // "<folder>" stands for the program folder
        // The expected file: "<db>" is the database's folder, "<stamp>" a time stamp.
        const char *expected;
    } cases[] = {
        {"without a name", "", "", "<db>/test_report_bk_<stamp>.fbk"},
        {"without a name, report folder in mixed case", "Report2", "",
         "<db>/test_report2_bk_<stamp>.fbk"},
        {"a path with another extension", "", "<folder>/保存/x.bak", "<folder>/保存/x.fbk"},
        {"a bare name goes beside the database", "", "適用前BK(Ver2_23_02_20.sql).fbk",
         "<db>/適用前BK(Ver2_23_02_20.sql).fbk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Program p(filledDatabase());
        QDir(p.path()).mkpath(QStringLiteral("保存"));
        if (*c.reportPath)
            IniFile(p.file(QStringLiteral("vornex.ini")))
                .WriteString(QStringLiteral("System"), QStringLiteral("ReportPath"),
                             QString::fromUtf8(c.reportPath));
        p.start();
        ScopedRecordingSink sink;

        db::TransactionGuard save(p->FDTransaction1);
        execute(p->FDConnection1, QStringLiteral("INSERT INTO M20 (M20_CODE, M20_NAME) "
                                                 "VALUES ('77', '保存中')"));
        const QString before = QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss");
        const QString made = p->DataBackup(
            QString::fromUtf8(c.bkname).replace(QStringLiteral("<folder>"), p.path()));
        const QString after = QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss");
        save.commit();

        QString expected = QString::fromUtf8(c.expected)
                               .replace(QStringLiteral("<db>"), p.database().folder())
                               .replace(QStringLiteral("<folder>"), p.path());
        const QRegularExpression stamp(QStringLiteral("\\d{14}"));
        const QRegularExpressionMatch m = stamp.match(made);
        if (expected.contains(QStringLiteral("<stamp>"))) {
            ASSERT_TRUE(m.hasMatch()) << made.toStdString();
            EXPECT_GE(m.captured(), before);
            EXPECT_LE(m.captured(), after);
            expected.replace(QStringLiteral("<stamp>"), m.captured());
        }
        EXPECT_EQ(made, expected);
        EXPECT_TRUE(isBackup(made));
        EXPECT_TRUE(p->FDConnection1.isConnected());
        EXPECT_EQ(db::Statement(p->FDConnection1,
                                QStringLiteral("SELECT M20_NAME FROM M20 WHERE M20_CODE = '77'"))
                      .singleValue(),
                  Value(QStringLiteral("保存中")));
        EXPECT_TRUE(sink->shown.isEmpty());
        EXPECT_FALSE(QFile::exists(p.file(QStringLiteral("Backupslor.txt"))));
    }
}

// A backup killed while copying leaves the database in backup mode, its changes in the ".delta"
// file beside it and every later backup refused. The next start ends that mode, keeping the
// changes made meanwhile, and backups work again; no cut-off file is left under a backup's name.
TEST(DataBackup, TheNextStartEndsABackupModeLeftByAKilledBackup) {
    Program p(filledDatabase());
    {
        db::Connection c;
        p.database().open(c);
        c.executeImmediate(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
        c.executeImmediate(
            QStringLiteral("INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('78', '差分中')"));
    }
    ASSERT_TRUE(QFile::exists(p.database().path() + QStringLiteral(".delta")));
    p.start();
    ScopedRecordingSink sink;
    EXPECT_EQ(
        db::Statement(p->FDConnection1, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE"))
            .singleValue(),
        Value(0));
    const QString made = p->DataBackup(QStringLiteral("after.fbk"));
    EXPECT_TRUE(isBackup(made));
    EXPECT_FALSE(QFile::exists(made + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(p.file(QStringLiteral("Backupslor.txt"))));
    p.stop();
    EXPECT_FALSE(QFile::exists(p.database().path() + QStringLiteral(".delta")));
    p.start();
    EXPECT_EQ(db::Statement(p->FDConnection1,
                            QStringLiteral("SELECT M20_NAME FROM M20 WHERE M20_CODE = '78'"))
                  .singleValue(),
              Value(QStringLiteral("差分中")));
    EXPECT_TRUE(sink->shown.isEmpty());
}

// What file descriptor 0 of this process is: Firebird 3.0 closes it when nbackup cannot create
// its file, so a failing backup must never get that far.
QString standardInput() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/0"));
}

// A backup that cannot be made leaves the diagnostic file and nothing on screen; the answer is
// still the name.
TEST(DataBackup, AFailureWritesBackupslorWithoutThePasswordAndShowsNothing) {
    const struct {
        const char *name;
        const char *database; // empty: the test's database; else a file of the program folder
        // Prepares the target in `folder`, answers it.
        QString (*target)(const QString &folder);
    } cases[] = {
        {"folder missing", "",
         [](const QString &folder) { return folder + QStringLiteral("/無い/x.fbk"); }},
        {"an existing target that cannot be removed", "",
         [](const QString &folder) {
             const QString target = folder + QStringLiteral("/x.fbk");
             QDir(target).mkpath(QStringLiteral("inside")); // a folder, not empty
             return target;
         }},
        {"the engine's own error: no database file", "無い.fdb",
         [](const QString &folder) { return folder + QStringLiteral("/x.fbk"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto previous = setCredentialStore(std::make_shared<MemoryCredentialStore>());
        credentialStore().write(QStringLiteral("database/SYSDBA"), QStringLiteral("Pw-only-here"));
        Program p(filledDatabase());
        if (*c.database)
            p.setDatabaseName(p.file(QString::fromUtf8(c.database)));
        p.start();
        ScopedRecordingSink sink;
        const QString input = standardInput();

        const QString target = c.target(p.path());
        EXPECT_EQ(p->DataBackup(target), target);

        const QByteArray expected =
            "\xEF\xBB\xBFHost:Localhost\r\nDatabase:" + p->DatabaseParam().toUtf8() +
            "\r\nBackupFile:" + target.toUtf8() + "\r\nUserName:SYSDBA\r\nProtocol:ipLocal\r\n";
        EXPECT_EQ(readFile(p.file(QStringLiteral("Backupslor.txt"))), expected);
        EXPECT_TRUE(sink->shown.isEmpty());
        EXPECT_EQ(p->FDConnection1.isConnected(), !*c.database);
        EXPECT_TRUE(actionLogTexts(p.path()).last().startsWith(
            QStringLiteral("バックアップエラー:") + target));
        EXPECT_EQ(standardInput(), input);
        setCredentialStore(previous);
    }
}

// ---------------------------------------------------------------------------------------------
// Restore drill: every table of a database with data in every table comes back row for row.

struct RestoreCase {
    const char *name;
    // Brings the program to the state in which the restore runs: "over the database" changes the
    // data; "into a new file" starts on a database name whose file does not exist yet.
    void (*afterBackup)(Program &p);
    const char *target; // empty: the database itself
};

void PrintTo(const RestoreCase &c, std::ostream *os) {
    *os << c.name;
}

class RestoreDrill : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreDrill, BringsBackEveryRowOfEveryTable) {
    const RestoreCase &c = GetParam();
    Program p(filledDatabase());
    p.start();
    const QMap<QString, QStringList> before = allRows(p->FDConnection1);
    ASSERT_EQ(before.size(), 17);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        ASSERT_FALSE(it.value().isEmpty()) << "no rows in " << it.key().toStdString();

    // An old file of the same name is replaced.
    const QString backup = p.file(QStringLiteral("drill.fbk"));
    writeFile(backup, "an older backup");
    ASSERT_EQ(p->DataBackup(backup), backup);
    ASSERT_TRUE(isBackup(backup));

    c.afterBackup(p);
    if (p->FDConnection1.isConnected()) {
        ASSERT_NE(allRows(p->FDConnection1), before) << "the drill would prove nothing";
    }
    ScopedRecordingSink sink;
    EXPECT_TRUE(p->DataRestore(backup));

    EXPECT_TRUE(sink->shown.isEmpty());
    ASSERT_TRUE(p->FDConnection1.isConnected());
    const QString target = *c.target ? p.file(QString::fromUtf8(c.target)) : p.database().path();
    EXPECT_EQ(p->FDConnection1.database(), target);
    EXPECT_EQ(allRows(p->FDConnection1), before);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".restoring")));
    // The database replaced stays beside it, to undo a restore of the wrong day.
    EXPECT_EQ(QFile::exists(target + QStringLiteral(".before-restore")), !*c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Embedded, RestoreDrill,
    ::testing::Values(RestoreCase{"OverTheChangedDatabase",
                                  [](Program &p) {
                                      execute(p->FDConnection1, QStringLiteral("DELETE FROM T11"));
                                      execute(
                                          p->FDConnection1,
                                          QStringLiteral("UPDATE M10 SET M10_NAME = '書き換え'"));
                                  },
                                  ""},
                      RestoreCase{"IntoANewFile",
                                  [](Program &p) {
                                      p.setDatabaseName(p.file(QStringLiteral("新しいPC.fdb")));
                                      p.start(); // no such file: the data module starts unconnected
                                      ASSERT_FALSE(p->FDConnection1.isConnected());
                                  },
                                  "新しいPC.fdb"}),
    [](const ::testing::TestParamInfo<RestoreCase> &info) { return info.param.name; });

TEST(DataRestore, AFailureShowsTheMessageAndLeavesTheDatabaseAsItWas) {
    const struct {
        const char *name;
        // Of the backup file; empty: no file; "half": a real backup cut short; "damaged": a real
        // backup, whole, whose pages after the first few were overwritten (a bad disk sector).
        QByteArray content;
    } cases[] = {
        {"no such backup file", {}},
        {"a file that is no backup", "this is not a backup"},
        {"a backup cut short", "half"},
        {"a whole backup with damaged pages", "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Program p(filledDatabase());
        p.start();
        const QMap<QString, QStringList> before = allRows(p->FDConnection1);
        const QString backup = p.file(QStringLiteral("x.fbk"));
        if (c.content == "half") {
            ASSERT_EQ(p->DataBackup(backup), backup);
            const QByteArray whole = readFile(backup);
            writeFile(backup, whole.left(whole.size() / 2 + 100));
        } else if (c.content == "damaged") {
            ASSERT_EQ(p->DataBackup(backup), backup);
            QByteArray pages = readFile(backup);
            const int pageSize = quint8(pages[16]) | (quint8(pages[17]) << 8);
            ASSERT_GE(pageSize, 4096);
            // The records of the second half of the pages: the file keeps its size and its
            // header, which is all a look at the file can check.
            for (qsizetype page = pages.size() / pageSize / 2;
                 (page + 1) * pageSize <= pages.size(); ++page)
                for (int i = 40; i < 400; ++i)
                    pages[page * pageSize + i] = char(0x5A ^ i);
            writeFile(backup, pages);
        } else if (!c.content.isEmpty()) {
            writeFile(backup, c.content);
        }
        ScopedRecordingSink sink;

        EXPECT_FALSE(p->DataRestore(backup));

        ASSERT_EQ(sink->shown.size(), 1);
        EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
        const QString &message = sink->shown[0].text;
        EXPECT_TRUE(message.startsWith(kRestoreFailed)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(u']'));
        EXPECT_GT(message.size(), kRestoreFailed.size() + 1) << "the database's text is missing";
        ASSERT_TRUE(p->FDConnection1.isConnected());
        EXPECT_EQ(allRows(p->FDConnection1), before);
        EXPECT_FALSE(QFile::exists(p.database().path() + QStringLiteral(".restoring")));
    }
}

// ---------------------------------------------------------------------------------------------
// Backup generations

// The generation files in the database's folder, 1 to 12, each described as "new" (a backup
// this run made) or by the number whose marker it holds.
QStringList generationsIn(const Program &p) {
    QStringList found;
    for (int k = 1; k <= 12; ++k) {
        const QString file = p.besideDatabase(backupGenerationFileName(k));
        if (!QFileInfo::exists(file))
            continue;
        const QByteArray content = readFile(file);
        found << QStringLiteral("%1=%2").arg(k).arg(
            content.startsWith("generation ") ? QString::fromLatin1(content.mid(11))
                                              : QString::fromLatin1(isBackup(file) ? "new" : "?"));
    }
    return found;
}

// A copy is taken for whole only with its header and every page: a truncated copy, one shorter
// than the database was, or a file that is no database is refused with the reason.
TEST(BackupCheck, OnlyAWholeCopyOfTheDatabasePasses) {
    Program p(filledDatabase());
    p.start();
    const QString whole = p->DataBackup(QStringLiteral("whole.fbk"));
    ASSERT_TRUE(p->BackupFailure.isEmpty()) << p->BackupFailure.toStdString();
    const QByteArray bytes = readFile(whole);
    const int pageSize = 4096;
    const qint64 pages = bytes.size() / pageSize;
    ASSERT_GT(pages, 10);
    const struct {
        const char *name;
        QByteArray content;
        qint64 minimumPages;
        const char *refusal; // empty: passes
    } cases[] = {
        {"whole", bytes, pages, ""},
        {"cut inside a page", bytes.left(bytes.size() / 2 + 100), 1, "途中で切れています"},
        {"whole pages, fewer than the database had", bytes.left(pageSize * (pages / 2)), pages,
         "途中で切れています"},
        {"not a database", QByteArray("generation 1\n").repeated(1000), 1,
         "データベースの形式ではありません"},
        {"empty", QByteArray(), 1, "データベースの形式ではありません"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = p.file(QStringLiteral("check.fbk"));
        writeFile(file, c.content);
        const QString refusal = CheckBackupFile(file, c.minimumPages);
        if (*c.refusal) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
        } else {
            EXPECT_EQ(refusal, QString());
        }
    }
}

TEST(BackupRotation, KeepsTheStoredNumberOfGenerationsTheNewestFirst) {
    const struct {
        const char *name;
        double stored; // "BackupSedai"; -1: none stored (default 5)
        std::vector<int> present;
        QStringList after;
    } cases[] = {
        {"five of seven", 5, {1, 2, 3, 4, 5, 6, 7}, {"1=new", "2=1", "3=2", "4=3", "5=4"}},
        {"one clears every other", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {"1=new"}},
        {"ten with none present", 10, {}, {"1=new"}},
        {"default five with gaps", -1, {2, 4, 5}, {"1=new", "3=2", "5=4"}},
        {"rounded", 2.5, {1, 2, 3}, {"1=new", "2=1", "3=2"}},
        {"below one is held at one", 0, {1, 2}, {"1=new"}},
        {"above ten is held at ten, eleven is not ours",
         12,
         {1, 10, 11},
         {"1=new", "2=1", "11=11"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Program p(filledDatabase());
        p.start();
        if (c.stored >= 0)
            p->SetCtlNum(QStringLiteral("BackupSedai"), c.stored);
        for (int k : c.present)
            writeFile(p.besideDatabase(backupGenerationFileName(k)),
                      "generation " + QByteArray::number(k));

        EXPECT_EQ(BackupRotation(p.dm()), p.besideDatabase(QStringLiteral("dbbackup(1).fbk")));
        EXPECT_EQ(generationsIn(p), c.after);
    }
}

// Once a week the new copy is also restored and validated at the exit: the day is noted in
// vornex.ini, and the restored copy does not stay. Within the week the check is not repeated.
TEST(BackupRotation, RestoresAndValidatesTheCopyOnceAWeek) {
    const QDate today = QDate::currentDate();
    const struct {
        const char *name;
        QDate noted; // invalid: never checked
        bool checks;
    } cases[] = {
        {"never checked", {}, true},
        {"a week ago", today.addDays(-7), true},
        {"six days ago", today.addDays(-6), false},
        {"a date ahead of the clock", today.addDays(3), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Program p(filledDatabase());
        p.start();
        if (c.noted.isValid())
            p->ini->WriteDate(QStringLiteral("Backup"), QStringLiteral("Validated"), c.noted);
        // Left by a check cut off earlier: a check replaces it and removes its own copy.
        const QString restored = p.besideDatabase(QStringLiteral("dbbackup(check).fdb"));
        writeFile(restored, "left by an earlier check");

        EXPECT_EQ(BackupRotation(p.dm()), p.besideDatabase(QStringLiteral("dbbackup(1).fbk")));
        EXPECT_EQ(QFileInfo::exists(restored), !c.checks);
        EXPECT_EQ(p->ini->ReadDate(QStringLiteral("Backup"), QStringLiteral("Validated"), {}),
                  c.checks ? today : c.noted);
    }
}

// A generation that cannot be deleted stops the rotation before anything is overwritten.
TEST(BackupRotation, AGenerationThatCannotBeDeletedStopsItBeforeTheBackup) {
    Program p(filledDatabase());
    p.start();
    p->SetCtlNum(QStringLiteral("BackupSedai"), 3);
    writeFile(p.besideDatabase(backupGenerationFileName(1)), "generation 1");
    QDir(p.besideDatabase(backupGenerationFileName(3))).mkpath(QStringLiteral("inside"));

    EXPECT_THROW(BackupRotation(p.dm()), VornexError);
    EXPECT_EQ(readFile(p.besideDatabase(backupGenerationFileName(1))), "generation 1");
}

// ---------------------------------------------------------------------------------------------
// Secrets

// Every failure path of this module, and the data module's own around it, with a password in
// the credential store: no file the program wrote holds it.
TEST(BackupSecrets, NoFailureLeavesThePasswordInAnyFile) {
    const QString password =
        QStringLiteral("Pw-%1-secret").arg(QDateTime::currentMSecsSinceEpoch());
    auto previous = setCredentialStore(std::make_shared<MemoryCredentialStore>());
    credentialStore().write(QStringLiteral("database/SYSDBA"), password);
    {
        Program p(filledDatabase());
        p.start();
        ScopedRecordingSink sink;
        p->DataBackup(p.file(QStringLiteral("無い/x.fbk"))); // Backupslor.txt
        p->DataRestore(p.file(QStringLiteral("無い.fbk")));  // the restore message
        writeFile(p.file(QStringLiteral("Ver2_23_02_20.sql")),
                  "ALTER TABLE NO_SUCH_TABLE ADD X INTEGER;");
        ApplyDatedUpgrades(p.dm()); // the upgrade message
        try {                       // Error.SQL
            db::Statement(p->FDConnection1, QStringLiteral("SELECT X FROM NO_SUCH_TABLE")).open();
        } catch (const db::DbError &e) {
            p->SqlLogOutput(e, e.message());
        }
        p.setDatabaseName(p.file(QStringLiteral("無い.fdb")));
        p.start(); // a failed connection, logged
        p.stop();  // vornex.ini written
        QStringList shown;
        for (const auto &s : sink->shown)
            shown << s.text;
        EXPECT_FALSE(shown.join(u'\n').contains(password));

        for (const QString &folder : {p.path(), p.database().folder()}) {
            QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                EXPECT_FALSE(readFile(file).contains(password.toUtf8())) << file.toStdString();
            }
        }
        EXPECT_TRUE(QFile::exists(p.file(QStringLiteral("Backupslor.txt"))));
        EXPECT_TRUE(QFile::exists(p.file(QStringLiteral("Error.SQL"))));
        EXPECT_TRUE(QFile::exists(p.file(QStringLiteral("action.log"))));
        EXPECT_TRUE(QFile::exists(p.file(QStringLiteral("vornex.ini"))));
    }
    setCredentialStore(previous);
}
