#pragma once

// A data module on a database of the program's own schema, for tests of the data module and of
// everything above it that reaches the database through DM. Finds the schema scripts through
// sourceDir(); needs the test support library (TestProgramDir).

#include "DataModule.h"
#include "IniFile.h"
#include "ScriptRunner.h"
#include "Statement.h"
#include "TestDatabase.h"
#include "TestProgramDir.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Readable texts in test failure messages (also inside lists).
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vornex::test {

// The source tree: VORNEX_SOURCE_DIR when the environment names it, else the tree this test was
// built from.
inline QString sourceDir() {
    const QString dir = qEnvironmentVariable("VORNEX_SOURCE_DIR");
#ifdef VORNEX_TEST_SOURCE_DIR
    if (dir.isEmpty())
        return QString::fromUtf8(VORNEX_TEST_SOURCE_DIR);
#endif
    return dir;
}

// The folder of the schema scripts in the source tree.
inline QString sourceSchemaDir() {
    return QDir(sourceDir()).filePath(QStringLiteral("schema"));
}

// The four scripts in the order a new database runs them.
inline const QStringList &schemaScripts() {
    static const QStringList files = {
        QStringLiteral("make_table.sql"), QStringLiteral("make_procedure.sql"),
        QStringLiteral("make_view.sql"), QStringLiteral("make_index.sql")};
    return files;
}

// Copies the schema scripts into `folder`/schema, leaving out the files named in `except`.
inline void copySchemaScripts(const QString &folder, const QStringList &except = {}) {
    QDir(folder).mkpath(QStringLiteral("schema"));
    for (const QString &file : schemaScripts()) {
        if (except.contains(file))
            continue;
        const QString target = QDir(folder).filePath(QStringLiteral("schema/") + file);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QDir(sourceSchemaDir()).filePath(file), target))
            << file.toStdString();
    }
}

// The paths of the schema scripts in the source tree, in the order a new database runs them.
inline QStringList sourceSchemaScripts() {
    QStringList paths;
    for (const QString &file : schemaScripts())
        paths << QDir(sourceSchemaDir()).filePath(file);
    return paths;
}

// An embedded database with the complete schema (tables, procedures, views, indexes), copied
// from a template built once per test run by the scripts of the source tree.
inline std::unique_ptr<TestDatabase> schemaDatabase() {
    const QString key = filesKey(sourceSchemaScripts());
    return std::make_unique<TestDatabase>(
        QStringLiteral("schema"),
        [](db::Connection &c) {
            for (const QString &path : sourceSchemaScripts())
                db::ScriptRunner(c).runFile(path);
        },
        key);
}

// Answers the data module's file questions from a script: each answer is a path, or nothing
// for a cancelled dialog; cancels once the script is used up. Keeps the proposed paths.
class ScriptedChooser final : public DatabaseFileChooser {
public:
    std::optional<QString> chooseDatabaseFile(const QString &proposedPath) override {
        proposals.push_back(proposedPath);
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QStringList proposals;
    std::deque<std::optional<QString>> answers;
};

// The name the tests give the executable: not "vornex", so a failed start does not ask to end.
inline const QString kTestExecutable = QStringLiteral("vornex_test");

// A program folder with the schema scripts in its "schema" folder, a database of the full
// schema named in its vornex.ini, and a data module on it installed as DM.
//
//     TestDataModule t;                       // connected
//     t->GetCtlStr("company", "x");
//     db::Statement s(t->FDConnection1, ...);
//
// `prepare` runs on the database before the data module connects (to drop a view, add rows);
// the scripts named in `leaveOut` are not put into the program folder.
class TestDataModule {
public:
    using Prepare = std::function<void(db::Connection &)>;

    explicit TestDataModule(const Prepare &prepare = {}, const QStringList &leaveOut = {})
        : database_(schemaDatabase()) {
        copySchemaScripts(folder_.path(), leaveOut);
        if (prepare) {
            db::Connection c;
            database_->open(c);
            prepare(c);
        }
        IniFile(folder_.file(QStringLiteral("vornex.ini")))
            .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"),
                         database_->path());
        chooser_ = std::make_shared<ScriptedChooser>();
        TDMOptions options;
        options.programDir = folder_.path();
        options.chooser = chooser_;
        options.lockTimeoutSeconds = 5;
        options.executableName = kTestExecutable;
        dm_ = std::make_unique<TDM>(std::move(options));
        installed_ = std::make_unique<ScopedDM>(*dm_);
    }
    ~TestDataModule() {
        installed_.reset();
        dm_.reset();
    }
    TestDataModule(const TestDataModule &) = delete;
    TestDataModule &operator=(const TestDataModule &) = delete;

    TDM &dm() { return *dm_; }
    TDM *operator->() { return dm_.get(); }
    ScriptedChooser &chooser() { return *chooser_; }
    const TestProgramDir &folder() const { return folder_; }
    const TestDatabase &database() const { return *database_; }

private:
    TestProgramDir folder_;
    std::unique_ptr<TestDatabase> database_;
    std::shared_ptr<ScriptedChooser> chooser_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

// Makes the database refuse every new row of `table` from now on, as a rule of the database
// might: the save's or delete's write then fails.
inline void refuseNewRows(TDM &dm, const QString &table) {
    db::Statement(dm.FDConnection1,
                  QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"))
        .execute();
    db::Statement(dm.FDConnection1, QStringLiteral("CREATE TRIGGER ") + table +
                                        QStringLiteral("_TEST_REFUSE FOR ") + table +
                                        QStringLiteral(" ACTIVE BEFORE INSERT POSITION 0 AS "
                                                       "BEGIN EXCEPTION E_TEST_REFUSED; END"))
        .execute();
}

} // namespace vornex::test
