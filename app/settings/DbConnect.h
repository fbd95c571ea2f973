#pragma once

// TDbConnectForm: "データベース接続", opened from the system page of the settings dialog. This
// PC's database (a file, or "host:/path" on the office server), the database user and its
// password. "接続を確かめて保存" tries them first and says plainly what is wrong when they fail
// (server not reachable, port closed, wrong user or password, database missing, encryption
// refused, not the database's owner), changing nothing; when they work it names the database
// and the user in vornex.ini, files the password in the user's credential store (never in a
// file) and says whether the traffic is encrypted. The program uses the new connection from its
// next start.
//
// Requires a QApplication and an installed data module (DM).

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vornex {

class TDbConnectForm : public QDialog {
    Q_OBJECT
public:
    explicit TDbConnectForm(QWidget *parent = nullptr);

    // Fills the database and the user from vornex.ini ("database"/"DatabaseName", the
    // database of the connection when absent; "database"/"UserName", "SYSDBA" when absent)
    // and empties the password and the result.
    void load();

    QLineEdit *DatabaseEdit = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QLabel *ResultLabel = nullptr;
    QPushButton *ConnectBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

signals:
    // A connection was tried successfully and stored.
    void saved();

private:
    void tryAndSave();
};

class TDM;

// The start of the program when its database on the office server cannot be opened
// (dm.ServerUnreachable): the clerk reads why (dm.ConnectFailure) and chooses "再試行" (try
// again), "設定" (this PC's connection, TDbConnectForm, then another try) or "終了". Nothing
// local is created in the server's place and vornex.ini keeps the server unless the clerk saves
// another connection. Answers whether the connection is open; false when the clerk ended.
bool ConnectToServerAtStart(TDM &dm, QWidget *parent = nullptr);

} // namespace vornex
