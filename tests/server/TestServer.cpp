/*
 * Supplies the server tests with credentials, connection settings and a database of their own.
 * TestServer::isRunning() has to run first, because it moves the passwords from the environment
 * into an in-memory store and the settings functions read them only from there; ServerTest::SetUp
 * makes that call before a test body starts. Each ServerDatabase is then a file copy of one
 * template, which the first use in the process has the server create, fill from the schema scripts
 * and grant rights on.
 */
#include "TestServer.h"

#include "Credentials.h"
#include "DbError.h"
#include "IniFile.h"
#include "ScriptRunner.h"
#include "ServerSetup.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace vornex::test {

namespace {

QString environment(const char *name) {
    return qEnvironmentVariable(name);
}

std::shared_ptr<MemoryCredentialStore> &serverStore() {
    static std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
    return store;
}

// A user without an entry gives an empty password, not an error, which is also what every user
// gets before isRunning() has filled the store.
QString storedPassword(const QString &user = QStringLiteral("SYSDBA")) {
    return serverStore()->read(QStringLiteral("database/") + user).value_or(QString());
}

// isRunning(), passOn() and masked() all loop over this table, so a password listed here is
// stored, handed on and masked alike. The user names must match those the settings functions use,
// since they form the store's keys, such as "database/VXTEST".
const char *const kPasswordVariables[][2] = {
    {"VORNEX_TEST_SERVER_PASSWORD", "SYSDBA"},
    {"VORNEX_TEST_SERVER_OWNER_PASSWORD", "VXTEST_OWNER"},
    {"VORNEX_TEST_SERVER_USER_PASSWORD", "VXTEST"},
};

} // namespace

bool TestServer::isRunning() {
    // The static makes this run once per process. A second pass would read the variables already
    // unset below and overwrite the stored passwords with empty ones.
    static const bool running = [] {
        if (environment("VORNEX_TEST_SERVER").isEmpty())
            return false;
        for (const auto &[variable, user] : kPasswordVariables) {
            serverStore()->write(QStringLiteral("database/") + QLatin1String(user),
                                 environment(variable));
            // Child processes started later no longer inherit the password; passOn() puts it back
            // for those that need it.
            qunsetenv(variable);
        }
        setCredentialStore(serverStore());
        return true;
    }();
    return running;
}

QString TestServer::byName() {
    return environment("VORNEX_TEST_SERVER");
}

QString TestServer::byAddress() {
    return environment("VORNEX_TEST_SERVER_ADDRESS");
}

QString TestServer::serviceManager() {
    return byName() + QStringLiteral(":service_mgr");
}

QString TestServer::folder() {
    return environment("VORNEX_TEST_SERVER_DIR");
}

std::shared_ptr<CredentialStore> TestServer::credentials() {
    return serverStore();
}

QString TestServer::passwordKey() {
    return QStringLiteral("database/SYSDBA");
}

QString TestServer::programUser() {
    return QStringLiteral("VXTEST");
}

QString TestServer::ownerUser() {
    return QStringLiteral("VXTEST_OWNER");
}

namespace {

db::ConnectionSettings settingsOf(const QString &user, const QString &server, const QString &path,
                                  int lockTimeoutSeconds) {
    return db::ConnectionSettings{
        server + QLatin1Char(':') + path, user, storedPassword(user), lockTimeoutSeconds, {}};
}

} // namespace

db::ConnectionSettings TestServer::settings(const QString &server, const QString &path,
                                            int lockTimeoutSeconds) {
    return settingsOf(programUser(), server, path, lockTimeoutSeconds);
}

db::ConnectionSettings TestServer::ownerSettings(const QString &server, const QString &path,
                                                 int lockTimeoutSeconds) {
    return settingsOf(ownerUser(), server, path, lockTimeoutSeconds);
}

db::ConnectionSettings TestServer::adminSettings(const QString &server, const QString &path,
                                                 int lockTimeoutSeconds) {
    return settingsOf(QStringLiteral("SYSDBA"), server, path, lockTimeoutSeconds);
}

