/*
 * Lets the user enter a database connection, tries it and has it stored, and keeps program start
 * in a loop of choices for as long as the server cannot be reached. A caller runs load() before
 * showing the dialog; the connect button then leads to tryAndSave(), which checks and tidies the
 * fields and leaves both the trial and the storing to connectThisPc(). ConnectToServerAtStart()
 * opens the same dialog, yet takes no result from it: each pass ends in ChangeDB(), and the state
 * of the data module alone decides whether to ask again.
 */
#include "DbConnect.h"

#include "Common.h"
#include "ConnectionCheck.h"
#include "Credentials.h"
#include "DataModule.h"
#include "IniFile.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vornex {

TDbConnectForm::TDbConnectForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DbConnectForm"));
    setWindowTitle(QStringLiteral("データベース接続"));
    setModal(true);
    // Height 0 is only a starting value; the layout's minimum raises it to what the fields need.
    resize(560, 0);

    DatabaseEdit = new QLineEdit(this);
    DatabaseEdit->setObjectName(QStringLiteral("DatabaseEdit"));
    DatabaseEdit->setPlaceholderText(QStringLiteral("サーバー名:/var/lib/vornex/vornex.fdb"));
    UserEdit = new QLineEdit(this);
    UserEdit->setObjectName(QStringLiteral("UserEdit"));
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    ResultLabel = new QLabel(this);
    ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
    ResultLabel->setWordWrap(true);
    ResultLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest answer (four lines), so the dialog keeps its size whatever it says.
    ResultLabel->setMinimumHeight(ResultLabel->fontMetrics().lineSpacing() * 4 + 4);
    ConnectBtn = new QPushButton(QStringLiteral("接続を確かめて保存"), this);
    ConnectBtn->setObjectName(QStringLiteral("ConnectBtn"));
    ConnectBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("閉じる"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("接続先"), DatabaseEdit);
    fields->addRow(QStringLiteral("利用者"), UserEdit);
    fields->addRow(QStringLiteral("パスワード"), PasswordEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ConnectBtn);
    buttons->addWidget(CloseBtn);
    auto *page = new QVBoxLayout(this);
    page->addLayout(fields);
    page->addWidget(new QLabel(QStringLiteral("パスワードはこのパソコンの資格情報ストアに保存され、"
                                              "ファイルには書かれません。"),
                               this));
    page->addWidget(ResultLabel);
    page->addLayout(buttons);

    // Connecting leaves the dialog open, and the close button ends it through reject(). exec()
    // therefore gives Rejected even after a successful save; a caller who needs to know must
    // listen to saved().
    connect(ConnectBtn, &QPushButton::clicked, this, &TDbConnectForm::tryAndSave);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDbConnectForm::load() {
    DatabaseEdit->setText(DM->ini->ReadString(QStringLiteral("database"),
                                              QStringLiteral("DatabaseName"), DM->DatabaseParam()));
    UserEdit->setText(DM->ini->ReadString(QStringLiteral("database"), QStringLiteral("UserName"),
                                          QStringLiteral("SYSDBA")));
    // The password is not read back from anywhere, so it has to be typed again before each new
    // round of tries.
    PasswordEdit->clear();
    ResultLabel->clear();
    DatabaseEdit->setFocus();
}

void TDbConnectForm::tryAndSave() {
    ResultLabel->clear();
    if (DatabaseEdit->text().trimmed().isEmpty()) {
        DatabaseEdit->setFocus();
        ShowError(QStringLiteral("接続先を入力してください。"));
        return;
    }
    if (UserEdit->text().trimmed().isEmpty()) {
        UserEdit->setFocus();
        ShowError(QStringLiteral("利用者を入力してください。"));
        return;
    }
    db::ConnectionSettings settings;
    settings.database = DatabaseEdit->text().trimmed();
    // Blanks around the name are dropped and letters raised, so " sysdba " is tried as "SYSDBA".
    // The password below is passed exactly as typed, since blanks may belong to it.
    settings.user = UserEdit->text().trimmed().toUpper();
    settings.password = PasswordEdit->text();

    // The trial blocks the event loop, so the wait cursor has to be set before it. Override
    // cursors stack: each set needs its restore, here before any message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool storeFailed = false;
    const db::ConnectionCheck check =
        connectThisPc(DM->ProgramFolder(), settings, credentialStore(), &storeFailed);
    QApplication::restoreOverrideCursor();

    // A failed trial is reported ahead of a failed credential store. Both paths return with the
    // fields untouched, so the entry can be corrected and tried again; the technical detail goes
    // only to the action log.
    if (!check.ok()) {
        ResultLabel->setText(check.message);
        WriteActionLogQuietly(QStringLiteral("データベース接続の確認に失敗: ") + check.detail);
        ShowError(check.message + QStringLiteral("\n設定は変更していません。"));
        return;
    }
    if (storeFailed) {
        const QString text = QStringLiteral("パスワードを資格情報ストアに保存できませんでした。"
                                            "設定は変更していません。");
        ResultLabel->setText(text);
        ShowError(text);
        return;
    }
    PasswordEdit->clear();
    const QString text =
        check.message + QStringLiteral("\n接続先と利用者を保存しました。次の起動から使われます。");
    ResultLabel->setText(text);
    // Receivers connected directly run before the message below is shown.
    emit saved();
    ShowInfo(text);
}

// Returns at once when the connection is already open. The loop also ends, without a box, when the
// connection is closed for a reason other than an unreachable server; the result is then false
// although nobody chose to quit.
bool ConnectToServerAtStart(TDM &dm, QWidget *parent) {
    while (!dm.FDConnection1.isConnected() && dm.ServerUnreachable) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("データベース接続"),
                        QStringLiteral("サーバーのデータベースに接続できません。\n\n") +
                            dm.ConnectFailure,
                        QMessageBox::NoButton, parent);
        box.setObjectName(QStringLiteral("ServerUnreachableBox"));
        QPushButton *retry = box.addButton(QStringLiteral("再試行"), QMessageBox::AcceptRole);
        QPushButton *settings = box.addButton(QStringLiteral("設定"), QMessageBox::ActionRole);
        QPushButton *quit = box.addButton(QStringLiteral("終了"), QMessageBox::RejectRole);
        box.setDefaultButton(retry);
        // Esc and the window's close button count as quitting, not as another try.
        box.setEscapeButton(quit);
        box.exec();
        if (box.clickedButton() == settings) {
            // However this dialog is left, saved or merely closed, control goes on to ChangeDB()
            // below, just as for a retry.
            TDbConnectForm form(parent);
            form.load();
            form.exec();
        } else if (box.clickedButton() != retry) {
            WriteActionLogQuietly(QStringLiteral("サーバーに接続できないため終了"));
            return false;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        dm.ChangeDB();
        QApplication::restoreOverrideCursor();
    }
    return dm.FDConnection1.isConnected();
}

} // namespace vornex
