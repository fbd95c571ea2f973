#pragma once

#include "ReportTemplate.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace vornex::reporting {

// A failure to write or print a report (a file that cannot be written, a printer that refuses
// the job); the message is Japanese, for ShowError.
class ReportError : public VornexError {
public:
    using VornexError::VornexError;
};

// The laid-out report: pages of plain items at fixed places, ready to be painted on the screen,
// a printer or a PDF, and to be exported as CSV or text. All lengths are millimetres from the
// page's top-left corner; font sizes are points.

struct PageItem {
    enum class Kind { Text, Line, Box, Image };
    Kind kind = Kind::Text;
    QString name;   // the template item's name, for tests and exports
    QRectF rect;    // Text, Box, Image
    QLineF segment; // Line

    // Text: the whole text, and the lines it is printed in after wrapping (line breaks of the
    // text itself always break). `fontSize` is the size printed, after shrinking to fit.
    QString text;
    QStringList lines;
    QString fontFamily;
    double fontSize = 9;
    bool bold = false;
    bool italic = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Center;
    double padding = 0.5;
    double lineHeight = 0; // mm between baselines
    QColor color = Qt::black;
    QColor fill; // invalid: none
    int frameSides = 0;
    double frameWidth = 0.2;

    // Line, Box, and a text's frame colour
    double penWidth = 0.2;
    Qt::PenStyle penStyle = Qt::SolidLine;
    QColor penColor = Qt::black;

    QImage image;
    bool keepAspect = true;
};

// One printed band on a page: which kind, for which dataset row (-1 for none) and which items.
struct PlacedBand {
    BandKind kind = BandKind::Data;
    int groupLevel = -1; // group headers and footers: 0 for the outermost group
    int row = -1;        // data bands: the dataset row
    double top = 0;
    double height = 0;
    int firstItem = 0;
    int itemCount = 0;
};

struct ReportPage {
    QSizeF size{210, 297};
    bool landscape = false;
    int number = 1; // the page number printed (restarts in groups that reset page numbers)
    int total = 1;  // the page count printed
    QList<PageItem> items;
    QList<PlacedBand> bands;
};

struct PreparedReport {
    QString name; // the report's title, used for file names and the PDF's title
    QList<ReportPage> pages;
};

} // namespace vornex::reporting
