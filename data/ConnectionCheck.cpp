/*
 * Tries a database connection and turns the outcome into a problem code and a Japanese sentence
 * for the user. checkConnection attaches and reads once; a DbError is sorted by
 * classifyConnectionProblem, refined by a TCP probe when the cause is still open, and worded by
 * connectionProblemMessage. The probe and the messages take host and port out of the connection
 * string through serverOf, portOf and hostOnly. connectThisPc runs the same check and, only when
 * it succeeds, stores first the password and then the ini entries.
 */
#include "ConnectionCheck.h"

#include "IniFile.h"
#include "Statement.h"

#include <ibase.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornex::db {

namespace {

// The refusal of a connection by a host that is up: ECONNREFUSED, or Winsock's WSAECONNREFUSED
// on a Windows server's client.
bool refused(const DbError &error) {
    return error.osErrors().contains(ECONNREFUSED) || error.osErrors().contains(10061);
}

// NoAnswer also covers a name that does not resolve and a socket that cannot be made, so only
// Refused changes the caller's verdict.
enum class PortAnswer { Open, Refused, NoAnswer };

// Whether `host` accepts a TCP connection on `port` within a few seconds: Firebird's client
// reports a refused connection and a host that does not answer alike.
PortAnswer probePort(const QString &host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name has to be looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                      &found) != 0)
        return PortAnswer::NoAnswer;
    PortAnswer answer = PortAnswer::NoAnswer;
    // The first address that opens or refuses settles the answer; a silent one costs up to 3
    // seconds and the next is tried, so a host whose IPv6 address is cut off can still answer on
    // IPv4.
    for (addrinfo *a = found; a && answer == PortAnswer::NoAnswer; a = a->ai_next) {
        // Non-blocking, so that connect returns at once with EINPROGRESS and the wait is bounded
        // by poll instead of the system's own, longer timeout.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                // ETIMEDOUT stands unless poll reports the socket, so a timeout never passes for
                // the 0 of success. A reported socket only means that the attempt has ended;
                // SO_ERROR tells how.
                error = ETIMEDOUT;
                if (::poll(&p, 1, 3000) == 1) {
                    socklen_t size = sizeof error;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                }
            }
        }
        ::close(fd);
        if (error == 0)
            answer = PortAnswer::Open;
        else if (error == ECONNREFUSED)
            answer = PortAnswer::Refused;
    }
    ::freeaddrinfo(found);
    return answer;
}

// The host of a server part without its port or brackets: "dbhost" of "dbhost/3051", "::1" of
// "[::1]/3051".
QString hostOnly(const QString &server) {
    // "[::1]/3051" has its bracket at 4, so three characters from 1 are taken: "::1". Without a
    // closing bracket the rest of the string is the host.
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        return close > 0 ? server.mid(1, close - 1) : server.mid(1);
    }
    // More than one colon without brackets is a bare IPv6 address: its last colon separates no
    // port, and the string is kept whole.
    const qsizetype at = std::max(server.lastIndexOf(u'/'), server.lastIndexOf(u':'));
    return at > 0 && server.count(u':') <= 1 ? server.left(at) : server;
}

} // namespace

// The order of the tests decides when an error carries several codes: encryption comes before the
// login, and a failed name lookup before the general network codes, where only the system's error
// number tells a closed port from a silent host.
ConnectionProblem classifyConnectionProblem(const DbError &error) {
    const auto has = [&error](std::intptr_t code) { return error.hasGdsCode(code); };
    if (has(isc_wirecrypt_incompatible) || has(isc_miss_wirecrypt) || has(isc_wirecrypt_key) ||
        has(isc_wirecrypt_plugin))
        return ConnectionProblem::EncryptionRefused;
    if (has(isc_login))
        return ConnectionProblem::LoginRefused;
    if (has(isc_no_priv))
        return ConnectionProblem::NoPermission;
    if (has(isc_net_lookup_err) || has(isc_host_unknown))
        return ConnectionProblem::ServerUnreachable;
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_net_connect_listen_err))
        return refused(error) ? ConnectionProblem::PortClosed
                              : ConnectionProblem::ServerUnreachable;
    // An I/O error counts as a missing file only with ENOENT or with no system error at all; one
    // that carries only EACCES, for example, ends as Other.
    if ((has(isc_io_error) || has(isc_io_open_err)) &&
        (error.osErrors().isEmpty() || error.osErrors().contains(ENOENT)))
        return ConnectionProblem::DatabaseMissing;
    return ConnectionProblem::Other;
}

