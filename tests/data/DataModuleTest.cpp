// The data module's start, configuration files, connection fallbacks, SQL error report,
// in-memory dataset helpers and shutdown writes, on real embedded databases.
#include "DataModule.h"
#include "Common.h"
#include "Credentials.h"
#include "DataModuleFixture.h"
#include "Sjis.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vornex;
using namespace vornex::test;

namespace {

// A new IniFile is built on each call, so the answer comes from what is on disk and not from a
// module's own object. The "<absent>" default keeps a missing key apart from one stored with an
// empty value.
QString iniValue(const QString &folder, const QString &section, const QString &key) {
    return IniFile(QDir(folder).filePath(QStringLiteral("vornex.ini")))
        .ReadString(section, key, QStringLiteral("<absent>"));
}

// A data module in `folder` with the given executable name and chooser.
std::unique_ptr<TDM> startIn(const QString &folder, std::shared_ptr<ScriptedChooser> chooser,
                             const QString &executable = kTestExecutable) {
    // The chooser may be null: tests that expect no database dialog pass {} for it.
    TDMOptions options;
    options.programDir = folder;
    options.chooser = std::move(chooser);
    options.executableName = executable;
    return std::make_unique<TDM>(std::move(options));
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers check
// for content or existence separately.
QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The texts of the action log, without their time stamps.
QStringList actionLogTexts(const QString &folder) {
    // The log is decoded from Shift-JIS, unlike Error.SQL, which the tests below read as UTF-8.
    const QString text = fromSjis(readFile(QDir(folder).filePath(QStringLiteral("action.log"))));
    QStringList texts;
    // SkipEmptyParts drops the piece after the last CR LF. A logged blank line survives as an
    // empty text, because its time stamp keeps the raw line from being empty. The stamp is 10 + 1
    // + 8 characters plus a space, hence 20.
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.mid(20); // "yyyy-mm-dd hh:nn:ss "
    return texts;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Start and configuration

TEST(DataModuleStart, WithoutIniOpensTheDatabaseBesideTheExecutableAndWritesTheIniAtShutdown) {
    TestProgramDir folder;
    auto database = schemaDatabase();
    // With no DatabaseName configured, the module looks for the executable's name plus ".fdb" in
    // the program folder, so the copy has to carry exactly that name.
    const QString beside = folder.file(kTestExecutable + QStringLiteral(".fdb"));
    ASSERT_TRUE(QFile::copy(database->path(), beside));
    auto chooser = std::make_shared<ScriptedChooser>();

    auto dm = startIn(folder.path(), chooser);
    EXPECT_TRUE(dm->FDConnection1.isConnected());
    EXPECT_EQ(dm->FDConnection1.database(), beside);
    EXPECT_EQ(dm->DatabaseParam(), beside);
    EXPECT_FALSE(dm->SystemInitialize);
    EXPECT_FALSE(dm->TerminateRequested);
    // An empty proposal list shows that the file was found without asking the user.
    EXPECT_TRUE(chooser->proposals.isEmpty());
    // The member holds the folder name in lower case, while the value written at shutdown below
    // keeps its capital: "report" here, "Report" in the file.
    EXPECT_EQ(dm->RepoPath, QStringLiteral("report"));
    EXPECT_EQ(dm->ini2->FileName(), folder.file(QStringLiteral("report.ini")));
    EXPECT_EQ(dm->MyNameIs, GetUserNameEnv() + QLatin1Char('@') + GetComputerNameEnv());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("vornex.ini"))))
        << "nothing is written while starting";

