#pragma once

#include <QDate>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>

namespace vornex {

// Button codes the message boxes answer (the Windows values).
inline constexpr int kButtonYes = 6;
inline constexpr int kButtonNo = 7;

// Message boxes through the installed message sink. The first three offer the one button Yes
// and answer its code; AskYesNo is true only when Yes was pressed.
int ShowInfo(const QString &text);
int ShowError(const QString &text);
int ShowWarning(const QString &text);
bool AskYesNo(const QString &text);

// The folder of the executable, where the program keeps its ini files, logs and scripts.
// Tests point it elsewhere with setProgramDir; an empty text returns to the real folder.
QString programDir();
void setProgramDir(const QString &dir);
QString programFile(const QString &name); // programDir() + "/" + name
// True when a file can be created in programDir() (tried with a temporary file, so that a
// read-only disk or share, a full disk and missing rights all count).
bool programFolderWritable();

// Opens a log or settings file; one that did not exist is created readable and writable by its
// user only (it may hold names, addresses and the failed statements' values).
bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode);

// Appends "yyyy-mm-dd hh:nn:ss text" to "action.log" (Shift-JIS) beside the executable.
// "START" keeps a log left by a run that did not end normally as "action-yyyyMMdd-hhmmss.log"
// (the newest ten such logs are kept) and hands it to the error-report handler, which deletes
// it once it has been sent; "END" deletes the log. File errors raise VornexError.
void WriteActionLog(const QString &text);

// WriteActionLog for a diagnostic line that must not decide whether the work around it
// succeeds: several lines of text (a database's error text) become one, and a log that cannot
// be written is passed over.
void WriteActionLogQuietly(const QString &text);

// Receives the text and path of a leftover action log at "START" and answers true when the log
// has been sent (it is then deleted). The program installs the mailing error report; until then
// a leftover log is only kept.
using ErrorReportHandler = std::function<bool(const QString &logText, const QString &logPath)>;
void setErrorReportHandler(ErrorReportHandler handler);

// One field of the program's version information by its resource index (0 Comments ...
// 11 SpecialBuild), trimmed; empty for an index outside 0 to 11.
QString GetVersionInfoText(int index);
QString GetLegalNotice();

// USERNAME and COMPUTERNAME when set, else the login name and the host name.
QString GetUserNameEnv();
QString GetComputerNameEnv();

// "yyyymmdd" to a date; a missing or non-numeric part takes the part of 1899-12-30, and an
// impossible date answers 1899-12-30.
QDate YmdToDate(const QString &text);
// The date as "YYYYMMDD"; an invalid date answers an empty text.
QString DateToYmd(const QDate &date);
// The day the program's date values count from (date value 0).
inline QDate zeroDate() {
    return QDate(1899, 12, 30);
}

// Nearest integer, halves away from zero.
std::int64_t RoundToInt(double x);

} // namespace vornex
