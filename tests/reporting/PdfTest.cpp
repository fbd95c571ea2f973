/*
 * Checks finished PDFs and page images from the outside. The PDF cases lay out the sample invoice,
 * a small inline template or an empty report, write it with writePdf into a temporary folder and
 * read it back with the command-line tools pdftotext, pdffonts and pdfinfo, so those programs must
 * be installed. The sample's expected text is worked out afresh from its CSV rows, not taken from
 * the layout. The text map rewriting runs on a handmade byte array, and the page image is judged
 * by its size and pixels.
 */
#include "CsvRows.h"
#include "Formats.h"
#include "Report.h"

#include "ReportTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;
using namespace vornex::reporting::test;

namespace {

PreparedReport sampleReport() {
    return layoutReport(ReportTemplate::load(sampleTemplate()), readCsvRowsFile(sampleRows()),
                        sampleVariables(), QStringLiteral("請求書"));
}

// Finds each needle after the previous one; answers the first one missing or out of order.
QString firstMissingInOrder(const QString &haystack, const QStringList &needles) {
    qsizetype from = 0;
    for (const QString &needle : needles) {
        // The search resumes behind the last match, so order and repeats both count: in "b a" the
        // needles a, b fail on b, because from is already 3 once a is found.
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            return needle;
        from = at + needle.size();
    }
    // A null string means that nothing was missing. An empty needle matches wherever the search
    // stands, so it is never the one answered.
    return QString();
}

TEST(Pdf, SampleReportReadsBackWithEveryValueOfTheDatasetInOrder) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("請求書.pdf"));
    writePdf(sampleReport(), pdf,
             PdfInfo{QStringLiteral("請求書"), QStringLiteral("請求書"),
                     QStringLiteral("FERNCROFT"), QStringLiteral("tester")});
    // -layout keeps the page's rows together, so the values come in the order printed.
    const QString text = pdfText(pdf, true);
    // An empty text means pdftotext failed or found nothing; stopping here avoids a misleading
    // report about the first missing value.
    ASSERT_FALSE(text.isEmpty());

    // Row by row: the invoice's heading values when it begins, then each line's date, ticket,
    // places, radio number, remark and amount as the template prints them.
    const DataSet rows = readCsvRowsFile(sampleRows());
    QStringList expected;
    QString invoice;
    auto field = [&](int r, const char *name) { return rows.value(r, QString::fromLatin1(name)); };
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Heading values are expected once per run of rows with the same T40_CODE, so the CSV must
        // keep an invoice's rows together. The invoice string starts out empty, which makes the
        // first row with a code open a heading.
        if (field(r, "T40_CODE").toString() != invoice) {
            invoice = field(r, "T40_CODE").toString();
            expected << invoice << field(r, "M10_POST").toString()
                     << field(r, "M10_ADD1").toString();
            if (!field(r, "M10_ADD2").isNull())
                expected << field(r, "M10_ADD2").toString();
            expected << field(r, "M10_NAME").toString();
            for (const char *amount : {"T40_KURI", "T40_NYUU"})
                expected << FormatFloat(QStringLiteral("###,###,##0"), field(r, amount).toDouble());
        }
        expected << field(r, "RDATE").toDate().toString(QStringLiteral("MM/dd"));
        for (const char *name : {"RTIKETTO", "RFNAME", "RTNAME", "RMUSEN"}) {
            // A null field prints nothing, so it adds no needle.
            if (!field(r, name).isNull())
                expected << field(r, name).toString();
        }
        // Rows with RKBN 1 are payments and print with the sign turned: an RAMOUNT of 12000 is
        // formatted as -12000.
        const bool payment = field(r, "RKBN").toInt() == 1;
        expected << FormatFloat(QStringLiteral("###,###,##0"),
                                (payment ? -1 : 1) * field(r, "RAMOUNT").toDouble());
    }
    const QString missing = firstMissingInOrder(text, expected);
    EXPECT_TRUE(missing.isEmpty()) << "not found in order: " << missing.toStdString();
    // Words with characters that Japanese fonts share with Kangxi radicals read as ideographs.
    for (const QString &word :
         {QStringLiteral("御入金額"), QStringLiteral("今回御買上額"), QStringLiteral("日付"),
          QStringLiteral("乗車"), QStringLiteral("新宿駅西口")})
        EXPECT_TRUE(text.contains(word)) << word.toStdString();
    // These radicals look like 金 and 西, which the words above contain, so a text map that still
    // named the radicals would show up here.
    EXPECT_FALSE(text.contains(QChar(0x2FA6))); // ⾦
    EXPECT_FALSE(text.contains(QChar(0x2EC4))); // ⻄
}

