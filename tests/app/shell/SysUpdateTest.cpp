// The online update end to end: the update module against a real HTTPS server on 127.0.0.1 with
// a certificate made for the run, packages built and signed by scripts/make-update-package.sh
// with a throw-away key, and the real update script started by RunUpdate in a temporary program
// folder, waiting for a child program, installing and starting the program again.
#include "SysUpdate.h"

#include "DataModuleFixture.h"
#include "HttpsTestServer.h"
#include "Internet.h"
#include "RecordingMessageSink.h"
#include "Registry.h"
#include "ShellTestSupport.h"
#include "menu.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vornex {
namespace {

using test::HttpsTestServer;

void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a program to its end; answers its exit code (-1 when it did not run).
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool waitFor(const std::function<bool()> &condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The fields of /proc/<pid>/stat after the command name: state, parent pid, ...
QStringList procStat(const QString &pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0)
        return {};
    return QString::fromLatin1(stat.mid(end + 2)).split(u' ');
}

// True while the update script `script` sleeps in the loop where it waits for the program to end:
// a `sleep` whose parent runs the script. The script only sleeps there, after finding the
// program's process alive.
bool scriptWaits(const QString &script) {
    const QByteArray path = QFileInfo(script).absoluteFilePath().toLocal8Bit();
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList scripts;
    for (const QString &pid : pids) {
        if (readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0').contains(path))
            scripts << pid;
    }
    for (const QString &pid : pids) {
        const QStringList fields = procStat(pid);
        if (fields.size() > 1 && scripts.contains(fields.at(1)) &&
            readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() == "sleep")
            return true;
    }
    return false;
}

// Everything one update needs: a program folder (with a space and a quote in its name, so the
// script's quoting is tried), a download folder, a settings store, a throw-away supplier key
// whose public half is the program's trusted key, and a server publishing packages under
// "/vornex/".
class SysUpdateTest : public testing::Test {
protected:
    SysUpdateTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath("store"));
        QDir().mkpath(program);
        setProgramDir(program);
        EXPECT_EQ(run(QStringLiteral("openssl"),
                      {"genpkey", "-algorithm", "ed25519", "-out", privateKey}),
                  0);
        EXPECT_EQ(run(QStringLiteral("openssl"),
                      {"pkey", "-in", privateKey, "-pubout", "-out", program + "/update-key.pem"}),
                  0);
    }
    ~SysUpdateTest() override {
        setProgramDir(QString());
        setInternetStateOverride(std::nullopt);
    }

    // A package built by the supplier's script from `files` (path in the program folder ->
    // contents); answers the package's and its signature's bytes.
    std::pair<QByteArray, QByteArray> package(const QString &name,
                                              const QHash<QString, QByteArray> &files) {
        const QString tree = root.filePath("tree-" + name);
        QStringList arguments{QStringLiteral(VORNEX_TEST_SOURCE_DIR) +
                                  "/scripts/make-update-package.sh",
                              tree, privateKey, root.filePath("out/" + name)};
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            writeFile(tree + "/" + it.key(), it.value());
            if (it.key().endsWith(QStringLiteral(".sh"))) // a program: executable for everyone
                QFile::setPermissions(tree + "/" + it.key(),
                                      QFile::permissions(tree + "/" + it.key()) |
                                          QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                          QFileDevice::ExeOther);
            arguments << it.key();
        }
        QByteArray output;
        EXPECT_EQ(run(QStringLiteral("bash"), arguments, &output), 0) << output.toStdString();
        return {readFile(root.filePath("out/" + name)),
                readFile(root.filePath("out/" + name + ".sig"))};
    }

    // Routes for a list and its packages.
    static HttpsTestServer::Routes
    publish(const QStringList &list,
            const QHash<QString, std::pair<QByteArray, QByteArray>> &packages) {
        HttpsTestServer::Routes routes;
        routes.insert("/vornex/lastupdate",
                      {200, "text/plain", "\xEF\xBB\xBF" + list.join("\r\n").toUtf8() + "\r\n"});
        for (auto it = packages.cbegin(); it != packages.cend(); ++it) {
            routes.insert("/vornex/" + it.key().toUtf8(),
                          {200, "application/x-tar", it.value().first});
            if (!it.value().second.isEmpty())
                routes.insert("/vornex/" + it.key().toUtf8() + ".sig",
                              {200, "application/octet-stream", it.value().second});
        }
        return routes;
    }

    // Options for the program folder, trusting `server` alone, whose address is the user's
    // "updatepath".
    TSUMOptions options(const HttpsTestServer &server) {
        writeFile(root.filePath("ca.pem"), server.certificatePem());
        RegistryWriteString(QStringLiteral("updatepath"), server.url(QStringLiteral("/")));
        TSUMOptions o;
        o.programFolder = program;
        o.exeFile = QStringLiteral("vornex");
        o.tempPath = download;
        o.defaultUpdatePath = server.url(QStringLiteral("/"));
        o.reportFolder = QStringLiteral("Report2");
        o.download.caFile = root.filePath("ca.pem");
        o.download.connectTimeoutSeconds = 3;
        o.download.totalTimeoutSeconds = 5;
        o.download.stallSeconds = 1;
        o.waitSeconds = 20;
        return o;
    }

    QStringList logLines() const { return test::actionLogLines(); }

    QTemporaryDir root;
    const QString program = root.filePath("program folder 'one' $HOME");
    const QString download = root.filePath("download");
    const QString privateKey = root.filePath("supplier.key");
    test::ScopedRecordingSink sink;
};