    // The name is copied first because the module is gone after reset(), whose destructor does the
    // shutdown writes that the following lines read.
    const QString myName = dm->MyNameIs;
    dm.reset();
    const QString f = folder.path();
    EXPECT_EQ(iniValue(f, QStringLiteral("database"), QStringLiteral("DatabaseName")), beside);
    EXPECT_EQ(iniValue(f, QStringLiteral("database"), QStringLiteral("Server")),
              QStringLiteral("Localhost"));
    EXPECT_EQ(iniValue(f, QStringLiteral("System"), QStringLiteral("ReportPath")),
              QStringLiteral("Report"));
    EXPECT_EQ(iniValue(f, QStringLiteral("User"), QStringLiteral("User@Host")), myName);
    EXPECT_EQ(iniValue(f, QStringLiteral("User"), QStringLiteral("LastAccess")),
              QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
}

TEST(DataModuleStart, ShutdownWritesBackWhatItReadsAndRunsOnce) {
    struct Entry {
        const char *section;
        const char *key;
        const char *value;
    };
    const struct {
        const char *name;
        QList<Entry> before;
        QList<Entry> after;
    } cases[] = {
        {"values present are kept as written",
         {{"database", "Server", "dbserver"}, {"System", "ReportPath", "Report2"}},
         {{"database", "Server", "dbserver"}, {"System", "ReportPath", "Report2"}}},
        {"the server follows the host of the database name",
         {{"database", "DatabaseName", "127.0.0.1/1:/srv/vornex/x.fdb"}},
         {{"database", "DatabaseName", "127.0.0.1/1:/srv/vornex/x.fdb"},
          {"database", "Server", "127.0.0.1/1"}}},
        {"a Windows drive is local",
         {{"database", "DatabaseName", "C:\\Vornex\\vornex.fdb"}},
         {{"database", "DatabaseName", "C:\\Vornex\\vornex.fdb"},
          {"database", "Server", "Localhost"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestProgramDir folder;
        // This object stays in use after the module has written through its own IniFile, so the
        // checks below also rely on it seeing changes made to the file by another object.
        IniFile ini(folder.file(QStringLiteral("vornex.ini")));
        for (const Entry &e : c.before)
            ini.WriteString(QString::fromUtf8(e.section), QString::fromUtf8(e.key),
                            QString::fromUtf8(e.value));
        // The chooser has no answers, so a database dialog counts as cancelled and the configured
        // name stays as it was.
        auto dm = startIn(folder.path(), std::make_shared<ScriptedChooser>());
        dm->shutdown();
        // Both files are released by shutdown(), so code running after it must not use ini or
        // ini2.
        EXPECT_EQ(dm->ini, nullptr);
        EXPECT_EQ(dm->ini2, nullptr);
        for (const Entry &e : c.after)
            EXPECT_EQ(ini.ReadString(QString::fromUtf8(e.section), QString::fromUtf8(e.key), {}),
                      QString::fromUtf8(e.value))
                << e.key;
        // A second run (the destructor's) writes nothing more.
        ini.WriteString(QStringLiteral("User"), QStringLiteral("LastAccess"), QStringLiteral("x"));
        dm.reset();
        EXPECT_EQ(ini.ReadString(QStringLiteral("User"), QStringLiteral("LastAccess"), {}),
                  QStringLiteral("x"));
    }
}

// Three values come from one setting. RepoPath is the configured name in lower case, the set file
// is that name plus ".ini", and GetRepoPath() answers with a folder name. It prefers the spelling
// as configured, then the lower-case one, and falls back to "Report" when neither is a folder.
TEST(DataModuleStart, ReportFolderAndReportSetFile) {
    const struct {
        const char *name;
        // An optional is needed because an absent key and a written value are different starting
        // points; with no value the ini file is not even created before the start.
        std::optional<QString> reportPath; // none: the key is absent
        QStringList folders;               // created in the program folder
        QString repoPath;
        QString setFile;
        // "Report" is a plain fallback and not proof of a folder: the last case creates no such
        // folder and still expects that answer.
        QString answer; // GetRepoPath
    } cases[] = {
        {"default",
         std::nullopt,
         {QStringLiteral("Report")},
         QStringLiteral("report"),
         QStringLiteral("report.ini"),
         QStringLiteral("Report")},
        {"mixed case",
         QStringLiteral("Report2"),
         {QStringLiteral("Report"), QStringLiteral("Report2")},
         QStringLiteral("report2"),
         QStringLiteral("report2.ini"),
         QStringLiteral("Report2")},
        {"lower case on disk",
         QStringLiteral("REPORT3"),
         {QStringLiteral("report3")},
         QStringLiteral("report3"),
         QStringLiteral("report3.ini"),
         QStringLiteral("report3")},
        {"missing folder",
         QStringLiteral("NoSuchFolder"),
         {QStringLiteral("Report")},
         QStringLiteral("nosuchfolder"),
         QStringLiteral("nosuchfolder.ini"),
         QStringLiteral("Report")},
        {"a file is not a folder",
         QStringLiteral("Report4"),
         {},
         QStringLiteral("report4"),
         QStringLiteral("report4.ini"),
         QStringLiteral("Report")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestProgramDir folder;
        for (const QString &sub : c.folders)
            QDir(folder.path()).mkdir(sub);
        // Every case gets a plain file named Report4, which matters to the last one: the name
        // exists on disk but must not pass as a folder. The temporary QFile closes at the end of
        // the statement.
        QFile(folder.file(QStringLiteral("Report4"))).open(QIODevice::WriteOnly);
        if (c.reportPath)
            IniFile(folder.file(QStringLiteral("vornex.ini")))
                .WriteString(QStringLiteral("System"), QStringLiteral("ReportPath"), *c.reportPath);
        auto dm = startIn(folder.path(), std::make_shared<ScriptedChooser>());
        EXPECT_EQ(dm->RepoPath, c.repoPath);
        EXPECT_EQ(dm->ini2->FileName(), folder.file(c.setFile));
        EXPECT_EQ(dm->GetRepoPath(), c.answer);
        // Asking for the folder does not overwrite RepoPath with the fallback: for "NoSuchFolder"
        // the answer is "Report" while RepoPath stays "nosuchfolder".
        EXPECT_EQ(dm->RepoPath, c.repoPath);
    }
}

TEST(DataModuleStart, ReportFolderIsReadAgainOnEachCall) {
    TestProgramDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("Tokyo"));
    auto dm = startIn(folder.path(), std::make_shared<ScriptedChooser>());
    // The folder Tokyo exists already, but the setting does not name it yet, so the default is
    // answered.
    EXPECT_EQ(dm->GetRepoPath(), QStringLiteral("Report"));
    dm->ini->WriteString(QStringLiteral("System"), QStringLiteral("ReportPath"),
                         QStringLiteral("Tokyo"));
    EXPECT_EQ(dm->GetRepoPath(), QStringLiteral("Tokyo"));
    // The call also refreshes RepoPath, so the member follows a setting changed after the start
    // once GetRepoPath() has run.
    EXPECT_EQ(dm->RepoPath, QStringLiteral("tokyo"));
}

// The timeout has three sources in rising priority: the built-in 5 seconds, LockTimeout in the
// ini, and the option. At the end the ini still says 2 and the option says 9, and 9 wins.
TEST(DataModuleStart, LockTimeoutFromTheOptionsOrTheIni) {
    TestProgramDir folder;
    auto database = schemaDatabase();
    IniFile ini(folder.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), database->path());
    {
        // Each module lives in its own block, so it has closed its connection and done its
        // shutdown writes before the setting changes and the next one starts.
        auto dm = startIn(folder.path(), {});
        EXPECT_EQ(dm->FDConnection1.lockTimeoutSeconds(), 5);
    }
    ini.WriteInteger(QStringLiteral("database"), QStringLiteral("LockTimeout"), 2);
    {
        auto dm = startIn(folder.path(), {});
        EXPECT_EQ(dm->FDConnection1.lockTimeoutSeconds(), 2);
    }
    TDMOptions options;
    options.programDir = folder.path();
    options.executableName = kTestExecutable;
    options.lockTimeoutSeconds = 9;
    // The module is built directly here because startIn() has no parameter for the lock timeout.
    TDM dm(std::move(options));
    EXPECT_EQ(dm.FDConnection1.lockTimeoutSeconds(), 9);
}

TEST(DataModuleStart, UserNameFromTheIniAndNoPasswordInTheLoggedParameters) {
    TestProgramDir folder;
    auto database = schemaDatabase();
    IniFile ini(folder.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), database->path());
    ini.WriteString(QStringLiteral("database"), QStringLiteral("UserName"),
                    QStringLiteral("CLERK"));
    auto dm = startIn(folder.path(), {});
    ASSERT_TRUE(dm->FDConnection1.isConnected());
    EXPECT_EQ(dm->FDConnection1.user(), QStringLiteral("CLERK"));
    // The whole list is compared, so one extra entry, such as a password, would fail the test, as
    // would a change in the order of the entries.
    EXPECT_EQ(
        dm->ConnectionParamsForLog(),
        (QStringList{QStringLiteral("DriverID=FB"), QStringLiteral("Database=") + database->path(),
                     QStringLiteral("User_Name=CLERK"), QStringLiteral("CharacterSet=SJIS_0208")}));
}

TEST(DataModule, ScopedInstallPutsThePreviousModuleBack) {
    TestProgramDir folder;
    auto outer = startIn(folder.path(), {});
    auto inner = startIn(folder.path(), {});
    // Constructing a module does not install it in the global DM; that takes a ScopedDM. The check
    // also makes sure no earlier test left a module installed.
    ASSERT_EQ(DM, nullptr);
    {
        // The guards nest like a stack: each remembers what DM held and puts it back at the end of
        // its block. They refer to modules they do not own, so outer and inner are declared first
        // and outlive them.
        ScopedDM a(*outer);
        EXPECT_EQ(DM, outer.get());
        {
            ScopedDM b(*inner);
            EXPECT_EQ(DM, inner.get());
        }
        EXPECT_EQ(DM, outer.get());
    }
    EXPECT_EQ(DM, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Connection failures and the database file dialog

TEST(DataModuleStart, MissingDatabaseCreatedFromTheProposedFile) {
    TestProgramDir folder;
    // Creating a database needs the schema scripts in the program folder, so they have to be there
    // before the module starts.
    copySchemaScripts(folder.path());
    const QString proposed = folder.file(kTestExecutable + QStringLiteral(".fdb"));
    auto chooser = std::make_shared<ScriptedChooser>();
    // The scripted answer accepts the proposed path unchanged. No file exists there yet, so
    // choosing it means creating a database.
    chooser->answers.push_back(proposed);

    auto dm = startIn(folder.path(), chooser);
    EXPECT_EQ(chooser->proposals, QStringList{proposed});
    ASSERT_TRUE(dm->FDConnection1.isConnected());
    EXPECT_TRUE(dm->SystemInitialize) << "the menu opens the settings first";
    EXPECT_FALSE(dm->TerminateRequested);
    EXPECT_TRUE(QFile::exists(proposed));
    EXPECT_EQ(dm->FDConnection1.database(), proposed);
    // The module is still alive here, so the new name was stored as part of the creation and did
    // not wait for shutdown.
    EXPECT_EQ(iniValue(folder.path(), QStringLiteral("database"), QStringLiteral("DatabaseName")),
              proposed);
    // The schema is there: settings and counters work at once.
    EXPECT_EQ(dm->GetCtlStr(QStringLiteral("company"), QStringLiteral("フェルンクロフト")),
              QStringLiteral("フェルンクロフト"));
    // A counter that has never been used starts at 1.
    EXPECT_EQ(dm->IncICD(QStringLiteral("07")), 1);
}

// The executable name is compared as a whole and without regard to case: "VORNEX" ends the
// program, whereas "vornex2" and "vornex_test" merely start with the same letters and do not.
TEST(DataModuleStart, CancelledDialogLeavesNoConnectionAndEndsOnlyTheProgramNamedVornex) {
    const struct {
        const char *executable;
        bool terminate;
    } cases[] = {
        {"vornex", true},
        {"VORNEX", true},
        {"vornex_test", false},
        {"vornex2", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.executable);
        TestProgramDir folder;
        const QString executable = QString::fromUtf8(c.executable);
        auto chooser = std::make_shared<ScriptedChooser>(); // cancels
        auto dm = startIn(folder.path(), chooser, executable);
        EXPECT_EQ(chooser->proposals,
                  QStringList{folder.file(executable + QStringLiteral(".fdb"))});
        EXPECT_FALSE(dm->FDConnection1.isConnected());
        EXPECT_TRUE(dm->SystemInitialize);
        EXPECT_EQ(dm->TerminateRequested, c.terminate);
        // A repeated attempt has no database and no scripted answer either, so it reports failure
        // through its result.
        EXPECT_FALSE(dm->ChangeDB());
        // This has to be checked while the module is alive, since its shutdown writes vornex.ini.
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("vornex.ini"))))
            << "a cancelled dialog changes no setting";
    }
}

TEST(DataModuleStart, CancelledDialogKeepsTheConfiguredName) {
    TestProgramDir folder;
    const QString configured = folder.file(QStringLiteral("gone.fdb"));
    IniFile(folder.file(QStringLiteral("vornex.ini")))
        .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), configured);
    auto chooser = std::make_shared<ScriptedChooser>();
    auto dm = startIn(folder.path(), chooser);
    // The dialog proposes the configured path when there is one, instead of the default beside the
    // executable.
    EXPECT_EQ(chooser->proposals, QStringList{configured});
    EXPECT_FALSE(dm->FDConnection1.isConnected());
    EXPECT_EQ(dm->DatabaseParam(), configured);
    // The shutdown writes DatabaseName back too, so this shows that a cancelled dialog does not
    // replace the name with an empty or default one.
    dm.reset();
    EXPECT_EQ(iniValue(folder.path(), QStringLiteral("database"), QStringLiteral("DatabaseName")),
              configured);
}

