/*
 * Draws laid-out report pages through QPainter and turns them into images or a PDF file. paintPage
 * is the shared path: it scales the painter so that millimetres times kUnitsPerMm land on device
 * pixels, then hands the page to a fresh PagePainter, which draws it in passes. renderPageImage
 * and writePdf both go through it with their own pixels per millimetre. writePdf builds the
 * document in memory, lets fixPdfTextMaps patch the character maps so that copied text yields
 * ordinary characters, and only then writes the bytes out. Patching keeps the byte count, so the
 * offsets stored in the PDF remain right.
 */
#include "ReportPainter.h"

#include "TextFit.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>

#include <cmath>
#include <memory>
#include <tuple>

namespace vornex::reporting {

namespace {

// Dots per inch, used both for the writer's resolution and for the scale given to paintPage; the
// two must agree or pages come out at the wrong size. 1200 / 25.4 gives about 47.24 dots per
// millimetre.
constexpr int kPdfResolution = 1200;

// The width is in painter units, so it scales with the page like any other length. Flat caps end a
// rule exactly at its end points instead of half a pen width beyond, and mitred joins keep box
// corners square.
QPen pen(double widthMm, Qt::PenStyle style, const QColor &color) {
    QPen p(color);
    p.setWidthF(widthMm * kUnitsPerMm);
    p.setStyle(style);
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

QRectF units(const QRectF &mm) {
    return QRectF(mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm,
                  mm.height() * kUnitsPerMm);
}

QPointF units(const QPointF &mm) {
    return mm * kUnitsPerMm;
}

// Lives for one page. It remembers the pen and font it last set on the painter, so nobody else may
// change them on that painter while it is at work.
class PagePainter {
public:
    explicit PagePainter(QPainter &painter)
        : p_(painter),
          pdf_(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf) {}

    // Backgrounds first, then images and texts, and the rules on top. Painting by kind changes
    // the pen a handful of times per page instead of twice per framed cell, which keeps the PDF
    // small and quick to write; texts and rules never overlap in a sensible template.
    void paint(const ReportPage &page) {
        // Without a brush drawRect draws outlines only; a brush left by the caller would fill the
        // boxes of the last pass over texts already painted.
        p_.setBrush(Qt::NoBrush);
        for (const PageItem &item : page.items) {
            if ((item.kind == PageItem::Kind::Box || item.kind == PageItem::Kind::Text) &&
                item.fill.isValid())
                p_.fillRect(units(item.rect), item.fill);
        }
        for (const PageItem &item : page.items) {
            if (item.kind == PageItem::Kind::Image)
                paintImage(item);
        }
        for (const PageItem &item : page.items) {
            if (item.kind == PageItem::Kind::Text)
                paintText(item);
        }
        // Frames wait for this last pass because neighbouring cells share edges: a fill painted
        // later would cover half the width of the rule between them.
        for (const PageItem &item : page.items) {
            switch (item.kind) {
            case PageItem::Kind::Box:
                // Qt draws a pen of width 0 as a hairline one pixel wide, so a width of 0 has to
                // be skipped here to mean no rule.
                if (item.penWidth > 0) {
                    usePen(pen(item.penWidth, item.penStyle, item.penColor));
                    p_.drawRect(units(item.rect));
                }
                break;
            case PageItem::Kind::Line:
                if (item.penWidth > 0) {
                    usePen(pen(item.penWidth, item.penStyle, item.penColor));
                    p_.drawLine(units(item.segment.p1()), units(item.segment.p2()));
                }
                break;
            case PageItem::Kind::Text:
                paintFrame(item);
                break;
            case PageItem::Kind::Image:
                break;
            }
        }
    }

private:
    // Sets the pen only when it differs from the last one. penSet_ makes the first call go through
    // even if the pen equals a default-constructed QPen, since the painter's own pen is not known
    // at that point.
    void usePen(const QPen &pen) {
        if (!penSet_ || pen != currentPen_) {
            p_.setPen(pen);
            currentPen_ = pen;
            penSet_ = true;
        }
    }

    void paintFrame(const PageItem &item) {
        if (!item.frameSides || item.frameWidth <= 0)
            return;
        const QRectF box = units(item.rect);
        usePen(pen(item.frameWidth, Qt::SolidLine, item.penColor));
        // All four sides go out as one rectangle, one drawing command with properly joined
        // corners; other combinations are drawn side by side.
        if (item.frameSides == FrameAll) {
            p_.drawRect(box);
            return;
        }
        if (item.frameSides & FrameLeft)
            p_.drawLine(box.topLeft(), box.bottomLeft());
        if (item.frameSides & FrameTop)
            p_.drawLine(box.topLeft(), box.topRight());
        if (item.frameSides & FrameRight)
            p_.drawLine(box.topRight(), box.bottomRight());
        if (item.frameSides & FrameBottom)
            p_.drawLine(box.bottomLeft(), box.bottomRight());
    }

    void paintImage(const PageItem &item) {
        if (item.image.isNull() || item.rect.isEmpty())
            return;
        QRectF target = units(item.rect);
        // Fits the image inside the box and centres it. An image of 200 x 100 pixels in a box of
        // 40 x 40 mm becomes 40 x 20 mm, with 10 mm free above and below. Without keepAspect it is
        // stretched to the whole box.
        if (item.keepAspect) {
            QSizeF size = item.image.size();
            size.scale(target.size(), Qt::KeepAspectRatio);
            target = QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
        }
        p_.drawImage(target, item.image);
    }

    // Prints the lines as the layout wrapped them; nothing is wrapped or shrunk here. A text
    // without lines still gets its fill and frame from the other passes.
    void paintText(const PageItem &item) {
        const QRectF box = units(item.rect);
        if (!item.lines.isEmpty()) {
            // Building a font and its metrics is repeated only when one of the four requested
            // attributes changes, so runs of cells in the same style share them.
            if (!font_ || fontFamily_ != item.fontFamily || fontSize_ != item.fontSize ||
                bold_ != item.bold || italic_ != item.italic) {
                fontFamily_ = item.fontFamily;
                fontSize_ = item.fontSize;
                bold_ = item.bold;
                italic_ = item.italic;
                font_ = std::make_unique<QFont>(
                    reportFont(item.fontFamily, item.fontSize, item.bold, item.italic));
                // The PDF engine makes bold of a font without a bold face by outlining the
                // text, which keeps it text. Raster engines embolden far too much at the large
                // pixel sizes of report fonts: there bold is drawn as an outlined path.
                pathBold_ = item.bold && !pdf_;
                // bold_ keeps the requested weight while font_ becomes the regular face. Storing
                // the drawn weight instead would make the comparison above fail for each following
                // bold text.
                if (pathBold_)
                    font_ = std::make_unique<QFont>(
                        reportFont(item.fontFamily, item.fontSize, false, item.italic));
                p_.setFont(*font_);
                // The metrics come out in painter units, like the box, so they are not multiplied
                // by kUnitsPerMm.
                const QFontMetricsF metrics(*font_);
                ascent_ = metrics.ascent();
                naturalHeight_ = metrics.ascent() + metrics.descent();
            }
            const double padH = item.padding * kUnitsPerMm;
            const double padV = item.padding / 2 * kUnitsPerMm;
            const double lh =
                (item.lineHeight > 0 ? item.lineHeight * kUnitsPerMm : naturalHeight_);
            const double total = lh * item.lines.size();
            // Top and bottom alignment keep half the horizontal padding; centring ignores it. Two
            // lines of 4 mm in a box 10 mm high start 1 mm below its top. If the lines are taller
            // than the box, centring gives a start above it, which the clip test below catches.
            double y = box.top() + padV;
            if (item.vAlign == VAlign::Center)
                y = box.top() + (box.height() - total) / 2;
            else if (item.vAlign == VAlign::Bottom)
                y = box.bottom() - padV - total;

            // Clip only what would spill out of its box: clipping every text makes big PDFs.
            double widest = 0;
            QList<double> widths;
            widths.reserve(item.lines.size());
            for (const QString &line : item.lines) {
                // textWidth answers in millimetres, hence the conversion. The widths are kept
                // because right and centre alignment need them again for each line.
                const double w = textWidth(*font_, line) * kUnitsPerMm;
                widths << w;
                widest = std::max(widest, w);
            }
            // One unit of tolerance absorbs rounding, so a text that was fitted exactly to its box
            // is not clipped. The width is tested against the box less its padding, but the clip
            // itself is the full box.
            const bool clip = widest > box.width() - 2 * padH + 1 || y < box.top() - 1 ||
                              y + total > box.bottom() + 1;
            if (clip) {
                p_.save();
                p_.setClipRect(box);
            }
            usePen(QPen(item.color));
            // Centres the font's natural height within the line height, then goes down by the
            // ascent to the baseline. With a line height of 40 units, a natural height of 36 and
            // an ascent of 30, the baseline lies 2 + 30 = 32 units below the top of the line.
            const double baselineOffset = (lh - naturalHeight_) / 2 + ascent_;
            for (int i = 0; i < item.lines.size(); ++i) {
                double x = box.left() + padH;
                // With right alignment, a text 20 mm wide in a 50 mm box with 0.5 mm padding
                // starts 29.5 mm from the left edge.
                if (item.hAlign == HAlign::Right)
                    x = box.right() - padH - widths[i];
                else if (item.hAlign == HAlign::Center)
                    x = box.left() + (box.width() - widths[i]) / 2;
                const QPointF origin(x, y + i * lh + baselineOffset);
                if (pathBold_) {
                    QPainterPath path;
                    path.addText(origin, *font_, item.lines[i]);
                    // The stroke is centred on the glyph's edge, so a width of 3 % of the font
                    // size thickens each side by 1.5 %. fillPath and strokePath leave the
                    // painter's current pen alone, so currentPen_ stays valid.
                    QPen outline(item.color, font_->pixelSize() * 0.03);
                    outline.setJoinStyle(Qt::RoundJoin);
                    p_.fillPath(path, item.color);
                    p_.strokePath(path, outline);
                } else {
                    p_.drawText(origin, item.lines[i]);
                }
            }
            if (clip) {
                p_.restore(); // also the pen and font of before
                p_.setFont(*font_);
                // restore() brought back the pen from before the clip while currentPen_ still
                // holds the text's pen; without this reset the next usePen could wrongly skip
                // setting it.
                penSet_ = false;
            }
        }
    }

    QPainter &p_;
    // Decides how bold is drawn. It is read once in the constructor, so the painter must already
    // be active on its device.
    bool pdf_;
    bool pathBold_ = false;
    QPen currentPen_;
    bool penSet_ = false;
    std::unique_ptr<QFont> font_;
    // The attributes font_ was built for, as the item asked for them; they are compared with the
    // next item's.
    QString fontFamily_;
    double fontSize_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    double ascent_ = 0;
    double naturalHeight_ = 0;
};

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Covers the CJK Radicals Supplement and the Kangxi Radicals, whose characters look like ordinary
// ideographs but do not match them in a search.
bool isRadical(char16_t c) {
    return c >= 0x2E80 && c <= 0x2FDF;
}

// Radicals without a decomposition (most of U+2E80 to U+2EFF) mapped to the ideograph that the
// report fonts draw with the same glyph, which is what the text held.
const QHash<char16_t, char16_t> &radicalsByGlyph() {
    // Built on the first call and kept for the life of the process, because it looks up tens of
    // thousands of characters in each font.
    static const QHash<char16_t, char16_t> map = [] {
        QHash<char16_t, char16_t> result;
        QString ideographs;
        for (char16_t c = 0x3400; c <= 0x4DBF; ++c)
            ideographs += QChar(c);
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            ideographs += QChar(c);
        QString radicals;
        for (char16_t c = 0x2E80; c <= 0x2FDF; ++c)
            radicals += QChar(c);
        for (const char *family : {"IPAexGothic", "IPAexMincho"}) {
            const QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(family)));
            if (!raw.isValid())
                continue;
            // The characters all lie in the basic plane, one code unit each, so glyphs[i] belongs
            // to ideographs[i]. The count goes in as the room available.
            QList<quint32> glyphs(ideographs.size());
            int count = int(glyphs.size());
            if (!raw.glyphIndexesForChars(ideographs.constData(), int(ideographs.size()),
                                          glyphs.data(), &count))
                continue;
            QHash<quint32, char16_t> byGlyph;
            // Walks backwards because insert() overwrites: where several ideographs share a glyph,
            // the one with the lowest code is inserted last and stays.
            for (int i = int(ideographs.size()) - 1; i >= 0; --i) {
                if (glyphs[i])
                    byGlyph.insert(glyphs[i], ideographs.at(i).unicode()); // lowest wins
            }
            QList<quint32> radicalGlyphs(radicals.size());
            count = int(radicalGlyphs.size());
            if (!raw.glyphIndexesForChars(radicals.constData(), int(radicals.size()),
                                          radicalGlyphs.data(), &count))
                continue;
            for (int i = 0; i < radicals.size(); ++i) {
                const char16_t r = radicals.at(i).unicode();
                const auto it = byGlyph.constFind(radicalGlyphs[i]);
                // Glyph 0 means the font lacks the character and must not match. A radical
                // resolved by the first font is not replaced by the second.
                if (radicalGlyphs[i] && it != byGlyph.constEnd() && !result.contains(r))
                    result.insert(r, *it);
            }
        }
        return result;
    }();
    return map;
}

// The replacement of a UTF-16 code unit in a text map, or 0 to keep it.
char16_t replacementFor(char16_t unit) {
    if (unit == u'\t')
        return u' ';
    if (!isRadical(unit))
        return 0;
    // Compatibility normalization resolves radicals that have a decomposition: U+2F08 becomes
    // U+4EBA. The rest are looked up by glyph, and a radical found in neither way yields 0 and is
    // kept.
    const QString normal = QString(QChar(unit)).normalized(QString::NormalizationForm_KC);
    if (normal.size() == 1 && normal.at(0).unicode() != unit)
        return normal.at(0).unicode();
    return radicalsByGlyph().value(unit, 0);
}

// Rewrites the destination <XXXX> tokens of one CMap section's body.
int fixSection(QByteArray &pdf, qsizetype from, qsizetype to, bool ranges) {
    int changed = 0;
    qsizetype i = from;
    while (i < to) {
        // One entry per line: "<src> <dst>" (bfchar), "<lo> <hi> <dst>" or "<lo> <hi> [...]"
        // (bfrange). Only destination tokens are touched, never the glyph codes.
        qsizetype lineEnd = pdf.indexOf('\n', i);
        if (lineEnd < 0 || lineEnd > to)
            lineEnd = to;
        // Token count and array state start afresh on each line, as an entry does not span lines.
        int token = 0;
        bool inArray = false;
        for (qsizetype k = i; k < lineEnd; ++k) {
            const char c = pdf.at(k);
            if (c == '[') {
                inArray = true;
            } else if (c == '<') {
                qsizetype end = k + 1;
                while (end < lineEnd && isHex(pdf.at(end)))
                    ++end;
                ++token;
                // In a bfchar line "<0012> <2F08>" the second token is the destination and becomes
                // <4EBA>; <0012> is a glyph code and stays. In a bfrange line it is the third
                // token, or each one inside the brackets.
                const bool destination = inArray || token == (ranges ? 3 : 2);
                // Exactly four digits and a closing bracket make one UTF-16 unit. Longer
                // destinations, such as surrogate pairs or several characters, are left as they
                // are.
                if (destination && end - k - 1 == 4 && end < lineEnd && pdf.at(end) == '>') {
                    bool ok = false;
                    const char16_t unit =
                        char16_t(QByteArray(pdf.constData() + k + 1, 4).toUInt(&ok, 16));
                    const char16_t repl = ok ? replacementFor(unit) : 0;
                    if (repl) {
                        // Padding to four digits matters for the space that replaces a tab: 20
                        // must be written as 0020 to keep the length.
                        const QByteArray hex =
                            QByteArray::number(uint(repl), 16).toUpper().rightJustified(4, '0');
                        pdf.replace(k + 1, 4, hex);
                        ++changed;
                    }
                }
                // Continues after the digits just read, so they are not scanned again.
                k = end;
            }
        }
        i = lineEnd + 1;
    }
    return changed;
}

} // namespace

