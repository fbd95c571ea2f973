#include "DbError.h"

#include <ibase.h>

#include <utility>

namespace vornex::db {

namespace {

QString messageFor(const DbErrorDetails &d) {
    const QString detail =
        d.kind == DbErrorKind::UnstorableCharacter ? d.unstorableCharacters : d.text;
    return DbError::clerkMessage(d.kind, detail);
}

} // namespace

DbError::DbError(DbErrorDetails details)
    : VornexError(messageFor(details)), details_(std::move(details)) {}

DbError::DbError(DbErrorKind kind, const QString &text)
    : DbError(DbErrorDetails{kind, text, {}, 0, {}, {}, {}, {}, {}, {}}) {}

QString DbError::clerkMessage(DbErrorKind kind, const QString &detail) {
    switch (kind) {
    case DbErrorKind::UpdateConflict:
    case DbErrorKind::LockTimeout:
        return QStringLiteral("他の端末で同じデータが更新されています。\n"
                              "しばらく待ってから、もう一度やり直してください。");
    case DbErrorKind::UnstorableCharacter: {
        const QString what =
            detail.isEmpty()
                ? QStringLiteral("データベースに保存できない文字が含まれています。")
                : QStringLiteral("データベースに保存できない文字「%1」が含まれています。")
                      .arg(detail);
        return what +
               QStringLiteral("\n丸付き数字やローマ数字などの機種依存文字や絵文字は保存できません。"
                              "別の文字に置き換えてください。");
    }
    case DbErrorKind::ValueTooLong:
        return QStringLiteral("入力された文字が長すぎるため、保存できません。");
    case DbErrorKind::DuplicateKey:
        return QStringLiteral("同じキーのデータが既に登録されています。");
    case DbErrorKind::ConnectionLost:
        return QStringLiteral("データベースとの接続が切れました。\n"
                              "プログラムを終了して、もう一度起動してください。");
    case DbErrorKind::ConnectionFailed:
        return detail.isEmpty() ? QStringLiteral("データベースに接続できません。")
                                : QStringLiteral("データベースに接続できません。\n") + detail;
    case DbErrorKind::Other:
        break;
    }
    return detail.isEmpty()
               ? QStringLiteral("データベースの処理でエラーが発生しました。")
               : QStringLiteral("データベースの処理でエラーが発生しました。\n") + detail;
}

DbErrorKind classifyGdsCodes(const QList<std::intptr_t> &codes) {
    const auto has = [&codes](std::intptr_t code) { return codes.contains(code); };
    // The order matters: a lost connection explains whatever else the vector says, and a
    // transliteration failure comes wrapped in isc_arith_except like a plain truncation.
    if (has(isc_network_error) || has(isc_net_read_err) || has(isc_net_write_err) ||
        has(isc_conn_lost) || has(isc_lost_db_connection) || has(isc_att_shutdown) ||
        has(isc_shutdown) || has(isc_net_server_shutdown))
        return DbErrorKind::ConnectionLost;
    if (has(isc_lock_timeout))
        return DbErrorKind::LockTimeout;
    if (has(isc_update_conflict) || has(isc_lock_conflict) || has(isc_deadlock))
        return DbErrorKind::UpdateConflict;
    if (has(isc_transliteration_failed))
        return DbErrorKind::UnstorableCharacter;
    if (has(isc_string_truncation))
        return DbErrorKind::ValueTooLong;
    if (has(isc_unique_key_violation) || has(isc_no_dup))
        return DbErrorKind::DuplicateKey;
    return DbErrorKind::Other;
}

ScriptError::ScriptError(const DbError &cause, int line, const QString &statement)
    : DbError(cause.details()), line_(line), statement_(statement) {}

} // namespace vornex::db