TEST(DataModuleStart, ExistingFileChosenInTheDialogIsAdopted) {
    TestProgramDir folder;
    copySchemaScripts(folder.path());
    auto existing = schemaDatabase();
    {
        // The block closes this connection before the module opens the same file. The inserted row
        // is the marker that later tells the existing file from a newly created one.
        db::Connection c;
        existing->open(c);
        c.executeImmediate(
            QStringLiteral("INSERT INTO M20 (M20_CODE, M20_NAME) VALUES ('05', '営業部')"));
    }
    const QString configured = folder.file(QStringLiteral("gone.fdb"));
    IniFile(folder.file(QStringLiteral("vornex.ini")))
        .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), configured);
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->answers.push_back(existing->path());

    auto dm = startIn(folder.path(), chooser);
    ASSERT_TRUE(dm->FDConnection1.isConnected());
    EXPECT_EQ(dm->FDConnection1.database(), existing->path());
    EXPECT_TRUE(dm->SystemInitialize);
    // Choosing another file must not create the missing one that was configured.
    EXPECT_FALSE(QFile::exists(configured));
    EXPECT_EQ(iniValue(folder.path(), QStringLiteral("database"), QStringLiteral("DatabaseName")),
              existing->path());
    db::Statement s(dm->FDConnection1, QStringLiteral("SELECT M20_NAME FROM M20V"));
    EXPECT_EQ(s.singleValue().toString(), QStringLiteral("営業部")) << "the file was not recreated";
}

