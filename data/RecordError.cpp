/*
 * Builds the failure of a record write from the database's error, picking the table's column out
 * of the offending parameters, and turns errors into the text shown.
 */
#include "RecordError.h"

namespace vornex {

namespace {

QString fieldOf(const db::DbError &cause, const QString &table) {
    // The underscore keeps table names apart: for "M2" the prefix is "M2_", which "M20_NAME" does
    // not start with.
    const QString prefix = table + QLatin1Char('_');
    for (const QString &parameter : cause.offendingParameters())
        if (parameter.startsWith(prefix, Qt::CaseInsensitive))
            return parameter.toUpper();
    return QString();
}

} // namespace

RecordError::RecordError(const db::DbError &cause, const QString &table)
    : db::DbError(cause), table_(table), field_(fieldOf(cause, table)) {}

QString ClerkMessage(const std::exception &error, const FieldLabel &label) {
    if (const auto *record = dynamic_cast<const RecordError *>(&error)) {
        const QString name =
            label && !record->field().isEmpty() ? label(record->field()) : QString();
        if (!name.isEmpty())
            return QStringLiteral("「%1」の内容を保存できません。\n").arg(name) + record->message();
    }
    if (const auto *own = dynamic_cast<const VornexError *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace vornex