// Sets the same variables that isRunning() removed, so a child process can fill its own store from
// them. The parameter hides the environment() helper here.
void TestServer::passOn(QProcessEnvironment &environment) {
    for (const auto &[variable, user] : kPasswordVariables)
        environment.insert(QLatin1String(variable), storedPassword(QLatin1String(user)));
}

void writeProgramIni(const QString &iniFile, const QString &database) {
    IniFile ini(iniFile);
    ini.WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), database);
    ini.WriteString(QStringLiteral("database"), QStringLiteral("UserName"),
                    TestServer::programUser());
}

void buildSchema(db::Connection &connection) {
    QString source = environment("VORNEX_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(VORNEX_SOURCE_DIR_DEFAULT);
    const QDir schema(source + QStringLiteral("/schema"));
    db::ScriptRunner runner(connection);
    // Tables come first because views and indexes are defined on them.
    for (const char *file :
         {"make_table.sql", "make_procedure.sql", "make_view.sql", "make_index.sql"})
        runner.runFile(schema.filePath(QString::fromLatin1(file)));
}

namespace {

// Built by the server on the first use in a run and kept for the run.
QString templatePath() {
    // If building throws, the static stays uninitialised and the next call tries again.
    static const QString path = [] {
        const QString file = QDir(TestServer::folder()).filePath(QStringLiteral("template.fdb"));
        db::Connection connection;
        connection.create(TestServer::ownerSettings(TestServer::byName(), file));
        buildSchema(connection);
        // Has to follow buildSchema(), as the rights are granted on existing objects; every copy
        // of the file then carries them.
        setup::grantProgramRights(connection, TestServer::programUser());
        return file;
    }(); // detached: the server has closed the file, a copy is complete
    return path;
}

} // namespace

ServerDatabase::ServerDatabase()
    : dir_(QDir(TestServer::folder()).filePath(QStringLiteral("test-XXXXXX"))) {
    if (!dir_.isValid())
        throw db::DbError(
            db::DbErrorKind::Other,
            QStringLiteral("作業フォルダーを作れません: %1").arg(TestServer::folder()));
    path_ = dir_.filePath(QStringLiteral("test.fdb"));
    // The first call of templatePath() builds the template here, so the first database of a run
    // takes longer than the rest.
    if (!QFile::copy(templatePath(), path_))
        throw db::DbError(db::DbErrorKind::Other,
                          QStringLiteral("テンプレートを複製できません: %1").arg(path_));
    // Group access lets a server running under another account of the file's group write to the
    // copy.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::WriteGroup);
}

QString ServerDatabase::connectionString(const QString &server) const {
    return server + QLatin1Char(':') + path_;
}

db::ConnectionSettings ServerDatabase::settings(int lockTimeoutSeconds,
                                                const QString &server) const {
    return TestServer::settings(server, path_, lockTimeoutSeconds);
}

db::ConnectionSettings ServerDatabase::ownerSettings() const {
    return TestServer::ownerSettings(TestServer::byName(), path_);
}

db::ConnectionSettings ServerDatabase::adminSettings() const {
    return TestServer::adminSettings(TestServer::byName(), path_);
}

void ServerDatabase::open(db::Connection &connection, int lockTimeoutSeconds,
                          const QString &server) const {
    connection.open(settings(lockTimeoutSeconds, server));
}

void ServerTest::SetUp() {
    if (!TestServer::isRunning())
        GTEST_SKIP() << "no Firebird server: run through tests/server/run-server-tests.sh";
}

std::string masked(const QString &text) {
    QString result = text;
    for (const auto &[variable, user] : kPasswordVariables) {
        const QString password = storedPassword(QLatin1String(user));
        // Replacing an empty string would match at every position and scatter the mark through the
        // text.
        if (!password.isEmpty())
            result.replace(password, QStringLiteral("<password>"));
    }
    return result.toStdString();
}

} // namespace vornex::test