TEST(Pdf, JapaneseFontsAreEmbedded) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    writePdf(sampleReport(), pdf, PdfInfo{});
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("pdffonts"), {pdf})).split(u'\n', Qt::SkipEmptyParts);
    // pdffonts prints two heading lines first, so more than two lines means at least one font is
    // listed.
    ASSERT_GT(lines.size(), 2);
    bool gothic = false, mincho = false;
    for (const QString &line : lines.mid(2)) {
        // name type... emb sub uni: every font is embedded and maps to Unicode.
        const QStringList cols = line.simplified().split(u' ');
        // Columns are counted from the end because a font type such as "CID TrueType" holds a
        // blank. The row ends in emb, sub, uni and a two-part object ID, so with 9 columns emb is
        // at index 4 and uni at 6.
        ASSERT_GE(cols.size(), 7) << line.toStdString();
        EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << line.toStdString();
        EXPECT_EQ(cols[cols.size() - 3], QStringLiteral("yes")) << line.toStdString();
        gothic = gothic || line.contains(QStringLiteral("IPAexGothic"));
        mincho = mincho || line.contains(QStringLiteral("IPAexMincho"));
    }
    EXPECT_TRUE(gothic);
    EXPECT_TRUE(mincho);
    // Only the glyphs used travel: far smaller than the 4 MB fonts.
    EXPECT_LT(QFileInfo(pdf).size(), 1024 * 1024);
}

TEST(Pdf, PagesKeepTheirSizeAndOrientation) {
    const DataSet rows = makeRows({QStringLiteral("N")}, {{Value(1)}});
    const PreparedReport report = layoutReport(parseTemplate(QStringLiteral(R"(<report>
  <page size="A4" orientation="landscape"/>
  <data height="5"><text width="100" height="5">横向き [DatasetAlias."N"]</text></data>
</report>)")),
                                               rows, {}, QStringLiteral("横"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("l.pdf"));
    writePdf(report, pdf, PdfInfo{QStringLiteral("横"), {}, {}, {}});
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    // A4 on its side is 297 x 210 mm; at 72 points per 25.4 mm that is 841.9 x 595.3, expected
    // here as whole points.
    EXPECT_TRUE(info.contains(QStringLiteral("842 x 595 pts"))) << info.toStdString();
    // The line break in the pattern pins the end of the title, so extra text behind it would fail.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+横\n"))))
        << info.toStdString();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("横向き 1")));
}

TEST(Pdf, AnEmptyReportIsOneBlankPage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("e.pdf"));
    writePdf(emptyReport(QStringLiteral("空")), pdf, PdfInfo{});
    EXPECT_TRUE(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}))
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\n"))));
}

TEST(Pdf, AFolderThatDoesNotExistIsAReportErrorAndLeavesNoFile) {
    EXPECT_THROW(
        writePdf(emptyReport(QString()), QStringLiteral("/nonexistent/x/a.pdf"), PdfInfo{}),
        ReportError);
}

TEST(PdfTextMaps, RadicalsBecomeIdeographsAndGlyphCodesStay) {
    // Two streams' worth of text: a character map with single and range entries, and a line
    // outside it that must stay untouched even though it holds the same code.
    QByteArray pdf("stream\n/CIDInit /ProcSet findresource begin\nbegincmap\n"
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                   "/CMapName /Adobe-Identity-UCS def\n"
                   "2 beginbfchar\n<2FA6> <2FA6>\n<0003> <0009>\nendbfchar\n"
                   "1 beginbfrange\n<0001> <0003> [<2F8F> <8ACB> <2EC4>]\nendbfrange\n"
                   "endcmap\nendstream\n"
                   "other stream <2FA6> stays\n");
    const qsizetype size = pdf.size();
    // The four changes are 2FA6 to 91D1, 0009 to 0020, 2F8F to 884C and 2EC4 to 897F. 8ACB is
    // already an ideograph and is not counted, nor are the glyph codes on the left.
    EXPECT_EQ(fixPdfTextMaps(pdf), 4);
    // A PDF finds its objects by byte offset and states its stream lengths, so the rewriting must
    // not change the size.
    EXPECT_EQ(pdf.size(), size);
    EXPECT_TRUE(pdf.contains("<2FA6> <91D1>\n")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("<0003> <0020>\n"));
    EXPECT_TRUE(pdf.contains("[<884C> <8ACB> <897F>]")); // 行 and 西 (U+2EC4 has no decomposition)
    EXPECT_TRUE(pdf.contains("other stream <2FA6> stays"));
}

TEST(PageImage, RendersThePageOnWhiteAtTheAskedResolution) {
    const PreparedReport report = sampleReport();
    const QImage image = renderPageImage(report.pages[0], 50);
    // A4 at 50 dpi: 210 mm gives 413 pixels and 297 mm gives 585, after rounding.
    EXPECT_EQ(image.width(), qRound(210 / 25.4 * 50));
    EXPECT_EQ(image.height(), qRound(297 / 25.4 * 50));
    // This pixel lies about 1 mm from the corner, in the blank margin, and so shows the
    // background.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    }
    // The page has 413 x 585 = 241605 pixels; over 1000 dark ones show that content was drawn and
    // not just a blank sheet.
    EXPECT_GT(dark, 1000);
}

} // namespace
