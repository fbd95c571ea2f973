#include "ErrorReport.h"

#include "Common.h"
#include "IniFile.h"
#include "Internet.h"
#include "SmtpMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vornex {

namespace {

const QString kSection = QStringLiteral("ErrorReport");

// The executable's name as the diagnostic files beside it are named: without ".exe" on
// Windows, the bare name elsewhere.
QString executableName() {
    QString path = QCoreApplication::instance()
                       ? QCoreApplication::applicationFilePath()
                       : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString reportBody(const QString &logText) {
    const QString user = GetUserNameEnv();
    const QString computer = GetComputerNameEnv();
    const QString br = QStringLiteral("\r\n");
    return QStringLiteral("※異常終了を検知しました！！\r\n\r\nHOSTNAME:") + computer + br +
           QStringLiteral("USERNAME:") + user + br + br + QStringLiteral("--") + br + br + logText +
           br + br + QStringLiteral("--") + br + GetVersionInfoText(9) + br + QStringLiteral("(") +
           GetVersionInfoText(7) + QStringLiteral(")") + br + QStringLiteral(" Ver.") +
           GetVersionInfoText(3) + br + QStringLiteral("(C)") + GetLegalNotice();
}

// Builds and sends the report; answers the reason of a failure, empty on success.
QString buildAndSend(const QString &logText, const QString &logPath,
                     const ErrorReportSettings &settings, const QString &password) {
    MailMessage message;
    for (const QString &path : errorReportAttachments(logPath)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("添付ファイルを読めません: ") + path + QStringLiteral(" (") +
                   file.errorString() + QStringLiteral(")");
        message.attachments.append({QFileInfo(path).fileName(), file.readAll()});
    }
    message.senderName = GetUserNameEnv() + QLatin1Char('@') + GetComputerNameEnv();
    message.senderAddress = settings.account;
    message.recipient = settings.support;
    message.subject = QStringLiteral("[ErrorLog]") + GetVersionInfoText(9) +
                      QStringLiteral(" Ver.") + GetVersionInfoText(3);
    message.body = reportBody(logText);

    SmtpServer server;
    server.host = settings.server;
    server.port = settings.port;
    server.user = settings.account;
    server.password = password;
    server.caFile = settings.caFile;
    server.clientName = GetVersionInfoText(4) + QLatin1Char('_') + GetVersionInfoText(3);
    server.connectTimeoutSeconds = settings.connectTimeoutSeconds;
    server.totalTimeoutSeconds = settings.totalTimeoutSeconds;
    return sendMail(server, message);
}

} // namespace

ErrorReportSettings readErrorReportSettings() {
    const IniFile ini(programFile(QStringLiteral("vornex.ini")));
    ErrorReportSettings settings;
    settings.server = ini.ReadString(kSection, QStringLiteral("Server"), QString()).trimmed();
    settings.port = ini.ReadInteger(kSection, QStringLiteral("Port"), 587);
    if (settings.port <= 0 || settings.port > 65535)
        settings.port = 587;
    settings.account = ini.ReadString(kSection, QStringLiteral("Account"), QString()).trimmed();
    settings.support = ini.ReadString(kSection, QStringLiteral("Support"), QString()).trimmed();
    const QString caFile = ini.ReadString(kSection, QStringLiteral("CaFile"), QString()).trimmed();
    settings.caFile = caFile.isEmpty() ? QString() : QDir(programDir()).absoluteFilePath(caFile);
    settings.internetConnected = &IsInternetConnected;
    return settings;
}

QStringList errorReportAttachments(const QString &logPath) {
    const QString exe = programFile(executableName());
    const QStringList candidates = {logPath,
                                    programFile(QStringLiteral("Error.SQL")),
                                    programFile(QStringLiteral("Seikyu.log")),
                                    programFile(QStringLiteral("Getsuji.log")),
                                    exe + QStringLiteral(".ftp"),
                                    exe + QStringLiteral(".ini")};
    QStringList existing;
    for (const QString &path : candidates) {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            existing.append(path);
    }
    return existing;
}

void SendErrorReport(const QString &logText, const QString &logPath) {
    try {
        SendErrorReport(logText, logPath, readErrorReportSettings(), credentialStore());
    } catch (const std::exception &e) {
        // Reading the settings is the only step outside the inner guard.
        ShowError(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("ERROR: エラー報告を送信できませんでした"));
    }
}

void SendErrorReport(const QString &logText, const QString &logPath,
                     const ErrorReportSettings &settings, CredentialStore &credentials) {
    try {
        const auto online = settings.internetConnected
                                ? settings.internetConnected
                                : std::function<bool(bool)>(&IsInternetConnected);
        if (!online(true))
            return;
        if (settings.server.isEmpty() || settings.account.isEmpty() || settings.support.isEmpty()) {
            ShowError(QStringLiteral("エラー報告メールの設定がありません\r\n"
                                     "vornex.ini の [ErrorReport] に Server, Account, Support "
                                     "を設定してください"));
            return;
        }
        const std::optional<QString> password =
            credentials.read(QStringLiteral("mail/") + settings.account);
        if (!password) {
            ShowError(QStringLiteral("エラー報告メールのパスワードが登録されていません\r\n"
                                     "アカウント: ") +
                      settings.account);
            return;
        }
        const QString error = buildAndSend(logText, logPath, settings, *password);
        if (!error.isEmpty())
            ShowError(QStringLiteral("ERROR: ") + error);
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("ERROR: エラー報告を送信できませんでした"));
    }
}

} // namespace vornex
