/*
 * Turns laid-out pages into separated fields or a plain listing and writes either to disk. rowsOf
 * is the shared core: it gathers the text items of a band into rows by their top edges and orders
 * each row by left edge. reportCsv quotes those texts field by field, while reportText converts
 * positions in millimetres to character columns. writeFile then encodes the finished string in one
 * go.
 */
#include "ReportExport.h"

#include "ReportPainter.h"
#include "Sjis.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace vornex::reporting {

namespace {

constexpr double kRowTolerance = 1.0; // mm
constexpr double kColumnWidth = 2.0;  // mm per half-width column in the text export

bool isPageBand(BandKind kind) {
    return kind == BandKind::PageHeader || kind == BandKind::PageFooter;
}

// The text items of each band of the page, in rows, each row left to right.
QList<QList<const PageItem *>> rowsOf(const ReportPage &page, bool withPageBands) {
    // The rows point into page.items, so they are valid only while the page lives unchanged. A row
    // never crosses from one band into another.
    QList<QList<const PageItem *>> rows;
    for (const PlacedBand &band : page.bands) {
        if (!withPageBands && isPageBand(band.kind))
            continue;
        QList<const PageItem *> texts;
        for (int i = band.firstItem; i < band.firstItem + band.itemCount; ++i) {
            const PageItem &item = page.items.at(i);
            if (item.kind == PageItem::Kind::Text)
                texts << &item;
        }
        // Stable, so texts with equal tops keep the order of the page's items.
        std::stable_sort(texts.begin(), texts.end(), [](const PageItem *a, const PageItem *b) {
            return a->rect.top() < b->rect.top();
        });
        QList<const PageItem *> row;
        double rowTop = 0;
        auto flush = [&]() {
            if (row.isEmpty())
                return;
            std::stable_sort(row.begin(), row.end(), [](const PageItem *a, const PageItem *b) {
                return a->rect.left() < b->rect.left();
            });
            rows << row;
            row.clear();
        };
        for (const PageItem *item : texts) {
            // Measured from the first text of the row, not from the previous one: tops of 10.0,
            // 10.8 and 11.2 give two rows, as 11.2 lies 1.2 mm below the first.
            if (!row.isEmpty() && item->rect.top() - rowTop > kRowTolerance)
                flush();
            if (row.isEmpty())
                rowTop = item->rect.top();
            row << item;
        }
        flush();
    }
    return rows;
}

QString oneLine(const QString &text) {
    QString s = text;
    // The pair goes first; otherwise a CR LF would turn into two blanks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\n', u' ');
    s.replace(u'\r', u' ');
    return s;
}

// Columns a text takes in a fixed-width listing: East Asian wide characters take two.
int displayWidth(const QString &text) {
    int width = 0;
    // UCS-4 makes a surrogate pair count as one character. "ABあ" takes 1 + 1 + 2 = 4 columns, and
    // half-width katakana, from U+FF61 on, take one each.
    for (const uint c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

QString csvField(const QString &text, QChar separator) {
    if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    // Quotes are doubled inside the outer ones: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void writeFile(const QString &fileName, const QString &text, ExportEncoding encoding) {
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
    // existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(
            QStringLiteral("ファイル %1 を書けません（%2）").arg(fileName, file.errorString()));
    const QByteArray bytes = encoding == ExportEncoding::ShiftJis
                                 ? toSjis(text)
                                 : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw ReportError(
            QStringLiteral("ファイル %1 を書けません（%2）").arg(fileName, file.errorString()));
}

} // namespace

QList<QStringList> pageRows(const ReportPage &page, bool withPageBands) {
    QList<QStringList> out;
    for (const QList<const PageItem *> &row : rowsOf(page, withPageBands)) {
        QStringList cells;
        // Texts go out as they are, with their line breaks and without quoting.
        for (const PageItem *item : row)
            cells << item->text;
        out << cells;
    }
    return out;
}

QString reportCsv(const PreparedReport &report, QChar separator) {
    QString out;
    for (const ReportPage &page : report.pages) {
        for (const QList<const PageItem *> &row : rowsOf(page, true)) {
            QStringList cells;
            // An empty text still gives a field, so the fields after it keep their places.
            for (const PageItem *item : row)
                cells << csvField(item->text, separator);
            out += cells.join(separator) + QStringLiteral("\r\n");
        }
    }
    return out;
}

QString reportText(const PreparedReport &report) {
    QStringList pages;
    for (const ReportPage &page : report.pages) {
        QStringList lines;
        // The leftmost text of the page becomes column 0. Texts of page headers and footers take
        // part in this although their rows are left out below.
        double origin = page.size.width();
        for (const PageItem &item : page.items) {
            if (item.kind == PageItem::Kind::Text)
                origin = std::min(origin, item.rect.left());
        }
        for (const QList<const PageItem *> &row : rowsOf(page, false)) {
            QString line;
            int used = 0; // display columns of `line`
            bool any = false;
            for (const PageItem *item : row) {
                const QString text = oneLine(item->text).trimmed();
                if (text.isEmpty())
                    continue;
                any = true;
                // With an origin of 10 mm, a text at 30 mm gets column (30 - 10) / 2 = 10.
                const int column = int(std::lround((item->rect.left() - origin) / kColumnWidth));
                const int width = int(std::lround(item->rect.width() / kColumnWidth));
                const int textWidth = displayWidth(text);
                // At least one blank separates a text from the one before it, even when their
                // boxes touch. This also keeps start - used from going negative.
                int start = std::max(column, used > 0 ? used + 1 : 0);
                // Column 10, width 15 and a text of 5 columns give a start of 20 when
                // right-aligned and 15 when centred. A text wider than its box would begin left of
                // it, which the maximum prevents.
                if (item->hAlign == HAlign::Right)
                    start = std::max(start, column + width - textWidth);
                else if (item->hAlign == HAlign::Center)
                    start = std::max(start, column + (width - textWidth) / 2);
                line += QString(start - used, u' ') + text;
                used = start + textWidth;
            }
            if (any)
                lines << line;
        }
        // A page without text adds an empty entry, so the form feeds still match the pages.
        pages << lines.join(QStringLiteral("\r\n"));
    }
    return pages.join(QStringLiteral("\r\n\f")) + QStringLiteral("\r\n");
}

void writeCsv(const PreparedReport &report, const QString &fileName, ExportEncoding encoding,
              QChar separator) {
    writeFile(fileName, reportCsv(report, separator), encoding);
}

void writeText(const PreparedReport &report, const QString &fileName, ExportEncoding encoding) {
    writeFile(fileName, reportText(report), encoding);
}

} // namespace vornex::reporting
