#pragma once

#include "Connection.h"
#include "Credentials.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vornex::test {

// The Firebird server that run-server-tests.sh starts for one run, as the script describes it in
// the environment (VORNEX_TEST_SERVER, VORNEX_TEST_SERVER_ADDRESS, VORNEX_TEST_SERVER_DIR,
// VORNEX_TEST_SERVER_PASSWORD and the passwords of the owner and the program's user). Outside
// the script there is no server and every server case skips; the script fails a run in which any
// case skipped.
//
// The server is set up as the office set-up leaves one: the test databases belong to the owner
// (ownerUser()), the program works as its own user (programUser()) with the rights the set-up
// grants, and the server opens databases in folder() only.
class TestServer {
public:
    // True under the script. The first call moves the passwords from the environment into a
    // MemoryCredentialStore ("database/<user>", SYSDBA's under passwordKey()), installs that store
    // as credentialStore(), where the program's own code looks for the password, and removes the
    // passwords from the environment.
    static bool isRunning();
    // The store holding the password. settings() reads it from here, so a case that installs a
    // credential store of its own does not lose the password; it puts this one back afterwards.
    static std::shared_ptr<CredentialStore> credentials();
    // The server by host name as a connection string names it before ":path": "localhost", or
    // "localhost/<port>" when the script had to use another port than 3050.
    static QString byName();
    // The same server by address and port: "127.0.0.1/3050".
    static QString byAddress();
    // "localhost:service_mgr": the server's service manager.
    static QString serviceManager();
    // A folder on this machine in which the server creates and opens databases.
    static QString folder();
    static QString passwordKey();
    // The program's user, "VXTEST", and the owner of the test databases, "VXTEST_OWNER".
    static QString programUser();
    static QString ownerUser();
    // The program's user on `server` ("localhost", "127.0.0.1/3050") and the database file
    // `path`, with the password from credentials().
    static db::ConnectionSettings settings(const QString &server, const QString &path,
                                           int lockTimeoutSeconds = 5);
    // The same as the owner, and as SYSDBA.
    static db::ConnectionSettings ownerSettings(const QString &server, const QString &path,
                                                int lockTimeoutSeconds = 5);
    static db::ConnectionSettings adminSettings(const QString &server, const QString &path,
                                                int lockTimeoutSeconds = 5);
    // The passwords into the environment of a test process started by this one.
    static void passOn(QProcessEnvironment &environment);
};

// Runs the program's schema scripts (make_table.sql, make_procedure.sql, make_view.sql,
// make_index.sql from $VORNEX_SOURCE_DIR/schema) on `connection` in that order, each file in one
// transaction, as a new database gets them. Throws db::ScriptError.
void buildSchema(db::Connection &connection);

// A fresh database with the program's schema on the server for one test: a copy of a template
// the owner built once per run, with the rights of the program's user granted as the office
// set-up grants them, in a folder of its own that disappears with the object.
class ServerDatabase {
public:
    // Throws db::DbError when the template cannot be built or copied.
    ServerDatabase();
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }
    // "localhost:/tmp/…/test.fdb" or "127.0.0.1/3050:/tmp/…/test.fdb".
    QString connectionString(const QString &server = TestServer::byName()) const;
    // As the program's user.
    db::ConnectionSettings settings(int lockTimeoutSeconds = 5,
                                    const QString &server = TestServer::byName()) const;
    void open(db::Connection &connection, int lockTimeoutSeconds = 5,
              const QString &server = TestServer::byName()) const;
    // As the owner (schema changes, backups), and as SYSDBA.
    db::ConnectionSettings ownerSettings() const;
    db::ConnectionSettings adminSettings() const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// The base of every server case: skips when no server is running.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// "vornex.ini" of a program folder naming `database` and the program's user.
void writeProgramIni(const QString &iniFile, const QString &database);

// `text` with the passwords masked, for failure messages that show a database's text.
std::string masked(const QString &text);

} // namespace vornex::test