// Leaves the painter's state as it found it. At 1200 dpi a length of 10 mm ends up about 472 dots
// long, whatever kUnitsPerMm is, because the scale divides it out again.
void paintPage(QPainter &painter, const ReportPage &page, double pixelsPerMm) {
    painter.save();
    painter.scale(pixelsPerMm / kUnitsPerMm, pixelsPerMm / kUnitsPerMm);
    // A new PagePainter for each page is required: restore() discards the pen and font set during
    // the page, so remembered ones would be wrong on the next.
    PagePainter(painter).paint(page);
    painter.restore();
}

QImage renderPageImage(const ReportPage &page, double dpi) {
    const double pxPerMm = dpi / 25.4;
    // A4 at 96 dpi gives 794 x 1123 pixels. The minimum of 1 avoids a null image, which cannot be
    // painted on, when the page or the resolution is tiny.
    QImage image(std::max(1, int(std::lround(page.size.width() * pxPerMm))),
                 std::max(1, int(std::lround(page.size.height() * pxPerMm))), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(pxPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(pxPerMm * 1000)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPage(painter, page, pxPerMm);
    // Painting has to end before the image is handed out, as the painter still refers to it.
    painter.end();
    return image;
}

// Searches the bytes as plain text, so it reaches maps stored uncompressed. Returns the number of
// codes replaced; a map without its end marker stops the search.
int fixPdfTextMaps(QByteArray &pdf) {
    int changed = 0;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype begin = pdf.indexOf("begincmap", pos);
        if (begin < 0)
            break;
        const qsizetype end = pdf.indexOf("endcmap", begin);
        if (end < 0)
            break;
        if (pdf.indexOf("/Ordering (UCS)", begin) < end ||
            pdf.indexOf("Adobe-Identity-UCS", begin) < end) {
            for (const auto &[open, close, ranges] :
                 {std::tuple{"beginbfchar", "endbfchar", false},
                  std::tuple{"beginbfrange", "endbfrange", true}}) {
                // A map can hold several sections of either kind, so each search resumes at the
                // end of the previous section and stops at the end of the map.
                qsizetype s = begin;
                for (;;) {
                    const qsizetype a = pdf.indexOf(open, s);
                    if (a < 0 || a > end)
                        break;
                    const qsizetype b = pdf.indexOf(close, a);
                    if (b < 0 || b > end)
                        break;
                    // Skips the rest of the line with the opening keyword; the entries start on
                    // the next one.
                    const qsizetype bodyStart = pdf.indexOf('\n', a);
                    if (bodyStart >= 0 && bodyStart < b)
                        changed += fixSection(pdf, bodyStart + 1, b, ranges);
                    s = b;
                }
            }
        }
        pos = end;
    }
    return changed;
}

void writePdf(const PreparedReport &report, const QString &fileName, const PdfInfo &info) {
    // Written beside the target and moved there only when complete, so a failure never leaves
    // half a PDF under the name asked for.
    QSaveFile target(fileName);
    // Opened before any painting, so an unwritable path fails at once. If an exception leaves this
    // function later, QSaveFile discards its temporary file and the existing target stays
    // untouched.
    if (!target.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("PDF ファイル %1 を書けません（%2）")
                              .arg(fileName, target.errorString()));
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setTitle(info.title);
        writer.setCreator(info.creator);
        // This metadata takes the place of what the writer would generate, so title and creator
        // are repeated in it. With neither author nor subject the writer's own is used.
        if (!info.author.isEmpty() || !info.subject.isEmpty()) {
            auto escape = [](QString s) {
                // The ampersand must go first: replaced last, it would turn the &lt; made from <
                // into &amp;lt;.
                return s.replace(u'&', QStringLiteral("&amp;"))
                    .replace(u'<', QStringLiteral("&lt;"))
                    .replace(u'>', QStringLiteral("&gt;"))
                    .toUtf8();
            };
            // Author and subject travel in the XMP metadata, the only way QPdfWriter takes
            // them.
            QByteArray xmp =
                "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
                "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" +
                escape(info.title) +
                "</rdf:li></rdf:Alt></dc:title>\n"
                "<dc:creator><rdf:Seq><rdf:li>" +
                escape(info.author) +
                "</rdf:li></rdf:Seq></dc:creator>\n"
                "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" +
                escape(info.subject) +
                "</rdf:li></rdf:Alt></dc:description>\n"
                "<xmp:CreatorTool>" +
                escape(info.creator) +
                "</xmp:CreatorTool>\n"
                "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
            writer.setDocumentXmpMetadata(xmp);
        }
        auto layoutOf = [](const ReportPage &page) {
            // QPageLayout expects the portrait size plus an orientation, whereas page.size is the
            // size as seen. A landscape page of 297 x 210 mm is passed as 210 x 297 with
            // Landscape. Zero margins keep the origin at the page's corner.
            QSizeF portrait = page.size;
            if (page.landscape)
                portrait.transpose();
            return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                               page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                               QMarginsF(0, 0, 0, 0));
        };
        const QList<ReportPage> &pages = report.pages;
        // begin() opens the first page, so its layout must be set before that, and newPage() is
        // called only from the second page on. A report without pages gives one blank page in the
        // writer's default layout.
        if (!pages.isEmpty())
            writer.setPageLayout(layoutOf(pages.first()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ReportError(QStringLiteral("PDF を作れません（%1）").arg(fileName));
        const double pxPerMm = kPdfResolution / 25.4;
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(layoutOf(pages[i]));
                writer.newPage();
            }
            paintPage(painter, pages[i], pxPerMm);
        }
        // Ending the painter completes the document in the buffer; the bytes can be patched only
        // after that.
        painter.end();
    }
    fixPdfTextMaps(pdf);
    // commit() moves the finished file over the target. A short write or a failed move both end in
    // ReportError, with the old file still in place.
    if (target.write(pdf) != pdf.size() || !target.commit())
        throw ReportError(QStringLiteral("PDF ファイル %1 を書けません（%2）")
                              .arg(fileName, target.errorString()));
}

} // namespace vornex::reporting