// --- What UpdateChk answers -------------------------------------------------------------------

TEST_F(SysUpdateTest, UpdateOfferedOnlyForANewerMainPackage) {
    const auto main = package("main-2.tar", {{"data.txt", "new"}});
    HttpsTestServer server(publish({"main-2.tar"}, {{"main-2.tar", main}}));
    const struct {
        const char *lastupdate; // nullptr: never recorded
        bool offered;
    } cases[] = {{nullptr, true},         {"", true},
                 {"main-1.tar", true},    {"main-2.tar", false},
                 {" main-2.tar ", false}, {"main-3.tar", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lastupdate ? c.lastupdate : "(none)");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           root.filePath(QStringLiteral("store-%1").arg(qintptr(&c))));
        if (c.lastupdate)
            RegistryWriteString(QStringLiteral("lastupdate"), QString::fromUtf8(c.lastupdate));
        TSUM sum(options(server));
        EXPECT_EQ(sum.UpdateChk(), c.offered);
        EXPECT_TRUE(QFile::exists(download + "/main-2.tar"));
        EXPECT_EQ(sum.webPath, server.url(QStringLiteral("/vornex")));
    }
}

TEST_F(SysUpdateTest, ReportPackagesAreTakenByTheReportFolderName) {
    const auto main = package("main.tar", {{"data.txt", "new"}});
    const auto report = package("report.tar", {{"Report/a.fr3", "r"}});
    const auto report2 = package("report2.tar", {{"Report2/a.fr3", "r2"}});
    HttpsTestServer server(
        publish({"main.tar", "report.tar", "report2.tar"},
                {{"main.tar", main}, {"report.tar", report}, {"report2.tar", report2}}));
    TSUM sum(options(server)); // report folder "Report2"
    EXPECT_TRUE(sum.UpdateChk());
    const QStringList list =
        QString::fromUtf8(readFile(download + "/lastupdate")).remove(QChar(0xFEFF)).split("\r\n");
    EXPECT_EQ(list, QStringList({"main.tar", "report2.tar", ""}));
    // From the last line up; report.tar is never asked for.
    EXPECT_EQ(
        server.requestTargets(),
        QList<QByteArray>({"/vornex/lastupdate", "/vornex/report2.tar", "/vornex/report2.tar.sig",
                           "/vornex/main.tar", "/vornex/main.tar.sig"}));
    EXPECT_FALSE(QFile::exists(download + "/report.tar"));
}

