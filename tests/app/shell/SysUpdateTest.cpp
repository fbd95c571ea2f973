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

#include <QCryptographicHash>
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

    // The detached signature of `bytes` by the supplier's key (or another key's file).
    QByteArray sign(const QByteArray &bytes, const QString &key = {}) {
        const QString file = root.filePath(QStringLiteral("signed-%1").arg(++signatures));
        writeFile(file, bytes);
        EXPECT_EQ(run(QStringLiteral("openssl"),
                      {"pkeyutl", "-sign", "-rawin", "-inkey", key.isEmpty() ? privateKey : key,
                       "-in", file, "-out", file + ".sig"}),
                  0);
        return readFile(file + ".sig");
    }

    // The manifest of `version` naming `names` (the main package first) with the hashes of the
    // bytes the supplier built (`built`, default the published ones), made and signed by the
    // supplier's script; answers the manifest and its signature.
    std::pair<QByteArray, QByteArray> manifest(const QString &version, const QStringList &names,
                                               const QHash<QString, QByteArray> &built) {
        const QString folder = root.filePath(QStringLiteral("manifest-%1").arg(++signatures));
        QStringList arguments{QStringLiteral(VORNEX_TEST_SOURCE_DIR) +
                                  "/scripts/make-update-manifest.sh",
                              privateKey, version};
        for (const QString &name : names) {
            writeFile(folder + "/" + name, built.value(name));
            arguments << folder + "/" + name;
        }
        QByteArray output;
        EXPECT_EQ(run(QStringLiteral("bash"), arguments, &output), 0) << output.toStdString();
        return {readFile(folder + "/lastupdate"), readFile(folder + "/lastupdate.sig")};
    }

    // Routes for a signed manifest of `version` over `names` (the main package first) and the
    // packages; a package's manifest hash is of `built` when given there, else of what is
    // published.
    HttpsTestServer::Routes
    publish(const QString &version, const QStringList &names,
            const QHash<QString, std::pair<QByteArray, QByteArray>> &packages,
            QHash<QString, QByteArray> built = {}) {
        for (auto it = packages.cbegin(); it != packages.cend(); ++it)
            if (!built.contains(it.key()))
                built.insert(it.key(), it.value().first);
        const auto [list, signature] = manifest(version, names, built);
        return routes(list, signature, packages);
    }
    static HttpsTestServer::Routes
    routes(const QByteArray &list, const QByteArray &signature,
           const QHash<QString, std::pair<QByteArray, QByteArray>> &packages) {
        HttpsTestServer::Routes routes;
        routes.insert("/vornex/lastupdate", {200, "text/plain", list});
        if (!signature.isEmpty())
            routes.insert("/vornex/lastupdate.sig", {200, "application/octet-stream", signature});
        for (auto it = packages.cbegin(); it != packages.cend(); ++it)
            routes.insert("/vornex/" + it.key().toUtf8(),
                          {200, "application/x-tar", it.value().first});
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
        o.programVersion = QStringLiteral("1.0.0.0");
        return o;
    }

    QStringList logLines() const { return test::actionLogLines(); }

    QTemporaryDir root;
    const QString program = root.filePath("program folder 'one' $HOME");
    const QString download = root.filePath("download");
    const QString privateKey = root.filePath("supplier.key");
    int signatures = 0;
    test::ScopedRecordingSink sink;
};

// --- What UpdateChk answers -------------------------------------------------------------------

// An update is offered only for a version above the installed one: the higher of the recorded
// "lastupdate" and the running program's own version. Nothing else is fetched otherwise.
TEST_F(SysUpdateTest, UpdateOfferedOnlyForAVersionAboveTheInstalledOne) {
    const auto main = package("main-2.tar", {{"data.txt", "new"}});
    const struct {
        const char *lastupdate; // nullptr: never recorded
        const char *program;    // the running program's version
        bool offered;
    } cases[] = {
        {nullptr, "1.0.0.0", true},      {"", "1.0.0.0", true},
        {"main-1.tar", "1.0.0.0", true}, // a name recorded by an earlier version: no version
        {"2.0.0.9", "1.0.0.0", true},    {"2.0.0.10", "1.0.0.0", false},
        {"2.0.1", "1.0.0.0", false},     {nullptr, "2.0.0.10", false}, // the same build replayed
        {"1.0", "3.0", false},                                         // an older build replayed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lastupdate ? c.lastupdate : "(none)") + " / " + c.program);
        HttpsTestServer server(publish("2.0.0.10", {"main-2.tar"}, {{"main-2.tar", main}}));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           root.filePath(QStringLiteral("store-%1").arg(qintptr(&c))));
        if (c.lastupdate)
            RegistryWriteString(QStringLiteral("lastupdate"), QString::fromUtf8(c.lastupdate));
        QFile::remove(download + "/main-2.tar");
        TSUMOptions o = options(server);
        o.programVersion = QString::fromUtf8(c.program);
        TSUM sum(o);
        EXPECT_EQ(sum.UpdateChk(), c.offered);
        EXPECT_EQ(QFile::exists(download + "/main-2.tar"), c.offered);
        EXPECT_EQ(server.requestTargets().contains("/vornex/main-2.tar"), c.offered);
        EXPECT_EQ(sum.webPath, server.url(QStringLiteral("/vornex")));
    }
}

