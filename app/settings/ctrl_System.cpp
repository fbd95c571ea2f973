/*
 * Edits program-wide options and offers two database actions, changing the connection and
 * restoring a backup. clear copies the stored values into the widgets and save writes them back;
 * one check box lives in the ini file, the other values in the data module's settings. The list
 * position remembered by clear tells save whether the tenka choice was moved. The two buttons act
 * at once and do not wait for save, and a finished restore is announced by the restored signal.
 */
#include "ctrl_System.h"

#include "Backup.h"
#include "Common.h"
#include "Connection.h"
#include "DataModule.h"
#include "DbConnect.h"
#include "IniFile.h"

#include "ui_ctrl_System.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace vornex {

namespace {

int readInt(const ctl::NumberKey &key) {
    return int(RoundToInt(DM->Setting(key)));
}

} // namespace

// Maps a position in the tenka list to the text kept in the store; clear uses it to find the
// position and save to write the text. Another index, such as -1 for no selection, gives an empty
// string.
QString TFrSystem::TenkaText(int index) {
    switch (index) {
    case 0:
        return QStringLiteral("0");
    case 1:
        return QStringLiteral("4");
    case 2:
        return QStringLiteral("9");
    default:
        return QString();
    }
}

// Limits the count to 30 to 99: 29 becomes 30, 100 becomes 99, and 45 stays 45.
int TFrSystem::ClampGyou(int lines) {
    return lines < 30 ? 30 : lines >= 100 ? 99 : lines;
}

TFrSystem::TFrSystem(QWidget *parent) : TFrTblBase(parent), ui_(std::make_unique<Ui::FrSystem>()) {
    ui_->setupUi(this);
    GroupBox1 = ui_->GroupBox1;
    tenka = ui_->tenka;
    zei = ui_->zei;
    GroupBox2 = ui_->GroupBox2;
    Gyousuu = ui_->Gyousuu;
    GroupBox3 = ui_->GroupBox3;
    PreviewChk = ui_->PreviewChk;
    GroupBox4 = ui_->GroupBox4;
    Aimai = ui_->Aimai;
    GroupBox5 = ui_->GroupBox5;
    EditBlock = ui_->EditBlock;
    SaveMonthLabel = ui_->SaveMonthLabel;
    SaveMonth = ui_->SaveMonth;
    GroupBox6 = ui_->GroupBox6;
    AutoBackupChk = ui_->AutoBackupChk;
    BKSedai = ui_->BKSedai;
    NoteLabel = ui_->NoteLabel;
    GroupBox7 = ui_->GroupBox7;
    DbLabel = ui_->DbLabel;
    DbConnectBtn = ui_->DbConnectBtn;
    connect(DbConnectBtn, &QPushButton::clicked, this, &TFrSystem::openDbConnect);
    RestoreBtn = ui_->RestoreBtn;
    connect(RestoreBtn, &QPushButton::clicked, this, &TFrSystem::restoreFromBackup);
    chooseBackup = [](QWidget *parent, const QString &folder) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("戻すバックアップ"), folder,
                                            QStringLiteral("バックアップ (*.fbk);;すべて (*)"));
    };

    // The invoice retention is kept and saved, but not offered to the clerk.
    SaveMonthLabel->hide();
    SaveMonth->hide();
}

TFrSystem::~TFrSystem() = default;

void TFrSystem::clear() {
    const QString stored = DM->Setting(ctl::Tenka);
    for (int i = 0; i < tenka->count(); ++i)
        if (TenkaText(i) == stored)
            tenka->setCurrentIndex(i);
    // If no entry matches the stored text, the list keeps its position, and that position is
    // remembered. save then leaves the unknown text alone unless the user picks another entry.
    loadedTenka_ = tenka->currentIndex();
    zei->setValue(readInt(ctl::Zei));
    Gyousuu->setValue(readInt(ctl::Gyou));
    EditBlock->setValue(readInt(ctl::EditBlock));
    SaveMonth->setValue(readInt(ctl::SeikyuHoji));
    BKSedai->setValue(readInt(ctl::BackupSedai));
    PreviewChk->setChecked(readInt(ctl::Preview) == 1);
    AutoBackupChk->setChecked(readInt(ctl::AutoBackup) == 1);
    Aimai->setChecked(DM->ini->ReadBool(QStringLiteral("Edit"), QStringLiteral("Aimai"), true));
    showConnection();
}