TEST(DataModuleStart, FailedCreationAnswersNothingAndWritesNothing) {
    TestProgramDir folder;
    copySchemaScripts(folder.path());
    auto chooser = std::make_shared<ScriptedChooser>();
    // The parent folder does not exist, so the file cannot be created even though the scripts are
    // in place and the user gave an answer.
    chooser->answers.push_back(folder.file(QStringLiteral("no-such-folder/new.fdb")));
    auto dm = startIn(folder.path(), chooser);
    EXPECT_FALSE(dm->FDConnection1.isConnected());
    // Nothing was configured before, so the name stays empty; the failed path must not be
    // remembered as the current database.
    EXPECT_EQ(dm->DatabaseParam(), QString());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("vornex.ini"))));
}

TEST(DataModuleStart, ChangeDbReconnectsToTheDatabaseNowConfigured) {
    TestDataModule t;
    auto other = schemaDatabase();
    t->ini->WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), other->path());
    // The flag is raised by hand so that the check after ChangeDB() proves it was cleared by the
    // successful reconnection and was not simply false all along.
    t->SystemInitialize = true;
    EXPECT_TRUE(t->ChangeDB());
    EXPECT_EQ(t->FDConnection1.database(), other->path());
    EXPECT_FALSE(t->SystemInitialize);
    EXPECT_TRUE(t.chooser().proposals.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Host of a connection string

TEST(DataModule, GetHostAgreesWithTheConnectionOnWhatIsAServer) {
    const struct {
        const char *database;
        const char *host;
        bool remote;
    } cases[] = {
        {"", "Localhost", false},
        {"/srv/vornex/vornex.fdb", "Localhost", false},
        {"vornex.fdb", "Localhost", false},
        {"/data/a:b.fdb", "Localhost", false},
        {"./data/x:y.fdb", "Localhost", false},
        {"C:\\db\\a.fdb", "Localhost", false},
        {"d:/db/a.fdb", "Localhost", false},
        {"srv:C:\\db\\a.fdb", "srv", true},
        {"dbhost:D:\\data\\x.fdb", "dbhost", true},
        // Without drive letters a host before a POSIX path is a server as well.
        {"dbhost:/data/x.fdb", "dbhost", true},
        {"localhost:/srv/vornex/vornex.fdb", "localhost", true},
        {"127.0.0.1/3050:/srv/x.fdb", "127.0.0.1/3050", true},
        {"inet://dbhost:3050//srv/x.fdb", "dbhost:3050", true},
        {"[::1]:/srv/x.fdb", "::1", true},
    };
    for (const auto &c : cases) {
        const QString database = QString::fromUtf8(c.database);
        EXPECT_EQ(TDM::GetHost(database), QString::fromUtf8(c.host)) << c.database;
        // Both functions are checked on the same row because they must not drift apart: a name
        // shown as local but opened as remote would mislead the user.
        EXPECT_EQ(db::isRemoteDatabase(database), c.remote) << c.database;
    }
}

// ---------------------------------------------------------------------------------------------
// SQL error report

TEST(SqlErrorReport, ListsAndExpandsTheParametersInUtf8WithCrLf) {
    TestDataModule t;
    // The names are chosen to overlap. ICD is used twice but listed once, and it is also the
    // beginning of ICD2, so a plain text replacement of ":ICD" would turn ":ICD2" into "'12'2"
    // instead of "'x'".
    const QString sql = QStringLiteral("SELECT C30_STR FROM C30V\n"
                                       "WHERE C30_NUM = :ICD AND C30_KEY = :NAME\n"
                                       "  AND NOSUCH = :ICD AND C30_KBN = :ICD2");
    db::Statement statement(t->FDConnection1, sql);
    statement.setParam(QStringLiteral("ICD"), 12);
    statement.setParam(QStringLiteral("NAME"), QStringLiteral("abc"));
    statement.setParam(QStringLiteral("ICD2"), QStringLiteral("x"));
    // The error is copied out of the catch block because the second variant below builds its
    // report from it after the handler has ended.
    std::optional<db::DbError> failure;
    try {
        statement.open();
    } catch (const db::DbError &e) {
        failure = e;
    }
    ASSERT_TRUE(failure.has_value());

    // The list begins after the heading, the blank line and the time, which are checked on their
    // own since the time varies. In the expanded SQL the integer 12 is quoted just like the texts.
    const QStringList expectedAfterTime = {
        QStringLiteral("列がありません"),
        QStringLiteral("二行目"),
        QStringLiteral("--"),
        QStringLiteral("【ＳＱＬ情報】"),
        QString(),
        QStringLiteral("SELECT C30_STR FROM C30V"),
        QStringLiteral("WHERE C30_NUM = :ICD AND C30_KEY = :NAME"),
        QStringLiteral("  AND NOSUCH = :ICD AND C30_KBN = :ICD2"),
        QStringLiteral("--"),
        QStringLiteral("【パラメータ情報】"),
        QString(),
        QStringLiteral("ICD (INTEGER) = 12"),
        QStringLiteral("NAME (VARCHAR 3) = abc"),
        QStringLiteral("ICD2 (VARCHAR 1) = x"),
        QStringLiteral("--"),
        QStringLiteral("【パラメータ展開】"),
        QString(),
        QStringLiteral("SELECT C30_STR FROM C30V"),
        QStringLiteral("WHERE C30_NUM = '12' AND C30_KEY = 'abc'"),
        QStringLiteral("  AND NOSUCH = '12' AND C30_KBN = 'x'"),
        QStringLiteral("--"),
    };
    const QString message = QStringLiteral("列がありません\r\n二行目");
    const QString errorSql = t.folder().file(QStringLiteral("Error.SQL"));

    // From the statement and from the error it raised: the same report.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "statement" : "error");
        // Removing the file first ensures that the bytes read next come from this variant's call
        // and not from the one before.
        QFile::remove(errorSql);
        if (variant == 0)
            t->SqlLogOutput(statement, message);
        else
            t->SqlLogOutput(*failure, message);
        const QByteArray bytes = readFile(errorSql);
        // These three bytes are the UTF-8 byte order mark; mid(3) below strips them before
        // decoding, otherwise the first line would not compare equal.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        ASSERT_TRUE(bytes.endsWith("--\r\n"));
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends with CR LF";
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the last CR LF
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("【エラー情報】"));
        EXPECT_EQ(lines[1], QString());
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                        .match(lines[2])
                        .hasMatch())
            << lines[2].toStdString();
        EXPECT_EQ(lines.mid(3), expectedAfterTime);
    }

    // The action log carries the same lines between two rules.
    const QStringList log = actionLogTexts(t.folder().path());
    // Both variants wrote to the log, so the last title belongs to the second one. A missing title
    // gives -1, and the assertion stops that before log[start - 1] is read.
    const qsizetype start = log.lastIndexOf(QStringLiteral("-- SQL ERROR --"));
    ASSERT_GT(start, 0);
    const QString rule(50, u'=');
    EXPECT_EQ(log[start - 1], rule);
    QStringList logged; // the action log trims its lines
    for (const QString &line : expectedAfterTime)
        logged << line.trimmed();
    // The offset 4 passes the title and three more entries, matching the three lines left out of
    // expectedAfterTime. With its 21 entries the closing rule is expected at start + 25, and
    // value() gives an empty string instead of failing if the log ends earlier.
    EXPECT_EQ(log.mid(start + 4, logged.size()), logged);
    EXPECT_EQ(log.value(start + 4 + logged.size()), rule);
}

