#pragma once

#include "DataSet.h"

#include <QByteArray>
#include <QString>

namespace vornex::reporting {

// Report rows from a CSV file, for rendering a template without the database.
//
// - Encoding: UTF-8 (with or without byte-order mark); a file that is not valid UTF-8 is read
//   as Shift-JIS.
// - Separator: a tab when the header line has one, else a comma. Fields may be quoted with
//   '"' ('""' inside for a quote) and then hold separators and line breaks.
// - The first line names the fields. Each column gets one type from all its non-empty values:
//   whole numbers (without a leading zero, so codes such as "0001" stay texts), decimal
//   numbers, dates ("2024/05/31" or "2024-05-31") or timestamps ("2024/05/31 13:45[:00]"),
//   else text. Empty fields are Null.
// Throws VornexError (Japanese message with the line) for a quote that is never closed or a
// row with more fields than the header.
DataSet readCsvRows(const QByteArray &content);
DataSet readCsvRowsFile(const QString &fileName);

} // namespace vornex::reporting
