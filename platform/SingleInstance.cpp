#include "SingleInstance.h"

#include "Common.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace vornex {

namespace {

// What a later start sends; anything else on the socket is ignored.
constexpr char kRaiseRequest[] = "raise\n";

QString safeFileNamePart(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        out.append(plain ? c : QLatin1Char('_'));
    }
    return out;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &runtimeDir, QObject *parent)
    : QObject(parent), instanceName_(safeFileNamePart(name + QLatin1Char('-') + GetUserNameEnv())),
      runtimeDir_(runtimeDir.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                      : runtimeDir) {}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

QString SingleInstance::lockFilePath() const {
    return QDir(runtimeDir_).filePath(instanceName_ + QStringLiteral(".lock"));
}

QString SingleInstance::serverName() const {
#ifdef Q_OS_WIN
    return instanceName_;
#else
    // A bare name would put the socket into the shared temporary folder, where another user
    // could take the name first; the runtime folder is the user's own.
    return QDir(runtimeDir_).filePath(instanceName_ + QStringLiteral(".sock"));
#endif
}

bool SingleInstance::tryAcquire() {
    if (primary_)
        return true;
    if (!QDir().mkpath(runtimeDir_))
        return false;
    lock_ = std::make_unique<QLockFile>(lockFilePath());
    // Never stale by age: the first copy may run for weeks. A lock whose process is gone is
    // still recognised as stale by QLockFile and taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    primary_ = true;

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, no other copy listens: a socket file still there is from a copy that
    // crashed.
    QLocalServer::removeServer(serverName());
    if (server_->listen(serverName()))
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    else
        WriteActionLogQuietly(QStringLiteral("二重起動チェック:待ち受けできません ") +
                              server_->errorString());
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequests = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == QByteArray(kRaiseRequest))
                    emit raiseRequested();
            }
            // A peer that sends no line ending must not make us hold its bytes forever.
            if (socket->bytesAvailable() > 64)
                socket->abort();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequests);
        readRequests(); // bytes that came with the connection
        // A peer that already went away sends no "disconnected" any more.
        if (socket->state() == QLocalSocket::UnconnectedState)
            socket->deleteLater();
    }
}

bool SingleInstance::requestRaise(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace vornex
