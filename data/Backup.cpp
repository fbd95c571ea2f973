// Backup and restore of the database through Firebird's service manager, the backup generations
// beside the database, and the data module's DataBackup and DataRestore.
#include "Backup.h"

#include "Common.h"
#include "DataModule.h"
#include "Errors.h"
#include "FbApi.h"
#include "Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <ibase.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace vornex {

namespace {

using db::fb::Status;
using db::fb::Xpb;

// `server` is a host with an optional port: "localhost", "localhost/3051", "127.0.0.1:3051" (of
// a URL), "[::1]/3051".
bool isThisMachine(const QString &server) {
    QString host = server.trimmed().toLower();
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close > 0 ? host.mid(1, close - 1) : host.mid(1);
    } else {
        host = host.section(u'/', 0, 0).section(u':', 0, 0);
    }
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
           host == QLatin1String("::1");
}

// Where the file name begins: after the last folder separator of either system.
qsizetype fileNameStart(const QString &path) {
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
}

// The folder part of a path with its closing separator ("/data/" of "/data/x.fdb"), empty for a
// bare file name.
QString folderOf(const QString &path) {
    return path.left(fileNameStart(path));
}

// The service runs to its end before this returns: its output is read until the service says
// there is no more, then it is asked whether it still runs. Its own thread in the engine lingers
// a moment after that; the program always attaches to the database again afterwards, which gives
// it that moment before the engine could be unloaded at exit.
void waitForService(Firebird::IService *service, QStringList *output = nullptr) {
    Status st;
    const unsigned char lineItems[] = {isc_info_svc_line};
    unsigned char buffer[4096];
    for (;;) {
        service->query(st.get(), 0, nullptr, sizeof lineItems, lineItems, sizeof buffer, buffer);
        if (st.failed())
            st.raise();
        bool more = false;
        const unsigned char *p = buffer;
        const unsigned char *const end = buffer + sizeof buffer;
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item == isc_info_svc_line) {
                if (end - p < 2)
                    break;
                const auto length = unsigned(isc_portable_integer(p, 2));
                if (output && length > 0 && unsigned(end - p - 2) >= length)
                    output->append(
                        QString::fromUtf8(reinterpret_cast<const char *>(p + 2), int(length)));
                p += 2 + length;
                more = more || length > 0;
            } else if (item == isc_info_truncated || item == isc_info_data_not_ready ||
                       item == isc_info_svc_timeout) {
                more = true;
            } else {
                break; // nothing else was asked for
            }
        }
        if (!more)
            break;
    }
    const unsigned char runningItems[] = {isc_info_svc_running};
    for (;;) {
        service->query(st.get(), 0, nullptr, sizeof runningItems, runningItems, sizeof buffer,
                       buffer);
        if (st.failed())
            st.raise();
        if (buffer[0] != isc_info_svc_running || isc_portable_integer(buffer + 1, 4) == 0)
            return;
        QThread::msleep(20);
    }
}

// Attaches to the service manager of the settings' database, starts the service that `fill`
// writes into the start block (given the database as that engine sees it), and waits for its
// end. Throws DbError.
void runService(const db::ConnectionSettings &settings,
                const std::function<void(Xpb &start, const QString &databasePath)> &fill,
                QStringList *output = nullptr) {
    const ServiceTarget target = serviceTargetFor(settings.database);
    if (target.embedded)
        db::prepareEmbeddedEngine();

    Xpb attach(Firebird::IXpbBuilder::SPB_ATTACH);
    attach.string(isc_spb_user_name, settings.user.toUtf8());
    if (!settings.password.isEmpty() && !target.embedded)
        attach.string(isc_spb_password, settings.password.toUtf8());
    // File names travel as UTF-8 (a backup may be named in Japanese); the engine turns them into
    // the file system's encoding.
    attach.tag(isc_spb_utf8_filename);
    // As for attachments: a local path never goes to a server by accident, nor a host to the
    // engine in this process.
    attach.string(isc_spb_config, target.embedded ? QByteArrayLiteral("Providers=Engine12")
                                                  : QByteArrayLiteral("Providers=Remote"));

    Status st;
    Firebird::IProvider *provider = db::fb::master()->getDispatcher();
    Firebird::IService *service = provider->attachServiceManager(
        st.get(), target.serviceManager.toUtf8().constData(), attach.length(), attach.buffer());
    provider->release();
    if (st.failed())
        st.raise();
    struct Detach {
        Firebird::IService *service;
        ~Detach() {
            Status dst;
            service->detach(dst.get());
            if (dst.failed())
                service->release();
        }
    } detachLater{service};

    Xpb start(Firebird::IXpbBuilder::SPB_START);
    fill(start, target.databasePath);
    service->start(st.get(), start.length(), start.buffer());
    if (st.failed())
        st.raise();
    waitForService(service, output);
}

