#pragma once

#include "Errors.h"
#include "Expression.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace vornex::reporting {

// A template file that cannot be read as a template: its path, the line of the fault (1-based;
// 0 when the whole file is at fault) and a Japanese message naming both, for ShowError.
class TemplateError : public VornexError {
public:
    TemplateError(const QString &fileName, int line, const QString &detail);
    const QString &fileName() const { return fileName_; }
    int line() const { return line_; }
    const QString &detail() const { return detail_; }

private:
    QString fileName_;
    int line_;
    QString detail_;
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    GroupHeader,
    Data,
    GroupFooter,
    Summary,
    PageFooter
};

struct FontSpec {
    QString family = QStringLiteral("IPAexGothic");
    double size = 9; // points
    bool bold = false;
    bool italic = false;
};

// Frame sides of a text item, combinable.
enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// One item of a band. Positions and sizes are millimetres from the band's top-left corner
// (the page's left margin and the band's top).
struct ItemTemplate {
    enum class Kind { Text, Line, Box, Image };
    Kind kind = Kind::Text;
    QString name;
    int line = 0;   // line of the item in the template file
    QRectF rect;    // Text, Box, Image
    QLineF segment; // Line

    // Text
    TextTemplate text;
    QString format; // applied to every [expression] of the text
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Center;
    bool wordWrap = false;
    bool shrinkToFit = false;
    bool canGrow = false;
    double padding = 0.5;     // mm inside the box, left and right (top and bottom: a quarter)
    double lineSpacing = 1.0; // multiple of the font's line height
    QColor color = Qt::black;
    QColor fill; // invalid: none
    int frameSides = 0;
    double frameWidth = 0.2; // mm

    // Line and Box
    double penWidth = 0.2; // mm
    Qt::PenStyle penStyle = Qt::SolidLine;
    QColor penColor = Qt::black;

    // Text, Line, Box: reach down to the band's bottom when the band grows.
    bool stretch = false;

    // Image
    QImage image; // null when the file could not be read
    bool keepAspect = true;

    // Printed only when this is true; null: always.
    std::shared_ptr<const Expression> visible;
};

struct BandTemplate {
    BandKind kind = BandKind::Data;
    double height = 0; // mm
    int line = 0;
    QList<ItemTemplate> items;
    // The band prints only when this is true; null: always.
    std::shared_ptr<const Expression> printIf;
    // Page header: also on the first page. Page footer: also on the last page.
    bool onFirstPage = true;
    bool onLastPage = true;
};

// A group over consecutive rows with equal key; header before the rows, footer after them.
struct GroupTemplate {
    QString name;
    int line = 0;
    std::shared_ptr<const Expression> key;
    bool newPage = false;          // each group starts on a new page (not the first)
    bool repeatHeader = false;     // the header is printed again at the top of every page
    bool resetPageNumbers = false; // Page# and TotalPages# count within the group
    std::optional<BandTemplate> header;
    std::optional<BandTemplate> footer;
};

struct PageSetup {
    QSizeF size{210, 297}; // mm, in the orientation printed
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10}; // mm
};

// A parsed template file. The file format is documented in docs/report-templates.md.
struct ReportTemplate {
    QString fileName;
    QString name;
    PageSetup page;
    FontSpec font; // the default of every text item
    std::optional<BandTemplate> title;
    std::optional<BandTemplate> pageHeader;
    QList<GroupTemplate> groups; // outermost first
    QList<BandTemplate> dataBands;
    std::optional<BandTemplate> summary;
    std::optional<BandTemplate> pageFooter;

    // Reads a template file. A missing or unreadable file, malformed XML, an unknown element or
    // attribute, a bad number or an expression that does not parse throw TemplateError naming
    // the file and the line.
    static ReportTemplate load(const QString &fileName);
    // The same from the file's content; `fileName` names it in errors and is the folder that
    // image paths are relative to.
    static ReportTemplate parse(const QByteArray &content, const QString &fileName);
};

} // namespace vornex::reporting
