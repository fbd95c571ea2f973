#pragma once

// The one failure contract of record writes: a write that fails raises RecordError, which is
// the database's classified error (it is a db::DbError) together with the table and the field
// it concerns, and ClerkMessage turns any error of a save or delete into the text the clerk is
// shown.

#include "DbError.h"

#include <QString>

#include <exception>
#include <functional>

namespace vornex {

class RecordError : public db::DbError {
public:
    // `table` is the record's table ("M20"). The field is the first column of `table` that the
    // database named as the offending parameter ("M20_NAME"), empty when it named none.
    RecordError(const db::DbError &cause, const QString &table);

    const QString &table() const { return table_; }
    const QString &field() const { return field_; }

private:
    QString table_;
    QString field_;
};

// Names a column for the clerk ("M20_NAME" -> "部署名"); an empty answer leaves it unnamed.
using FieldLabel = std::function<QString(const QString &column)>;

// The clerk's message for an error that ended a save or delete: a database error's own
// Japanese message (DbError::message), preceded for a RecordError by the line
// "「<label>」の内容を保存できません。" when `label` names its field; the program's own errors
// (VornexError) by their message; anything else by its what().
QString ClerkMessage(const std::exception &error, const FieldLabel &label = {});

} // namespace vornex