QString serverOf(const QString &database) {
    const QString db = database.trimmed();
    if (!isRemoteDatabase(db))
        return {};
    const qsizetype scheme = db.indexOf(QLatin1String("://"));
    if (scheme > 0 && !db.startsWith(u'[')) {
        // "inet://dbhost:3051/path": the authority.
        const qsizetype slash = db.indexOf(u'/', scheme + 3);
        return db.mid(scheme + 3, slash < 0 ? -1 : slash - (scheme + 3));
    }
    // "dbhost:path", "dbhost/3051:path", "[::1]:path", "[::1]/3051:path".
    const qsizetype close = db.startsWith(u'[') ? db.indexOf(u']') : -1;
    // Searching from the closing bracket skips the colons of the address: in "[::1]/3051:path" the
    // bracket is at 4 and the colon found at 10, which gives "[::1]/3051".
    return db.left(db.indexOf(u':', close < 0 ? 0 : close));
}

int portOf(const QString &database) {
    const QString server = serverOf(database);
    // The port after the host: "dbhost/3051", "dbhost:3051" of a URL, "[::1]/3051"; a bracketed
    // address keeps its colons inside the brackets.
    const qsizetype close = server.lastIndexOf(u']');
    const qsizetype at = std::max(server.lastIndexOf(u'/'), server.lastIndexOf(u':'));
    // A separator counts only behind the bracket. "[::1]" has its last colon at 2, before the
    // bracket at 4, and gets the default; "[::1]/3051" has its slash at 5 and gives 3051.
    if (at > close && (close >= 0 || server.count(u':') <= 1)) {
        bool ok = false;
        const int port = server.mid(at + 1).toInt(&ok);
        // Text that is no number, 0 and anything above 65535 fall through to the default port.
        if (ok && port > 0 && port < 65536)
            return port;
    }
    return 3050;
}

QString connectionProblemMessage(ConnectionProblem problem, const ConnectionSettings &settings,
                                 const QString &detail) {
    const QString server = hostOnly(serverOf(settings.database));
    const QString path =
        isRemoteDatabase(settings.database)
            ? settings.database.trimmed().mid(serverOf(settings.database).size() + 1)
            : settings.database;
    switch (problem) {
    case ConnectionProblem::None:
        return QStringLiteral("接続できました。");
    case ConnectionProblem::ServerUnreachable:
        return QStringLiteral("サーバー「%1」に届きません。サーバーのパソコンの電源とネットワーク"
                              "の接続、接続先の名前（アドレス）を確かめてください。")
            .arg(server);
    case ConnectionProblem::PortClosed:
        return QStringLiteral("サーバー「%1」は見つかりましたが、ポート %2 "
                              "が閉じています。サーバーで Firebird が動いているか、"
                              "ファイアウォールでポート %2 が開いているかを確かめてください。")
            .arg(server)
            .arg(portOf(settings.database));
    case ConnectionProblem::LoginRefused:
        return QStringLiteral(
                   "利用者名またはパスワードが違います（利用者 %1）。"
                   "サーバーの設定で表示された利用者名とパスワードを入れ直してください。")
            .arg(settings.user);
    case ConnectionProblem::DatabaseMissing:
        return QStringLiteral("データベース「%1」がありません。接続先のパスを確かめてください。")
            .arg(path);
    case ConnectionProblem::EncryptionRefused:
        return QStringLiteral("通信の暗号化の設定がサーバーと合わないため、接続が拒否されました。"
                              "サーバーは暗号化した通信だけを受け付けます。暗号化を無効にする"
                              "設定をこのパソコンから外してください。");
    case ConnectionProblem::NoPermission:
        // A local file the file system will not let this program write (a read-only disk,
        // share, folder or file) is refused the same way as a user without rights.
        if (!isRemoteDatabase(settings.database) &&
            (!QFileInfo(settings.database).isWritable() ||
             !QFileInfo(QFileInfo(settings.database).absolutePath()).isWritable()))
            return QStringLiteral("データベースファイル「%1」に書き込めません。ファイルとその"
                                  "フォルダーが読み取り専用になっていないか確かめてください。")
                .arg(QDir::toNativeSeparators(settings.database));
        return QStringLiteral("利用者 %1 にはこのデータベースを使う権限がありません。"
                              "プログラム用の利用者（サーバーの設定で表示された利用者）で接続して"
                              "ください。")
            .arg(settings.user);
    case ConnectionProblem::Other:
        break;
    }
    return DbError::clerkMessage(DbErrorKind::ConnectionFailed, detail);
}

