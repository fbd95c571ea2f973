#pragma once

#include "Connection.h"
#include "Credentials.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vornex::test {

// The Firebird server that run-server-tests.sh starts for one run, as the script describes it in
// the environment (VORNEX_TEST_SERVER, VORNEX_TEST_SERVER_ADDRESS, VORNEX_TEST_SERVER_DIR,
// VORNEX_TEST_SERVER_PASSWORD). Outside the script there is no server and every server case
// skips; the script fails a run in which any case skipped.
class TestServer {
public:
    // True under the script. The first call moves the SYSDBA password from the environment into
    // a MemoryCredentialStore under passwordKey(), installs that store as credentialStore(),
    // where the program's own code looks for the password, and removes the password from the
    // environment.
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
    // SYSDBA on `server` ("localhost", "127.0.0.1/3050") and the database file `path`, with the
    // password from credentials().
    static db::ConnectionSettings settings(const QString &server, const QString &path,
                                           int lockTimeoutSeconds = 5);
};

// Runs the program's schema scripts (make_table.sql, make_procedure.sql, make_view.sql,
// make_index.sql from $VORNEX_SOURCE_DIR/schema) on `connection` in that order, each file in one
// transaction, as a new database gets them. Throws db::ScriptError.
void buildSchema(db::Connection &connection);

// A fresh database with the program's schema on the server for one test: a copy of a template
// the server built once per run, in a folder of its own that disappears with the object.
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
    db::ConnectionSettings settings(int lockTimeoutSeconds = 5,
                                    const QString &server = TestServer::byName()) const;
    void open(db::Connection &connection, int lockTimeoutSeconds = 5,
              const QString &server = TestServer::byName()) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

// The base of every server case: skips when no server is running.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// `text` with the SYSDBA password masked, for failure messages that show a database's text.
std::string masked(const QString &text);

} // namespace vornex::test
