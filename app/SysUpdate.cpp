/*
 * Checks a server for a signed manifest, fetches the packages it names, and hands their
 * installation to a generated shell script that works once the program has quit. UpdateChk fills
 * TempPath, RunUpdate checks again what lies there and starts the script, and the next
 * construction of TSUM settles the marks or the journal the script left. The stages pass their
 * state through files in TempPath, so the file names must agree between the C++ code and the
 * script text. Both checks go through verifiedManifest and readyPackages, so RunUpdate does not
 * rely on UpdateChk's answer.
 */
#include "SysUpdate.h"

#include "Common.h"
#include "DataModule.h"
#include "IniFile.h"
#include "Registry.h"
#include "RunProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace vornex {

// A plain pointer that owns nothing: ScopedSUM swaps it and puts it back without deleting, so the
// module it points to must outlive its use here.
TSUM *SUM = nullptr;

namespace {

// The manifest's file name, on the server and in TempPath. The settings entry "lastupdate", which
// records the installed version, has the same spelling but is a different thing.
const QString kListName = QStringLiteral("lastupdate");
// The name stays the same from one run to the next, because recoverInterruptedInstall looks for
// the script under it at the next start.
const QString kScriptName = QStringLiteral("update.sh");
// Left in TempPath by the update script: the main package's name, on success or failure.
const QString kInstalledMark = QStringLiteral("update-installed");
// The script text spells out "update-installed", "update-failed" and "journal" itself, so a change
// to one of these constants has to be made there as well.
const QString kFailedMark = QStringLiteral("update-failed");
// The install journal of the update script (with ".state" beside it).
const QString kJournal = QStringLiteral("journal");

void log(const QString &text) {
    WriteActionLogQuietly(text);
}

// Paths in this file are formed by appending a name directly to the folder, which works only when
// the slash is there: "/a/b" becomes "/a/b/", and "/a/b/" stays as it is.
QString withSlash(const QString &folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The lines of a list file (see UpdateListLines); none when it cannot be read.
QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 1 MiB is read, so an oversized file cannot fill the memory.
    return UpdateListLines(file.read(1024 * 1024));
}

// One value for the shell: single quotes, a quote inside as '\''.
QString shellQuote(const QString &value) {
    // The shell has no escape inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens the string again: it's becomes 'it'\''s'. Everything else, such as $
    // or a space, is literal between single quotes.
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
# program's process has ended, unpacks every listed package into a staging folder, installs the
# files through a journal (below), leaves a mark for the next start, and starts the program
# again. "update.sh --recover", run by the program's start, finishes or undoes an install that
# was cut off.
set -u
umask 022

@VALUES@

LOG="$DL/update.log"
STAGE="$DL/stage"
BACKUP="$DL/backup"
JOURNAL="$DL/journal"
NEW=.vornex-new

say() { printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*"; }

# For the tests of an interrupted install: the script stops dead after that many steps.
steps=0
step() {
    steps=$((steps + 1))
    if [ "${VORNEX_UPDATE_STOP_AT:-0}" = "$steps" ]; then
        kill -KILL $$
    fi
}

restart() {
    cd "$APP" || return
    setsid "$APP/$EXE" </dev/null >/dev/null 2>&1 &
}

failed() {
    say "update failed: $*"
    printf '%s\n' "$VERSION" >"$DL/update-failed"
    rm -rf -- "$STAGE"
    restart
    exit 1
}

# :INSTALL through the journal. Each new file is first written beside its target as
# "<name>.vornex-new" (the journal lists it before it is written); only when every one is there
# does the journal say "commit", and then each is renamed over its target, so a file is always
# either the old or the new one whole. Killed before "commit", a recovery removes the new files;
# after it, a recovery finishes the renames. The program's start runs the recovery
# ("update.sh --recover") when it finds a journal.
prepare_files() {
    local rel
    while IFS= read -r -d '' rel; do
        rel=${rel#./}
        mkdir -p -- "$(dirname -- "$APP/$rel")" || return 1
        printf '%s\0' "$rel" >>"$JOURNAL" || return 1
        cp -p -- "$STAGE/$rel" "$APP/$rel$NEW" || return 1
        step
    done < <(cd "$STAGE" && find . -type f -print0 | sort -z)
    sync
}

# Each new file renamed over its target; the old one is kept in the backup folder first, so a
# rename that fails puts every replaced file back.
commit_files() {
    local rel
    while IFS= read -r -d '' rel; do
        [ -e "$APP/$rel$NEW" ] || continue # renamed before an interruption
        if [ -e "$APP/$rel" ] && [ ! -e "$BACKUP/$rel" ]; then
            mkdir -p -- "$(dirname -- "$BACKUP/$rel")" || return 1
            ln -f -- "$APP/$rel" "$BACKUP/$rel" 2>/dev/null || cp -p -- "$APP/$rel" "$BACKUP/$rel" ||
                return 1
        fi
        mv -f -- "$APP/$rel$NEW" "$APP/$rel" || return 1
        step
    done <"$JOURNAL"
    sync
}

discard_new() {
    local rel
    [ -f "$JOURNAL" ] || return 0
    while IFS= read -r -d '' rel; do
        rm -f -- "$APP/$rel$NEW"
    done <"$JOURNAL"
}

put_back() {
    local rel
    while IFS= read -r -d '' rel; do
        if [ -e "$APP/$rel$NEW" ]; then
            rm -f -- "$APP/$rel$NEW" # not renamed: the old file is still in place
        elif [ -e "$BACKUP/$rel" ]; then
            mv -f -- "$BACKUP/$rel" "$APP/$rel" || say "cannot put back: $rel"
        else
            rm -f -- "$APP/$rel" # a file the update brought
        fi
    done <"$JOURNAL"
}

set_state() {
    printf '%s\n' "$1" >"$JOURNAL.state.tmp" && sync && mv -f -- "$JOURNAL.state.tmp" "$JOURNAL.state"
}

forget_journal() {
    rm -rf -- "$BACKUP" "$JOURNAL" "$JOURNAL.state" "$JOURNAL.state.tmp"
}

# An install cut off earlier: finished when it had committed, else undone. Answers 10 when it
# finished (the program files changed), 0 otherwise.
recover() {
    if [ ! -f "$JOURNAL" ] && [ ! -f "$JOURNAL.state" ]; then
        return 0
    fi
    if [ "$(cat "$JOURNAL.state" 2>/dev/null)" = commit ]; then
        say "finishing the interrupted install of $VERSION"
        if commit_files; then
            printf '%s\n' "$VERSION" >"$DL/update-installed"
            forget_journal
            rm -rf -- "$STAGE"
            say "installed: $VERSION"
            return 10
        fi
        say "cannot finish the interrupted install; the previous files are put back"
        put_back
    else
        say "undoing the interrupted install of $VERSION: nothing was replaced"
        discard_new
    fi
    forget_journal
    rm -rf -- "$STAGE"
    printf '%s\n' "$VERSION" >"$DL/update-failed"
    return 0
}

if [ "${1:-}" = --recover ]; then
    exec </dev/null >>"$LOG" 2>&1
    recover
    exit $?
fi

# :INITIALIZE
exec </dev/null >"$LOG" 2>&1
cd "$DL" || exit 1
rm -f -- "$DL/update-installed" "$DL/update-failed"
say "update $VERSION ($MAIN) for process $PID"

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
        printf '%s\n' "$VERSION" >"$DL/update-failed"
        exit 1
    fi
    sleep 0.2
    ticks=$((ticks + 1))
done

# An earlier install cut off and not yet recovered is settled first.
recover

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
rm -rf -- "$STAGE" "$BACKUP"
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

# :INSTALL
rm -f -- "$JOURNAL" "$JOURNAL.state" "$JOURNAL.state.tmp"
set_state prepared || failed "cannot write the journal"
if ! prepare_files; then
    say "cannot write the new program files; nothing was replaced"
    discard_new
    forget_journal
    failed "install"
fi
set_state commit || {
    discard_new
    forget_journal
    failed "cannot write the journal"
}
step
if commit_files; then
    printf '%s\n' "$VERSION" >"$DL/update-installed"
    say "installed: $VERSION ($MAIN)"
    forget_journal
    rm -rf -- "$STAGE"
else
    say "cannot replace the program files; the previous files are put back"
    put_back
    forget_journal
    failed "install"
fi

# :FINALY
restart
exit 0
)SH";

} // namespace

// VORNEX_UPDATE_URL has to be defined as a string literal by the build, since QStringLiteral takes
// nothing else.
QString SupplierUpdatePath() {
    return QStringLiteral(VORNEX_UPDATE_URL);
}

// Leaves enabled_ false, which makes UpdateChk answer false at once and RunUpdate stop after its
// message. No folder is created and no earlier result is taken in.
TSUM::TSUM() = default;

TSUM::TSUM(TSUMOptions options) : enabled_(true), options_(std::move(options)) {
    // FolderName and ExeFile are set first because later steps build on them: the default download
    // folder ends in ExeFile, and publicKeyFile() looks in FolderName.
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
    // Applied to a folder that already existed too, so wider permissions from earlier do not
    // remain.
    QFile::setPermissions(temp,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Made absolute so that the paths written into the script do not depend on the directory it is
    // started from.
    TempPath = withSlash(QFileInfo(temp).absoluteFilePath());
    // Must come before takeInScriptResult: the recovery may itself write "update-installed" or
    // "update-failed", and the next call then takes in that mark during the same start.
    UpdateFinishedAtStart = recoverInterruptedInstall();
    takeInScriptResult();
}

void TSUM::takeInScriptResult() {
    // Reads the first line of a mark file and deletes the file, so each result is taken in once.
    // An empty or unreadable mark gives an empty string.
    const auto mark = [this](const QString &name) {
        const QStringList lines = readLines(TempPath + name);
        QFile::remove(TempPath + name);
        return lines.isEmpty() ? QString() : lines.first().trimmed();
    };
    if (QFileInfo::exists(TempPath + kInstalledMark)) {
        // The installed version is taken from the signed manifest, never from the mark alone.
        const QString installed = mark(kInstalledMark);
        const std::optional<UpdateManifest> manifest = verifiedManifest();
        // The mark has to name the very version of the manifest still in TempPath, and that
        // version has to be above the installed one, so the record can only rise. The manifest and
        // its signature must therefore stay in TempPath after the script has run.
        if (manifest && manifest->version == installed &&
            CompareVersions(installed, InstalledVersion()) > 0) {
            RegistryWriteString(QStringLiteral("lastupdate"), installed);
            log(QStringLiteral("アップデート完了(") + installed + QLatin1Char(')'));
        } else {
            log(QStringLiteral("アップデートの記録を採りません(") + installed + QLatin1Char(')'));
        }
    }
    // A failure changes no setting; it is only logged, with the version that was tried and the
    // path of the script's own log. The mark also appears when the script gave up waiting for the
    // program to end or when a recovery undid an install.
    if (QFileInfo::exists(TempPath + kFailedMark))
        log(QStringLiteral("アップデート失敗(") + mark(kFailedMark) + QStringLiteral(") ") +
            TempPath + QStringLiteral("update.log"));
}

bool TSUM::recoverInterruptedInstall() {
    // Either file alone is enough. The script writes "journal.state" before the first entry of
    // "journal", so an install cut off between the two leaves only the state file.
    if (!QFileInfo::exists(TempPath + kJournal) &&
        !QFileInfo::exists(TempPath + kJournal + QStringLiteral(".state")))
        return false;
    const QString script = TempPath + kScriptName;
    // The script left by the interrupted run carries the folders and the version it was working
    // with. Without it nothing is changed here, and the journal stays for a later start.
    if (!QFileInfo::exists(script)) {
        log(QStringLiteral("中断したアップデートを処理できません: update.sh がありません(") +
            script + QLatin1Char(')'));
        return false;
    }
    QProcess recovery;
    // With forwarded channels no pipe has to be read while waiting. In recovery mode the script
    // sends its own output to update.log.
    recovery.setProcessChannelMode(QProcess::ForwardedChannels);
    recovery.start(QStringLiteral("/bin/bash"), {script, QStringLiteral("--recover")});
    // The wait is in milliseconds: the default of 120 seconds gives 120000. The call also answers
    // false when bash could not be started. After a kill, a journal that is still there makes the
    // next start try again.
    if (!recovery.waitForFinished(options_.waitSeconds * 1000)) {
        recovery.kill();
        recovery.waitForFinished();
        log(QStringLiteral("中断したアップデートの処理が終わりません(") + script +
            QLatin1Char(')'));
        return false;
    }
    // Exit code 10 is what the script's recover() returns when it completed the renames; 0 means
    // the install was undone or there was nothing to do. A script ended by a signal does not count
    // as finished, whatever its code.
    const bool finished =
        recovery.exitStatus() == QProcess::NormalExit && recovery.exitCode() == 10;
    log(finished ? QStringLiteral("中断したアップデートを完了しました")
                 : QStringLiteral("中断したアップデートを取り消しました"));
    return finished;
}

QString TSUM::InstalledVersion() const {
    const QString recorded = RegistryReadString(QStringLiteral("lastupdate"), QString()).trimmed();
    const QString program =
        options_.programVersion.isEmpty() ? GetVersionInfoText(3) : options_.programVersion;
    // A recorded 2.1.0 beside a program of 2.0.5 gives 2.1.0. When both are equal, or the record
    // is lower, the program's own version is the answer.
    return CompareVersions(recorded, program) > 0 ? recorded : program;
}

std::optional<UpdateManifest> TSUM::verifiedManifest() const {
    const QString list = TempPath + kListName;
    // No manifest is an ordinary state, for example after a failed download, so it is not logged,
    // unlike a bad signature or a manifest that does not parse.
    if (!QFileInfo::exists(list))
        return std::nullopt;
    QString error;
    // The signature is checked before the content is parsed, so the parser is not run on a
    // manifest whose signature fails. Every caller repeats this check on the files as they are at
    // that moment.
    if (!VerifyPackageSignature(list, list + QStringLiteral(".sig"), publicKeyFile(), &error)) {
        log(QStringLiteral("署名エラー(lastupdate) ") + error);
        return std::nullopt;
    }
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<UpdateManifest> manifest =
        ParseUpdateManifest(file.read(1024 * 1024), &error);
    if (!manifest)
        log(QStringLiteral("lastupdate が正しくありません: ") + error);
    return manifest;
}

QStringList TSUM::readyPackages(const UpdateManifest &manifest) const {
    QStringList ready;
    for (const QString &name : UpdateListPackages(manifest.packages, reportFolder())) {
        const QString path = TempPath + name;
        if (!QFileInfo::exists(path))
            continue;
        // The hashes lie parallel to manifest.packages, so the index has to come from that list
        // and not from the filtered one this loop runs over.
        const QByteArray expected = manifest.sha256.value(manifest.packages.indexOf(name));
        if (FileSha256(path) == expected) {
            ready << name;
            continue;
        }
        log(QStringLiteral("パッケージが署名された内容と違います(") + name + QLatin1Char(')'));
        // Deleted so that a file with the wrong content does not stay in TempPath under a
        // package's name.
        QFile::remove(path);
    }
    // Without its main package there is no update.
    if (ready.isEmpty() || ready.first() != manifest.packages.first())
        return {};
    return ready;
}

QString TSUM::reportFolder() const {
    if (!options_.reportFolder.isEmpty())
        return options_.reportFolder;
    // Both pointers are tested because this may run before the data module, or its ini file, has
    // been set up.
    if (DM && DM->ini)
        return DM->ini->ReadString(QStringLiteral("System"), QStringLiteral("ReportPath"),
                                   QStringLiteral("Report"));
    return QStringLiteral("Report");
}

QString TSUM::publicKeyFile() const {
    QString name = options_.publicKeyFile;
    // Also before the data module exists: the start settles an interrupted install first.
    if (name.isEmpty())
        name = (DM && DM->ini ? *DM->ini : IniFile(FolderName + QStringLiteral("vornex.ini")))
                   .ReadString(QStringLiteral("Update"), QStringLiteral("PublicKey"),
                               QStringLiteral("update-key.pem"));
    // The ini entry may exist with an empty value, in which case the default passed to ReadString
    // may not apply. An empty name would make the path below point to the folder itself.
    if (name.isEmpty())
        name = QStringLiteral("update-key.pem");
    // A relative name is taken from the program folder; QDir::filePath leaves an absolute one
    // unchanged.
    return QDir(FolderName).filePath(name);
}

bool TSUM::download(const QString &name) {
    // webPath must have been set, which UpdateChk does before its first download. An updatepath
    // ending in "dl/" with ExeFile "app" gives "dl/app/lastupdate" for the manifest.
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
    // The two parts are joined without a separator, so the stored "updatepath" has to end in a
    // slash.
    webPath = updatePath.trimmed() + ExeFile;
    // Nothing downloaded could be trusted without the supplier's key: the server is not asked.
    if (const QFileInfo key(publicKeyFile()); !key.isFile() || key.size() == 0) {
        log(QStringLiteral("公開鍵がないため更新を確認しません(") + key.filePath() +
            QLatin1Char(')'));
        return false;
    }

    // A manifest left from an earlier check must not stand in for one that could not be fetched
    // (a failed download leaves no file).
    if (download(kListName))
        download(kListName + QStringLiteral(".sig"));
    else
        QFile::remove(TempPath + kListName + QStringLiteral(".sig"));
    const std::optional<UpdateManifest> manifest = verifiedManifest();
    if (!manifest)
        return false;
    // An equal version counts as up to date, so the same build is not offered again; the packages
    // are not requested in that case.
    if (CompareVersions(manifest->version, InstalledVersion()) <= 0) {
        log(QStringLiteral("最新の版です(") + manifest->version + QLatin1Char(')'));
        return false;
    }
    // The list starts with the main package, which is why the loop below runs from its end to its
    // start.
    const QStringList wanted = UpdateListPackages(manifest->packages, reportFolder());
    // The report packages first, the main package last; each is checked against the hash the
    // signed manifest gives it.
    for (qsizetype i = wanted.size() - 1; i >= 0; --i)
        download(wanted.at(i));
    // The results of the single downloads are not looked at; the files present and their hashes
    // decide. A report package that failed is merely left out, while a failed main package makes
    // the answer false.
    return !readyPackages(*manifest).isEmpty();
}

QString TSUM::UpdateScript(const QStringList &packages, const QString &version) const {
    QStringList quoted;
    for (const QString &name : packages)
        quoted << shellQuote(name);
    // The script polls this process and installs nothing until it has ended.
    const qint64 pid =
        options_.processId > 0 ? options_.processId : QCoreApplication::applicationPid();
    QString values;
    // cleanPath removes the trailing slash, since the script adds its own: "/x/y/" becomes "/x/y",
    // and its log is then "/x/y/update.log".
    values += QStringLiteral("DL=") + shellQuote(QDir::cleanPath(TempPath)) + QLatin1Char('\n');
    values += QStringLiteral("APP=") + shellQuote(QDir::cleanPath(FolderName)) + QLatin1Char('\n');
    values += QStringLiteral("EXE=") + shellQuote(ExeFile) + QLatin1Char('\n');
    values += QStringLiteral("PID=%1\n").arg(pid);
    // Plain numbers need no quoting. The script looks five times a second, so 120 seconds make 600
    // rounds before it gives up.
    values += QStringLiteral("WAIT_SECONDS=%1\n").arg(options_.waitSeconds);
    // value(0) gives an empty name for an empty list instead of reading past its end; the script
    // then stops at its test for the main package.
    values += QStringLiteral("MAIN=") + shellQuote(packages.value(0)) + QLatin1Char('\n');
    values += QStringLiteral("VERSION=") + shellQuote(version) + QLatin1Char('\n');
    // A bash array, one quoted element for each package, so a name stays one element whatever
    // characters it holds.
    values += QStringLiteral("PACKAGES=(") + quoted.join(QLatin1Char(' ')) + QLatin1Char(')');
    QString script = QString::fromUtf8(kScript);
    // kScript contains the marker once, on a line of its own, so the values need no line break at
    // the end.
    script.replace(QStringLiteral("@VALUES@"), values);
    return script;
}

void TSUM::RunUpdate() {
    // Shown before any check, so the user sees it even when one of the returns below ends the call
    // without an update.
    ShowInfo(QStringLiteral("アップデート後システムを再起動します"));
    if (!enabled_)
        return;
    // Checked again as UpdateChk checked it: the manifest's signature and version, each
    // package's hash.
    const std::optional<UpdateManifest> manifest = verifiedManifest();
    if (!manifest || CompareVersions(manifest->version, InstalledVersion()) <= 0)
        return;
    const QStringList packages = readyPackages(*manifest);
    if (packages.isEmpty())
        return;

    const QString scriptPath = TempPath + kScriptName;
    {
        // QSaveFile writes to a temporary file and renames it on commit(), so a failed write
        // leaves no half-written script under the name that the next start would run for a
        // recovery.
        QSaveFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly) ||
            script.write(UpdateScript(packages, manifest->version).toUtf8()) < 0 ||
            !script.commit()) {
            log(QStringLiteral("update.sh を書き込めません(") + scriptPath + QLatin1Char(')'));
            return;
        }
        // The recovery passes the script to /bin/bash, but here its own path is handed over, so
        // the owner needs the execute permission. It is set after commit(), when the new file is
        // in place.
        QFile::setPermissions(scriptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
    if (!RunProgram(scriptPath, QString(), TempPath, true, false)) {
        // The program goes on as it was; nothing is half done.
        log(QStringLiteral("update.sh を起動できません(") + scriptPath + QLatin1Char(')'));
        return;
    }
    // "lastupdate" is recorded by the next start, when the script reports success.
    log(QStringLiteral("自己アップデート処理成功(") + manifest->version + QStringLiteral(" ") +
        packages.first() + QLatin1Char(')'));
    log(QStringLiteral("END"));
    // The script is already waiting for this process. If the program does not end within
    // waitSeconds, the script leaves the failure mark and installs nothing. quit() only asks the
    // event loop to end, so control still returns to the caller.
    QCoreApplication::quit();
}

QString TSUM::RegistryReadString(const QString &name, const QString &defaultValue) {
    // The namespace is needed here and in the wrappers below: the member hides the free function
    // of the same name, and an unqualified call would call itself without end.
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