// Attaching, the encryption query and the first read share one try block, so a refused read of C30
// is classified and worded just like a failed attachment.
ConnectionCheck checkConnection(const ConnectionSettings &settings) {
    ConnectionCheck check;
    Connection connection;
    try {
        connection.open(settings);
        // An embedded connection has no wire to ask about. Any answer of a server other than
        // "TRUE" leaves `encrypted` false, and the success message then says that the traffic is
        // not encrypted.
        if (!connection.isEmbedded()) {
            Statement wire(connection, QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', "
                                                      "'WIRE_ENCRYPTED') FROM RDB$DATABASE"));
            check.encrypted = wire.singleValue().toString().trimmed() == QLatin1String("TRUE");
        }
        // Attaching needs no privilege; the program's first read does.
        Statement read(connection, QStringLiteral("SELECT COUNT(*) FROM C30"));
        // The count itself is dropped; what matters is whether the read throws.
        read.singleValue();
    } catch (const DbError &e) {
        check.problem = classifyConnectionProblem(e);
        // Firebird's client on Linux names no cause for a failed connect: ask the port itself.
        if (check.problem == ConnectionProblem::ServerUnreachable &&
            !e.hasGdsCode(isc_net_lookup_err) && !e.hasGdsCode(isc_host_unknown)) {
            // A failed name lookup is excluded above because there is no host to probe. The probe
            // can only turn the verdict into PortClosed; with Open or NoAnswer it stays
            // ServerUnreachable.
            const QString server = serverOf(settings.database);
            if (probePort(hostOnly(server), portOf(settings.database)) == PortAnswer::Refused)
                check.problem = ConnectionProblem::PortClosed;
        }
        check.detail = e.text();
        check.message = connectionProblemMessage(check.problem, settings, e.text());
        return check;
    }
    check.problem = ConnectionProblem::None;
    if (connection.isEmbedded())
        check.message = QStringLiteral("接続できました（このパソコンのデータベースファイル）。");
    else if (check.encrypted)
        check.message = QStringLiteral("接続できました。通信は暗号化されています。");
    else
        check.message = QStringLiteral(
            "接続できました。ただし通信は暗号化されていません。サーバーの設定で暗号化を"
            "必須にしてください（vornex-batch server-setup）。");
    return check;
}

} // namespace vornex::db

namespace vornex {

db::ConnectionCheck connectThisPc(const QString &programFolder,
                                  const db::ConnectionSettings &settings, CredentialStore &store,
                                  bool *storeFailed) {
    if (storeFailed)
        *storeFailed = false;
    db::ConnectionCheck check = db::checkConnection(settings);
    if (!check.ok())
        return check;
    // The password goes first because returning here still leaves vornex.ini untouched, so the
    // file never names a user whose password was not filed. The returned check is ok() even then;
    // only `storeFailed` tells. The name must match the one TDM::settingsFor reads.
    if (!store.write(QStringLiteral("database/") + settings.user, settings.password)) {
        if (storeFailed)
            *storeFailed = true;
        return check;
    }
    // TDM reads these entries back in ChangeDB and userName, so section and key names must stay
    // the same in both places.
    IniFile ini(QDir(programFolder).filePath(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), settings.database);
    ini.WriteString(QStringLiteral("database"), QStringLiteral("UserName"), settings.user);
    return check;
}

} // namespace vornex