void TFrSystem::showConnection() {
    const QString database = DM->ini->ReadString(
        QStringLiteral("database"), QStringLiteral("DatabaseName"), DM->DatabaseParam());
    const QString user = DM->ini->ReadString(QStringLiteral("database"), QStringLiteral("UserName"),
                                             QStringLiteral("SYSDBA"));
    // The two-argument form of arg replaces both places in one pass, so a "%2" inside the database
    // path is not filled with the user name.
    DbLabel->setText(QStringLiteral("接続先: %1\n利用者: %2").arg(database, user));
}

void TFrSystem::openDbConnect() {
    if (!DbConnectForm) {
        DbConnectForm = new TDbConnectForm(this);
        // Connected once, when the form is created. Doing it at each opening would add a
        // connection each time and repeat showConnection.
        connect(DbConnectForm, &TDbConnectForm::saved, this, &TFrSystem::showConnection);
    }
    DbConnectForm->load();
    DbConnectForm->open();
}

void TFrSystem::restoreFromBackup() {
    const QString database = DM->DatabaseParam();
    if (db::isRemoteDatabase(database)) {
        ShowWarning(QStringLiteral("サーバーのデータベースは、このパソコンからは戻せません。\n"
                                   "サーバーのパソコンで、管理者が戻してください。"));
        return;
    }
    const QString file = chooseBackup(this, QFileInfo(database).absolutePath());
    if (file.isEmpty())
        return;
    // An empty answer means no objection; otherwise it is the reason, shown below the file name.
    if (const QString wrong = CheckBackupFile(file, 1); !wrong.isEmpty()) {
        ShowError(QStringLiteral("このファイルからは戻せません。\n%1\n%2")
                      .arg(QDir::toNativeSeparators(file), wrong));
        return;
    }
    // Used here just for the messages. DataRestore is given the backup alone, so this name has to
    // agree with the one it leaves behind.
    const QString before = database + QStringLiteral(".before-restore");
    if (!AskYesNo(
            QStringLiteral("データベースをバックアップの内容に戻します。\n"
                           "戻すバックアップ: %1（%2）\n"
                           "今のデータベースは %3 として残します。\n"
                           "よろしいですか？")
                .arg(QDir::toNativeSeparators(file),
                     QFileInfo(file).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")),
                     QDir::toNativeSeparators(before))))
        return;
    // Logged after the clerk agrees and before the restore starts, so the entry does not depend on
    // the outcome.
    WriteActionLogQuietly(QStringLiteral("リストア:") + file);
    // DataRestore tells the clerk why it failed; the database is then as it was.
    if (!DM->DataRestore(file))
        return;
    ShowInfo(QStringLiteral("データベースを戻しました。\n戻したバックアップ: %1\n"
                            "戻す前のデータベース: %2")
                 .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(before)));
    emit restored();
}

void TFrSystem::save() {
    if (tenka->currentIndex() != loadedTenka_ && tenka->currentIndex() >= 0)
        DM->SetSetting(ctl::Tenka, TenkaText(tenka->currentIndex()));
    if (zei->value() != DM->Setting(ctl::Zei))
        DM->SetSetting(ctl::Zei, zei->value());
    // The limits apply when the entry differs from the store: 12 becomes 30, and the field is set
    // as well, so it shows what was stored.
    if (Gyousuu->value() != DM->Setting(ctl::Gyou)) {
        const int lines = ClampGyou(Gyousuu->value());
        Gyousuu->setValue(lines);
        DM->SetSetting(ctl::Gyou, lines);
    }
    DM->SetSetting(ctl::Preview, PreviewChk->isChecked() ? 1 : 0);
    DM->ini->WriteBool(QStringLiteral("Edit"), QStringLiteral("Aimai"), Aimai->isChecked());
    DM->SetSetting(ctl::EditBlock, EditBlock->value());
    DM->SetSetting(ctl::SeikyuHoji, SaveMonth->value());
    DM->SetSetting(ctl::AutoBackup, AutoBackupChk->isChecked() ? 1 : 0);
    DM->SetSetting(ctl::BackupSedai, BKSedai->value());
}

} // namespace vornex
