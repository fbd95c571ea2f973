#include "BatchSession.h"

#include "Common.h"
#include "Connection.h"
#include "Credentials.h"
#include "IniFile.h"
#include "KeychainCredentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vornex::batch {

namespace {

const QString kIniName = QStringLiteral("vornex.ini");
// The name the data module goes by: the program's, so that the default database is the
// program's "vornex.fdb".
const QString kExecutableName = QStringLiteral("vornex");

} // namespace

BatchSession::BatchSession(const QString &programFolder, std::optional<QString> database)
    : programFolder_(programFolder), database_(std::move(database)) {
    // Every WriteActionLog of the run (records, data module) lands in the private folder.
    setProgramDir(logFolder_.path());

    if (!database_)
        return;
    overlay_ = std::make_unique<QTemporaryDir>();
    const QDir overlay(overlay_->path());
    const QString realIni = QDir(programFolder_).filePath(kIniName);
    if (QFileInfo::exists(realIni))
        QFile::copy(realIni, overlay.filePath(kIniName));
    IniFile(overlay.filePath(kIniName))
        .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), *database_);
    // The schema scripts where the data module looks for them: beside the executable and in its
    // "schema" folder.
    const QDir real(programFolder_);
    for (const QFileInfo &script :
         real.entryInfoList({QStringLiteral("*.sql")}, QDir::Files | QDir::Readable))
        QFile::link(script.absoluteFilePath(), overlay.filePath(script.fileName()));
    if (QFileInfo(real.filePath(QStringLiteral("schema"))).isDir())
        QFile::link(real.filePath(QStringLiteral("schema")),
                    overlay.filePath(QStringLiteral("schema")));
}

BatchSession::~BatchSession() {
    if (dm_) {
        try {
            dm_->shutdown();
        } catch (const std::exception &e) {
            WriteActionLogQuietly(QString::fromUtf8(e.what()));
        }
    }
    installed_.reset();
    dm_.reset();
    if (overlay_) {
        copyBack(QStringLiteral("Error.SQL"));
        copyBack(QStringLiteral("Backupslor.txt"));
    }
    writeBatchLog();
    setProgramDir(QString());
}

QString BatchSession::dataModuleFolder() const {
    return overlay_ ? overlay_->path() : programFolder_;
}

QString BatchSession::databaseName() const {
    if (database_)
        return *database_;
    const QString folder = dataModuleFolder();
    return IniFile(QDir(folder).filePath(kIniName))
        .ReadString(QStringLiteral("database"), QStringLiteral("DatabaseName"),
                    QDir(folder).filePath(kExecutableName + QStringLiteral(".fdb")));
}

QString BatchSession::scriptPath(const QString &fileName) const {
    const QDir dir(dataModuleFolder());
    for (const QString &candidate :
         {dir.filePath(fileName), dir.filePath(QStringLiteral("schema/") + fileName)}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

TDM &BatchSession::open(std::shared_ptr<DatabaseFileChooser> chooser,
                        std::shared_ptr<CredentialStore> credentials) {
    // A database on a server needs the password from the user's credential store; a local file
    // needs none, and a run without a desktop session should not wait for a store that is not
    // there.
    if (credentials)
        setCredentialStore(std::move(credentials));
    else if (db::isRemoteDatabase(databaseName()))
        setCredentialStore(std::make_shared<KeychainCredentialStore>());
    TDMOptions options;
    options.programDir = dataModuleFolder();
    options.chooser = std::move(chooser);
    options.executableName = kExecutableName;
    dm_ = std::make_unique<TDM>(std::move(options));
    installed_ = std::make_unique<ScopedDM>(*dm_);
    return *dm_;
}

void BatchSession::copyBack(const QString &fileName) const {
    const QString written = QDir(overlay_->path()).filePath(fileName);
    if (!QFileInfo::exists(written))
        return;
    const QString target = QDir(programFolder_).filePath(fileName);
    QFile::remove(target);
    QFile::copy(written, target);
}

void BatchSession::writeBatchLog() const {
    QFile log(QDir(logFolder_.path()).filePath(QStringLiteral("action.log")));
    if (!log.open(QIODevice::ReadOnly))
        return;
    QFile target(QDir(programFolder_).filePath(QStringLiteral("vornex-batch.log")));
    if (openOwnerOnly(target, QIODevice::WriteOnly | QIODevice::Truncate))
        target.write(log.readAll());
}

} // namespace vornex::batch