TEST_F(SysUpdateTest, ReportPackagesAreTakenByTheReportFolderName) {
    const auto main = package("main.tar", {{"data.txt", "new"}});
    const auto report = package("report.tar", {{"Report/a.fr3", "r"}});
    const auto report2 = package("report2.tar", {{"Report2/a.fr3", "r2"}});
    HttpsTestServer server(
        publish("2.0", {"main.tar", "report.tar", "report2.tar"},
                {{"main.tar", main}, {"report.tar", report}, {"report2.tar", report2}}));
    TSUM sum(options(server)); // report folder "Report2"
    EXPECT_TRUE(sum.UpdateChk());
    // From the last line up; report.tar is never asked for.
    EXPECT_EQ(server.requestTargets(),
              QList<QByteArray>({"/vornex/lastupdate", "/vornex/lastupdate.sig",
                                 "/vornex/report2.tar", "/vornex/main.tar"}));
    EXPECT_FALSE(QFile::exists(download + "/report.tar"));
}

// The manifest must be signed by the trusted key as it lies on the server, and every package
// must be the one it names: a package that differs from its hash is deleted; without the main
// package there is no update, without a report package the update goes on without it. An old
// signed package served under the new name is such a package.
TEST_F(SysUpdateTest, OnlyTheSignedManifestsPackagesAreKept) {
    const auto main = package("main-2.tar", {{"data.txt", "new"}});
    const auto old = package("main-1.tar", {{"data.txt", "old"}});
    const auto report2 = package("report2-2.tar", {{"Report2/a.fr3", "r2"}});
    QByteArray tampered = main.first;
    tampered[600] = char(tampered[600] ^ 1);
    const QString otherKey = root.filePath("other.key");
    ASSERT_EQ(
        run(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", otherKey}), 0);
    const QStringList names{"main-2.tar", "report2-2.tar"};
    const QHash<QString, QByteArray> built{{"main-2.tar", main.first},
                                           {"report2-2.tar", report2.first}};
    const auto [list, signature] = manifest("2.0", names, built);
    QByteArray raised = list;
    raised.replace("version 2.0", "version 9.0");
    const struct {
        const char *what;
        QByteArray list;
        QByteArray signature;
        QByteArray main;
        QByteArray report;
        bool offered;
        bool mainKept;
        bool reportKept;
    } cases[] = {
        {"as built", list, signature, main.first, report2.first, true, true, true},
        {"main package changed", list, signature, tampered, report2.first, false, false, true},
        {"an older signed build under the new name", list, signature, old.first, report2.first,
         false, false, true},
        {"report package changed", list, signature, main.first, report2.first + "x", true, true,
         false},
        {"manifest without signature", list, {}, main.first, report2.first, false, false, false},
        {"manifest signed by another key", list, sign(list, otherKey), main.first, report2.first,
         false, false, false},
        {"manifest changed after signing", raised, signature, main.first, report2.first, false,
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(download + "/main-2.tar");
        QFile::remove(download + "/report2-2.tar");
        HttpsTestServer server(
            routes(c.list, c.signature,
                   {{"main-2.tar", {c.main, {}}}, {"report2-2.tar", {c.report, {}}}}));
        TSUM sum(options(server));
        EXPECT_EQ(sum.UpdateChk(), c.offered);
        EXPECT_EQ(QFile::exists(download + "/main-2.tar"), c.mainKept);
        EXPECT_EQ(QFile::exists(download + "/report2-2.tar"), c.reportKept);
    }
}

TEST_F(SysUpdateTest, NoUpdateWithoutATrustedServerOrAList) {
    const auto main = package("main.tar", {{"data.txt", "new"}});
    HttpsTestServer server(publish("2.0", {"main.tar"}, {{"main.tar", main}}));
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

// A signed manifest naming something that is no package name is refused whole: nothing is
// fetched after it.
TEST_F(SysUpdateTest, AManifestWithANameThatCouldLeaveTheDownloadFolderIsRefused) {
    const auto main = package("main.tar", {{"data.txt", "new"}});
    const QByteArray hash =
        QCryptographicHash::hash(main.first, QCryptographicHash::Sha256).toHex();
    for (const QByteArray &name : {QByteArray("../Report2.tar"), QByteArray("Report2 x.tar"),
                                   QByteArray("$(id)Report2.tar")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray list = "version 2.0\n" + hash + "  main.tar\n" + hash + "  " + name + "\n";
        HttpsTestServer server(routes(list, sign(list), {{"main.tar", main}}));
        TSUM sum(options(server));
        EXPECT_FALSE(sum.UpdateChk());
        EXPECT_EQ(server.requestTargets(),
                  QList<QByteArray>({"/vornex/lastupdate", "/vornex/lastupdate.sig"}));
    }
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
        RegistryWriteString(QStringLiteral("lastupdate"), QStringLiteral("1.0.0.0"));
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
    HttpsTestServer server(publish("2.0.0.0", {"main-2.tar"}, {{"main-2.tar", main}}));
    ASSERT_TRUE(updateWhileTheProgramRuns(server));
    EXPECT_EQ(readFile(program + "/data.txt"), QByteArray("new"));
    EXPECT_EQ(readFile(program + "/Report/01.fr3"), QByteArray("template"));
    EXPECT_EQ(readFile(program + "/keep.txt"), QByteArray("untouched"));
    EXPECT_TRUE(QFile::permissions(program + "/tool.sh") & QFileDevice::ExeOther);
    EXPECT_EQ(readFile(program + "/starts.txt"), QByteArray("started\n"));
    EXPECT_EQ(lastupdateAfterRestart(server), QStringLiteral("2.0.0.0"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("アップデート完了(2.0.0.0)")));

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
    const auto asPackage = [](const QString &, const QByteArray &bytes) {
        return std::pair{bytes, QByteArray()};
    };
    // An archive whose member climbs out of the program folder, built by hand (the supplier's
    // script refuses it).
    const auto climbing = [&] {
        writeFile(root.filePath("evil/x.txt"), "outside");
        EXPECT_EQ(
            run(QStringLiteral("tar"), {"-C", root.filePath("evil"), "-P", "--transform",
                                        "s,^,../,", "-cf", root.filePath("evil.tar"), "x.txt"}),
            0);
        return asPackage(QStringLiteral("report2-evil.tar"), readFile(root.filePath("evil.tar")));
    };
    const auto linking = [&] {
        QDir().mkpath(root.filePath("link"));
        QFile::link(QStringLiteral("/etc/passwd"), root.filePath("link/data.txt"));
        EXPECT_EQ(run(QStringLiteral("tar"),
                      {"-C", root.filePath("link"), "-cf", root.filePath("link.tar"), "data.txt"}),
                  0);
        return asPackage(QStringLiteral("report2-link.tar"), readFile(root.filePath("link.tar")));
    };
    const auto main = package("main-2.tar", {{"data.txt", "new"}, {"zz/b.txt", "b"}});
    const struct {
        const char *what;
        QString report;
        std::function<std::pair<QByteArray, QByteArray>()> make;
        bool blockInstall; // "zz" in the program folder is a file, so zz/b.txt cannot go in
    } cases[] = {
        {"a signed report package that is no archive", "report2-bad.tar",
         [&] { return asPackage("report2-bad.tar", QByteArray(3000, 'x')); }, false},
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
        HttpsTestServer server(publish("2.0.0.0", list, packages));
        ASSERT_TRUE(updateWhileTheProgramRuns(server));
        EXPECT_EQ(readFile(program + "/data.txt"), QByteArray("old"));
        EXPECT_EQ(readFile(program + "/keep.txt"), QByteArray("untouched"));
        EXPECT_FALSE(QFile::exists(root.filePath("x.txt")));
        EXPECT_FALSE(QFileInfo(program + "/data.txt").isSymLink());
        if (c.blockInstall)
            EXPECT_EQ(readFile(program + "/zz"), QByteArray("a file where a folder would go"));
        else
            EXPECT_FALSE(QFile::exists(program + "/zz"));
        EXPECT_EQ(lastupdateAfterRestart(server), QStringLiteral("1.0.0.0"));
        EXPECT_TRUE(logLines().filter(QStringLiteral("アップデート失敗(2.0.0.0)")).size() > 0);
    }
}

// The install cut off after every one of its steps (each new file written beside its target,
// the journal's commit, each rename), and the program started again: the program folder then
// holds the old program or the new one, whole, never a mix, and "lastupdate" says which.
TEST_F(UpdateScriptTest, AnInstallKilledAtAnyStepLeavesTheOldOrTheNewProgram) {
    const QHash<QString, QByteArray> next{
        {"vornex", "#!/bin/sh\necho started new >> \"$(dirname \"$0\")/starts.txt\"\n"},
        {"data.txt", "new"},
        {"Report/01.fr3", "template"},
        {"schema/make_table.sql", "CREATE TABLE X (A INTEGER);"},
        {"tool.sh", "#!/bin/sh\n"}};
    const auto main = package("main-2.tar", next);
    HttpsTestServer server(publish("2.0.0.0", {"main-2.tar"}, {{"main-2.tar", main}}));
    const QHash<QString, QByteArray> previous{{"vornex", readFile(program + "/vornex")},
                                              {"data.txt", "old"}};
    // A process id no process can have: the script finds the program ended at once.
    const qint64 gone = readFile("/proc/sys/kernel/pid_max").trimmed().toLongLong() + 1;
    const int steps = 2 * int(next.size()) + 1;
    for (int stopAt = 1; stopAt <= steps + 1; ++stopAt) {
        SCOPED_TRACE(stopAt);
        // The old program, as before the update.
        for (const QString &name : next.keys())
            QFile::remove(program + "/" + name);
        for (auto it = previous.cbegin(); it != previous.cend(); ++it)
            writeFile(program + "/" + it.key(), it.value());
        QFile::setPermissions(program + "/vornex", QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
        QFile::remove(program + "/starts.txt");
        RegistryWriteString(QStringLiteral("lastupdate"), QStringLiteral("1.0.0.0"));

        TSUMOptions o = options(server);
        o.processId = gone;
        {
            TSUM sum(o);
            ASSERT_TRUE(sum.UpdateChk());
            qputenv("VORNEX_UPDATE_STOP_AT", QByteArray::number(stopAt));
            sum.RunUpdate();
            qunsetenv("VORNEX_UPDATE_STOP_AT");
        }
        // The script ends: killed at the step, or done and the program started again.
        const QByteArray script =
            QFileInfo(download + "/update.sh").absoluteFilePath().toLocal8Bit();
        EXPECT_TRUE(waitFor(
            [&] {
                for (const QString &pid :
                     QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    if (readFile("/proc/" + pid + "/cmdline").split('\0').contains(script) &&
                        procStat(pid).value(0) != QLatin1String("Z"))
                        return false;
                return true;
            },
            20000));

        // The next start of the program settles the install before anything else.
        TSUM started(o);
        QStringList left;
        QDirIterator it(program, {QStringLiteral("*.vornex-new")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        const bool isNew = readFile(program + "/data.txt") == "new";
        const QHash<QString, QByteArray> &expected = isNew ? next : previous;
        for (auto file = expected.cbegin(); file != expected.cend(); ++file)
            EXPECT_EQ(readFile(program + "/" + file.key()), file.value())
                << file.key().toStdString();
        if (!isNew) {
            for (const QString &name : next.keys()) {
                if (!previous.contains(name)) {
                    EXPECT_FALSE(QFile::exists(program + "/" + name)) << name.toStdString();
                }
            }
        }
        EXPECT_EQ(RegistryReadString(QStringLiteral("lastupdate"), QString()),
                  isNew ? QStringLiteral("2.0.0.0") : QStringLiteral("1.0.0.0"));
        // Killed while the new files were written: undone; from the journal's commit on: done.
        EXPECT_EQ(isNew, stopAt > int(next.size())) << "stopped at step " << stopAt;
        EXPECT_EQ(started.UpdateFinishedAtStart, isNew && stopAt <= steps);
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
    const QString script = sum.UpdateScript({"main.tar", "report2.tar"}, "2.0.0.0");
    EXPECT_TRUE(script.contains("PACKAGES=('main.tar' 'report2.tar')\n"));
    EXPECT_TRUE(script.contains("MAIN='main.tar'\n"));
    EXPECT_TRUE(script.contains("VERSION='2.0.0.0'\n"));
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