TEST(SqlErrorReport, EmptyMessageAndNoParameters) {
    TestDataModule t;
    t->SqlLogOutput(QStringLiteral("DELETE FROM T11"), {}, QString());
    const QString text =
        QString::fromUtf8(readFile(t.folder().file(QStringLiteral("Error.SQL"))).mid(3));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    // An empty message still takes one blank line, and without parameters the headings remain with
    // nothing under them. The expanded SQL is then the same as the original text.
    EXPECT_EQ(lines.mid(3),
              (QStringList{QString(), QStringLiteral("--"), QStringLiteral("【ＳＱＬ情報】"),
                           QString(), QStringLiteral("DELETE FROM T11"), QStringLiteral("--"),
                           QStringLiteral("【パラメータ情報】"), QString(), QStringLiteral("--"),
                           QStringLiteral("【パラメータ展開】"), QString(),
                           QStringLiteral("DELETE FROM T11"), QStringLiteral("--")}));
}

TEST(SqlErrorReport, TheDatabasePasswordIsWrittenNowhere) {
    const QString secret = QStringLiteral("Kagi-7f3Q-himitsu");
    auto store = std::make_shared<MemoryCredentialStore>();
    store->write(QStringLiteral("database/SYSDBA"), secret);
    // The store is exchanged before the module is built, because the module connects while it is
    // constructed. The returned store is put back at the end so that later tests do not see this
    // one.
    auto previous = setCredentialStore(store);
    QString folder;
    {
        // C30V gone: every settings read fails and is reported.
        TestDataModule t(
            [](db::Connection &c) { c.executeImmediate(QStringLiteral("DROP VIEW C30V")); });
        folder = t.folder().path();
        ASSERT_TRUE(t->FDConnection1.isConnected());
        // A failed settings read does not reach the caller as an exception: it gets the default it
        // passed in, and the failure goes to Error.SQL.
        EXPECT_EQ(t->GetCtlStr(QStringLiteral("company"), QStringLiteral("既定")),
                  QStringLiteral("既定"));
        ASSERT_TRUE(QFile::exists(t.folder().file(QStringLiteral("Error.SQL"))));
        // A failed connection is logged too.
        t->ini->WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"),
                            t.folder().file(QStringLiteral("gone.fdb")));
        EXPECT_FALSE(t->ChangeDB());
        // Shutting down first brings its writes into the search, while t still keeps the folder in
        // existence.
        t->shutdown();
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QByteArray bytes = readFile(QDir(folder).filePath(name));
            // Both encodings are searched because the files differ: Error.SQL is UTF-8 and the
            // action log is Shift-JIS.
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << name.toStdString();
            EXPECT_FALSE(bytes.contains(toSjis(secret))) << name.toStdString();
        }
        // The search passes trivially for a file that was never written, so the files of interest
        // are required to exist.
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("action.log"))));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("vornex.ini"))));
    }
    setCredentialStore(previous);
}

