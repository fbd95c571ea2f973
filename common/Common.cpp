/*
 * Shows the program's message boxes, finds the files beside the executable, keeps the action log
 * and converts version texts, names, dates and numbers. The log's paths start from programDir(),
 * so a folder set with setProgramDir moves the log and its kept copies together.
 * WriteActionLog("START") sets aside a log found on disk, later calls append lines, and "END"
 * deletes the file, so a log still there at the next START comes from a run that did not reach
 * END.
 */
#include "Common.h"

#include "Errors.h"
#include "MessageSink.h"
#include "Sjis.h"
#include "VersionFields.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryFile>

#include <cmath>
#include <pwd.h>
#include <unistd.h>

namespace vornex {

namespace {

QString &programDirOverride() {
    static QString dir;
    return dir;
}

ErrorReportHandler &errorReportHandler() {
    static ErrorReportHandler handler;
    return handler;
}

} // namespace

int ShowInfo(const QString &text) {
    messageSink().show(MessageKind::Information, text);
    return kButtonYes;
}

int ShowError(const QString &text) {
    messageSink().show(MessageKind::Error, text);
    return kButtonYes;
}

int ShowWarning(const QString &text) {
    messageSink().show(MessageKind::Warning, text);
    return kButtonYes;
}

bool AskYesNo(const QString &text) {
    return messageSink().show(MessageKind::Question, text);
}

QString programDir() {
    // The override comes first, so it also wins while an application object exists.
    if (!programDirOverride().isEmpty())
        return programDirOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object (command-line tools, some tests) ask the kernel.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

void setProgramDir(const QString &dir) {
    programDirOverride() = dir;
}

QString programFile(const QString &name) {
    return QDir(programDir()).filePath(name);
}

bool programFolderWritable() {
    // The X's become a unique name, and the probe file is deleted when the object goes out of
    // scope. The flush matters: the byte may sit in Qt's buffer until then, and a full disk would
    // go unnoticed.
    QTemporaryFile probe(QDir(programDir()).filePath(QStringLiteral("vornex-write-check-XXXXXX")));
    return probe.open() && probe.write("x", 1) == 1 && probe.flush();
}

bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode) {
    // Asked before opening, because opening for writing creates the file. One that already existed
    // keeps the permissions it has.
    const bool existed = file.exists();
    if (!file.open(mode))
        return false;
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

namespace {

// A leftover log kept beside the executable until it is sent; the oldest beyond ten go.
QString keepLeftoverLog(const QString &path) {
    const QDir dir(programDir());
    const QString kept = dir.filePath(
        QStringLiteral("action-%1.log")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    // QFile::rename does not overwrite, so a log already kept under the same second has to go
    // first. If the rename fails, the log stays where it was and its old path is the answer.
    QFile::remove(kept);
    if (!QFile::rename(path, kept))
        return path;
    // The time stamp in the name sorts as text in time order, so reversed order puts the newest
    // first. With twelve logs, the one just kept included, indexes 10 and 11 are the two oldest
    // and are removed.
    const QStringList older =
        dir.entryList({QStringLiteral("action-*.log")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (qsizetype i = 10; i < older.size(); ++i)
        QFile::remove(dir.filePath(older[i]));
    return kept;
}

} // namespace

void setErrorReportHandler(ErrorReportHandler handler) {
    errorReportHandler() = std::move(handler);
}

void WriteActionLog(const QString &text) {
    QString line = text;
    // Each CR LF pair becomes the four visible characters \r\n, keeping the entry on one line.
    // This runs before trimming, so a pair at the end of the text stays visible too.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
    line = line.trimmed();
    const QString path = programFile(QStringLiteral("action.log"));
    if (line == QLatin1String("START")) {
        QFile old(path);
        if (!old.exists())
            return;
        if (!old.open(QIODevice::ReadOnly))
            throw VornexError(QStringLiteral("action.log を読めません: ") + old.errorString());
        const QString logText = fromSjis(old.readAll());
        old.close();
        // Kept under a name of its own before anything tries to send it: this run's log starts
        // afresh, and a report that cannot go out leaves the log where the clerk is told.
        const QString kept = keepLeftoverLog(path);
        // The text was read before the rename, so the handler needs no file access to get it.
        // Without a handler, or when it answers false, the file stays.
        if (errorReportHandler() && errorReportHandler()(logText, kept))
            QFile::remove(kept);
        return;
    }
    if (line == QLatin1String("END")) {
        QFile::remove(path);
        return;
    }
    QFile file(path);
    if (!openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append))
        throw VornexError(QStringLiteral("action.log に書き込めません: ") + file.errorString());
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QByteArray bytes = toSjis(stamp + QLatin1Char(' ') + line) + "\r\n";
    // A short write counts as a failure as well as an outright error.
    if (file.write(bytes) != bytes.size())
        throw VornexError(QStringLiteral("action.log に書き込めません: ") + file.errorString());
}

void WriteActionLogQuietly(const QString &text) {
    QString line = text;
    // Pairs are replaced first, so "a\r\nb" becomes "a b" with one space, not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(u'\n', u' ')
        .replace(u'\r', u' ');
    try {
        WriteActionLog(line);
    } catch (const std::exception &) {
    }
}

QString GetVersionInfoText(int index) {
    if (index < 0 || index >= int(std::size(version::kFields)))
        return {};
    QString value = QString::fromUtf8(version::kFields[index]) + QLatin1Char(' ');
    // Null characters go before the trim, so blanks that stood in front of them are trimmed as
    // well.
    value.remove(QChar(u'\0'));
    return value.trimmed();
}

QString GetLegalNotice() {
    return GetVersionInfoText(5);
}

QString GetUserNameEnv() {
    const QString env = qEnvironmentVariable("USERNAME");
    if (!env.isEmpty())
        return env;
    // Looks up the effective user of the process; USER is asked only when there is no such entry.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString GetComputerNameEnv() {
    const QString env = qEnvironmentVariable("COMPUTERNAME");
    if (!env.isEmpty())
        return env;
    return QSysInfo::machineHostName();
}

QDate YmdToDate(const QString &text) {
    // Each part falls back on its own: "2024" gives 2024-12-30, while "202402" gives 30 February,
    // which is no date and so ends as 1899-12-30.
    auto part = [&text](int from, int length, int fallback) {
        bool ok = false;
        const int value = text.mid(from, length).toInt(&ok);
        return ok ? value : fallback;
    };
    const int year = part(0, 4, 1899);
    const int month = part(4, 2, 12);
    const int day = part(6, 2, 30);
    // QDate accepts negative years, which a text such as "-123" would give, so the range is
    // checked here.
    if (year < 1 || year > 9999)
        return zeroDate();
    const QDate date(year, month, day);
    return date.isValid() ? date : zeroDate();
}

QString DateToYmd(const QDate &date) {
    if (!date.isValid())
        return {};
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// The limit 9.2e18 lies just under the largest 64-bit value, about 9.223e18, so llround gets only
// values it can represent. NaN and the infinities also answer 0.
std::int64_t RoundToInt(double x) {
    // Outside the range of a 64-bit integer there is no nearest integer to answer.
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18)
        return 0;
    return std::llround(x);
}

} // namespace vornex
