#include "KeychainCredentials.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace vornex {

namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts the job and waits in a local event loop until it has finished or the time is up. The
// results are copied inside the finished handler: the job deletes itself after finishing, and
// after a time-out it does so whenever the store answers, long after this call.
JobResult runJob(QKeychain::Job *job, int timeoutSeconds) {
    JobResult result;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&result, &loop](QKeychain::Job *done) {
        result.finished = true;
        result.error = done->error();
        result.errorString = done->errorString();
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            result.text = reader->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutSeconds * 1000, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    if (!result.finished)
        loop.exec();
    return result;
}

QString failureText(const JobResult &result) {
    if (!result.finished)
        return QStringLiteral("資格情報ストアが応答しません");
    return result.errorString.isEmpty()
               ? QStringLiteral("資格情報ストアのエラー %1").arg(int(result.error))
               : result.errorString;
}

} // namespace

std::optional<QString> KeychainCredentialStore::read(const QString &key) {
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    const JobResult result = runJob(job, timeoutSeconds_);
    if (result.finished && result.error == QKeychain::NoError) {
        lastError_.clear();
        return result.text;
    }
    lastError_ = result.finished && result.error == QKeychain::EntryNotFound ? QString()
                                                                             : failureText(result);
    return std::nullopt;
}

bool KeychainCredentialStore::write(const QString &key, const QString &secret) {
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    job->setTextData(secret);
    const JobResult result = runJob(job, timeoutSeconds_);
    const bool ok = result.finished && result.error == QKeychain::NoError;
    lastError_ = ok ? QString() : failureText(result);
    return ok;
}

bool KeychainCredentialStore::remove(const QString &key) {
    auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    const JobResult result = runJob(job, timeoutSeconds_);
    // Backends differ on a key that was never stored; either way it is gone now.
    const bool ok = result.finished && (result.error == QKeychain::NoError ||
                                        result.error == QKeychain::EntryNotFound);
    lastError_ = ok ? QString() : failureText(result);
    return ok;
}

} // namespace vornex