void runNbackupService(const db::ConnectionSettings &settings, unsigned char action,
                       const QString &backupFile) {
    runService(settings, [&](Xpb &start, const QString &databasePath) {
        start.tag(action);
        start.string(isc_spb_dbname, databasePath.toUtf8());
        start.string(isc_spb_nbk_file, backupFile.toUtf8());
        if (action == isc_action_svc_nbak)
            start.integer(isc_spb_nbk_level, 0);
    });
}

// The diagnostic file of a failed backup, in the program folder: never the password.
void writeBackupErrorFile(const QString &folder, const QString &database, const QString &user,
                          const QString &backupFile, bool embedded) {
    const QStringList lines = {
        QStringLiteral("Host:") + TDM::GetHost(database),
        QStringLiteral("Database:") + database,
        QStringLiteral("BackupFile:") + backupFile,
        QStringLiteral("UserName:") + user,
        embedded ? QStringLiteral("Protocol:ipLocal") : QStringLiteral("Protocol:ipTCPIP"),
    };
    QFile file(QDir(folder).filePath(QStringLiteral("Backupslor.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return; // the action log has the error already
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    file.write(bytes);
}

} // namespace

ServiceTarget serviceTargetFor(const QString &database) {
    const QString db = database.trimmed();
    ServiceTarget target;
    if (!db::isRemoteDatabase(db)) {
        target.serviceManager = QStringLiteral("service_mgr");
        target.databasePath = db;
        return target;
    }
    target.embedded = false;
    const qsizetype scheme = db.indexOf(QLatin1String("://"));
    if (scheme > 0 && !db.startsWith(u'[')) {
        // "inet://dbhost:3051/path": the path begins after the authority's slash.
        const qsizetype slash = db.indexOf(u'/', scheme + 3);
        const QString authority = db.mid(scheme + 3, slash < 0 ? -1 : slash - (scheme + 3));
        target.serviceManager = (slash < 0 ? db : db.left(slash)) + QStringLiteral("/service_mgr");
        target.databasePath = slash < 0 ? QString() : db.mid(slash + 1);
        target.onThisMachine = isThisMachine(authority);
        return target;
    }
    // "dbhost:path", "dbhost/3051:path", "[::1]:path", "[::1]/3051:path".
    const qsizetype close = db.startsWith(u'[') ? db.indexOf(u']') : -1;
    const qsizetype colon = db.indexOf(u':', close < 0 ? 0 : close);
    const QString server = db.left(colon);
    target.serviceManager = server + QStringLiteral(":service_mgr");
    target.databasePath = db.mid(colon + 1);
    target.onThisMachine = isThisMachine(server);
    return target;
}

void gbakBackup(const db::ConnectionSettings &settings, const QString &backupFile) {
    runService(settings, [&](Xpb &start, const QString &databasePath) {
        start.tag(isc_action_svc_backup);
        start.string(isc_spb_dbname, databasePath.toUtf8());
        start.string(isc_spb_bkp_file, backupFile.toUtf8());
    });
}

void gbakRestore(const db::ConnectionSettings &settings, const QString &backupFile) {
    runService(settings, [&](Xpb &start, const QString &databasePath) {
        start.tag(isc_action_svc_restore);
        start.string(isc_spb_bkp_file, backupFile.toUtf8());
        start.string(isc_spb_dbname, databasePath.toUtf8());
        start.integer(isc_spb_options, isc_spb_res_create);
    });
}

void nbackupDatabase(const db::ConnectionSettings &settings, const QString &backupFile) {
    runNbackupService(settings, isc_action_svc_nbak, backupFile);
}

bool endInterruptedBackup(db::Connection &connection) {
    // Only the owner and SYSDBA may end the mode, and only they see every attachment: the
    // program's user of an office server leaves it to the server's owner.
    if (!connection.isEmbedded() && !mayManageDatabase(connection))
        return false;
    // The owner and SYSDBA see every attachment; a backup runs in one of its own.
    const DataSet others =
        db::Statement(connection, QStringLiteral("SELECT count(*) FROM MON$ATTACHMENTS WHERE "
                                                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                                 "MON$SYSTEM_FLAG = 0"))
            .open();
    if (others.value(0, 0).toInt() > 0)
        return false;
    // Not decided by MON$BACKUP_STATE: after a backup cut off at the wrong moment the engine can
    // report the normal mode and still refuse the next backup as "already in the physical backup
    // mode", which ending the mode cures. In the normal mode the statement is refused at once.
    try {
        connection.executeImmediate(QStringLiteral("ALTER DATABASE END BACKUP"));
        return true;
    } catch (const db::DbError &e) {
        if (e.text().contains(QLatin1String("not in the physical backup mode")))
            return false;
        throw;
    }
}

void nrestoreDatabase(const db::ConnectionSettings &settings, const QString &backupFile) {
    runNbackupService(settings, isc_action_svc_nrest, backupFile);
}

QStringList validateDatabase(const db::ConnectionSettings &settings) {
    QStringList output;
    runService(
        settings,
        [](Xpb &start, const QString &databasePath) {
            start.tag(isc_action_svc_validate);
            start.string(isc_spb_dbname, databasePath.toUtf8());
        },
        &output);
    // The engine reports each table and index it walked, and for a damaged one the count of
    // errors ("... : 3 ERRORS found") or the damage itself.
    QStringList problems;
    for (const QString &chunk : std::as_const(output))
        for (const QString &line : chunk.split(u'\n', Qt::SkipEmptyParts))
            if (line.contains(QLatin1String("error"), Qt::CaseInsensitive) ||
                line.contains(QLatin1String("corrupt"), Qt::CaseInsensitive))
                problems << line.trimmed();
    return problems;
}

QString changeFileExt(const QString &path, const QString &extension) {
    const qsizetype nameStart = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot >= nameStart ? path.left(dot) : path) + extension;
}

QString timestampedBackupName(const QString &databasePath, const QString &repoPath,
                              const QDateTime &when) {
    return changeFileExt(databasePath, QStringLiteral("_")) + repoPath + QStringLiteral("_bk_") +
           when.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".fbk");
}

