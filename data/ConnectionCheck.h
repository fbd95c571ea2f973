#pragma once

// Trying a connection as a PC of the office would make it, and saying plainly what is wrong when
// it fails: the server cannot be reached, its port is closed, the user or password is wrong, the
// database is missing, the server refused the client's encryption, or the user may not use the
// database. Used by `vornex-batch connect` and the settings.

#include "Connection.h"
#include "Credentials.h"
#include "DbError.h"

#include <QString>

namespace vornex::db {

enum class ConnectionProblem {
    None,
    // No answer from the host: its name is unknown, it is switched off or cut off the network.
    ServerUnreachable,
    // The host answered but nothing listens on the database port (server stopped, firewall).
    PortClosed,
    // The server does not know the user or the password is wrong.
    LoginRefused,
    // No database file at the path given.
    DatabaseMissing,
    // The client and the server do not agree on the encryption of the traffic (one requires it,
    // the other refuses it).
    EncryptionRefused,
    // Attached, but the user may not read the program's tables (not the database's owner).
    NoPermission,
    // Anything else; the database's own text tells more.
    Other,
};

// The problem behind a failed attachment or a refused first read, from its GDS codes and the
// operating system's error number.
ConnectionProblem classifyConnectionProblem(const DbError &error);

// The Japanese sentence for the user, naming the server, the user or the database as they were
// given in `settings` (never the password). `detail` (the database's text) follows for Other.
QString connectionProblemMessage(ConnectionProblem problem, const ConnectionSettings &settings,
                                 const QString &detail = {});

struct ConnectionCheck {
    ConnectionProblem problem = ConnectionProblem::Other;
    // True when the traffic to the server is encrypted (always false for a local file, where
    // there is no traffic to encrypt).
    bool encrypted = false;
    // The sentence for the user: what is wrong, or that the connection works and whether its
    // traffic is encrypted.
    QString message;
    // The database's own text of the failure, for the log; empty on success.
    QString detail;
    bool ok() const { return problem == ConnectionProblem::None; }
};

// Attaches with `settings`, asks the server whether the traffic is encrypted and reads the
// program's control table (C30) once, then detaches. Never throws.
ConnectionCheck checkConnection(const ConnectionSettings &settings);

// The server part of a connection string ("dbhost", "dbhost/3051"), and its port (3050 when the
// string names none). Empty for a local file.
QString serverOf(const QString &database);
int portOf(const QString &database);

} // namespace vornex::db

namespace vornex {

// One PC of the office (`vornex-batch connect`, the settings): tries `settings`; when the
// connection works, names the database and the user in "vornex.ini" of `programFolder`
// ("database"/"DatabaseName", "database"/"UserName") and files the password in `store` under
// "database/" + user, where the data module looks for it. When it fails nothing is changed, so a
// working set-up is never replaced by a broken one; when only the store refuses the password,
// `storeFailed` says so and vornex.ini is left as it was too.
db::ConnectionCheck connectThisPc(const QString &programFolder,
                                  const db::ConnectionSettings &settings, CredentialStore &store,
                                  bool *storeFailed = nullptr);

} // namespace vornex
