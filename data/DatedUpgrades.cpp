// The dated upgrades of the schema, run at the main menu's creation.
#include "DatedUpgrades.h"

#include "Backup.h"
#include "Common.h"
#include "Connection.h"
#include "DataModule.h"

#include <QDir>

namespace vornex {

const QList<DatedUpgrade> &datedUpgrades() {
    static const QList<DatedUpgrade> upgrades = {
        {QStringLiteral("Ver2_23_02_20.sql"), QStringLiteral("select T10_KOUSOKU from T10 rows 1;"),
         QStringLiteral("適用前BK(Ver2_23_02_20.sql).fbk")},
        {QStringLiteral("Ver2_23_03_07.sql"), QStringLiteral("select T20_LINE from T20 rows 1;"),
         QStringLiteral("適用前BK(Ver2_23_03_07.sql).fbk")},
        // A procedure adds no column to read: the probe divides by its count.
        {QStringLiteral("Ver2_26_12_16.sql"),
         QStringLiteral("select 1/(select count(*) from RDB$PROCEDURES where "
                        "RDB$PROCEDURE_NAME = 'INCICD_N') from RDB$DATABASE;"),
         QStringLiteral("適用前BK(Ver2_26_12_16.sql).fbk")},
        // Dropping indexes leaves nothing to read either: the probe divides by one minus the
        // count of one of them.
        {QStringLiteral("Ver2_26_12_16b.sql"),
         QStringLiteral("select 1/(1-(select count(*) from RDB$INDICES where "
                        "RDB$INDEX_NAME = 'IX_T11_HISTORY')) from RDB$DATABASE;"),
         QStringLiteral("適用前BK(Ver2_26_12_16b.sql).fbk")},
        // The invoice's rows give the toll apart from the fare.
        {QStringLiteral("Ver2_26_12_18.sql"),
         QStringLiteral("select RKOUSOKU from SEIKYUMEISAI(0) rows 1;"),
         QStringLiteral("適用前BK(Ver2_26_12_18.sql).fbk")},
    };
    return upgrades;
}

namespace {

// Answers false when the upgrade was not applied for want of its backup.
bool apply(TDM &dm, const DatedUpgrade &upgrade, const QString &backupFolder) {
    const QString path = dm.ScriptPath(upgrade.script);
    if (path.isEmpty())
        return true;
    // The probe's statement is freed either way: prepared, it would stand in the way of the
    // script's ALTERs.
    if (dm.Probe(upgrade.probe)) {
        WriteActionLogQuietly(QStringLiteral("DBバージョンアップ済:") + upgrade.script);
        return true;
    }

    const QString backup =
        dm.DataBackup(backupFolder.isEmpty() ? upgrade.backupFile
                                             : QDir(backupFolder).filePath(upgrade.backupFile));
    if (!dm.BackupFailure.isEmpty()) {
        // No change to the database without a way back.
        WriteActionLogQuietly(QStringLiteral("DBバージョンアップ中止(バックアップ失敗):") +
                              upgrade.script);
        ShowError(QStringLiteral("データベースのアップデートを中止しました。\r\n"
                                 "アップデート前のバックアップを作成できませんでした。\r\n%1\r\n"
                                 "データベースは変更していません。次回の起動時にもう一度行います。")
                      .arg(dm.BackupFailure));
        return false;
    }
    WriteActionLogQuietly(QStringLiteral("バックアップ作成:") + backup);

    // Statements prepared earlier keep the objects they read in use.
    dm.ReleaseWorkStatements();
    try {
        db::TransactionGuard transaction(dm.FDTransaction1);
        dm.FDScript1.runFile(path);
        transaction.commit();
    } catch (const db::DbError &e) {
        // Rolled back by the guard before the clerk sees the message.
        const auto *scriptError = dynamic_cast<const db::ScriptError *>(&e);
        WriteActionLogQuietly(QStringLiteral("DBバージョンアップエラー:%1(%2行) %3")
                                  .arg(upgrade.script)
                                  .arg(scriptError ? scriptError->line() : 0)
                                  .arg(e.text()));
        ShowError(QStringLiteral("データベースのアップデートに失敗しました!!\r\n") + e.text());
    }
    return true;
}

} // namespace

QStringList PendingDatedUpgrades(TDM &dm) {
    QStringList pending;
    if (!dm.FDConnection1.isConnected())
        return pending;
    for (const DatedUpgrade &upgrade : datedUpgrades())
        if (!dm.ScriptPath(upgrade.script).isEmpty() && !dm.Probe(upgrade.probe))
            pending << upgrade.script;
    return pending;
}

bool CheckDatedUpgradesAllowed(TDM &dm) {
    if (!dm.FDConnection1.isConnected() || !db::isRemoteDatabase(dm.DatabaseParam()))
        return true;
    const QStringList pending = PendingDatedUpgrades(dm);
    if (pending.isEmpty() || mayManageDatabase(dm.FDConnection1))
        return true;
    WriteActionLogQuietly(QStringLiteral("DBバージョンアップ待ち(サーバーで実行):") +
                          pending.join(u','));
    ShowError(
        QStringLiteral("このプログラムには、サーバーのデータベースの更新（%1）が必要です。\r\n"
                       "更新はサーバーのパソコンで行います。管理者がサーバーのパソコンで次の"
                       "コマンドを実行してください:\r\n"
                       "  sudo vornex-batch server-upgrade\r\n"
                       "データベースは変更していません。更新が済むまでプログラムを"
                       "終了します。")
            .arg(pending.join(QStringLiteral("、"))));
    return false;
}

void ApplyDatedUpgrades(TDM &dm, const QString &backupFolder) {
    if (!dm.FDConnection1.isConnected())
        return;
    if (!CheckDatedUpgradesAllowed(dm))
        return;
    // The later upgrades build on the earlier ones: none is tried after one that was held back.
    for (const DatedUpgrade &upgrade : datedUpgrades())
        if (!apply(dm, upgrade, backupFolder))
            return;
}

} // namespace vornex
