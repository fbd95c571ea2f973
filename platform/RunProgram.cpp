/*
 * Launches a file as a process or, when it is not executable, through the desktop. RunProgram
 * checks that the file exists, picks the working folder, and then starts a detached process or
 * waits in a local event loop; splitParameters turns the parameter text into the argument list.
 */
#include "RunProgram.h"

#include "Common.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vornex {

QStringList splitParameters(const QString &parameters) {
    QStringList out;
    QString current;
    bool inQuotes = false;
    // Kept apart from current being empty, so that a quoted empty string still counts: a "b c" ""
    // gives a, then b c, then an empty argument.
    bool hasToken = false;
    for (const QChar c : parameters) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            hasToken = true;
        } else if (c.isSpace() && !inQuotes) {
            if (hasToken)
                out << current;
            current.clear();
            hasToken = false;
        } else {
            current += c;
            hasToken = true;
        }
    }
    if (hasToken)
        out << current;
    return out;
}

bool RunProgram(const QString &file, const QString &parameters, const QString &folder, bool hidden,
                bool wait) {
    Q_UNUSED(hidden);
    const QFileInfo info(file);
    if (!info.exists()) {
        const QString params = parameters.trimmed().isEmpty()
                                   ? parameters
                                   : QLatin1Char('"') + parameters + QLatin1Char('"');
        ShowError(QStringLiteral("指定されたプログラムまたはファイルが見つかりません\n\"") + file +
                  QStringLiteral("\" ") + params);
        return false;
    }
    const QString workDir = folder.isEmpty() ? programDir() : folder;
    if (!info.isExecutable() || info.isDir()) {
        // A document: the desktop opens it with its program; there is no process to wait for.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(splitParameters(parameters));
    process.setWorkingDirectory(workDir);
    if (!wait) {
        qint64 pid = 0;
        return process.startDetached(&pid);
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // finished is not emitted for a program that failed to start, so without this handler the loop
    // would not end. A crash does emit finished.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    process.start();
    // A start that failed at once has already called quit, which has no effect before exec;
    // entering the loop would then hang.
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        return false;
    loop.exec();
    // The exit code is not looked at: a program that crashed or returned an error was still
    // started.
    return process.error() != QProcess::FailedToStart;
}

} // namespace vornex
