// Schema creation and check of the data module: the new database, the rebuild of indexes, views,
// procedures and triggers when the views are missing, the drop steps and the audit columns.
#include "DataModule.h"

#include "Common.h"

#include <QDir>
#include <QFileInfo>

namespace vornex {

namespace {

// Every table with the six audit columns, in the order the check repairs them.
const QStringList &auditedTables() {
    // Each name is pasted unquoted into SQL and also serves as the prefix of its table's audit
    // columns, so an entry has to be both.
    static const QStringList tables = {
        QStringLiteral("C10"), QStringLiteral("M10"), QStringLiteral("M20"), QStringLiteral("M30"),
        QStringLiteral("M40"), QStringLiteral("M50"), QStringLiteral("T10"), QStringLiteral("T11"),
        QStringLiteral("T20"), QStringLiteral("T30"), QStringLiteral("T40")};
    return tables;
}

} // namespace

QString TDM::ScriptPath(const QString &fileName) const {
    const QDir dir(programFolder_);
    // The first hit wins: a make_view.sql directly in the program folder hides
    // schema/make_view.sql. A folder of that name is passed over.
    for (const QString &candidate :
         {dir.filePath(fileName), dir.filePath(QStringLiteral("schema/") + fileName)}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

void TDM::ReleaseWorkStatements() {
    for (db::Statement *s : {&Querys, &NumGetTbl, &WorkTbl})
        s->unprepare();
}

// Only an exception counts as failure, so a query that runs but finds no rows still answers true.
bool TDM::Probe(const QString &sql) {
    bool succeeded = true;
    try {
        WorkTbl.setSql(sql);
        WorkTbl.open();
    } catch (const db::DbError &) {
        succeeded = false;
    }
    WorkTbl.unprepare();
    return succeeded;
}

// The local transaction keeps this apart from FDTransaction1. Firebird applies DDL at commit, so
// the next statement can rely on the change. When the statement throws, the commit is not reached
// and the error goes to the caller.
void TDM::executeCommitted(const QString &sql) {
    db::Transaction transaction(FDConnection1);
    transaction.start();
    FDConnection1.executeImmediate(sql, &transaction);
    transaction.commit();
}

void TDM::ChkDB() {
    bool viewsPresent = true;
    try {
        WorkTbl.setSql(QStringLiteral("SELECT * FROM M10v ROWS 1 TO 1;"));
        WorkTbl.open();
    } catch (const db::DbError &) {
        viewsPresent = false;
    }
    // Closed either way: a prepared probe would keep M10V from being dropped later.
    WorkTbl.unprepare();
    if (viewsPresent)
        return;

    // Dependent objects go first, because Firebird refuses to drop or alter what others still use.
    // The make steps below repeat their drops, which catches leftovers: a view read by a procedure
    // is refused here, but goes in makeFBView once DropFBProcedures has removed that procedure.
    DropFBIndex();
    DropFBView();
    DropFBProcedures();
    for (const QString &table : auditedTables())
        ensureAuditColumns(table);
    makeFBIndex();
    makeFBView();
    makeFBProcedures();
}

QString TDM::makedb(const QString &path) {
    // Without a chooser the empty optional takes the same path as a cancelled dialog, and so does
    // an answer of blanks only.
    const std::optional<QString> choice =
        chooser_ ? chooser_->chooseDatabaseFile(path) : std::optional<QString>();
    if (!choice || choice->trimmed().isEmpty())
        return path;
    const QString chosen = choice->trimmed();
    try {
        // An existing file is adopted as it is: no schema step runs on it, and only its name is
        // stored below.
        if (!QFileInfo::exists(chosen)) {
            // Must come first, since the schema steps work through FDConnection1. Script errors do
            // not reach the catch below, because runSchemaStep logs them itself; a failed create
            // or catalogue query does.
            FDConnection1.create(settingsFor(chosen));
            makeFBTble();
            makeFBProcedures();
            makeFBView();
            makeFBIndex();
        }
    } catch (const std::exception &e) {
        WriteActionLogQuietly(QStringLiteral("データベース作成エラー:") + chosen +
                              QLatin1Char(' ') + QString::fromUtf8(e.what()));
        return {};
    }
    try {
        ini->WriteString(QStringLiteral("database"), QStringLiteral("DatabaseName"), chosen);
    } catch (const std::exception &e) {
        // The database is there and is used for this run; only the next start will not know it.
        WriteActionLogQuietly(QString::fromUtf8(e.what()));
    }
    return chosen;
}

// The drops are committed one by one before the script starts, so rolling the script back does not
// bring the dropped objects back.
void TDM::runSchemaStep(void (TDM::*dropStep)(), const QString &scriptFile) {
    (this->*dropStep)();
    const QString path = ScriptPath(scriptFile);
    if (path.isEmpty())
        return;
    ReleaseWorkStatements();
    // Declared outside the try, so the guard is still alive in the handlers and the log line is
    // written before it goes out of scope.
    db::TransactionGuard guard(FDTransaction1);
    try {
        FDScript1.runFile(path);
        // Inside the try because Firebird reports some DDL errors only at commit; those are then
        // logged like a failing script statement.
        guard.commit();
    } catch (const db::ScriptError &e) {
        // Rolled back by the guard; the user sees nothing, support finds it in the log.
        WriteActionLogQuietly(QStringLiteral("スクリプトエラー:%1(%2行) %3")
                                  .arg(scriptFile)
                                  .arg(e.line())
                                  .arg(e.text()));
    } catch (const db::DbError &e) {
        WriteActionLogQuietly(QStringLiteral("スクリプトエラー:%1 %2").arg(scriptFile, e.text()));
    }
}

void TDM::makeFBTble() {
    runSchemaStep(&TDM::DropFBTable, QStringLiteral("make_table.sql"));
}

void TDM::makeFBIndex() {
    runSchemaStep(&TDM::DropFBIndex, QStringLiteral("make_index.sql"));
}

void TDM::makeFBView() {
    runSchemaStep(&TDM::DropFBView, QStringLiteral("make_view.sql"));
}

void TDM::makeFBProcedures() {
    runSchemaStep(&TDM::DropFBProcedures, QStringLiteral("make_procedure.sql"));
}

// The names are collected and the query released before the first DROP. An error in the catalogue
// query itself reaches the caller; only refused drops are swallowed.
void TDM::dropEach(const QString &catalogueQuery, const QString &dropPrefix) {
    ReleaseWorkStatements();
    WorkTbl.setSql(catalogueQuery);
    const DataSet names = WorkTbl.open();
    WorkTbl.unprepare();
    for (int row = 0; row < names.rowCount(); ++row) {
        // Firebird pads catalogue names with blanks, so "M10V   " has to become "DROP VIEW M10V;".
        // A Null name turns into an empty text and is skipped.
        const QString name = names.value(row, 0).toString().trimmed();
        if (name.isEmpty())
            continue;
        try {
            // The try sits inside the loop so that one refused object does not keep the remaining
            // names from being dropped.
            executeCommitted(dropPrefix + name + QLatin1Char(';'));
        } catch (const db::DbError &) {
            // Another object still depends on it; the script that follows copes.
        }
    }
}

void TDM::DropFBTable() {
    dropEach(QStringLiteral("SELECT RDB$RELATION_NAME AS nm\n"
                            "FROM RDB$RELATIONS\n"
                            "WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0\n"
                            "ORDER BY RDB$RELATION_NAME ASC"),
             QStringLiteral("DROP Table "));
}

void TDM::DropFBIndex() {
    // Firebird gives the indexes behind unnamed constraints names starting with RDB$. An index
    // behind a named constraint is listed, but its drop is refused and skipped.
    dropEach(QStringLiteral("SELECT RDB$INDEX_NAME as nm\n"
                            "FROM RDB$INDICES\n"
                            "where not (RDB$INDEX_NAME LIKE 'RDB%')"),
             QStringLiteral("DROP INDEX "));
}

// Descending order drops a view before the views with lower names that it may read from, such as
// one named M20V built on M10V.
void TDM::DropFBView() {
    dropEach(QStringLiteral("SELECT RDB$RELATION_NAME as nm\n"
                            "FROM RDB$RELATIONS\n"
                            "WHERE RDB$VIEW_SOURCE IS NOT NULL AND RDB$SYSTEM_FLAG = 0\n"
                            "ORDER BY RDB$RELATION_NAME DESC"),
             QStringLiteral("DROP VIEW "));
}

void TDM::DropFBProcedures() {
    // The catalogue holds one row per parameter, so without DISTINCT a procedure with three
    // parameters would be dropped three times.
    dropEach(QStringLiteral("SELECT DISTINCT RDB$PROCEDURE_NAME as nm\n"
                            "FROM RDB$PROCEDURE_PARAMETERS"),
             QStringLiteral("DROP PROCEDURE "));
    // Firebird names the triggers behind check constraints CHECK_ plus a number; they belong to
    // their constraint and are left out here.
    dropEach(QStringLiteral("SELECT DISTINCT RDB$DEPENDENT_NAME as nm\n"
                            "FROM RDB$DEPENDENCIES\n"
                            "where RDB$DEPENDENT_TYPE=2\n"
                            "and not ( RDB$DEPENDENT_NAME LIKE 'CHECK_%')"),
             QStringLiteral("DROP TRIGGER "));
}

void TDM::ensureAuditColumns(const QString &table) {
    const QString &t = table;
    try {
        // The _HISTORY column stands for all six: for M10 this reads M10_HISTORY, and success ends
        // the call without touching the stamps of existing rows.
        FDConnection1.executeImmediate(QStringLiteral("SELECT ") + t +
                                       QStringLiteral("_HISTORY FROM ") + t +
                                       QStringLiteral(" ROWS 1 TO 1;"));
        return;
    } catch (const db::DbError &) {
        // The table lacks the audit columns (or does not exist: the first ALTER says so).
    }
    // For M10 this gives "ALTER TABLE M10 ADD M10", which each suffix below completes, as in
    // M10_HISTORY.
    const QString alter = QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" ADD ") + t;
    const QStringList statements = {
        alter + QStringLiteral("_HISTORY Integer DEFAULT 0 NOT NULL;"),
        alter + QStringLiteral("_UPDATE Timestamp DEFAULT CURRENT_TIMESTAMP  NOT NULL;"),
        alter + QStringLiteral("_REGISTER Varchar(32) DEFAULT '' NOT NULL;"),
        alter + QStringLiteral("_SYSINFO Char(80) DEFAULT '' NOT NULL;"),
        alter + QStringLiteral("_CREATES Timestamp;"),
        alter + QStringLiteral("_CREATER Varchar(30) DEFAULT '' NOT NULL;"),
        QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + t +
            QStringLiteral("_UPDATE=CURRENT_TIMESTAMP, ") + t +
            QStringLiteral("_REGISTER='FERNCROFT INC.', ") + t +
            QStringLiteral("_CREATES=CURRENT_TIMESTAMP, ") + t +
            QStringLiteral("_CREATER='FERNCROFT INC.' ;")};
    // The order matters: the closing UPDATE names columns that must already be committed, and it
    // fills _CREATES, which has no default. A failure stops the loop, and the statements before it
    // stay committed.
    for (const QString &sql : statements)
        executeCommitted(sql);
}

} // namespace vornex
