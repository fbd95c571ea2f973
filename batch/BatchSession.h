#pragma once

// The data module of one vornex-batch run, and the folders it works in.
//
// Without a database option the data module works in the program folder exactly as the program
// does: "vornex.ini", the schema scripts, "Error.SQL" and "Backupslor.txt" beside the
// executable, the database of "vornex.ini" (or "vornex.fdb" beside the executable).
//
// With a database option the run must neither use nor rewrite the program's "vornex.ini", so
// the data module works in a private folder holding a copy of it that names the given database,
// with links to the schema scripts; "Error.SQL" and "Backupslor.txt" written there are copied
// beside the executable when the run ends.
//
// The action log of the run goes to a private folder too and ends up in "vornex-batch.log"
// beside the executable (the log of the last run): the program's own "action.log" counts as the
// trace of a run that did not end normally when the program next starts, so a batch run must not
// leave one behind.

#include "Credentials.h"
#include "DataModule.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vornex::batch {

// Answers the data module's question for a database file with one fixed path, once; later
// questions are cancelled. Remembers whether it was asked.
class FixedDatabaseChooser final : public DatabaseFileChooser {
public:
    explicit FixedDatabaseChooser(QString path) : path_(std::move(path)) {}
    std::optional<QString> chooseDatabaseFile(const QString &) override {
        if (asked_)
            return std::nullopt;
        asked_ = true;
        return path_;
    }
    bool asked() const { return asked_; }

private:
    QString path_;
    bool asked_ = false;
};

class BatchSession {
public:
    // `programFolder`: the folder of the executable. `database`: the database option, if any.
    // Prepares the folders and installs the action-log folder; no database work yet.
    BatchSession(const QString &programFolder, std::optional<QString> database);
    // Shuts the data module down, copies the reports of the run beside the executable and
    // writes "vornex-batch.log".
    ~BatchSession();
    BatchSession(const BatchSession &) = delete;
    BatchSession &operator=(const BatchSession &) = delete;

    // The folder of the executable (where the program's own files are).
    const QString &programFolder() const { return programFolder_; }
    // The database the run will open: the option, else "database"/"DatabaseName" of
    // "vornex.ini", else "vornex.fdb" beside the executable.
    QString databaseName() const;
    // The folder the data module works in (the program folder, or the private copy).
    QString dataModuleFolder() const;
    // Where a schema script is, as the data module looks for it; empty when missing.
    QString scriptPath(const QString &fileName) const;

    // Creates the data module (it connects; `chooser` is asked when no database opens) and
    // installs it as DM. Answers it. `credentials`: where the password is (none: the user's
    // credential store for a database on a server).
    TDM &open(std::shared_ptr<DatabaseFileChooser> chooser = {},
              std::shared_ptr<CredentialStore> credentials = {});
    TDM *dm() { return dm_.get(); }

private:
    void copyBack(const QString &fileName) const;
    void writeBatchLog() const;

    QString programFolder_;
    std::optional<QString> database_;
    QTemporaryDir logFolder_;
    std::unique_ptr<QTemporaryDir> overlay_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

} // namespace vornex::batch
