#pragma once

#include "Credentials.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vornex {

// Where the error report goes. Installation settings: section [ErrorReport] of "vornex.ini"
// beside the executable (keys Server, Port, Account, Support, CaFile). The account is both the
// login and the sender address; its password is not a setting but lives in the credential
// store under "mail/" + account.
struct ErrorReportSettings {
    QString server;
    int port = 587;
    QString account;
    QString support; // the mailbox that receives the reports
    QString caFile;  // PEM file the server's certificate is checked against; empty: the system's
    // Answers whether the machine is online and, when asked to, tells the clerk when it is not.
    std::function<bool(bool show)> internetConnected;
    // Upper bounds for the mail exchange (see SmtpServer).
    int connectTimeoutSeconds = 20;
    int totalTimeoutSeconds = 120;
};

// The settings from "vornex.ini" (a relative CaFile is taken beside the executable; a missing
// or invalid Port is 587), with the operating system's connection state.
ErrorReportSettings readErrorReportSettings();

// The files mailed with a report, in this order, those that exist only: the log, then beside
// the executable "Error.SQL", "Seikyu.log", "Getsuji.log", the executable's name + ".ftp" and
// the executable's name + ".ini".
QStringList errorReportAttachments(const QString &logPath);

// Offers to mail the log of a run that did not end normally, with the diagnostic files, to
// the support mailbox, and answers true when it went out. Missing settings or password, no
// connection, the clerk's No and every failure of building or sending ("ERROR: " + reason)
// leave the log where it is, and every message but the No says where that is. The mailed
// copies of the log and of "Error.SQL" carry the failed statements' parameter types and
// lengths, never their values. Never throws.
bool SendErrorReport(const QString &logText, const QString &logPath);
bool SendErrorReport(const QString &logText, const QString &logPath,
                     const ErrorReportSettings &settings, CredentialStore &credentials);

// A diagnostic text as it may leave the office: the values of the parameter lines
// ("NAME (TYPE) = value") are replaced by "***" and the statements with their parameters
// filled in are left out. Lines outside those sections are kept as they are.
QString withoutStatementValues(const QString &text);

} // namespace vornex