// ---------------------------------------------------------------------------------------------
// In-memory datasets for reports

TEST(ReportDataSets, InitTakesTheLayoutOnceAndCopyAppendsByPosition) {
    TestDataModule t;
    db::Statement query(t->FDConnection1,
                        QStringLiteral("SELECT CAST('ab' AS VARCHAR(10)) AS V, "
                                       "CAST(1.5 AS DOUBLE PRECISION) AS D, "
                                       "CAST(2.25 AS NUMERIC(18,4)) AS N, CAST(7 AS INTEGER) AS I, "
                                       "CAST('2024-01-02 03:04:05' AS TIMESTAMP) AS TS, "
                                       "CAST(NULL AS NUMERIC(9,2)) AS Z "
                                       "FROM RDB$DATABASE"));
    const DataSet source = query.open();

    DataSet target;
    // This dataset has a layout of its own before CDS_INIT sees it, whereas `fresh` has none and
    // should take over the layout of the source.
    target.addColumn(QStringLiteral("ignored"));
    target.clearRows();
    DataSet fresh;
    fresh.appendRow(); // rows without columns are removed too
    TDM::CDS_INIT(source, fresh);
    // The size is kept for text and is the declared length, 10 for V, not the 2 characters of
    // 'ab'. Both NUMERIC columns become Double, and Z gets its type although its value is null.
    const struct {
        const char *name;
        Value::Type type;
        int size;
    } layout[] = {
        {"V", Value::Type::Text, 10},     {"D", Value::Type::Double, 0},
        {"N", Value::Type::Double, 0},    {"I", Value::Type::Int, 0},
        {"TS", Value::Type::DateTime, 0}, {"Z", Value::Type::Double, 0},
    };
    // This must be an assertion that stops the test, because the loop indexes layout with the
    // column numbers of the dataset.
    ASSERT_EQ(fresh.columnCount(), int(std::size(layout)));
    for (int i = 0; i < fresh.columnCount(); ++i) {
        EXPECT_EQ(fresh.column(i).name, QString::fromUtf8(layout[i].name));
        EXPECT_EQ(fresh.column(i).type, layout[i].type) << layout[i].name;
        EXPECT_EQ(fresh.column(i).size, layout[i].size) << layout[i].name;
    }
    EXPECT_EQ(fresh.rowCount(), 0);

    // Copying twice shows that rows are appended, and that the source can be read again from its
    // first row. The checks look at row 1, the result of the second copy.
    TDM::CDS_COPY(source, fresh);
    TDM::CDS_COPY(source, fresh);
    ASSERT_EQ(fresh.rowCount(), 2);
    EXPECT_EQ(fresh.value(1, 0), Value(QStringLiteral("ab")));
    EXPECT_EQ(fresh.value(1, 1), Value(1.5));
    EXPECT_EQ(fresh.value(1, 2), Value(2.25)) << "a decimal lands in a double column";
    EXPECT_EQ(fresh.value(1, 3), Value(7));
    EXPECT_EQ(fresh.value(1, 4).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(fresh.value(1, 5).isNull());

    // A dataset that has columns keeps them and is only emptied.
    TDM::CDS_INIT(fresh, fresh);
    EXPECT_EQ(fresh.columnCount(), int(std::size(layout)));
    EXPECT_EQ(fresh.rowCount(), 0);
    target.appendRow({Value(QStringLiteral("x"))});
    TDM::CDS_INIT(source, target);
    EXPECT_EQ(target.columnNames(), QStringList{QStringLiteral("ignored")});
    EXPECT_EQ(target.rowCount(), 0);
    TDM::CDS_COPY(source, target);
    ASSERT_EQ(target.rowCount(), 1);
    // The source has six columns and the target one, with different names: the first value goes to
    // the first column and the other five are dropped.
    EXPECT_EQ(target.value(0, 0), Value(QStringLiteral("ab"))) << "by position";
}