QString backupGenerationFileName(int generation) {
    return QStringLiteral("dbbackup(%1).fbk").arg(generation);
}

int backupGenerationCount(TDM &dm) {
    const auto stored = RoundToInt(dm.Setting(ctl::BackupSedai));
    return int(std::clamp<std::int64_t>(stored, 1, 10));
}

QString CheckBackupFile(const QString &file, qint64 minimumPages) {
    QFile backup(file);
    if (!backup.open(QIODevice::ReadOnly))
        return QStringLiteral("バックアップファイルを読めません: %1").arg(backup.errorString());
    // The header page: page type 1, the page size at byte 16, the on-disk structure version at
    // byte 18 with the Firebird flag (0x8000) set.
    const QByteArray header = backup.read(20);
    const auto word = [&header](int at) {
        return quint16(quint8(header.at(at)) | (quint8(header.at(at + 1)) << 8));
    };
    const qint64 size = backup.size();
    if (header.size() < 20 || header.at(0) != 1 || !(word(18) & 0x8000))
        return QStringLiteral("バックアップファイルがデータベースの形式ではありません");
    const int pageSize = word(16);
    if (pageSize < 1024 || pageSize > 32768 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("バックアップファイルのページサイズが正しくありません（%1）")
            .arg(pageSize);
    if (size % pageSize != 0 || size / pageSize < std::max<qint64>(1, minimumPages))
        return QStringLiteral(
                   "バックアップファイルが途中で切れています（%1 ページ、%2 ページ以上のはず）")
            .arg(size / pageSize)
            .arg(std::max<qint64>(1, minimumPages));
    return QString();
}

namespace {

// The copy restored beside its generations and walked by the engine's validation; the restored
// file goes again. Answers the clerk's reason when the copy is damaged, empty when it is sound.
QString damageFoundByRestoring(const QString &folder, const QString &backup) {
    db::ConnectionSettings check;
    check.database = folder + QStringLiteral("dbbackup(check).fdb");
    QFile::remove(check.database);
    QString damage;
    try {
        nrestoreDatabase(check, backup);
        damage = validateDatabase(check).mid(0, 3).join(QStringLiteral(" / "));
    } catch (const db::DbError &e) {
        damage = e.text();
    }
    QFile::remove(check.database);
    if (damage.isEmpty())
        return {};
    return QStringLiteral("バックアップを戻して検査したところ、誤りが見つかりました（%1）。")
        .arg(damage);
}

} // namespace

bool mayManageDatabase(db::Connection &connection) {
    try {
        return db::Statement(connection,
                             QStringLiteral("SELECT IIF(CURRENT_USER = 'SYSDBA' OR CURRENT_USER = "
                                            "TRIM(MON$OWNER) OR CURRENT_ROLE = 'RDB$ADMIN', 1, 0) "
                                            "FROM MON$DATABASE"))
                   .singleValue()
                   .toInt() == 1;
    } catch (const db::DbError &) {
        return false;
    }
}

bool BacksUpOnExit(TDM &dm) {
    const ServiceTarget target = serviceTargetFor(dm.DatabaseParam());
    return target.embedded || (target.onThisMachine && dm.FDConnection1.isConnected() &&
                               mayManageDatabase(dm.FDConnection1));
}

QString BackupRotation(TDM &dm) {
    const int generations = backupGenerationCount(dm);
    const QString folder = folderOf(serviceTargetFor(dm.DatabaseParam()).databasePath);
    auto generation = [&folder](int k) { return folder + backupGenerationFileName(k); };
    const auto fail = [](const QString &reason) {
        return VornexError(QStringLiteral("バックアップを作成できませんでした。\r\n%1\r\n"
                                          "これまでのバックアップはそのまま残っています。")
                               .arg(reason));
    };

    // The new copy is made and checked under a name of its own; only then are the generations
    // moved, so a failed backup costs none of them.
    const QString made = dm.DataBackup(folder + QStringLiteral("dbbackup(new)"));
    if (!dm.BackupFailure.isEmpty()) {
        QFile::remove(made);
        throw fail(dm.BackupFailure);
    }
    QString wrong = CheckBackupFile(made, 1);
    // Once a week the copy is also restored and validated: a copy can be whole and still
    // damaged. Only a local database: a server's copies are the server's to check.
    const QDate today = QDate::currentDate();
    const QDate validated =
        dm.ini->ReadDate(QStringLiteral("Backup"), QStringLiteral("Validated"), QDate());
    const bool weekly = serviceTargetFor(dm.DatabaseParam()).embedded &&
                        (!validated.isValid() || validated > today || validated.daysTo(today) >= 7);
    if (wrong.isEmpty() && weekly)
        wrong = damageFoundByRestoring(folder, made);
    if (!wrong.isEmpty()) {
        WriteActionLogQuietly(QStringLiteral("バックアップエラー:") + made + QLatin1Char(' ') +
                              wrong);
        QFile::remove(made);
        throw fail(wrong);
    }
    if (weekly) {
        try {
            dm.ini->WriteDate(QStringLiteral("Backup"), QStringLiteral("Validated"), today);
        } catch (const VornexError &) {
            // An ini that cannot be written: the check runs again at the next exit.
        }
    }

    const auto rename = [&fail](const QString &from, const QString &to) {
        QFile file(from);
        if (!file.rename(to))
            throw fail(QStringLiteral("バックアップファイルの名前を変更できません:%1\r\n%2")
                           .arg(from, file.errorString()));
    };
    try {
        for (int k = 10; k >= generations; --k) {
            QFile file(generation(k));
            if (QFileInfo::exists(file.fileName()) && !file.remove())
                throw fail(QStringLiteral("バックアップファイルを削除できません:%1\r\n%2")
                               .arg(file.fileName(), file.errorString()));
        }
        for (int k = generations - 1; k >= 1; --k)
            if (QFileInfo::exists(generation(k)))
                rename(generation(k), generation(k + 1));
        rename(made, generation(1));
    } catch (...) {
        QFile::remove(made);
        throw;
    }
    return generation(1);
}

// ---------------------------------------------------------------------------------------------
// The data module's operations

QString TDM::DataBackup(const QString &bkname) {
    GetRepoPath(); // re-reads the report folder into RepoPath, lower case
    const db::ConnectionSettings settings = settingsFor(databaseParam_);
    const ServiceTarget target = serviceTargetFor(databaseParam_);

    const QDateTime now = QDateTime::currentDateTime();
    BackupFailure.clear();
    QString backupFile;
    if (bkname.trimmed().isEmpty()) {
        backupFile = timestampedBackupName(target.databasePath, RepoPath, now);
    } else {
        backupFile = changeFileExt(bkname.trimmed(), QStringLiteral(".fbk"));
        // A bare name goes beside the database, not into whatever folder the engine or the
        // server process happens to run in.
        if (fileNameStart(backupFile) == 0)
            backupFile = folderOf(target.databasePath) + backupFile;
        // An older file of that name on another machine cannot be removed from here, and the
        // server would meet it (see below): the name gets the time.
        if (!target.onThisMachine)
            backupFile = changeFileExt(backupFile,
                                       now.toString(u"_yyyyMMddHHmmss") + QStringLiteral(".fbk"));
    }

    try {
        // nbackup never overwrites a file, and when it cannot create its file, Firebird 3.0
        // closes file descriptor 0 of the process the engine runs in: for the embedded engine
        // whatever this program holds there, for a server its listening socket, after which that
        // server accepts no connection any more. So the file is made possible first wherever
        // this program can see it: an older file removed, the folder checked.
        const auto removeOld = [](const QString &file) {
            if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
                QFile old(file);
                if (!old.remove())
                    throw db::DbError(
                        db::DbErrorKind::Other,
                        QStringLiteral("既存のバックアップファイルを削除できません: ") +
                            old.errorString());
            }
        };
        // A server's service manager is asked only by a user it lets back up: the program's
        // user of an office server is refused, and a refused backup leaves Firebird 3.0's
        // server without its listening socket (see nbackupDatabase), so no PC could connect.
        if (!target.embedded && !mayManageDatabase(FDConnection1))
            throw db::DbError(
                db::DbErrorKind::Other,
                QStringLiteral("サーバーのデータベースは、このパソコンからはバックアップできません"
                               "（利用者 %1 には権限がありません）。\r\nバックアップはサーバーの"
                               "パソコンで管理者が vornex-batch server-backup で行います。")
                    .arg(settings.user));
        if (target.onThisMachine) {
            const QFileInfo folder(QFileInfo(backupFile).absolutePath());
            if (!folder.isDir() || (target.embedded && !folder.isWritable()))
                throw db::DbError(db::DbErrorKind::Other,
                                  QStringLiteral("バックアップ先のフォルダーに書き込めません: ") +
                                      folder.filePath());
        }
        // A backup cut off earlier (the program or the server killed while copying) can leave
        // the database in backup mode: the mode is ended when nobody else could be backing up,
        // and the backup is tried once more.
        const auto nbackup = [&](const QString &file) {
            try {
                nbackupDatabase(settings, file);
            } catch (const db::DbError &e) {
                if (!e.text().contains(QLatin1String("already in the physical backup mode")))
                    throw;
                WriteActionLogQuietly(QStringLiteral("バックアップ再試行:") + e.text());
                endInterruptedBackup(FDConnection1);
                nbackupDatabase(settings, file);
            }
        };
        if (target.embedded) {
            // Written under another name and renamed once whole: a backup cut off half-way (the
            // program killed, the disk full) never passes for a copy under the backup's name,
            // and the previous copy of that name stays until the new one is complete.
            const QString part = backupFile + QStringLiteral(".part");
            removeOld(part);
            try {
                nbackup(part);
            } catch (const db::DbError &) {
                QFile::remove(part);
                throw;
            }
            removeOld(backupFile);
            if (!QFile::rename(part, backupFile))
                throw db::DbError(db::DbErrorKind::Other,
                                  QStringLiteral("バックアップファイルの名前を変更できません: ") +
                                      backupFile);
        } else {
            if (target.onThisMachine)
                removeOld(backupFile);
            nbackup(backupFile);
        }
    } catch (const db::DbError &e) {
        BackupFailure = e.message().isEmpty() ? e.text() : e.message();
        WriteActionLogQuietly(QStringLiteral("バックアップエラー:") + backupFile +
                              QLatin1Char(' ') + e.text());
        writeBackupErrorFile(programFolder_, databaseParam_, settings.user, backupFile,
                             target.embedded);
    }
    return backupFile;
}