// A package whose signature is missing or wrong is deleted; without the main package there is
// no update, without a report package the update goes on without it.
TEST_F(SysUpdateTest, PackagesFailingTheSignatureCheckAreDeleted) {
    const auto main = package("main.tar", {{"data.txt", "new"}});
    const auto report2 = package("report2.tar", {{"Report2/a.fr3", "r2"}});
    QByteArray tampered = main.first;
    tampered[600] = char(tampered[600] ^ 1);
    const auto other = package("other.tar", {{"data.txt", "other"}});
    const struct {
        const char *what;
        std::pair<QByteArray, QByteArray> main;
        std::pair<QByteArray, QByteArray> report2;
        bool offered;
        bool mainKept;
        bool reportKept;
    } cases[] = {
        {"both signed", main, report2, true, true, true},
        {"main package changed", {tampered, main.second}, report2, false, false, true},
        {"main signature missing", {main.first, {}}, report2, false, false, true},
        {"main signed for another package",
         {main.first, other.second},
         report2,
         false,
         false,
         true},
        {"report package changed", main, {report2.first + "x", report2.second}, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HttpsTestServer server(publish({"main.tar", "report2.tar"},
                                       {{"main.tar", c.main}, {"report2.tar", c.report2}}));
        TSUM sum(options(server));
        EXPECT_EQ(sum.UpdateChk(), c.offered);
        EXPECT_EQ(QFile::exists(download + "/main.tar"), c.mainKept);
        EXPECT_EQ(QFile::exists(download + "/report2.tar"), c.reportKept);
        if (!c.mainKept) {
            EXPECT_FALSE(logLines().filter(QStringLiteral("署名エラー(main.tar)")).isEmpty());
        }
    }
}

TEST_F(SysUpdateTest, NoUpdateWithoutATrustedServerOrAList) {
    const auto main = package("main.tar", {{"data.txt", "new"}});
    HttpsTestServer server(publish({"main.tar"}, {{"main.tar", main}}));
    HttpsTestServer stalled(
        HttpsTestServer::Routes{{"/vornex/lastupdate", {200, "", {}, {}, true}}});
    HttpsTestServer empty(HttpsTestServer::Routes{});
    {
        SCOPED_TRACE("untrusted certificate");
        TSUMOptions o = options(server);
        writeFile(root.filePath("other-ca.pem"), test::makeTlsIdentity().certificatePem);
        o.download.caFile = root.filePath("other-ca.pem");
        TSUM sum(o);
        EXPECT_FALSE(sum.UpdateChk());
        EXPECT_FALSE(QFile::exists(download + "/lastupdate"));
        EXPECT_TRUE(server.requestTargets().isEmpty());
    }
    {
        SCOPED_TRACE("stalled server");
        TSUMOptions o = options(stalled);
        TSUM sum(o);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(sum.UpdateChk());
        EXPECT_LT(timer.elapsed(), 8000);
    }
    {
        SCOPED_TRACE("no list on the server, an old list left from before");
        writeFile(download + "/lastupdate", "main.tar\r\n");
        TSUM sum(options(empty));
        EXPECT_FALSE(sum.UpdateChk());
    }
    {
        SCOPED_TRACE("no trusted key installed: the server is never asked");
        const TSUMOptions o = options(server);
        ASSERT_TRUE(QFile::rename(program + "/update-key.pem", program + "/update-key.off"));
        TSUM sum(o);
        EXPECT_FALSE(sum.UpdateChk());
        EXPECT_TRUE(server.requestTargets().isEmpty());
        ASSERT_TRUE(QFile::rename(program + "/update-key.off", program + "/update-key.pem"));
    }
    {
        SCOPED_TRACE("empty updatepath");
        const TSUMOptions o = options(server);
        RegistryWriteString(QStringLiteral("updatepath"), QString());
        TSUM sum(o);
        EXPECT_FALSE(sum.UpdateChk());
        EXPECT_TRUE(logLines().contains("updatepath(" + server.url(QStringLiteral("/")) + ")"));
    }
}

TEST_F(SysUpdateTest, NamesThatCouldLeaveTheDownloadFolderAreDropped) {
    const auto main = package("main.tar", {{"data.txt", "new"}});
    HttpsTestServer server(publish(
        {"main.tar", "../Report2.tar", "Report2 x.tar", "$(id)Report2.tar"}, {{"main.tar", main}}));
    TSUM sum(options(server));
    EXPECT_TRUE(sum.UpdateChk());
    EXPECT_EQ(QString::fromUtf8(readFile(download + "/lastupdate")).remove(QChar(0xFEFF)),
              QStringLiteral("main.tar\r\n"));
    EXPECT_EQ(server.requestTargets().size(), 3); // the list, main.tar and its signature

    HttpsTestServer bad(publish({"../main.tar"}, {}));
    TSUM other(options(bad));
    EXPECT_FALSE(other.UpdateChk());
}

// The menu's check at start against a server that never answers ends in the time-out; the menu
// is created and works, without the update button.
TEST_F(SysUpdateTest, MenuGoesOnWhenTheServerStalls) {
    HttpsTestServer stalled(
        HttpsTestServer::Routes{{"/vornex/lastupdate", {200, "", {}, {}, true}}});
    test::TestDataModule t;
    setProgramDir(program);
    TSUM sum(options(stalled));
    ScopedSUM installed(sum);
    setInternetStateOverride(true);
    QElapsedTimer timer;
    timer.start();
    TMenuOptions menuOptions;
    menuOptions.programFolder = program;
    auto menu = std::make_unique<TMenuForm>(std::move(menuOptions));
    menu->UpdateChkTimerTimer();
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(menu->UpdateBtn->isHidden());
    EXPECT_FALSE(menu->UpdateChkTimer->isActive());
    EXPECT_TRUE(sink->shown.isEmpty());
    menu->show();
    EXPECT_TRUE(menu->SpeedButton17->isEnabled());
    EXPECT_EQ(stalled.requestTargets().size(), 2);
}

// --- The update script ------------------------------------------------------------------------

class UpdateScriptTest : public SysUpdateTest {
protected:
    UpdateScriptTest() {
        // The program: notes each start; the files an update may change.
        writeFile(program + "/vornex",
                  "#!/bin/sh\necho started >> \"$(dirname \"$0\")/starts.txt\"\n");
        QFile::setPermissions(program + "/vornex", QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
        writeFile(program + "/data.txt", "old");
        writeFile(program + "/keep.txt", "untouched");
        RegistryWriteString(QStringLiteral("lastupdate"), QStringLiteral("main-1.tar"));
    }
    ~UpdateScriptTest() override {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
    }

    // Checks for the update, runs RunUpdate for a running child program, and ends the child
    // after a while; answers once the script started the program again.
    bool updateWhileTheProgramRuns(HttpsTestServer &server, bool expectOffer = true) {
        TSUMOptions o = options(server);
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        EXPECT_TRUE(child.waitForStarted());
        o.processId = child.processId();
        TSUM sum(o);
        EXPECT_EQ(sum.UpdateChk(), expectOffer);
        sum.RunUpdate();
        EXPECT_EQ(sink->shown.value(0).text,
                  QStringLiteral("アップデート後システムを再起動します"));
        // The script waits while the program runs: once it sleeps in its wait loop it has found
        // the program alive, and nothing may have changed yet.
        EXPECT_TRUE(waitFor([this] { return scriptWaits(download + "/update.sh"); }, 15000));
        EXPECT_EQ(readFile(program + "/data.txt"), QByteArray("old"));
        EXPECT_FALSE(QFile::exists(program + "/starts.txt"));
        child.terminate();
        child.waitForFinished();
        return waitFor([this] { return QFile::exists(program + "/starts.txt"); }, 15000);
    }

    // "lastupdate" as the next start of the program records it.
    QString lastupdateAfterRestart(HttpsTestServer &server) {
        TSUM restarted(options(server));
        return RegistryReadString(QStringLiteral("lastupdate"), QString());
    }

    QProcess child;
};

TEST_F(UpdateScriptTest, InstallsASignedPackageAndStartsTheProgramAgain) {
    const auto main =
        package("main-2.tar",
                {{"data.txt", "new"}, {"Report/01.fr3", "template"}, {"tool.sh", "#!/bin/sh\n"}});
    HttpsTestServer server(publish({"main-2.tar"}, {{"main-2.tar", main}}));
    ASSERT_TRUE(updateWhileTheProgramRuns(server));
    EXPECT_EQ(readFile(program + "/data.txt"), QByteArray("new"));
    EXPECT_EQ(readFile(program + "/Report/01.fr3"), QByteArray("template"));
    EXPECT_EQ(readFile(program + "/keep.txt"), QByteArray("untouched"));
    EXPECT_TRUE(QFile::permissions(program + "/tool.sh") & QFileDevice::ExeOther);
    EXPECT_EQ(readFile(program + "/starts.txt"), QByteArray("started\n"));
    EXPECT_EQ(lastupdateAfterRestart(server), QStringLiteral("main-2.tar"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("アップデート完了(main-2.tar)")));

    // No secret anywhere the update wrote: the script, its log, the action log, the downloads.
    const QByteArray privatePem = readFile(privateKey);
    ASSERT_FALSE(privatePem.isEmpty());
    const QByteArray keyBody = privatePem.split('\n').value(1);
    for (const QString &folder : {download, program}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray bytes = readFile(it.next());
            EXPECT_FALSE(bytes.contains("PRIVATE KEY")) << it.filePath().toStdString();
            EXPECT_FALSE(bytes.contains(keyBody)) << it.filePath().toStdString();
        }
    }
}

// Whatever goes wrong before the files are replaced or while they are, every old file stays or
// is put back, "lastupdate" keeps its value, and the program is started again.
TEST_F(UpdateScriptTest, AFailedUpdateLeavesTheOldFilesAndLastupdate) {
    const auto sign = [this](const QString &name, const QByteArray &bytes) {
        writeFile(root.filePath("raw/" + name), bytes);
        EXPECT_EQ(run(QStringLiteral("openssl"), {"pkeyutl", "-sign", "-rawin", "-inkey",
                                                  privateKey, "-in", root.filePath("raw/" + name),
                                                  "-out", root.filePath("raw/" + name + ".sig")}),
                  0);
        return std::pair{bytes, readFile(root.filePath("raw/" + name + ".sig"))};
    };
    // An archive whose member climbs out of the program folder, built by hand (the supplier's
    // script refuses it).
    const auto climbing = [&] {
        writeFile(root.filePath("evil/x.txt"), "outside");
        EXPECT_EQ(
            run(QStringLiteral("tar"), {"-C", root.filePath("evil"), "-P", "--transform",
                                        "s,^,../,", "-cf", root.filePath("evil.tar"), "x.txt"}),
            0);
        return sign(QStringLiteral("report2-evil.tar"), readFile(root.filePath("evil.tar")));
    };
    const auto linking = [&] {
        QDir().mkpath(root.filePath("link"));
        QFile::link(QStringLiteral("/etc/passwd"), root.filePath("link/data.txt"));
        EXPECT_EQ(run(QStringLiteral("tar"),
                      {"-C", root.filePath("link"), "-cf", root.filePath("link.tar"), "data.txt"}),
                  0);
        return sign(QStringLiteral("report2-link.tar"), readFile(root.filePath("link.tar")));
    };
    const auto main = package("main-2.tar", {{"data.txt", "new"}, {"zz/b.txt", "b"}});
    const struct {
        const char *what;
        QString report;
        std::function<std::pair<QByteArray, QByteArray>()> make;
        bool blockInstall; // "zz" in the program folder is a file, so zz/b.txt cannot go in
    } cases[] = {
        {"a signed report package that is no archive", "report2-bad.tar",
         [&] { return sign("report2-bad.tar", QByteArray(3000, 'x')); }, false},
        {"a member outside the program folder", "report2-evil.tar", climbing, false},
        {"a symbolic link", "report2-link.tar", linking, false},
        {"a file that cannot be replaced after others were", QString(), {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(program + "/starts.txt");
        QFile::remove(program + "/zz");
        QFile::remove(programFile(QStringLiteral("action.log")));
        if (c.blockInstall)
            writeFile(program + "/zz", "a file where a folder would go");
        sink->shown.clear();
        QStringList list{"main-2.tar"};
        QHash<QString, std::pair<QByteArray, QByteArray>> packages{{"main-2.tar", main}};
        if (!c.report.isEmpty()) {
            list << c.report;
            packages.insert(c.report, c.make());
        }
        HttpsTestServer server(publish(list, packages));
        ASSERT_TRUE(updateWhileTheProgramRuns(server));
        EXPECT_EQ(readFile(program + "/data.txt"), QByteArray("old"));
        EXPECT_EQ(readFile(program + "/keep.txt"), QByteArray("untouched"));
        EXPECT_FALSE(QFile::exists(root.filePath("x.txt")));
        EXPECT_FALSE(QFileInfo(program + "/data.txt").isSymLink());
        if (c.blockInstall)
            EXPECT_EQ(readFile(program + "/zz"), QByteArray("a file where a folder would go"));
        else
            EXPECT_FALSE(QFile::exists(program + "/zz"));
        EXPECT_EQ(lastupdateAfterRestart(server), QStringLiteral("main-1.tar"));
        EXPECT_TRUE(logLines().filter(QStringLiteral("アップデート失敗(main-2.tar)")).size() > 0);
    }
}

TEST_F(UpdateScriptTest, RunUpdateWithoutAListDoesNothingAfterItsMessage) {
    HttpsTestServer server(HttpsTestServer::Routes{});
    TSUM sum(options(server));
    sum.RunUpdate();
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown.first().text, QStringLiteral("アップデート後システムを再起動します"));
    EXPECT_FALSE(QFile::exists(download + "/update.sh"));
}

TEST_F(UpdateScriptTest, TheScriptListsEveryPackageInOrderQuoted) {
    HttpsTestServer server(HttpsTestServer::Routes{});
    TSUMOptions o = options(server);
    o.processId = 4242;
    TSUM sum(o);
    const QString script = sum.UpdateScript({"main.tar", "report2.tar"});
    EXPECT_TRUE(script.contains("PACKAGES=('main.tar' 'report2.tar')\n"));
    EXPECT_TRUE(script.contains("MAIN='main.tar'\n"));
    EXPECT_TRUE(script.contains("PID=4242\n"));
    // The program folder's quote closes and reopens the quoting; "$HOME" stays text.
    EXPECT_TRUE(script.contains("APP='" + QString(program).replace("'", "'\\''") + "'\n"));
    QByteArray output;
    writeFile(root.filePath("check.sh"), script.toUtf8());
    EXPECT_EQ(run(QStringLiteral("bash"), {"-n", root.filePath("check.sh")}, &output), 0)
        << output.toStdString();
}

} // namespace
} // namespace vornex
