// Backup and restore of a database on the server, through the server's own service manager
// ("localhost:service_mgr") with the password of the credential store. On an office server they
// are the owner's work on the server PC; the program's user of the PCs is refused before the
// service manager is asked.
#include "Backup.h"
#include "Connection.h"
#include "DataModule.h"
#include "IniFile.h"
#include "RecordingMessageSink.h"
#include "ScriptRunner.h"
#include "Statement.h"
#include "TestProgramDir.h"
#include "TestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace vornex;
using namespace vornex::test;

namespace {

// A data module in a program folder of its own on the database `connectionString`, as the
// database's owner on the server PC (or as `user`).
class ServerProgram {
public:
    explicit ServerProgram(const QString &connectionString,
                           const QString &user = TestServer::ownerUser())
        : user_(user) {
        start(connectionString);
    }
    void start(const QString &connectionString) {
        dm_.reset();
        writeProgramIni(folder_.file(QStringLiteral("vornex.ini")), connectionString);
        IniFile(folder_.file(QStringLiteral("vornex.ini")))
            .WriteString(QStringLiteral("database"), QStringLiteral("UserName"), user_);
        TDMOptions options;
        options.programDir = folder_.path();
        options.lockTimeoutSeconds = 5;
        options.executableName = QStringLiteral("vornex_test");
        dm_ = std::make_unique<TDM>(std::move(options));
    }
    TDM *operator->() { return dm_.get(); }
    TDM &dm() { return *dm_; }
    QString file(const QString &name) const { return folder_.file(name); }
    QString path() const { return folder_.path(); }

private:
    QString user_;
    TestProgramDir folder_;
    std::unique_ptr<TDM> dm_;
};

// A few rows in some tables, so that a restore has something to bring back.
void fill(db::Connection &c) {
    db::ScriptRunner(c).run(QStringLiteral(R"(
INSERT INTO M10 (M10_CODE, M10_NAME, M10_HISTORY) VALUES ('0001', '旧山田交通', 1);
INSERT INTO M10 (M10_CODE, M10_NAME) VALUES ('0001', '山田交通');
INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('01', '本社');
INSERT INTO T10 (T10_CODE) VALUES (1);
INSERT INTO T11 (T11_CODE, T11_NO, T11_M10_CODE, T11_AMOUNT) VALUES (1, 1, '0001', 1200);
)"));
}

// Every row of the tables fill() writes, as text.
QStringList rows(db::Connection &c) {
    QStringList lines;
    for (const char *table : {"M10", "M20", "T10", "T11"}) {
        db::Statement s(c, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
        const DataSet data = s.open();
        for (int r = 0; r < data.rowCount(); ++r) {
            QStringList values;
            for (const Value &v : data.row(r))
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            lines << QLatin1String(table) + QLatin1Char(':') + values.join(u'|');
        }
    }
    lines.sort();
    return lines;
}

bool holdsPassword(const QString &folder) {
    for (const QString &user :
         {QStringLiteral("SYSDBA"), TestServer::ownerUser(), TestServer::programUser()}) {
        const QByteArray password = TestServer::credentials()
                                        ->read(QStringLiteral("database/") + user)
                                        .value_or(QString())
                                        .toUtf8();
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(password))
                return true;
        }
    }
    return false;
}

} // namespace

// The backup of a server database goes through "localhost:service_mgr" while the program stays
// attached; restored by the server into a new file it has every row; a restore over the live
// database is refused and leaves it as it was.
TEST_F(ServerTest, BacksUpThroughLocalhostServiceMgrAndRestoresIntoANewFileOnly) {
    ServerDatabase db;
    {
        db::Connection c;
        db.open(c);
        fill(c);
    }
    ServerProgram p(db.connectionString());
    ASSERT_TRUE(p->FDConnection1.isConnected());
    EXPECT_EQ(serviceTargetFor(db.connectionString()).serviceManager, TestServer::serviceManager());
    const QStringList before = rows(p->FDConnection1);
    ScopedRecordingSink sink;

    const QString backup = p->DataBackup(QStringLiteral("server-copy.bak"));
    EXPECT_EQ(backup, QDir(db.folder()).filePath(QStringLiteral("server-copy.fbk")));
    EXPECT_FALSE(QFile::exists(p.file(QStringLiteral("Backupslor.txt"))))
        << QFile(p.file(QStringLiteral("Backupslor.txt"))).readAll().toStdString();
    EXPECT_GT(QFileInfo(backup).size(), 100 * 1024);
    EXPECT_TRUE(p->FDConnection1.isConnected());

    // Over the database itself: the server refuses, the clerk is told, nothing is lost.
    EXPECT_FALSE(p->DataRestore(backup));
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_TRUE(
        sink->shown[0].text.startsWith(QStringLiteral("データベースリストアに失敗しました[")))
        << masked(sink->shown[0].text);
    ASSERT_TRUE(p->FDConnection1.isConnected());
    EXPECT_EQ(rows(p->FDConnection1), before);

    // Into a new file, as on a new server: everything is back.
    const QString restored = QDir(db.folder()).filePath(QStringLiteral("restored.fdb"));
    p.start(TestServer::byName() + QLatin1Char(':') + restored);
    ASSERT_FALSE(p->FDConnection1.isConnected());
    EXPECT_TRUE(p->DataRestore(backup));
    ASSERT_TRUE(p->FDConnection1.isConnected());
    EXPECT_FALSE(p->FDConnection1.isEmbedded());
    EXPECT_EQ(rows(p->FDConnection1), before);
    EXPECT_EQ(sink->shown.size(), 1);
    EXPECT_FALSE(holdsPassword(p.path()));
}

