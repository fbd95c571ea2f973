/*
 * Offers to mail the logs of a run that ended abnormally to the support address set in the ini
 * file. The short SendErrorReport reads the settings and passes them with the credential store to
 * the long one, which checks settings, password and connection, asks the user, and then has the
 * mail built and sent. The log text in the body, the attached action log and Error.SQL go through
 * withoutStatementValues first, so SQL parameter values are masked. Failures end in a message that
 * names where the log is kept, and true is returned only after a send without an error.
 */
#include "ErrorReport.h"

#include "Common.h"
#include "IniFile.h"
#include "Internet.h"
#include "Sjis.h"
#include "SmtpMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vornex {

namespace {

const QString kSection = QStringLiteral("ErrorReport");

// The executable's name as the diagnostic files beside it are named: without ".exe" on
// Windows, the bare name elsewhere.
QString executableName() {
    // applicationFilePath needs an application object; before one exists, the path is taken from
    // the link to the running process.
    QString path = QCoreApplication::instance()
                       ? QCoreApplication::applicationFilePath()
                       : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// Appended to the error messages so that the user can still find the log when nothing was mailed.
QString whereKept(const QString &logPath) {
    return QStringLiteral("\r\n\r\n操作ログは次の場所に残しています:\r\n") +
           QDir::toNativeSeparators(logPath);
}

// Expects text already masked by the caller; nothing is hidden here.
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

// A file as it is mailed: the action log (Shift-JIS) and Error.SQL (UTF-8) without the
// statements' values; other files, and files with nothing to hide, byte for byte.
QByteArray mailedCopy(const QString &path, const QString &logPath, const QByteArray &bytes) {
    // The attachment list carries logPath unchanged, so comparing the strings is enough to
    // recognise the action log.
    if (path == logPath) {
        const QString text = fromSjis(bytes);
        const QString masked = withoutStatementValues(text);
        // With nothing masked the original bytes are returned, because decoding and encoding again
        // could alter bytes that do not convert cleanly.
        return masked == text ? bytes : toSjis(masked);
    }
    if (QFileInfo(path).fileName() == QLatin1String("Error.SQL")) {
        const QString text = QString::fromUtf8(bytes);
        const QString masked = withoutStatementValues(text);
        return masked == text ? bytes : masked.toUtf8();
    }
    return bytes;
}

// Builds and sends the report; answers the reason of a failure, empty on success.
QString buildAndSend(const QString &logText, const QString &logPath,
                     const ErrorReportSettings &settings, const QString &password) {
    MailMessage message;
    // One attachment that cannot be opened ends the whole report with its reason; no mail goes out
    // with a part of the files.
    for (const QString &path : errorReportAttachments(logPath)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("添付ファイルを読めません: ") + path + QStringLiteral(" (") +
                   file.errorString() + QStringLiteral(")");
        message.attachments.append(
            {QFileInfo(path).fileName(), mailedCopy(path, logPath, file.readAll())});
    }
    message.senderName = GetUserNameEnv() + QLatin1Char('@') + GetComputerNameEnv();
    message.senderAddress = settings.account;
    message.recipient = settings.support;
    message.subject = QStringLiteral("[ErrorLog]") + GetVersionInfoText(9) +
                      QStringLiteral(" Ver.") + GetVersionInfoText(3);
    // The body repeats the log as text, so it needs the same masking as the attached copy.
    message.body = reportBody(withoutStatementValues(logText));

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
    // A port outside 1 to 65535 falls back to 587, as a missing key does: 0 and 70000 both give
    // 587.
    if (settings.port <= 0 || settings.port > 65535)
        settings.port = 587;
    settings.account = ini.ReadString(kSection, QStringLiteral("Account"), QString()).trimmed();
    settings.support = ini.ReadString(kSection, QStringLiteral("Support"), QString()).trimmed();
    const QString caFile = ini.ReadString(kSection, QStringLiteral("CaFile"), QString()).trimmed();
    // A relative path is resolved against the program's folder, not the working directory; an
    // absolute one stays as it is. Empty must stay empty, since absoluteFilePath would turn it
    // into the folder itself.
    settings.caFile = caFile.isEmpty() ? QString() : QDir(programDir()).absoluteFilePath(caFile);
    // Held as a function in the settings so that a caller of the long SendErrorReport can supply
    // another check.
    settings.internetConnected = &IsInternetConnected;
    return settings;
}

// Builds the candidates in a fixed order and keeps those that exist as regular files, so a missing
// log is no error. Used both for the file names in the question and for the attachments.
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

// Walks the lines while remembering which section of a statement dump they belong to. Parameter
// lines keep name and type but lose the value, the expanded statement is dropped, and other lines
// pass unchanged. Text without such sections comes back identical, which mailedCopy relies on.
QString withoutStatementValues(const QString &text) {
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    // Captures the name and the bracketed type before the equals sign: "P1 (String 5) = abc" gives
    // "P1 (String 5)", and the line becomes "P1 (String 5) = ***".
    static const QRegularExpression parameter(QStringLiteral("^(\\S* \\([^()]*\\)) = "));
    enum class Section { Other, Parameters, Expanded } section = Section::Other;
    QStringList out;
    // CR LF and LF alike: the line ends are kept as they were.
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        // The carriage return is taken off for the comparisons below, which need the exact
        // heading, and put back on the lines written anew.
        const bool cr = raw.endsWith(u'\r');
        const QString line = cr ? raw.chopped(1) : raw;
        const QRegularExpressionMatch m = stamp.match(line);
        // A time stamp is optional; with one, start is 20 and the content begins after it, without
        // one the whole line is content.
        const qsizetype start = m.hasMatch() ? m.capturedLength() : 0;
        const QString content = line.mid(start);
        if (content == u"【パラメータ情報】") {
            section = Section::Parameters;
        } else if (content == u"【パラメータ展開】") {
            section = Section::Expanded;
            // The heading stays, followed by one line, under the same stamp, saying that the
            // expanded statement is not sent.
            out << raw
                << line.left(start) + QStringLiteral("（値を含むため送りません）") +
                       (cr ? QStringLiteral("\r") : QString());
            continue;
        } else if (content == QLatin1String("--") || content.startsWith(u"【")) {
            // A separator or another heading ends the section, and the line itself is kept below.
            section = Section::Other;
        } else if (section == Section::Parameters && !content.isEmpty()) {
            const QRegularExpressionMatch p = parameter.match(content);
            // A line without the name and type pattern, such as the second line of a value with a
            // line break, is replaced by *** as a whole.
            out << line.left(start) +
                       (p.hasMatch() ? p.captured(1) + QStringLiteral(" = ") : QString()) +
                       QStringLiteral("***") + (cr ? QStringLiteral("\r") : QString());
            continue;
        } else if (section == Section::Expanded) {
            // Dropped entirely: the expanded statement has the values inside its text, where no
            // pattern separates them.
            continue;
        }
        out << raw;
    }
    return out.join(u'\n');
}

bool SendErrorReport(const QString &logText, const QString &logPath) {
    try {
        return SendErrorReport(logText, logPath, readErrorReportSettings(), credentialStore());
    } catch (const std::exception &e) {
        // Reading the settings is the only step outside the inner guard.
        ShowError(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()) + whereKept(logPath));
    } catch (...) {
        ShowError(QStringLiteral("ERROR: エラー報告を送信できませんでした") + whereKept(logPath));
    }
    return false;
}

