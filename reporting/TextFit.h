#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace vornex::reporting {

// Text measurement in millimetres, the same for layout and painting: fonts are built with a
// pixel size in hundredths of a millimetre and without hinting, so widths do not depend on the
// device. Needs a QGuiApplication (fonts).

// Hundredths of a millimetre per millimetre: the painter's unit.
inline constexpr double kUnitsPerMm = 100.0;

// The font of a report text at `points`, in painter units.
QFont reportFont(const QString &family, double points, bool bold, bool italic);

// Width in mm of the text set in the font.
double textWidth(const QFont &font, const QString &text);
// Distance between baselines in mm (ascent + descent).
double lineHeight(const QFont &font);

// Breaks the text into lines of at most `width` mm. Line breaks in the text always break. A
// line breaks between any two Japanese characters and at spaces between other words, with the
// basic Japanese line-breaking rules (kinsoku): no line starts with closing brackets and
// punctuation such as 。、）」』】・ー or small kana, and none ends with an opening bracket such as
// （「『【. A word longer than the width is cut where it must. Spaces at a break are dropped.
QStringList wrapText(const QFont &font, const QString &text, double width);

// True when the character may not open a line / may not close one.
bool isNoLineStart(char32_t c);
bool isNoLineEnd(char32_t c);

// The text's lines and size in a box: wrapped when `wrap`, and, when `shrink`, set smaller
// (down to 3 points) until it fits the box's width and height.
struct FittedText {
    QStringList lines;
    double points = 9;
    double lineHeight = 0; // mm
    double height = 0;     // mm the lines need
};
FittedText fitText(const QString &text, const QString &family, double points, bool bold,
                   bool italic, double width, double height, bool wrap, bool shrink,
                   double lineSpacing);

} // namespace vornex::reporting
