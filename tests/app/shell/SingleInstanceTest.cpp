// One copy of the program per user: the lock, the local socket through which a refused start
// asks the first copy to come forward, and the message of the refused start.
#include "SingleInstance.h"
#include "Common.h"
#include "RecordingMessageSink.h"
#include "menu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace vornex {
namespace {

const QString kName = QStringLiteral("FerncroftVornex");
// Set for the child process of CrashedCopy: the runtime folder in which it holds the lock.
const char kChildEnv[] = "VORNEX_SHELL_TEST_HOLD_LOCK";

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

TEST(SingleInstanceTest, SecondStartIsRefusedAndAsksTheFirstToComeForward) {
    QTemporaryDir runtime;
    SingleInstance first(kName, runtime.path());
    ASSERT_TRUE(first.tryAcquire());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    test::ScopedRecordingSink sink;
    SingleInstance second(kName, runtime.path());
    EXPECT_FALSE(CheckSingleInstance(second));

    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_EQ(sink->shown[0].text, QStringLiteral("すでに起動されています。"));
    EXPECT_TRUE(raised.wait(10000));
    EXPECT_EQ(raised.size(), 1);
    EXPECT_TRUE(first.isPrimary());
    EXPECT_FALSE(second.isPrimary());
}

TEST(SingleInstanceTest, FirstStartShowsNothing) {
    QTemporaryDir runtime;
    test::ScopedRecordingSink sink;
    SingleInstance first(kName, runtime.path());
    EXPECT_TRUE(CheckSingleInstance(first));
    EXPECT_TRUE(sink->shown.isEmpty());
}

TEST(SingleInstanceTest, LockOfALongRunningCopyDoesNotAge) {
    QTemporaryDir runtime;
    SingleInstance first(kName, runtime.path());
    ASSERT_TRUE(first.tryAcquire());
    // The first copy has been running for two days.
    QFile lock(first.lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                 QFileDevice::FileModificationTime));
    lock.close();

    SingleInstance second(kName, runtime.path());
    EXPECT_FALSE(second.tryAcquire());
}

TEST(SingleInstanceTest, EndedCopyReleasesTheLock) {
    QTemporaryDir runtime;
    {
        SingleInstance first(kName, runtime.path());
        ASSERT_TRUE(first.tryAcquire());
    }
    SingleInstance next(kName, runtime.path());
    EXPECT_TRUE(next.tryAcquire());
}

TEST(SingleInstanceTest, EachUserHasACopyOfTheirOwn) {
    QTemporaryDir runtime; // the same folder for both, to show the names keep them apart
    std::unique_ptr<SingleInstance> clerk, manager;
    {
        ScopedEnv user("USERNAME", "clerk");
        clerk = std::make_unique<SingleInstance>(kName, runtime.path());
    }
    {
        ScopedEnv user("USERNAME", "manager");
        manager = std::make_unique<SingleInstance>(kName, runtime.path());
    }
    EXPECT_TRUE(clerk->tryAcquire());
    EXPECT_TRUE(manager->tryAcquire());
    EXPECT_NE(clerk->serverName(), manager->serverName());
}

TEST(SingleInstanceTest, UserNamesBecomeSafeFileNames) {
    struct Case {
        QByteArray user;
        QString instance;
    };
    const Case cases[] = {
        {"clerk", QStringLiteral("FerncroftVornex-clerk")},
        {"../other", QStringLiteral("FerncroftVornex-.._other")},
        {"yamada taro", QStringLiteral("FerncroftVornex-yamada_taro")},
        {"山田", QStringLiteral("FerncroftVornex-__")},
    };
    QTemporaryDir runtime;
    for (const Case &c : cases) {
        ScopedEnv user("USERNAME", c.user);
        SingleInstance instance(kName, runtime.path());
        EXPECT_EQ(instance.instanceName(), c.instance) << c.user.constData();
        EXPECT_TRUE(instance.lockFilePath().startsWith(runtime.path() + QLatin1Char('/')));
        EXPECT_TRUE(instance.tryAcquire()) << c.user.constData();
    }
}

// Not a test of its own: the first copy for CrashedCopy, run in a child process. It holds the
// lock, says so, reports each raise request, and is killed by the parent.
TEST(SingleInstanceTest, ChildHoldsLock) {
    if (!qEnvironmentVariableIsSet(kChildEnv))
        GTEST_SKIP() << "runs only as the child process of CrashedCopy";
    SingleInstance first(kName, qEnvironmentVariable(kChildEnv));
    ASSERT_TRUE(first.tryAcquire());
    QObject::connect(&first, &SingleInstance::raiseRequested, [] {
        std::fputs("raised\n", stdout);
        std::fflush(stdout);
    });
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    // Ends by itself should the parent die without killing it.
    QTimer::singleShot(120000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

TEST(SingleInstanceTest, CrashedCopy) {
    QTemporaryDir runtime;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildEnv), runtime.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SingleInstanceTest.ChildHoldsLock")});
    ASSERT_TRUE(child.waitForStarted());
    auto readLine = [&child]() -> QByteArray {
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(30000))
                return {};
        }
        return child.readLine().trimmed();
    };
    // gtest's own lines come first.
    QByteArray line;
    do
        line = readLine();
    while (!line.isEmpty() && line != "locked");
    ASSERT_EQ(line, QByteArray("locked"));

    // Another process holds the lock: refused, and the request reaches the other process.
    SingleInstance second(kName, runtime.path());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_TRUE(second.requestRaise());
    EXPECT_EQ(readLine(), QByteArray("raised"));

    // The first copy crashes: its lock and its socket file stay behind.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_TRUE(QFile::exists(second.lockFilePath()));

    SingleInstance next(kName, runtime.path());
    ASSERT_TRUE(next.tryAcquire());
    QSignalSpy raised(&next, &SingleInstance::raiseRequested);
    SingleInstance later(kName, runtime.path());
    EXPECT_FALSE(later.tryAcquire());
    EXPECT_TRUE(later.requestRaise());
    EXPECT_TRUE(raised.wait(10000));
}

} // namespace
} // namespace vornex
