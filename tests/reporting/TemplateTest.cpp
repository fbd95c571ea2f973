/*
 * Checks how report templates are read, from both sides: malformed XML must raise a TemplateError
 * that points at the faulty line, and valid XML must yield the expected bands, groups and items.
 * Broken texts are table rows passed straight to ReportTemplate::parse, while the tests about
 * files go through ReportTemplate::load. The valid texts written inline go through parseTemplate.
 * The tests share no state, so they can run in any order.
 */
#include "ReportTemplate.h"

#include "ReportTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;
using namespace vornex::reporting::test;

namespace {

struct MalformedCase {
    const char *name;
    const char *xml;
    // Counted from 1, with each \n in xml starting the next line; 0 means the error belongs to the
    // file as a whole.
    int line;             // the line the error must name
    // Decoded as UTF-8 and searched for in detail(), so a row pins down the offending word without
    // fixing the whole wording.
    const char *fragment; // part of the message
};

class MalformedTemplates : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTemplates, AreReportedWithFileAndLine) {
    const MalformedCase &c = GetParam();
    try {
        // The XML comes from the byte array; the path is handed over so that the error can carry
        // it, and the checks below compare it.
        ReportTemplate::parse(QByteArray(c.xml), QStringLiteral("/report/08Seikyusyo.fr3"));
        // Reached only when parse returns normally. An exception of another type is not caught
        // here and fails the test through GoogleTest.
        FAIL() << "accepted: " << c.name;
    } catch (const TemplateError &e) {
        EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.message().toStdString();
        EXPECT_EQ(e.fileName(), QStringLiteral("/report/08Seikyusyo.fr3"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("/report/08Seikyusyo.fr3")));
        if (c.line > 0) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("%1 行目").arg(c.line)));
        }
        EXPECT_TRUE(e.detail().contains(QString::fromUtf8(c.fragment)))
            << c.name << ": " << e.detail().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MalformedTemplates,
    testing::Values(
        MalformedCase{"not xml", "<report>\n<page size=\"A4\">\n</report>", 3, "XML"},
        MalformedCase{"empty file", "", 1, "XML"},
        MalformedCase{"wrong root", "<?xml version=\"1.0\"?>\n<fastreport/>", 2, "<report>"},
        MalformedCase{"unknown element",
                      "<report>\n  <page/>\n  <summery height=\"5\"/>\n</report>", 3, "<summery>"},
        MalformedCase{"unknown attribute",
                      "<report>\n<data height=\"5\">\n<text left=\"0\" widht=\"5\">x</text>\n"
                      "</data>\n</report>",
                      3, "widht"},
        MalformedCase{"bad number", "<report>\n<data height=\"five\"/>\n</report>", 2, "five"},
        MalformedCase{"negative size", "<report>\n<data height=\"-3\"/>\n</report>", 2, "height"},
        MalformedCase{"bad boolean",
                      "<report>\n<group by='DatasetAlias.\"A\"' new-page=\"maybe\">\n"
                      "<data height=\"5\"/></group>\n</report>",
                      2, "maybe"},
        MalformedCase{"bad expression",
                      "<report>\n<data height=\"5\">\n<text>合計\n[SUM(DatasetAlias.\"A\"]</text>\n"
                      "</data>\n</report>",
                      4, "\")\""},
        MalformedCase{"unclosed bracket",
                      "<report>\n<data height=\"5\">\n<text>[Title</text>\n</data>\n</report>", 3,
                      "]"},
        MalformedCase{"group without key",
                      "<report>\n<group>\n<data height=\"5\"/>\n</group>\n</report>", 2, "by"},
        MalformedCase{"bad group key", "<report>\n<group by=\"1 +\">\n</group>\n</report>", 2,
                      "by"},
        MalformedCase{
            "data beside groups",
            "<report>\n<group by=\"1\"><data height=\"5\"/></group>\n<data height=\"5\"/>\n"
            "</report>",
            3, "<data>"},
        MalformedCase{"two pages", "<report>\n<page/>\n<page/>\n</report>", 3, "<page>"},
        MalformedCase{"unknown paper", "<report>\n<page size=\"A9\"/>\n</report>", 2, "A9"},
        MalformedCase{"margins larger than paper",
                      "<report>\n<page size=\"A4\" margin-left=\"150\" margin-right=\"100\"/>\n"
                      "</report>",
                      2, "余白"},
        MalformedCase{"bad alignment",
                      "<report>\n<data height=\"5\">\n<text align=\"middle\">x</text>\n</data>\n"
                      "</report>",
                      3, "middle"},
        MalformedCase{"bad frame",
                      "<report>\n<data height=\"5\">\n<text frame=\"around\">x</text>\n</data>\n"
                      "</report>",
                      3, "around"},
        MalformedCase{"bad colour",
                      "<report>\n<data height=\"5\">\n<box fill=\"sky\"/>\n</data>\n</report>", 3,
                      "sky"},
        MalformedCase{"text in a band",
                      "<report>\n<data height=\"5\">\n  stray words\n</data>\n</report>", 3,
                      "stray"},
        MalformedCase{"element inside a text",
                      "<report>\n<data height=\"5\">\n<text>a<b/>c</text>\n</data>\n</report>", 3,
                      "XML"},
        MalformedCase{"image without source",
                      "<report>\n<data height=\"5\">\n<image width=\"5\" height=\"5\"/>\n</data>\n"
                      "</report>",
                      3, "src"}));

TEST(TemplateFile, MissingFileIsAnErrorOfTheWholeFile) {
    try {
        ReportTemplate::load(QStringLiteral("/nonexistent/08Seikyusyo.fr3"));
        FAIL();
    } catch (const TemplateError &e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_TRUE(e.message().contains(QStringLiteral("08Seikyusyo.fr3")));
    }
}

