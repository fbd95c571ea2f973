#pragma once

// One copy of the program per user. The first start takes a lock file in the user's runtime
// folder and listens on a local socket beside it; a later start of the same user finds the lock
// taken, and asks the first copy through that socket to bring its window forward.
//
// The lock does not age: a copy that has been running for days still holds it. A lock left by a
// copy that crashed (its process is gone) is taken over by the next start.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace vornex {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name`: the program's instance name ("FerncroftVornex"); the user's name is appended so
    // that each user of a machine has a copy of their own. `runtimeDir`: the user's private
    // folder for the lock and the socket; empty for the system's per-user runtime folder
    // (XDG_RUNTIME_DIR). Nothing is taken before tryAcquire.
    explicit SingleInstance(const QString &name, const QString &runtimeDir = QString(),
                            QObject *parent = nullptr);
    // Stops listening and releases the lock.
    ~SingleInstance() override;
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock without waiting. True: this process is the first copy; from now on it
    // listens for later starts and emits raiseRequested when one asks. False: another process
    // of this user holds the lock (or the runtime folder cannot be written).
    bool tryAcquire();
    bool isPrimary() const { return primary_; }

    // For a start that was refused: asks the first copy to bring its window forward, waiting at
    // most `timeoutMs` for the connection and for the request to be sent. True when the request
    // was handed to the first copy's socket.
    bool requestRaise(int timeoutMs = 3000) const;

    // "<name>-<user>", with characters other than letters, digits, '.', '_' and '-' replaced.
    QString instanceName() const { return instanceName_; }
    QString lockFilePath() const;
    // The socket path on Unix (in the runtime folder), the pipe name on Windows.
    QString serverName() const;

signals:
    // A later start asked this copy to come forward.
    void raiseRequested();

private:
    void acceptConnections();

    QString instanceName_;
    QString runtimeDir_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    bool primary_ = false;
};

} // namespace vornex
