#include "TextFit.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vornex::reporting {

namespace {

// Metrics and per-character widths of one font, kept for the life of the program: reports use
// a handful of fonts, and measuring is the costly part of wrapping.
struct FontData {
    explicit FontData(const QFont &f) : metrics(f) {}
    QFontMetricsF metrics;
    QHash<char32_t, double> widths; // mm
};

FontData &fontData(const QFont &font) {
    static thread_local QHash<QString, std::shared_ptr<FontData>> cache;
    const QString key = font.key();
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, std::make_shared<FontData>(font));
    return **it;
}

double charWidth(FontData &data, char32_t c) {
    auto it = data.widths.find(c);
    if (it != data.widths.end())
        return *it;
    const QString s = QString::fromUcs4(&c, 1);
    const double w = data.metrics.horizontalAdvance(s) / kUnitsPerMm;
    data.widths.insert(c, w);
    return w;
}

bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

bool isBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

bool contains(const char32_t *set, char32_t c) {
    for (const char32_t *p = set; *p; ++p) {
        if (*p == c)
            return true;
    }
    return false;
}

bool canBreakBetween(char32_t a, char32_t b) {
    if (isBlank(b))
        return !isNoLineEnd(a);
    if (isBlank(a))
        return !isNoLineStart(b);
    if (isCjk(a) || isCjk(b))
        return !isNoLineStart(b) && !isNoLineEnd(a);
    return false; // inside a word or a number
}

QStringList paragraphs(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

QString fromUcs4(const std::vector<char32_t> &cps, int from, int to) {
    while (to > from && isBlank(cps[to - 1]) && cps[to - 1] != 0x3000)
        --to; // spaces at a break are dropped; an ideographic space is kept as written
    return QString::fromUcs4(cps.data() + from, to - from);
}

} // namespace

bool isNoLineStart(char32_t c) {
    static const char32_t set[] = U"、。，．,.・：；:;？！?!‼⁇⁈⁉゛゜ヽヾゝゞ々〻ー‐゠–〜～"
                                  U"）］｝〕〉》」』】〙〗〟’”｠»)]}"
                                  U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                  U"ㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
                                  U"ｧｨｩｪｫｯｬｭｮｰ｡｣､･"
                                  U"%％‰℃°′″";
    return contains(set, c);
}

bool isNoLineEnd(char32_t c) {
    static const char32_t set[] = U"（［｛〔〈《「『【〘〖〝‘“｟«([{｢¥＄￥$＃#£€№〒";
    return contains(set, c);
}

QFont reportFont(const QString &family, double points, bool bold, bool italic) {
    // Report fonts have pixel sizes in hundredths of a millimetre (hundreds of pixels), and Qt
    // makes bold of a font without a bold face (IPAex has none) only below 64 pixels unless
    // told otherwise. Set before the first report font exists, on the GUI thread.
    static const bool boldUnlimited = [] {
        qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
        return true;
    }();
    (void)boldUnlimited;
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::lround(points * 25.4 / 72.0 * kUnitsPerMm))));
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    // The report's fonts carry Japanese; when one lacks a character, fall back to another
    // Japanese font rather than a Chinese one.
    font.setFamilies({family, QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP")});
    return font;
}

double textWidth(const QFont &font, const QString &text) {
    FontData &data = fontData(font);
    double w = 0;
    const QList<uint> cps = text.toUcs4();
    for (uint c : cps)
        w += charWidth(data, char32_t(c));
    return w;
}

double lineHeight(const QFont &font) {
    const FontData &data = fontData(font);
    return (data.metrics.ascent() + data.metrics.descent()) / kUnitsPerMm;
}

QStringList wrapText(const QFont &font, const QString &text, double width) {
    FontData &data = fontData(font);
    QStringList lines;
    const double limit = width + 1e-6;
    for (const QString &paragraph : paragraphs(text)) {
        const QList<uint> raw = paragraph.toUcs4();
        std::vector<char32_t> cps(raw.begin(), raw.end());
        const int n = int(cps.size());
        if (n == 0) {
            lines << QString();
            continue;
        }
        std::vector<double> widths(n);
        for (int i = 0; i < n; ++i)
            widths[i] = charWidth(data, cps[i]);
        int start = 0;
        while (start < n) {
            double w = 0;
            int j = start;
            while (j < n && (j == start || w + widths[j] <= limit)) {
                w += widths[j];
                ++j;
            }
            if (j == n) {
                lines << fromUcs4(cps, start, n);
                break;
            }
            // Blanks that overflow the line simply end it.
            if (isBlank(cps[j]) && cps[j] != 0x3000) {
                lines << fromUcs4(cps, start, j);
                start = j;
            } else {
                int k = j;
                while (k > start + 1 && !canBreakBetween(cps[k - 1], cps[k]))
                    --k;
                if (k == start + 1 && !canBreakBetween(cps[k - 1], cps[k]))
                    k = j; // nowhere to break by the rules: cut where the width ends
                lines << fromUcs4(cps, start, k);
                start = k;
            }
            while (start < n && isBlank(cps[start]) && cps[start] != 0x3000)
                ++start;
        }
    }
    return lines;
}

FittedText fitText(const QString &text, const QString &family, double points, bool bold,
                   bool italic, double width, double height, bool wrap, bool shrink,
                   double lineSpacing) {
    FittedText fit;
    fit.points = points;
    if (text.isEmpty())
        return fit;
    constexpr double kMinPoints = 3;
    for (int attempt = 0; attempt < 60; ++attempt) {
        const QFont font = reportFont(family, fit.points, bold, italic);
        fit.lineHeight = lineHeight(font) * lineSpacing;
        fit.lines = wrap ? wrapText(font, text, width) : paragraphs(text);
        fit.height = fit.lines.size() * fit.lineHeight;
        if (!shrink || fit.points <= kMinPoints)
            break;
        double needWidth = 0;
        if (!wrap) {
            for (const QString &line : fit.lines)
                needWidth = std::max(needWidth, textWidth(font, line));
        }
        const bool fitsWidth = needWidth <= width + 1e-6;
        const bool fitsHeight = fit.height <= height + 1e-6;
        if (fitsWidth && fitsHeight)
            break;
        double factor = 0.95;
        if (!wrap) {
            // Width and height scale with the size: jump straight to the size that fits.
            factor = std::min(fitsWidth ? 1.0 : width / needWidth,
                              fitsHeight ? 1.0 : height / fit.height) *
                     0.999;
        } else {
            factor = std::clamp(std::sqrt(height / fit.height), 0.5, 0.95);
        }
        fit.points = std::max(kMinPoints, fit.points * std::min(factor, 0.99));
    }
    return fit;
}

} // namespace vornex::reporting
