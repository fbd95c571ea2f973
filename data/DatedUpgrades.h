#pragma once

// The dated upgrades of the database schema, applied by the main menu while it is created: each
// script adds what a database made before its date lacks, once, after a backup.

#include <QList>
#include <QString>
#include <QStringList>

namespace vornex {

class TDM;

struct DatedUpgrade {
    // The script beside the executable (TDM::ScriptPath): "Ver2_23_02_20.sql".
    QString script;
    // A statement that succeeds once the script was applied (it reads a column the script adds,
    // or divides by the number of procedures of the name the script creates).
    QString probe;
    // The backup made before the script runs: "適用前BK(Ver2_23_02_20.sql).fbk".
    QString backupFile;
};

// The dated upgrades in the order they are applied: "Ver2_23_02_20.sql" (probe
// "select T10_KOUSOKU from T10 rows 1;"), "Ver2_23_03_07.sql" (probe
// "select T20_LINE from T20 rows 1;"), "Ver2_26_12_16.sql" (the counter procedure
// INCICD_N), then "Ver2_26_12_16b.sql" (the indexes on the history columns dropped).
const QList<DatedUpgrade> &datedUpgrades();

// Applies the dated upgrades to the database of `dm`, in order. For each:
//   - the script file is missing: skipped;
//   - its probe succeeds (TDM::Probe): logs "DBバージョンアップ済:" + script, nothing else;
//   - else: dm.DataBackup(backupFile); when that failed (dm.BackupFailure) the script is not
//     run, the clerk is told why (ShowError) and no later upgrade is tried; otherwise
//     logs "バックアップ作成:" + the backup's name, and runs the script in FDTransaction1,
//     committed. A database error of the script (or its commit) is logged with the script and
//     the database's text, rolls the whole script back, and is shown with ShowError as
//     "データベースのアップデートに失敗しました!!\r\n" + the database's text; the next
//     upgrade is still tried and start-up goes on (the next start tries again).
// Without a connection nothing is done. FDTransaction1 must not be active. Never raises a
// database error. Nothing is done either when CheckDatedUpgradesAllowed refuses.
// `backupFolder`: where the backups go (on the server PC, the server's backup folder); empty:
// beside the database.
void ApplyDatedUpgrades(TDM &dm, const QString &backupFolder = QString());

// The scripts of the dated upgrades the database of `dm` still lacks (their file present, their
// probe failing), in order.
QStringList PendingDatedUpgrades(TDM &dm);

// Whether the program may go on with the database of `dm`: true when no dated upgrade is
// pending, or when its user may apply them (a database file of this PC, or the database's owner).
// A database on a server whose upgrades only the owner on the server PC applies: tells the clerk
// which upgrades and which command to run on the server (ShowError), changes nothing and answers
// false; the program does not work on a database older than itself.
bool CheckDatedUpgradesAllowed(TDM &dm);

} // namespace vornex
