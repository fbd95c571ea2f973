#pragma once

// The update module SUM: finds out whether the supplier has published a newer build of the
// program, downloads and checks it, and installs it through the update script "update.sh",
// which replaces the program files after the program has ended and starts it again.
//
// On the supplier's server, under the address of "updatepath" followed by the executable's
// name: "lastupdate", the manifest (UpdateManifest: the version, the main package, the report
// packages, each package's SHA-256), "lastupdate.sig", its detached Ed25519 signature, and
// every package as a tar archive laid out as it goes into the program folder. The public key
// the signature is checked with is a file in the program folder (vornex.ini "Update"/
// "PublicKey", default "update-key.pem"). An update is offered only for a version above the
// installed one (InstalledVersion), and "lastupdate" of the settings store records only a
// version read from a signed manifest.

#include "UpdateDownload.h"

#include <QString>
#include <QStringList>

namespace vornex {

// The supplier's download folder, ending in a slash: the default of "updatepath".
QString SupplierUpdatePath();

struct TSUMOptions {
    // FolderName; empty: the program folder (programDir()).
    QString programFolder;
    // ExeFile; empty: the running executable's file name.
    QString exeFile;
    // TempPath, the download folder; empty: the user's cache folder + "/FERNCROFT/" + ExeFile.
    // Created with any missing parents, readable by the user alone.
    QString tempPath;
    // The default of "updatepath": the supplier's download folder, ending in a slash.
    QString defaultUpdatePath = SupplierUpdatePath();
    // The report folder whose report packages are taken; empty: "System"/"ReportPath" of
    // vornex.ini (DM's), "Report" without DM.
    QString reportFolder;
    // The public key file; empty: "Update"/"PublicKey" of vornex.ini, default
    // "update-key.pem", in the program folder.
    QString publicKeyFile;
    DownloadSettings download;
    // The process the update script waits for; 0: this process.
    qint64 processId = 0;
    // How long the update script waits for that process to end before it gives up.
    int waitSeconds = 120;
    // The running program's version; empty: the version resource (GetVersionInfoText(3)).
    QString programVersion;
};

class TSUM {
public:
    // An update module without a server: it never finds an update (benchmarks, screenshots and
    // tests of other windows, which must not go on the network).
    TSUM();
    // The program's update module. Creates TempPath, settles an install the update script left
    // half done (update.sh --recover: finished when every new file had been written, else
    // undone; UpdateFinishedAtStart tells the start to run the program anew) and takes in the
    // result of an update script that ran since the last start: "lastupdate" is recorded only
    // for an update that succeeded, with the version of the signed manifest.
    explicit TSUM(TSUMOptions options);
    virtual ~TSUM() = default;
    TSUM(const TSUM &) = delete;
    TSUM &operator=(const TSUM &) = delete;

    QString ExeFile;
    QString FolderName; // with a trailing slash
    QString webPath;    // "updatepath" + ExeFile, read by UpdateChk
    QString TempPath;   // with a trailing slash
    // True when the construction finished an interrupted install: the program files changed
    // under the running program.
    bool UpdateFinishedAtStart = false;

    // The higher of "lastupdate" (when it is a version) and the running program's version.
    QString InstalledVersion() const;

    // Downloads the manifest and its signature, and when it is signed by the trusted key and its
    // version is above InstalledVersion(), the packages (the main package and the report
    // packages of the report folder), each checked against its SHA-256; true when the main
    // package is ready in TempPath. Never shows a message: no network, no manifest, a stalled
    // server, a bad signature or hash, an old version simply answer false (the reason in the
    // action log).
    virtual bool UpdateChk();
    // Tells the user the program restarts, writes "update.sh" for what UpdateChk left (checked
    // again: signature, version, hashes), starts it detached, logs and ends the program.
    // Without a ready update it does nothing after its message.
    virtual void RunUpdate();

    // The update script for `packages` (names already checked by IsValidPackageName; the main
    // package first) of the manifest's `version`. Every value is quoted for the shell.
    QString UpdateScript(const QStringList &packages, const QString &version) const;

    static QString RegistryReadString(const QString &name, const QString &defaultValue);
    static int RegistryReadInteger(const QString &name, int defaultValue);
    static bool RegistryReadBoolean(const QString &name, bool defaultValue);
    static bool RegistryWriteString(const QString &name, const QString &value);
    static bool RegistryWriteInteger(const QString &name, int value);
    static bool RegistryWriteBoolean(const QString &name, bool value);

private:
    bool download(const QString &name);
    void takeInScriptResult();
    bool recoverInterruptedInstall();
    std::optional<UpdateManifest> verifiedManifest() const;
    // The packages of the manifest present in TempPath with the right hash (a wrong one is
    // deleted), the main package first; empty without the main package.
    QStringList readyPackages(const UpdateManifest &manifest) const;
    QString reportFolder() const;
    QString publicKeyFile() const;

    bool enabled_ = false;
    TSUMOptions options_;
};

// The program's update module; null until the start-up sequence (or a test) installs one.
extern TSUM *SUM;

// Installs an update module as SUM for the life of the object and puts the previous one back.
class ScopedSUM {
public:
    explicit ScopedSUM(TSUM &sum) : previous_(SUM) { SUM = &sum; }
    ~ScopedSUM() { SUM = previous_; }
    ScopedSUM(const ScopedSUM &) = delete;
    ScopedSUM &operator=(const ScopedSUM &) = delete;

private:
    TSUM *previous_;
};

} // namespace vornex
