#pragma once

// Shared by the backup and dated-upgrade tests: a program folder with a data module on a
// database of choice (filled with the fixture data, or of the older layout), every row of every
// table for comparisons, the action log.

#include "DataModuleFixture.h"
#include "Sjis.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

namespace vornex::test {

inline QString oldLayoutDir() {
    return QDir(sourceDir()).filePath(QStringLiteral("tests/schema/old_layout"));
}

// The program's schema with the fixture data, which has rows in every table.
inline std::unique_ptr<TestDatabase> filledDatabase() {
    const QString data = QDir(oldLayoutDir()).filePath(QStringLiteral("data.sql"));
    return std::make_unique<TestDatabase>(
        QStringLiteral("backup_filled"),
        [data](db::Connection &c) {
            for (const QString &path : sourceSchemaScripts())
                db::ScriptRunner(c).runFile(path);
            db::ScriptRunner(c).runFile(data);
        },
        filesKey(sourceSchemaScripts() << data));
}

// A database made before the dated upgrades, as tests/schema/old_layout/build.sh makes it: the
// frozen older tables, today's procedures, views and indexes, the fixture data.
inline std::unique_ptr<TestDatabase> oldLayoutDatabase() {
    QStringList scripts = {QDir(oldLayoutDir()).filePath(QStringLiteral("make_table_old.sql"))};
    for (const QString &file : {QStringLiteral("make_procedure.sql"),
                                QStringLiteral("make_view.sql"), QStringLiteral("make_index.sql")})
        scripts << QDir(sourceSchemaDir()).filePath(file);
    scripts << QDir(oldLayoutDir()).filePath(QStringLiteral("data.sql"));
    return std::make_unique<TestDatabase>(
        QStringLiteral("old_layout"),
        [scripts](db::Connection &c) {
            for (const QString &path : scripts)
                db::ScriptRunner(c).runFile(path);
        },
        filesKey(scripts));
}

// A program folder (schema scripts in its "schema" folder) whose vornex.ini names `database`;
// start() makes a data module on it and installs it as DM, stop() ends it as the program does.
class Program {
public:
    explicit Program(std::unique_ptr<TestDatabase> database) : database_(std::move(database)) {
        copySchemaScripts(folder_.path());
        setDatabaseName(database_->path());
    }
    ~Program() { stop(); }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    void setDatabaseName(const QString &name) {
        IniFile(folder_.file(QStringLiteral("vornex.ini")))
            .WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), name);
    }
    void start() {
        stop();
        TDMOptions options;
        options.programDir = folder_.path();
        options.chooser = std::make_shared<ScriptedChooser>(); // cancels
        options.lockTimeoutSeconds = 5;
        options.executableName = kTestExecutable;
        dm_ = std::make_unique<TDM>(std::move(options));
        installed_ = std::make_unique<ScopedDM>(*dm_);
    }
    void stop() {
        installed_.reset();
        dm_.reset();
    }

    TDM &dm() { return *dm_; }
    TDM *operator->() { return dm_.get(); }
    QString file(const QString &name) const { return folder_.file(name); }
    QString path() const { return folder_.path(); }
    const TestDatabase &database() const { return *database_; }
    // The file beside the database.
    QString besideDatabase(const QString &name) const {
        return QDir(database_->folder()).filePath(name);
    }

private:
    TestProgramDir folder_;
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ScopedDM> installed_;
};

// The columns of every user table in their order.
using TableColumns = QMap<QString, QStringList>;

inline TableColumns tableColumns(db::Connection &c) {
    db::Statement s(c, QStringLiteral("SELECT TRIM(f.RDB$RELATION_NAME), TRIM(f.RDB$FIELD_NAME) "
                                      "FROM RDB$RELATION_FIELDS f JOIN RDB$RELATIONS r "
                                      "ON r.RDB$RELATION_NAME = f.RDB$RELATION_NAME "
                                      "WHERE r.RDB$SYSTEM_FLAG = 0 AND r.RDB$VIEW_BLR IS NULL "
                                      "ORDER BY 1, f.RDB$FIELD_POSITION"));
    const DataSet rows = s.open();
    TableColumns columns;
    for (int r = 0; r < rows.rowCount(); ++r)
        columns[rows.value(r, 0).toString()] << rows.value(r, 1).toString();
    return columns;
}

inline bool hasColumn(db::Connection &c, const QString &table, const QString &column) {
    return tableColumns(c).value(table.toUpper()).contains(column.toUpper());
}

// Every row of every table of `columns`, reading only those columns, each row as one line of
// values; the rows of a table sorted, since nothing else orders them.
inline QMap<QString, QStringList> tableRows(db::Connection &c, const TableColumns &columns) {
    QMap<QString, QStringList> result;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        db::Statement s(c, QStringLiteral("SELECT ") + it.value().join(QStringLiteral(", ")) +
                               QStringLiteral(" FROM ") + it.key());
        const DataSet rows = s.open();
        QStringList lines;
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList values;
            for (const Value &v : rows.row(r))
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            lines << values.join(QStringLiteral(" | "));
        }
        lines.sort();
        result.insert(it.key(), lines);
    }
    return result;
}

inline QMap<QString, QStringList> allRows(db::Connection &c) {
    return tableRows(c, tableColumns(c));
}

// The texts of the action log of `folder`, without their time stamps.
inline QStringList actionLogTexts(const QString &folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("action.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QString &line :
         fromSjis(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.mid(20); // "yyyy-mm-dd hh:nn:ss "
    return texts;
}

inline QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace vornex::test