bool SendErrorReport(const QString &logText, const QString &logPath,
                     const ErrorReportSettings &settings, CredentialStore &credentials) {
    // Made before the try block because the handlers at the end use it too.
    const QString kept = whereKept(logPath);
    try {
        if (settings.server.isEmpty() || settings.account.isEmpty() || settings.support.isEmpty()) {
            ShowError(QStringLiteral("前回、プログラムが正常に終了しませんでした。\r\n"
                                     "エラー報告メールの設定がありません\r\n"
                                     "vornex.ini の [ErrorReport] に Server, Account, Support "
                                     "を設定してください") +
                      kept);
            return false;
        }
        // The password is not in the ini file; it is looked up under the account, so account "abc"
        // is read as "mail/abc".
        const std::optional<QString> password =
            credentials.read(QStringLiteral("mail/") + settings.account);
        if (!password) {
            ShowError(QStringLiteral("前回、プログラムが正常に終了しませんでした。\r\n"
                                     "エラー報告メールのパスワードが登録されていません\r\n"
                                     "アカウント: ") +
                      settings.account + kept);
            return false;
        }
        // An empty function would throw when called, so the standard check takes its place.
        const auto online = settings.internetConnected
                                ? settings.internetConnected
                                : std::function<bool(bool)>(&IsInternetConnected);
        if (!online(false)) {
            ShowError(QStringLiteral("前回、プログラムが正常に終了しませんでした。\r\n"
                                     "インターネットに接続されていないため、エラー報告を"
                                     "送信できません。") +
                      kept);
            return false;
        }
        QStringList names;
        for (const QString &path : errorReportAttachments(logPath))
            names << QFileInfo(path).fileName();
        // Asked last, once settings, password and connection are known to be there, so the user is
        // not asked about a mail that could not be sent. A refusal shows no further message, as
        // the question already names the log's place. The three texts are filled in by one arg
        // call, so a "%1" inside a file name is not replaced again.
        if (!AskYesNo(QStringLiteral("前回、プログラムが正常に終了しませんでした。\r\n"
                                     "エラー報告をサポート（%1）へメールで送信しますか？\r\n"
                                     "送るファイル: %2\r\n"
                                     "（失敗した処理の値は送らず、型と長さだけを送ります）\r\n"
                                     "送信しない場合、操作ログは次の場所に残ります:\r\n%3")
                          .arg(settings.support, names.join(QStringLiteral("、")),
                               QDir::toNativeSeparators(logPath))))
            return false;
        // An empty string means success here; any other text is the reason shown to the user.
        const QString error = buildAndSend(logText, logPath, settings, *password);
        if (error.isEmpty())
            return true;
        ShowError(QStringLiteral("ERROR: ") + error + kept);
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()) + kept);
    } catch (...) {
        ShowError(QStringLiteral("ERROR: エラー報告を送信できませんでした") + kept);
    }
    return false;
}

} // namespace vornex
