#pragma once

#include "ReportPages.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QPainter;

namespace vornex::reporting {

// Paints one page with its top-left corner at the painter's origin, `pixelsPerMm` device
// pixels to the millimetre. The painter's state is restored afterwards. Texts are clipped to
// their boxes.
void paintPage(QPainter &painter, const ReportPage &page, double pixelsPerMm);

// The page as an image on white at `dpi` dots per inch.
QImage renderPageImage(const ReportPage &page, double dpi);

// What the PDF's document information says.
struct PdfInfo {
    QString title;
    QString subject;
    QString author;
    QString creator;
};

// Writes the pages to a PDF: vector text with the fonts embedded (only the glyphs used), each
// page in its own size and orientation. Throws ReportError when the file cannot be written.
void writePdf(const PreparedReport &report, const QString &fileName, const PdfInfo &info);

// Qt names a glyph in the PDF's text map by the lowest code point that shows it, and Japanese
// fonts draw a Kangxi radical such as U+2FA6 with the same glyph as the ideograph U+91D1 (金),
// or a supplementary radical such as U+2EC4 with that of U+897F (西): text copied or searched
// in the PDF would then read radicals. This rewrites, in place and without changing any length,
// every radical in the PDF's ToUnicode maps to the ideograph it stands for (its compatibility
// decomposition, else the ideograph the report fonts draw with the same glyph), and a tab to a
// space. Answers how many entries it changed.
int fixPdfTextMaps(QByteArray &pdf);

} // namespace vornex::reporting
