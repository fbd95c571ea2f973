#pragma once

// What the record tests share: a data module on a fresh database of the program's schema, and
// plain statements beside the records to set up rows and to look at what the records stored.

#include "DataModule.h"
#include "DataModuleFixture.h"
#include "Sjis.h"
#include "Statement.h"

#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <utility>

namespace vornex::test {

using Params = QList<std::pair<QString, Value>>;

// Runs `sql` on the data module's connection (inside DM->FDTransaction1 when that is active)
// and answers its rows.
inline DataSet Query(const QString &sql, const Params &params = {}) {
    db::Statement statement(DM->FDConnection1, sql);
    for (const auto &[name, value] : params)
        statement.setParam(name, value);
    return statement.open();
}

inline long long Exec(const QString &sql, const Params &params = {}) {
    db::Statement statement(DM->FDConnection1, sql);
    for (const auto &[name, value] : params)
        statement.setParam(name, value);
    return statement.execute();
}

// The action log of the test's program folder (Shift-JIS), empty when none was written.
inline QString ActionLog(const TestDataModule &t) {
    QFile file(t.folder().file(QStringLiteral("action.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return fromSjis(file.readAll());
}

inline void ClearActionLog(const TestDataModule &t) {
    QFile::remove(t.folder().file(QStringLiteral("action.log")));
}

inline bool ErrorSqlWritten(const TestDataModule &t) {
    return QFile::exists(t.folder().file(QStringLiteral("Error.SQL")));
}

// Every row of a table in a fixed order, as text, for before/after comparisons.
inline QStringList Snapshot(const QString &table, const QString &orderBy) {
    const DataSet rows =
        Query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") + orderBy);
    QStringList lines;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList values;
        for (int c = 0; c < rows.columnCount(); ++c)
            values << rows.column(c).name + QLatin1Char('=') + rows.value(r, c).toString();
        lines << values.join(QLatin1Char('|'));
    }
    return lines;
}

} // namespace vornex::test