// A backup that cannot be made names the server in "Backupslor.txt", and the server goes on
// serving: had nbackup been asked to create a file in a missing folder, Firebird 3.0 would have
// closed the server's listening socket.
TEST_F(ServerTest, AFailedServerBackupNamesTheServerButNoPasswordAndTheServerGoesOn) {
    const struct {
        const char *name;
        bool databaseExists;
        const char *target; // in the database's folder
    } cases[] = {
        {"folder missing", true, "no-such-folder/x.fbk"},
        {"the server's own error: no database file", false, "x.fbk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServerDatabase db;
        const QString database =
            c.databaseExists
                ? db.connectionString()
                : TestServer::byName() + QLatin1Char(':') +
                      QDir(db.folder()).filePath(QStringLiteral("no-such-database.fdb"));
        ServerProgram p(database);
        ScopedRecordingSink sink;
        const QString target = QDir(db.folder()).filePath(QString::fromUtf8(c.target));

        EXPECT_EQ(p->DataBackup(target), target);

        QFile report(p.file(QStringLiteral("Backupslor.txt")));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        EXPECT_EQ(report.readAll(),
                  "\xEF\xBB\xBF" +
                      QStringLiteral("Host:%1\r\nDatabase:%2\r\nBackupFile:%3\r\n"
                                     "UserName:%4\r\nProtocol:ipTCPIP\r\n")
                          .arg(TestServer::byName(), database, target, TestServer::ownerUser())
                          .toUtf8());
        EXPECT_TRUE(sink->shown.isEmpty());
        EXPECT_EQ(p->FDConnection1.isConnected(), c.databaseExists);
        EXPECT_FALSE(holdsPassword(p.path()));
        db::Connection next;
        EXPECT_NO_THROW(db.open(next));
    }
}

// The exit backs up a server database only when the server is this machine ("localhost") and
// the program runs as the database's owner: the generations beside the database are then files
// of this machine.
TEST_F(ServerTest, TheRotationKeepsGenerationsBesideADatabaseOnThisMachinesServer) {
    ServerDatabase db;
    ServerProgram p(db.connectionString());
    ASSERT_TRUE(p->FDConnection1.isConnected());
    EXPECT_TRUE(BacksUpOnExit(p.dm()));
    p->SetCtlNum(QStringLiteral("BackupSedai"), 2);
    const QDir folder(db.folder());
    for (int k : {1, 2}) {
        QFile f(folder.filePath(backupGenerationFileName(k)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("generation " + QByteArray::number(k));
    }

    EXPECT_EQ(BackupRotation(p.dm()), folder.filePath(QStringLiteral("dbbackup(1).fbk")));

    EXPECT_GT(QFileInfo(folder.filePath(QStringLiteral("dbbackup(1).fbk"))).size(), 100 * 1024);
    QFile second(folder.filePath(QStringLiteral("dbbackup(2).fbk")));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "generation 1");
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("dbbackup(3).fbk"))));
    EXPECT_FALSE(QFile::exists(p.file(QStringLiteral("Backupslor.txt"))));
}

// The program's user of a PC backs nothing up on the server: the refusal comes from the program
// before the service manager is asked (Firebird 3.0's server, refusing an nbackup, closes its
// listening socket: no PC could connect any more), says where the backups are made, and the exit
// does not try at all. The server goes on serving.
TEST_F(ServerTest, TheProgramsUserIsToldTheServerBacksUpAndTheServerGoesOn) {
    ServerDatabase db;
    ServerProgram p(db.connectionString(), TestServer::programUser());
    ASSERT_TRUE(p->FDConnection1.isConnected());
    ScopedRecordingSink sink;
    EXPECT_FALSE(BacksUpOnExit(p.dm()));

    const QString target = QDir(db.folder()).filePath(QStringLiteral("pc-copy.fbk"));
    EXPECT_EQ(p->DataBackup(target), target);
    EXPECT_TRUE(p->BackupFailure.contains(QStringLiteral("vornex-batch server-backup")))
        << p->BackupFailure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_FALSE(holdsPassword(p.path()));
    db::Connection next;
    EXPECT_NO_THROW(db.open(next));
    EXPECT_TRUE(p->FDConnection1.ping());
}
