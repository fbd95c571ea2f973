#pragma once

#include "ReportPages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vornex::reporting {

// The exports of the report's text, as the base form sets its filters up.
//
// Both read the laid-out pages band by band; within a band, texts whose tops lie within
// 1 mm of each other form one row, read left to right. Lines, boxes, frames and images are
// left out.

// CSV: one line per row of every band, page headers and footers included; fields separated by
// `separator` (a tab for the report export), quoted only when they hold the separator, a
// quote or a line break; lines end with CR LF.
QString reportCsv(const PreparedReport &report, QChar separator = u'\t');

// Plain text: the same rows without page headers and footers, each text placed at the column
// its box begins at (2 mm to a half-width column, a Japanese character taking two) and aligned
// in its box; rows with no text are left out, and so are trailing blanks. Pages are
// separated by a form feed.
QString reportText(const PreparedReport &report);

enum class ExportEncoding {
    ShiftJis, // code page 932, as the Windows program wrote its report exports
    Utf8Bom,
};

// Write the exports; throw ReportError when the file cannot be written. Characters that
// Shift-JIS cannot hold become '?'.
void writeCsv(const PreparedReport &report, const QString &fileName,
              ExportEncoding encoding = ExportEncoding::ShiftJis, QChar separator = u'\t');
void writeText(const PreparedReport &report, const QString &fileName,
               ExportEncoding encoding = ExportEncoding::ShiftJis);

// The rows of one page as the exports read them: texts of a row in left-to-right order.
// `withPageBands` includes page headers and footers.
QList<QStringList> pageRows(const ReportPage &page, bool withPageBands);

} // namespace vornex::reporting
