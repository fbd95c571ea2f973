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

// Mails the log of a run that did not end normally, with the diagnostic files, to the support
// mailbox. Runs at start without asking: when offline the clerk sees the connection message;
// missing settings or password, and every failure of building or sending ("ERROR: " + reason),
// are shown as error boxes. Never throws; the caller deletes the log in any case.
void SendErrorReport(const QString &logText, const QString &logPath);
void SendErrorReport(const QString &logText, const QString &logPath,
                     const ErrorReportSettings &settings, CredentialStore &credentials);

} // namespace vornex