bool TDM::DataRestore(const QString &src) {
    FDConnection1.close();
    const db::ConnectionSettings settings = settingsFor(databaseParam_);
    const ServiceTarget target = serviceTargetFor(databaseParam_);
    const QString failed = QStringLiteral("データベースリストアに失敗しました[%1]");

    bool restored = false;
    try {
        // A copy cut short or a file that is no backup is refused before anything is touched:
        // the engine would "restore" half a file without a word.
        if (target.onThisMachine) {
            if (const QString wrong = CheckBackupFile(src, 1); !wrong.isEmpty())
                throw db::DbError(db::DbErrorKind::Other, wrong);
        }
        if (target.embedded && QFileInfo::exists(target.databasePath)) {
            // nbackup creates the database file and never overwrites one. The database this
            // process alone has open (the engine opens it exclusively) is replaced only once the
            // restore succeeded, so a bad backup file leaves it as it was.
            const QString restoring = target.databasePath + QStringLiteral(".restoring");
            QFile::remove(restoring);
            db::ConnectionSettings temporary = settings;
            temporary.database = restoring;
            // The database as it was stays beside it as "<file>.before-restore" (the one of an
            // earlier restore replaced), so a restore of the wrong day can be undone.
            const QString before = target.databasePath + QStringLiteral(".before-restore");
            const auto path = [](const QString &file) {
                return QFile::encodeName(file).toStdString();
            };
            try {
                nrestoreDatabase(temporary, src);
                // A copy whose pages are whole but damaged restores without a word: the
                // engine's validation walks the restored file before it replaces anything.
                if (const QStringList damage = validateDatabase(temporary); !damage.isEmpty())
                    throw db::DbError(
                        db::DbErrorKind::Other,
                        QStringLiteral("バックアップを戻したデータベースに誤りが見つかりました"
                                       "（%1）。このバックアップは使えません。")
                            .arg(damage.mid(0, 3).join(QStringLiteral(" / "))));
                QFile::remove(before);
                std::filesystem::rename(path(target.databasePath), path(before));
                try {
                    std::filesystem::rename(path(restoring), path(target.databasePath));
                } catch (...) {
                    std::filesystem::rename(path(before), path(target.databasePath));
                    throw;
                }
            } catch (...) {
                QFile::remove(restoring);
                throw;
            }
        } else {
            // A database on a server may be open on other PCs: it is never replaced from here,
            // and the server refuses to restore over an existing file.
            nrestoreDatabase(settings, src);
        }
        restored = true;
    } catch (const db::DbError &e) {
        WriteActionLogQuietly(QStringLiteral("リストアエラー:") + src + QLatin1Char(' ') +
                              e.text());
        ShowError(failed.arg(e.text()));
    } catch (const std::filesystem::filesystem_error &e) {
        const QString text = QString::fromLocal8Bit(e.what());
        WriteActionLogQuietly(QStringLiteral("リストアエラー:") + src + QLatin1Char(' ') + text);
        ShowError(failed.arg(text));
    }

    try {
        FDConnection1.open(settings);
    } catch (const db::DbError &e) {
        WriteActionLogQuietly(QStringLiteral("データベース接続エラー:") + databaseParam_ +
                              QLatin1Char(' ') + e.text());
        if (restored)
            ShowError(failed.arg(e.text()));
        return false;
    }
    return restored;
}

} // namespace vornex
