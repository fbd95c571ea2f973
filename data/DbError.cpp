/*
 * Reduces a Firebird error status to one kind and words it in Japanese for the clerk.
 * Status::details collects the GDS codes and system error numbers, classifyGdsCodes picks the kind
 * by first match, and the DbError constructor derives the message from that kind and the detail
 * that suits it. The message is built once, during construction, so the kind, the text and the
 * refused characters must be in the details by then. ScriptError takes the same path again with a
 * copy of its cause's details.
 */
#include "DbError.h"

#include <ibase.h>

#include <cerrno>
#include <utility>

namespace vornex::db {

namespace {

// The file an I/O error names: the text between the first pair of double quotes after "file"
// ('I/O error during "open" operation for file "/srv/a.fdb"').
QString fileNamedIn(const QString &text) {
    const qsizetype file = text.indexOf(QLatin1String("file \""));
    if (file < 0)
        return {};
    // Skips the six characters of the search text, so the name starts after its opening quote. The
    // quoted "open" earlier in such a message is passed over because no "file" stands before it.
    const qsizetype from = file + 6;
    const qsizetype to = text.indexOf(u'"', from);
    // Without a closing quote the name is given up as empty, and the clerk's message then simply
    // omits it.
    return to < 0 ? QString() : text.mid(from, to - from);
}

// Chooses what clerkMessage gets as its detail: the refused characters, the file name cut out of
// the text, or the whole text. Kinds with a fixed message ignore it.
QString messageFor(const DbErrorDetails &d) {
    switch (d.kind) {
    case DbErrorKind::UnstorableCharacter:
        return DbError::clerkMessage(d.kind, d.unstorableCharacters);
    case DbErrorKind::DatabaseMissing:
    case DbErrorKind::DatabaseInUse:
        return DbError::clerkMessage(d.kind, fileNamedIn(d.text));
    default:
        return DbError::clerkMessage(d.kind, d.text);
    }
}

} // namespace

// The base class is initialised before details_, so messageFor reads the details while they are
// still whole; the move empties the parameter only afterwards.
DbError::DbError(DbErrorDetails details)
    : VornexError(messageFor(details)), details_(std::move(details)) {}

// The initialisers follow the field order of DbErrorDetails, so a field inserted there must be
// inserted here too. The kind is taken as given, without classification.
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
        return QStringLiteral("データベースとの接続が切れたため、処理を完了できませんでした。"
                              "書きかけの内容は保存されていません。\n"
                              "ネットワークとデータベースのサーバーを確かめてから、"
                              "もう一度やり直してください。つながり次第、そのまま続けて使えます。");
    case DbErrorKind::DiskFull:
        return QStringLiteral("ディスクの空き容量が足りないため、データベースに書き込めません"
                              "でした。保存されていません。\n"
                              "不要なファイルを削除するなどして空き容量を増やしてから、"
                              "もう一度やり直してください。");
    case DbErrorKind::DatabaseMissing: {
        // An empty name still goes through arg below, which removes the %1 marker from the
        // sentence.
        const QString file = detail.isEmpty() ? QString() : QStringLiteral("「%1」").arg(detail);
        return QStringLiteral("データベースファイル%1が見つかりません。処理を完了できませんでした"
                              "(書きかけの内容は保存されていません)。\n"
                              "ファイルが移動、名前の変更または削除されていないか確かめてくださ"
                              "い。元の場所に戻せば、そのまま続けて使えます。")
            .arg(file);
    }
    case DbErrorKind::DatabaseInUse: {
        const QString file = detail.isEmpty() ? QString() : QStringLiteral("「%1」").arg(detail);
        return QStringLiteral("データベースファイル%1が他のプログラムで使用中のため、開けません。\n"
                              "そのファイルを開いている他のプログラム(別に起動した Vornex、"
                              "コピーやバックアップの処理など)を終えてから、もう一度やり直して"
                              "ください。")
            .arg(file);
    }
    case DbErrorKind::ConnectionFailed:
        return detail.isEmpty() ? QStringLiteral("データベースに接続できません。")
                                : QStringLiteral("データベースに接続できません。\n") + detail;
    // Leaves the switch for the general message below, which appends the database's text when
    // there is one.
    case DbErrorKind::Other:
        break;
    }
    return detail.isEmpty()
               ? QStringLiteral("データベースの処理でエラーが発生しました。")
               : QStringLiteral("データベースの処理でエラーが発生しました。\n") + detail;
}

DbErrorKind classifyGdsCodes(const QList<std::intptr_t> &codes, const QList<int> &osErrors) {
    const auto has = [&codes](std::intptr_t code) { return codes.contains(code); };
    // A file the engine could not write for lack of space: the status names the operation
    // (isc_io_error, isc_io_write_err) and the system's reason.
    if (has(isc_io_error) &&
        (osErrors.contains(ENOSPC) || osErrors.contains(EFBIG) || osErrors.contains(EDQUOT)))
        return DbErrorKind::DiskFull;
    // isc_already_opened is enough by itself, but a system error number counts only beside
    // isc_io_error, since network failures carry such numbers too. EAGAIN with isc_network_error
    // therefore goes on to ConnectionLost.
    if (has(isc_already_opened) ||
        (has(isc_io_error) && (osErrors.contains(EAGAIN) || osErrors.contains(EWOULDBLOCK))))
        return DbErrorKind::DatabaseInUse;
    if (has(isc_io_error) && has(isc_io_open_err) && osErrors.contains(ENOENT))
        return DbErrorKind::DatabaseMissing;
    // The order matters: a lost connection explains whatever else the vector says, and a
    // transliteration failure comes wrapped in isc_arith_except like a plain truncation.
    if (has(isc_network_error) || has(isc_net_read_err) || has(isc_net_write_err) ||
        has(isc_conn_lost) || has(isc_lost_db_connection) || has(isc_att_shutdown) ||
        has(isc_shutdown) || has(isc_net_server_shutdown))
        return DbErrorKind::ConnectionLost;
    // Tested before the conflicts: a vector with both isc_lock_timeout and isc_deadlock gives
    // LockTimeout. Both kinds share one message and satisfy isConflict.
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
    // Also the answer for an empty code list. ConnectionFailed never comes from here, so code that
    // reports a failed attachment under that kind has to set it itself.
    return DbErrorKind::Other;
}

// Copies the cause's details, so kind, codes and message stay the same. The line number is not in
// the message; ApplyDatedUpgrades's log reads it through line().
ScriptError::ScriptError(const DbError &cause, int line, const QString &statement)
    : DbError(cause.details()), line_(line), statement_(statement) {}

} // namespace vornex::db
