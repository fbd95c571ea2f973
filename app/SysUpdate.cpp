#include "SysUpdate.h"

#include "Common.h"
#include "DataModule.h"
#include "Registry.h"
#include "RunProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vornex {

TSUM *SUM = nullptr;

namespace {

const QString kListName = QStringLiteral("lastupdate");
const QString kScriptName = QStringLiteral("update.sh");
// Left in TempPath by the update script: the main package's name, on success or failure.
const QString kInstalledMark = QStringLiteral("update-installed");
const QString kFailedMark = QStringLiteral("update-failed");

void log(const QString &text) {
    WriteActionLogQuietly(text);
}

QString withSlash(const QString &folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The lines of a list file (see UpdateListLines); none when it cannot be read.
QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return UpdateListLines(file.read(1024 * 1024));
}

bool writeLines(const QString &path, const QStringList &lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    file.write(bytes);
    return file.commit();
}

// One value for the shell: single quotes, a quote inside as '\''.
QString shellQuote(const QString &value) {
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The update script. The lines between the markers are the only ones that carry values, each
// quoted for the shell; package names reach it only after IsValidPackageName.
const char *const kScript = R"SH(#!/bin/bash
#------------------------------
# セルフ・アップデート・スクリプト
#------------------------------
# Written by the program for one update and started when the program ends. It waits until the
# program's process has ended, unpacks every listed package into a staging folder, replaces the
# program files only when every package unpacked (the previous files are kept until all new
# ones are in place, and put back if one cannot be), leaves a mark for the next start, and
# starts the program again.
set -u
umask 022

@VALUES@

LOG="$DL/update.log"
STAGE="$DL/stage"
BACKUP="$DL/backup"
MANIFEST="$DL/installed-files"
exec </dev/null >"$LOG" 2>&1

say() { printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*"; }

restart() {
    cd "$APP" || return
    setsid "$APP/$EXE" </dev/null >/dev/null 2>&1 &
}

failed() {
    say "update failed: $*"
    printf '%s\n' "$MAIN" >"$DL/update-failed"
    rm -rf -- "$STAGE"
    restart
    exit 1
}

# :INITIALIZE
cd "$DL" || exit 1
rm -f -- "$DL/update-installed" "$DL/update-failed"
say "update $MAIN for process $PID"

# The program's process has ended once it is gone or only a zombie waiting for its parent.
alive() {
    local stat
    stat=$(cat "/proc/$PID/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}
ticks=0
while alive; do
    if [ "$ticks" -ge $((WAIT_SECONDS * 5)) ]; then
        say "the program did not end within $WAIT_SECONDS seconds; nothing installed"
        printf '%s\n' "$MAIN" >"$DL/update-failed"
        exit 1
    fi
    sleep 0.2
    ticks=$((ticks + 1))
done

# :REPORT DELETE
find "$DL" -type f -name '*.fr3' -delete

# Only plain files and folders, no absolute name, no ".." in a name.
check_members() {
    local line name
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        case ${line:0:1} in
        - | d) ;;
        *)
            say "not a plain file or folder: $line"
            return 1
            ;;
        esac
    done < <(tar -tvf "$1" 2>/dev/null || echo "? unreadable archive")
    while IFS= read -r name; do
        case "/$name/" in
        //* | */../*)
            say "member outside the program folder: $name"
            return 1
            ;;
        esac
    done < <(tar -tf "$1" 2>/dev/null || echo "/")
}

# :UNZIP into the staging folder
rm -rf -- "$STAGE" "$BACKUP" "$MANIFEST"
mkdir -p -- "$STAGE" "$BACKUP" || failed "cannot create $STAGE"
[ -f "$DL/$MAIN" ] || failed "main package missing: $MAIN"
for name in "${PACKAGES[@]}"; do
    if [ ! -f "$DL/$name" ]; then
        say "skipped (not downloaded): $name"
        continue
    fi
    check_members "$DL/$name" || failed "refused: $name"
    tar -xf "$DL/$name" -C "$STAGE" --no-same-owner || failed "cannot unpack: $name"
    say "unpacked: $name"
done
if [ -n "$(find "$STAGE" ! -type f ! -type d -print -quit)" ]; then
    failed "a package holds something other than files and folders"
fi

# :INSTALL each staged file over its old one; the old one goes to the backup folder first.
install_files() {
    local rel
    while IFS= read -r -d '' rel; do
        rel=${rel#./}
        mkdir -p -- "$(dirname -- "$APP/$rel")" "$(dirname -- "$BACKUP/$rel")" || return 1
        if [ -e "$APP/$rel" ] || [ -L "$APP/$rel" ]; then
            mv -f -- "$APP/$rel" "$BACKUP/$rel" || return 1
        fi
        printf '%s\0' "$rel" >>"$MANIFEST" || return 1
        cp -p -- "$STAGE/$rel" "$APP/$rel" || return 1
    done < <(cd "$STAGE" && find . -type f -print0 | sort -z)
}

rollback() {
    local rel
    [ -f "$MANIFEST" ] || return 0
    while IFS= read -r -d '' rel; do
        rm -f -- "$APP/$rel"
        if [ -e "$BACKUP/$rel" ] || [ -L "$BACKUP/$rel" ]; then
            mv -f -- "$BACKUP/$rel" "$APP/$rel" || say "cannot put back: $rel"
        fi
    done <"$MANIFEST"
}

if install_files; then
    printf '%s\n' "$MAIN" >"$DL/update-installed"
    say "installed: $MAIN"
    rm -rf -- "$STAGE" "$BACKUP" "$MANIFEST"
else
    say "cannot replace the program files; the previous files are put back"
    rollback
    rm -rf -- "$BACKUP" "$MANIFEST"
    failed "install"
fi

# :FINALY
restart
exit 0
)SH";

} // namespace

QString SupplierUpdatePath() {
    return QStringLiteral(VORNEX_UPDATE_URL);
}

TSUM::TSUM() = default;

TSUM::TSUM(TSUMOptions options) : enabled_(true), options_(std::move(options)) {
    FolderName =
        withSlash(options_.programFolder.isEmpty() ? programDir() : options_.programFolder);
    ExeFile = options_.exeFile.isEmpty()
                  ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                  : options_.exeFile;
    // Not the shared temporary folder: another user could plant packages or a script there.
    QString temp = options_.tempPath;
    if (temp.isEmpty())
        temp = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
               QStringLiteral("/FERNCROFT/") + ExeFile;
    QDir().mkpath(temp);
    QFile::setPermissions(temp,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TempPath = withSlash(QFileInfo(temp).absoluteFilePath());
    takeInScriptResult();
}

void TSUM::takeInScriptResult() {
    const auto mark = [this](const QString &name) {
        const QStringList lines = readLines(TempPath + name);
        QFile::remove(TempPath + name);
        return lines.isEmpty() ? QString() : lines.first().trimmed();
    };
    if (QFileInfo::exists(TempPath + kInstalledMark)) {
        const QString installed = mark(kInstalledMark);
        if (IsValidPackageName(installed)) {
            RegistryWriteString(QStringLiteral("lastupdate"), installed);
            log(QStringLiteral("アップデート完了(") + installed + QLatin1Char(')'));
        }
    }
    if (QFileInfo::exists(TempPath + kFailedMark))
        log(QStringLiteral("アップデート失敗(") + mark(kFailedMark) + QStringLiteral(") ") +
            TempPath + QStringLiteral("update.log"));
}

QString TSUM::reportFolder() const {
    if (!options_.reportFolder.isEmpty())
        return options_.reportFolder;
    if (DM && DM->ini)
        return DM->ini->ReadString(QStringLiteral("System"), QStringLiteral("ReportPath"),
                                   QStringLiteral("Report"));
    return QStringLiteral("Report");
}

QString TSUM::publicKeyFile() const {
    QString name = options_.publicKeyFile;
    if (name.isEmpty() && DM && DM->ini)
        name = DM->ini->ReadString(QStringLiteral("Update"), QStringLiteral("PublicKey"),
                                   QStringLiteral("update-key.pem"));
    if (name.isEmpty())
        name = QStringLiteral("update-key.pem");
    return QDir(FolderName).filePath(name);
}

bool TSUM::download(const QString &name) {
    const QUrl url(webPath + QLatin1Char('/') + name);
    const QString destination = TempPath + name;
    // The address without any user name or password it might carry.
    log(QStringLiteral("SourceFile(") +
        url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) + QLatin1Char(')'));
    log(QStringLiteral("DestFile(") + destination + QLatin1Char(')'));
    QString error;
    if (DownloadFile(url, destination, options_.download, &error))
        return true;
    log(QStringLiteral("ダウンロード失敗(") + name + QStringLiteral(") ") + error);
    return false;
}

bool TSUM::UpdateChk() {
    if (!enabled_)
        return false;
    const QString updatePath =
        RegistryReadString(QStringLiteral("updatepath"), options_.defaultUpdatePath);
    if (updatePath.trimmed().isEmpty()) {
        log(QStringLiteral("updatepath(") + options_.defaultUpdatePath + QLatin1Char(')'));
        return false;
    }
    webPath = updatePath.trimmed() + ExeFile;
    // Nothing downloaded could be trusted without the supplier's key: the server is not asked.
    if (const QFileInfo key(publicKeyFile()); !key.isFile() || key.size() == 0) {
        log(QStringLiteral("公開鍵がないため更新を確認しません(") + key.filePath() +
            QLatin1Char(')'));
        return false;
    }

    // A list left from an earlier check must not stand in for one that could not be fetched.
    download(kListName);
    const QString listFile = TempPath + kListName;
    if (!QFileInfo::exists(listFile))
        return false;
    const QStringList lines = readLines(listFile);
    if (lines.isEmpty())
        return false;

    QStringList refused;
    const QStringList kept = UpdateListPackages(lines, reportFolder(), &refused);
    for (const QString &name : std::as_const(refused))
        log(QStringLiteral("パッケージ名が正しくありません(") + name + QLatin1Char(')'));
    if (kept.isEmpty())
        return false;
    // The report packages first, the main package last.
    for (qsizetype i = kept.size() - 1; i >= 0; --i)
        if (download(kept.at(i)))
            download(kept.at(i) + QStringLiteral(".sig"));
    writeLines(listFile, kept);

    const QString key = publicKeyFile();
    for (const QString &name : std::as_const(kept)) {
        const QString package = TempPath + name;
        if (!QFileInfo::exists(package))
            continue;
        QString error;
        if (VerifyPackageSignature(package, package + QStringLiteral(".sig"), key, &error))
            continue;
        log(QStringLiteral("署名エラー(") + name + QStringLiteral(") ") + error);
        QFile::remove(package);
        QFile::remove(package + QStringLiteral(".sig"));
    }

    const QString main = kept.first();
    const QString last = RegistryReadString(QStringLiteral("lastupdate"), QString()).trimmed();
    return main > last && QFileInfo::exists(TempPath + main);
}

QString TSUM::UpdateScript(const QStringList &packages) const {
    QStringList quoted;
    for (const QString &name : packages)
        quoted << shellQuote(name);
    const qint64 pid =
        options_.processId > 0 ? options_.processId : QCoreApplication::applicationPid();
    QString values;
    values += QStringLiteral("DL=") + shellQuote(QDir::cleanPath(TempPath)) + QLatin1Char('\n');
    values += QStringLiteral("APP=") + shellQuote(QDir::cleanPath(FolderName)) + QLatin1Char('\n');
    values += QStringLiteral("EXE=") + shellQuote(ExeFile) + QLatin1Char('\n');
    values += QStringLiteral("PID=%1\n").arg(pid);
    values += QStringLiteral("WAIT_SECONDS=%1\n").arg(options_.waitSeconds);
    values += QStringLiteral("MAIN=") + shellQuote(packages.value(0)) + QLatin1Char('\n');
    values += QStringLiteral("PACKAGES=(") + quoted.join(QLatin1Char(' ')) + QLatin1Char(')');
    QString script = QString::fromUtf8(kScript);
    script.replace(QStringLiteral("@VALUES@"), values);
    return script;
}

void TSUM::RunUpdate() {
    ShowInfo(QStringLiteral("アップデート後システムを再起動します"));
    if (!enabled_ || !QFileInfo::exists(TempPath + kListName))
        return;
    QStringList packages;
    for (const QString &line : readLines(TempPath + kListName)) {
        const QString name = line.trimmed();
        if (IsValidPackageName(name))
            packages << name;
        else if (packages.isEmpty())
            return; // no main package: nothing to install
        else
            log(QStringLiteral("パッケージ名が正しくありません(") + name + QLatin1Char(')'));
    }
    if (packages.isEmpty())
        return;

    const QString scriptPath = TempPath + kScriptName;
    {
        QSaveFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly) ||
            script.write(UpdateScript(packages).toUtf8()) < 0 || !script.commit()) {
            log(QStringLiteral("update.sh を書き込めません(") + scriptPath + QLatin1Char(')'));
            return;
        }
        QFile::setPermissions(scriptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
    if (!RunProgram(scriptPath, QString(), TempPath, true, false)) {
        // The program goes on as it was; nothing is half done.
        log(QStringLiteral("update.sh を起動できません(") + scriptPath + QLatin1Char(')'));
        return;
    }
    // "lastupdate" is recorded by the next start, when the script reports success.
    log(QStringLiteral("自己アップデート処理成功(") + packages.first() + QLatin1Char(')'));
    log(QStringLiteral("END"));
    QCoreApplication::quit();
}

QString TSUM::RegistryReadString(const QString &name, const QString &defaultValue) {
    return vornex::RegistryReadString(name, defaultValue);
}
int TSUM::RegistryReadInteger(const QString &name, int defaultValue) {
    return vornex::RegistryReadInteger(name, defaultValue);
}
bool TSUM::RegistryReadBoolean(const QString &name, bool defaultValue) {
    return vornex::RegistryReadBoolean(name, defaultValue);
}
bool TSUM::RegistryWriteString(const QString &name, const QString &value) {
    return vornex::RegistryWriteString(name, value);
}
bool TSUM::RegistryWriteInteger(const QString &name, int value) {
    return vornex::RegistryWriteInteger(name, value);
}
bool TSUM::RegistryWriteBoolean(const QString &name, bool value) {
    return vornex::RegistryWriteBoolean(name, value);
}

} // namespace vornex