TEST(TemplateFile, DefaultsAndStructureOfAValidTemplate) {
    // The raw string ends at the first )" so the template must not contain that pair. The group
    // key sits in single quotes because the expression itself uses double quotes.
    const ReportTemplate t = parseTemplate(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="一覧" font="mincho" size="10">
  <page size="A4" orientation="landscape" margin="15" margin-top="20"/>
  <title height="12"><text width="100" height="10" size="16" bold="true">[Title]</text></title>
  <page-header height="8" on-first-page="false"/>
  <group name="customer" by='DatasetAlias."CODE"' new-page="true" repeat-header="true">
    <header height="6"><text width="50" height="6">[DatasetAlias."NAME"]</text></header>
    <data height="5" print-if='DatasetAlias."KIND" = 2'>
      <text width="20" height="5" align="right" format="###,###,##0" frame="left right">[DatasetAlias."AMOUNT"]</text>
      <line x1="0" y1="5" x2="100" y2="5" width="0.1" style="dot"/>
    </data>
    <footer height="6"><box width="100" height="6" fill="#eeeeee" line-width="0"/></footer>
  </group>
  <summary height="10"/>
  <page-footer height="5" on-last-page="false"/>
</report>)"));
    EXPECT_EQ(t.name, QStringLiteral("一覧"));
    EXPECT_TRUE(t.page.landscape);
    // Upright A4 is 210 x 297; landscape swaps the two.
    EXPECT_EQ(t.page.size, QSizeF(297, 210));
    // QMarginsF takes left, top, right, bottom: margin="15" sets all four, then margin-top="20"
    // replaces the second.
    EXPECT_EQ(t.page.margins, QMarginsF(15, 20, 15, 15));
    // Fatal, because the bands are dereferenced below.
    ASSERT_TRUE(t.title && t.pageHeader && t.summary && t.pageFooter);
    EXPECT_FALSE(t.pageHeader->onFirstPage);
    EXPECT_FALSE(t.pageFooter->onLastPage);
    ASSERT_EQ(t.groups.size(), 1);
    EXPECT_TRUE(t.groups[0].newPage);
    EXPECT_TRUE(t.groups[0].repeatHeader);
    // The template leaves this setting out, so false is the default.
    EXPECT_FALSE(t.groups[0].resetPageNumbers);
    // The data band is written inside the group but is listed on the template itself.
    ASSERT_EQ(t.dataBands.size(), 1);
    EXPECT_TRUE(t.dataBands[0].printIf);
    const ItemTemplate &amount = t.dataBands[0].items[0];
    // The text names no font, so it takes the report's: "mincho" becomes IPAexMincho, at the
    // report's size 10.
    EXPECT_EQ(amount.font.family, QStringLiteral("IPAexMincho"));
    EXPECT_EQ(amount.font.size, 10);
    EXPECT_EQ(amount.hAlign, HAlign::Right);
    // No vertical alignment is written, so Center is the default.
    EXPECT_EQ(amount.vAlign, VAlign::Center);
    // The sides are separated by a space and combined as flags.
    EXPECT_EQ(amount.frameSides, FrameLeft | FrameRight);
    EXPECT_EQ(amount.format, QStringLiteral("###,###,##0"));
    // Items keep the order of the XML: 0 is the text, 1 the line.
    EXPECT_EQ(t.dataBands[0].items[1].penStyle, Qt::DotLine);
    EXPECT_TRUE(t.title->items[0].font.bold);
    // The item's own size 16 wins over the report's 10.
    EXPECT_EQ(t.title->items[0].font.size, 16);
}

// Nesting is flattened into one list, where a lower index means further out. The keys here leave
// the field name unquoted, a form that must parse as well.
TEST(TemplateFile, NestedGroupsAreListedOutermostFirst) {
    const ReportTemplate t = parseTemplate(QStringLiteral(R"(<report>
  <group name="outer" by="DatasetAlias.A">
    <group name="inner" by="DatasetAlias.B"><data height="5"/></group>
  </group>
</report>)"));
    ASSERT_EQ(t.groups.size(), 2);
    EXPECT_EQ(t.groups[0].name, QStringLiteral("outer"));
    EXPECT_EQ(t.groups[1].name, QStringLiteral("inner"));
    EXPECT_EQ(t.dataBands.size(), 1);
}

// Unlike a malformed template, a missing picture must not stop the load: an exception here would
// fail the test. The item stays in the band with a null image.
TEST(TemplateFile, AnImageThatCannotBeReadLeavesItsPlaceEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.fr3"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the template is written to the temporary directory; logo.png is never created.
    f.write("<report><title height=\"20\"><image width=\"20\" height=\"20\" src=\"logo.png\"/>"
            "</title></report>");
    // Writes to a QFile are buffered, so it is closed before load opens the same path; otherwise
    // load could find the file still empty.
    f.close();
    const ReportTemplate t = ReportTemplate::load(path);
    ASSERT_TRUE(t.title);
    EXPECT_TRUE(t.title->items[0].image.isNull());
}

// Loads the sample from disk and checks its two groups: the outer one restarts page numbers and
// the inner one repeats its header.
TEST(TemplateFile, TheSampleTemplateLoads) {
    const ReportTemplate t = ReportTemplate::load(sampleTemplate());
    EXPECT_EQ(t.groups.size(), 2);
    EXPECT_TRUE(t.groups[0].resetPageNumbers);
    EXPECT_TRUE(t.groups[1].repeatHeader);
}

} // namespace
