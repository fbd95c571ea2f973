#pragma once

// The update module SUM: finds out whether the supplier has published a newer build of the
// program, downloads and checks it, and installs it through the update script "update.sh",
// which replaces the program files after the program has ended and starts it again.
//
// On the supplier's server, under the address of "updatepath" followed by the executable's
// name: "lastupdate", the list (line 1 the main package, further lines report packages), and
// every package as a tar archive laid out as it goes into the program folder, each with its
// detached Ed25519 signature name + ".sig". The public key that signatures are checked with is a
// file in the program folder (vornex.ini "Update"/"PublicKey", default "update-key.pem").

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
};

class TSUM {
public:
    // An update module without a server: it never finds an update (benchmarks, screenshots and
    // tests of other windows, which must not go on the network).
    TSUM();
    // The program's update module. Creates TempPath and takes in the result of an update script
    // that ran since the last start: "lastupdate" is recorded only for an update that succeeded.
    explicit TSUM(TSUMOptions options);
    virtual ~TSUM() = default;
    TSUM(const TSUM &) = delete;
    TSUM &operator=(const TSUM &) = delete;

    QString ExeFile;
    QString FolderName; // with a trailing slash
    QString webPath;    // "updatepath" + ExeFile, read by UpdateChk
    QString TempPath;   // with a trailing slash

    // Downloads the list and the packages and checks their signatures; true when a main package
    // newer than "lastupdate" is ready in TempPath. Never shows a message: no network, no list,
    // a stalled server, a bad signature simply answer false (the reason in the action log).
    virtual bool UpdateChk();
    // Tells the user the program restarts, writes "update.sh" for the list UpdateChk left,
    // starts it detached, logs and ends the program. Without a list it does nothing after its
    // message.
    virtual void RunUpdate();

    // The update script for `packages` (names already checked by IsValidPackageName); the main
    // package is the first. Every value is quoted for the shell.
    QString UpdateScript(const QStringList &packages) const;

    static QString RegistryReadString(const QString &name, const QString &defaultValue);
    static int RegistryReadInteger(const QString &name, int defaultValue);
    static bool RegistryReadBoolean(const QString &name, bool defaultValue);
    static bool RegistryWriteString(const QString &name, const QString &value);
    static bool RegistryWriteInteger(const QString &name, int value);
    static bool RegistryWriteBoolean(const QString &name, bool value);

private:
    bool download(const QString &name);
    void takeInScriptResult();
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
