// A PC started while the office's server is down: the clerk reads why and tries again, opens this
// PC's connection settings or ends; the program never proposes or creates a local database in the
// server's place and keeps the server in vornex.ini.
#include "DbConnect.h"

#include "DataModule.h"
#include "IniFile.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vornex {
namespace {

class CountingChooser final : public DatabaseFileChooser {
public:
    std::optional<QString> chooseDatabaseFile(const QString &) override {
        ++asked;
        return std::nullopt;
    }
    int asked = 0;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Answers the start's question with the buttons named in `answers`, one per question, and keeps
// each question's text. The connection settings opened by "設定" are closed unsaved.
class Clerk : public QObject {
public:
    explicit Clerk(QStringList answers) : answers_(std::move(answers)) {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &Clerk::look);
        timer_.start();
    }
    QStringList questions;

private:
    void look() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal->objectName() == QLatin1String("DbConnectForm")) {
            static_cast<QDialog *>(modal)->reject();
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box || answers_.isEmpty())
            return;
        questions << box->text();
        // With VORNEX_SCREENSHOT_DIR set, the question is also written there to look at.
        if (const QString dir = qEnvironmentVariable("VORNEX_SCREENSHOT_DIR"); !dir.isEmpty())
            box->grab().save(QDir(dir).filePath(QStringLiteral("server-unreachable.png")));
        const QString answer = answers_.takeFirst();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << answer.toStdString();
        box->reject();
    }
    QStringList answers_;
    QTimer timer_;
};

TEST(ServerAtStart, AServerThatCannotBeReachedIsExplainedAndNothingLocalIsCreated) {
    QTemporaryDir dir;
    const QString server = QStringLiteral("127.0.0.1/%1:/srv/vornex/vornex.fdb").arg(closedPort());
    IniFile(dir.filePath(QStringLiteral("vornex.ini")))
        .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), server);
    auto chooser = std::make_shared<CountingChooser>();
    TDMOptions options;
    options.programDir = dir.path();
    options.chooser = chooser;
    options.executableName = QStringLiteral("vornex");
    TDM dm(options);
    ScopedDM installed(dm);

    EXPECT_FALSE(dm.FDConnection1.isConnected());
    EXPECT_TRUE(dm.ServerUnreachable);
    EXPECT_FALSE(dm.ConnectFailure.isEmpty());
    EXPECT_EQ(chooser->asked, 0) << "no database file is proposed in the server's place";

    // The clerk opens the connection settings and leaves them, tries again, then ends.
    Clerk clerk({QStringLiteral("設定"), QStringLiteral("再試行"), QStringLiteral("終了")});
    EXPECT_FALSE(ConnectToServerAtStart(dm));
    ASSERT_EQ(clerk.questions.size(), 3);
    for (const QString &question : std::as_const(clerk.questions)) {
        EXPECT_TRUE(
            question.startsWith(QStringLiteral("サーバーのデータベースに接続できません。")));
        EXPECT_TRUE(question.endsWith(dm.ConnectFailure)) << question.toStdString();
    }
    EXPECT_EQ(chooser->asked, 0);

    dm.shutdown();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.fdb")}), QStringList());
    EXPECT_EQ(
        IniFile(dir.filePath(QStringLiteral("vornex.ini")))
            .ReadString(QStringLiteral("database"), QStringLiteral("DatabaseName"), QString()),
        server);
}

} // namespace
} // namespace vornex
