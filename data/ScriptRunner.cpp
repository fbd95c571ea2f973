/*
 * Splits a script into statements, sorts each by its opening words and carries it out on the
 * transaction, skips it, refuses it or sends it to Firebird unchanged. Everything runs in order on
 * one transaction, and the first failure ends the script. A file is decoded first and then takes
 * the same path as a script given as text.
 */
#include "ScriptRunner.h"

#include "Connection.h"
#include "Sjis.h"
#include "SqlText.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace vornex::db {

namespace {

enum class Command { Sql, Commit, Rollback, Ignore, Refuse };

Command commandOf(const QString &statement) {
    // COMMIT and ROLLBACK match only as the whole statement, so "ROLLBACK TO SAVEPOINT S" is not
    // taken for a full rollback and goes on as SQL.
    static const QRegularExpression commit(QStringLiteral(R"(^COMMIT(\s+WORK)?$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral(R"(^ROLLBACK(\s+WORK)?$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // isql's own settings; "SET GENERATOR", "SET STATISTICS" and the like are SQL and go on.
    static const QRegularExpression isqlSetting(
        QStringLiteral(R"(^SET\s+(SQL\s+DIALECT|NAMES|AUTODDL|ECHO|BAIL|LIST|COUNT|STATS|PLAN|)"
                       R"(PLANONLY|WARNINGS|WNG|HEADING|BLOBDISPLAY|BLOB|TIME|WIDTH|ROWCOUNT|)"
                       R"(SQLDA_DISPLAY|EXEC_PATH_DISPLAY|KEEP_TRAN_PARAMS)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression refused(
        QStringLiteral(R"(^(CREATE\s+DATABASE|CREATE\s+SCHEMA|CONNECT|DROP\s+DATABASE)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (commit.match(statement).hasMatch())
        return Command::Commit;
    if (rollback.match(statement).hasMatch())
        return Command::Rollback;
    if (isqlSetting.match(statement).hasMatch())
        return Command::Ignore;
    if (refused.match(statement).hasMatch())
        return Command::Refuse;
    return Command::Sql;
}

} // namespace

ScriptRunner::ScriptRunner(Connection &connection) : connection_(connection) {}

void ScriptRunner::setTransaction(Transaction *transaction) {
    transaction_ = transaction;
}

void ScriptRunner::run(const QString &script) {
    executed_ = 0;
    const QList<ScriptStatement> statements = splitScript(script);
    Transaction &tx = transaction_ ? *transaction_ : connection_.transaction();
    bool own = false;
    const ScriptStatement *current = nullptr;
    try {
        if (!tx.isActive()) {
            tx.start();
            // Set after start() has succeeded, so a transaction that failed to start is not rolled
            // back here.
            own = true;
        }
        for (const ScriptStatement &s : statements) {
            current = &s;
            switch (commandOf(s.text)) {
            case Command::Commit:
                tx.commit();
                // Started again so that the next statement, and the final commit, find an active
                // transaction.
                tx.start();
                break;
            case Command::Rollback:
                tx.rollback();
                tx.start();
                break;
            case Command::Ignore:
                break;
            case Command::Refuse:
                // Thrown inside the try block, so the refusal too is given its line and text, and
                // a transaction started here is rolled back.
                throw DbError(DbErrorKind::Other,
                              QStringLiteral("スクリプトでは使えない文です（接続先のデータベースで"
                                             "実行されます）。"));
            case Command::Sql:
                connection_.executeImmediate(s.text, &tx);
                // Counted after the call returns, so a statement that fails is not included.
                ++executed_;
                break;
            }
        }
        current = nullptr;
        if (own)
            tx.commit();
    } catch (const DbError &e) {
        if (own)
            tx.rollback();
        if (current)
            throw ScriptError(e, current->line, current->text);
        throw ScriptError(e, 0, QString());
    }
}

void ScriptRunner::runFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ScriptError(
            DbError(DbErrorKind::Other,
                    QStringLiteral("スクリプト %1 を読めません: %2").arg(path, file.errorString())),
            0, QString());
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromSjis(bytes);
    run(text);
}

} // namespace vornex::db
