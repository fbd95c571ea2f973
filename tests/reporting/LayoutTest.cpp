/*
 * Lays out small XML templates over in-memory rows and checks the pages that come out. Template
 * text, a dataset and an optional variable resolver go in, mostly through the layout helper; a
 * PreparedReport comes out, whose pages hold placed bands and the items those bands index.
 * Positions are millimetres from the page's corner, and the expected figures rest on A4 pages with
 * 10 mm margins. Expected texts are listed in printing order, which also matters to resolvers that
 * keep state between calls.
 */
#include "CsvRows.h"
#include "Formats.h"
#include "ReportLayout.h"
#include "TextFit.h"

#include "ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;
using namespace vornex::reporting::test;

namespace {

// Customers A (2 rows) and B (3 rows), amounts in yen.
DataSet customerRows() {
    // Rows of one customer are adjacent, as the group tests expect. Handy totals: A is 1000 +
    // 234567 = 235567, B is 1200, together 236767.
    return makeRows({QStringLiteral("CODE"), QStringLiteral("AMOUNT"), QStringLiteral("DAY")},
                    {{Value(QStringLiteral("A")), Value(1000.0), Value(QDate(2024, 5, 1))},
                     {Value(QStringLiteral("A")), Value(234567.0), Value(QDate(2024, 5, 2))},
                     {Value(QStringLiteral("B")), Value(300.0), Value(QDate(2024, 5, 3))},
                     {Value(QStringLiteral("B")), Value(400.0), Value(QDate(2024, 5, 4))},
                     {Value(QStringLiteral("B")), Value(500.0), Value(QDate(2024, 5, 31))}});
}

// `count` rows, all of customer A except the last `countB`.
DataSet manyRows(int count, int countB = 0) {
    // NO runs from 1 and does not restart at customer B. For manyRows(5, 2), i < 3 gives A to rows
    // 1 to 3 and B to rows 4 and 5.
    DataSet data = makeRows({QStringLiteral("CODE"), QStringLiteral("NO")}, {});
    for (int i = 0; i < count; ++i)
        data.appendRow(
            {Value(i < count - countB ? QStringLiteral("A") : QStringLiteral("B")), Value(i + 1)});
    return data;
}

// With no resolver given, an empty function is passed on, so templates used that way should name
// just fields, aggregates and built-in values.
PreparedReport layout(const QString &xml, const DataSet &rows,
                      const VariableResolver &variables = {}) {
    return layoutReport(parseTemplate(xml), rows, variables, QStringLiteral("test"));
}

// Bands of the page by kind, in order.
QList<BandKind> bandKinds(const ReportPage &page) {
    QList<BandKind> kinds;
    for (const PlacedBand &band : page.bands)
        kinds << band.kind;
    return kinds;
}

// The number format applies to each bracketed value inside a text, not to the text as a whole, so
// words and numbers can mix in one item. SUM and COUNT start again for each group, while the
// summary covers the whole dataset.
TEST(Layout, GroupsPrintHeaderRowsAndFooterWithTheirSumsAndCounts) {
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <group by='DatasetAlias."CODE"'>
    <header height="6"><text width="50" height="6">得意先 [DatasetAlias."CODE"]</text></header>
    <data height="5"><text width="50" height="5" format="###,###,##0">[DatasetAlias."AMOUNT"]</text></data>
    <footer height="6"><text width="80" height="6" format="###,###,##0">小計 [SUM(DatasetAlias."AMOUNT")] [COUNT()]件</text></footer>
  </group>
  <summary height="6"><text width="80" height="6" format="###,###,##0">合計 [SUM(DatasetAlias."AMOUNT")] [COUNT()]件</text></summary>
</report>)"),
                                         customerRows());
    ASSERT_EQ(report.pages.size(), 1);
    EXPECT_EQ(
        texts(report.pages[0]),
        QStringList({QStringLiteral("得意先 A"), QStringLiteral("1,000"), QStringLiteral("234,567"),
                     QStringLiteral("小計 235,567 2件"), QStringLiteral("得意先 B"),
                     QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500"),
                     QStringLiteral("小計 1,200 3件"), QStringLiteral("合計 236,767 5件")}));
    // Bands follow one another down the page from the top margin.
    double y = 10;
    // Heights 6, 5, 5 and 6 from y = 10 put the second group's header at 32; any gap or overlap
    // between bands shows up here.
    for (const PlacedBand &band : report.pages[0].bands) {
        EXPECT_DOUBLE_EQ(band.top, y);
        y += band.height;
    }
    // Band 0 is the first group's header, so band 1 is the first data row. Both row and groupLevel
    // count from 0.
    EXPECT_EQ(report.pages[0].bands[1].row, 0);
    EXPECT_EQ(report.pages[0].bands[0].groupLevel, 0);
}

TEST(Layout, NewPagePerGroupStartsEachGroupOnItsOwnPageWithoutABlankFirstPage) {
    // The break belongs between groups: one before the first group would leave the title alone on
    // page 1. The amounts have no format here, so they print without separators.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <title height="10"><text width="50" height="10">表題</text></title>
  <group by='DatasetAlias."CODE"' new-page="true">
    <header height="6"><text width="50" height="6">[DatasetAlias."CODE"]</text></header>
    <data height="5"><text width="50" height="5">[DatasetAlias."AMOUNT"]</text></data>
  </group>
</report>)"),
                                         customerRows());
    ASSERT_EQ(report.pages.size(), 2);
    EXPECT_EQ(texts(report.pages[0]),
              QStringList({QStringLiteral("表題"), QStringLiteral("A"), QStringLiteral("1000"),
                           QStringLiteral("234567")}));
    EXPECT_EQ(texts(report.pages[1]), QStringList({QStringLiteral("B"), QStringLiteral("300"),
                                                   QStringLiteral("400"), QStringLiteral("500")}));
}

TEST(Layout, OverflowGoesToANewPageWithPageHeaderAndRepeatedGroupHeader) {
    // 60 rows of 10 mm: body of an A4 page with 10 mm margins and a 10 mm footer is 267 mm.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <page-header height="8"><text width="50" height="8">見出し</text></page-header>
  <group by='DatasetAlias."CODE"' repeat-header="true">
    <header height="7"><text width="50" height="7">得意先 [DatasetAlias."CODE"]</text></header>
    <data height="10"><text width="50" height="10">[DatasetAlias."NO"]</text></data>
    <footer height="7"><text width="50" height="7">計 [SUM(DatasetAlias."NO")]</text></footer>
  </group>
  <page-footer height="10"><text width="50" height="10">[Page#]/[TotalPages#]</text></page-footer>
</report>)"),
                                         manyRows(60, 5));
    // The page header and group header take 8 + 7 of the 267 mm, leaving 252 mm, or 25 rows, on a
    // full page. Rows 51 to 60 and both group footers then share page 3.
    ASSERT_GE(report.pages.size(), 3);
    QStringList numbers;
    for (int p = 0; p < report.pages.size(); ++p) {
        const ReportPage &page = report.pages[p];
        const QList<BandKind> kinds = bandKinds(page);
        // Guards the indexing of the first two kinds and the last one below.
        ASSERT_GE(kinds.size(), 3);
        EXPECT_EQ(kinds[0], BandKind::PageHeader) << "page " << p + 1;
        EXPECT_EQ(kinds[1], BandKind::GroupHeader) << "page " << p + 1;
        EXPECT_EQ(kinds.last(), BandKind::PageFooter);
        // No band reaches into the footer; the footer sits at the bottom margin.
        for (const PlacedBand &band : page.bands) {
            // The small tolerance absorbs rounding from adding up band heights.
            if (band.kind != BandKind::PageFooter) {
                EXPECT_LE(band.top + band.height, 297 - 10 - 10 + 1e-9);
            }
        }
        // Holds for the last page too, although its rows end well above 277 mm.
        EXPECT_DOUBLE_EQ(page.bands.last().top, 297 - 10 - 10);
        for (const PlacedBand &band : page.bands) {
            // firstItem is an index into the items of the same page; here a data band's first item
            // is its row number.
            if (band.kind == BandKind::Data)
                numbers << page.items[band.firstItem].text;
        }
        // The total is unknown until the last page exists, so texts on earlier pages must receive
        // it after the layout has gone through the rows.
        EXPECT_EQ(texts(page).last(), QStringLiteral("%1/%2").arg(p + 1).arg(report.pages.size()));
        EXPECT_EQ(page.number, p + 1);
        EXPECT_EQ(page.total, report.pages.size());
    }
    // Every row once, in order; the repeated header names the group of the page.
    QStringList expected;
    for (int i = 1; i <= 60; ++i)
        expected << QString::number(i);
    EXPECT_EQ(numbers, expected);
    // Text 0 is the page header, so the repeated group header is text 1.
    EXPECT_EQ(texts(report.pages[1])[1], QStringLiteral("得意先 A"));
    // The page footer comes last, which puts customer B's footer just before it: 56 + 57 + 58 + 59
    // + 60 = 290.
    EXPECT_EQ(texts(report.pages.last()).at(texts(report.pages.last()).size() - 2),
              QStringLiteral("計 290"));
}

TEST(Layout, PageNumbersRestartInGroupsThatResetThem) {
    // Resetting the numbers also starts a page: after A's third row, page 2 still has 167 mm free,
    // enough for B's first row, yet B opens page 3. TotalPages# counts the pages of the group,
    // hence 1/2, 2/2 and then 1/1.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <group by='DatasetAlias."CODE"' reset-page-numbers="true">
    <data height="100"><text width="50" height="10">[DatasetAlias."NO"]</text></data>
  </group>
  <page-footer height="10"><text name="no" width="50" height="10">[Page#]/[TotalPages#]</text></page-footer>
</report>)"),
                                         manyRows(5, 2));
    QStringList numbers;
    for (const ReportPage &page : report.pages)
        numbers << findItem(page, QStringLiteral("no"))->text;
    // Group A: 3 rows of 100 mm on 277 mm pages; group B: 2 rows.
    EXPECT_EQ(numbers,
              QStringList({QStringLiteral("1/2"), QStringLiteral("2/2"), QStringLiteral("1/1")}));
}

TEST(Layout, PageNumberIsANumberInPageBandsSoConditionsCanUseIt) {
    // The condition decides whether the header prints at all, so Page# needs its real value before
    // the header is placed. Page 1 then starts directly with a data band.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <page-header height="8" print-if="Page# > 1"><text width="50" height="8">（続き）</text></page-header>
  <data height="100"><text width="50" height="10">[DatasetAlias."NO"]</text></data>
</report>)"),
                                         manyRows(4));
    ASSERT_EQ(report.pages.size(), 2);
    EXPECT_EQ(bandKinds(report.pages[0]).first(), BandKind::Data);
    EXPECT_EQ(texts(report.pages[1]).first(), QStringLiteral("（続き）"));
}

TEST(Layout, FormatsApplyToNumbersAndDates) {
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <data height="5">
    <text name="amount" width="30" height="5" format="###,###,##0">[DatasetAlias."AMOUNT"]</text>
    <text name="day" left="30" width="30" height="5" format="yyyy/mm/dd">[DatasetAlias."DAY"]</text>
    <text name="jday" left="60" width="40" height="5">[FormatDateTime('yyyy年mm月dd日', DatasetAlias."DAY")]</text>
  </data>
</report>)"),
                                         customerRows());
    // Each row places three items in template order, so items 3 to 5 belong to the second row.
    const ReportPage &page = report.pages[0];
    EXPECT_EQ(page.items[3].text, QStringLiteral("234,567"));
    EXPECT_EQ(page.items[4].text, QStringLiteral("2024/05/02"));
    EXPECT_EQ(page.items[5].text, QStringLiteral("2024年05月02日"));
}

TEST(Layout, VariablesAreAskedByExactNameAndUnknownOnesPrintEmpty) {
    QStringList asked;
    // The resolver logs each request before answering, which lets the test check both the answers
    // and what was asked. The log is captured by reference and must outlive the layout call.
    const VariableResolver resolver = [&asked](const VariableRequest &r) -> std::optional<Value> {
        asked << r.name;
        if (r.name == u"Company")
            return Value(QStringLiteral("フェルンクロフト"));
        // No value means an unknown name; it prints as nothing and leaves the text around it
        // intact.
        return std::nullopt;
    };
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <title height="10">
    <text width="50" height="5">[Company]</text>
    <text top="5" width="50" height="5">[company]</text>
    <text left="50" width="50" height="5">〒[NoSuchVariable]です</text>
    <text left="50" top="5" width="50" height="5">[DatasetAlias."NO_SUCH_FIELD"]</text>
  </title>
</report>)"),
                                         customerRows(), resolver);
    EXPECT_EQ(texts(report.pages[0]), QStringList({QStringLiteral("フェルンクロフト"), QString(),
                                                   QStringLiteral("〒です"), QString()}));
    // The missing dataset field is absent from the log: field references are not passed to the
    // resolver, even when the field does not exist. The names arrive with their case unchanged.
    EXPECT_EQ(asked, QStringList({QStringLiteral("Company"), QStringLiteral("company"),
                                  QStringLiteral("NoSuchVariable")}));
}

TEST(Layout, VariablesAreAskedOnceEachInPrintingOrderWithTheCurrentRow) {
    // As the work schedule counts attendance days: "val3" per row adds one, "val2" in the
    // group footer answers the count and starts again.
    int counter = 0;
    // Collects the row index of each val3 request to show that the resolver sees the row being
    // printed.
    QList<int> rowsAsked;
    const VariableResolver resolver = [&](const VariableRequest &r) -> std::optional<Value> {
        if (r.name == u"val3") {
            ++counter;
            rowsAsked << r.row;
            // Reads the amount through the request's own dataset and row, so a wrong row would
            // also show in the printed text.
            return Value(r.data->value(r.row, QStringLiteral("AMOUNT")));
        }
        // Clearing the count makes extra or misplaced calls visible. A second request for the same
        // footer would get 0, and a request made before the group's last row would get 1 for
        // customer A instead of 2.
        if (r.name == u"val2") {
            const int n = counter;
            counter = 0;
            return Value(n);
        }
        return std::nullopt;
    };
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <group by='DatasetAlias."CODE"'>
    <data height="5"><text width="50" height="5">[val3]</text></data>
    <footer height="5"><text width="50" height="5">出勤 [val2] 日</text></footer>
  </group>
</report>)"),
                                         customerRows(), resolver);
    EXPECT_EQ(
        texts(report.pages[0]),
        QStringList({QStringLiteral("1000"), QStringLiteral("234567"), QStringLiteral("出勤 2 日"),
                     QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500"),
                     QStringLiteral("出勤 3 日")}));
    // Row indexes run through the whole dataset and do not restart with a group.
    EXPECT_EQ(rowsAsked, QList<int>({0, 1, 2, 3, 4}));
}

TEST(Layout, PrintIfChoosesTheDataBandPerRow) {
    // The daily report listing: header rows (line number 0) and line rows share the dataset.
    const DataSet rows = makeRows(
        {QStringLiteral("T10_CODE"), QStringLiteral("T11_NO"), QStringLiteral("T11_AMOUNT")},
        {{Value(1), Value(0.0), Value(0)},
         {Value(1), Value(1.0), Value(1500)},
         {Value(1), Value(2.0), Value(2300)},
         {Value(2), Value(0.0), Value(0)}});
    // Both bands are tried for each row, and their conditions exclude each other, so one band
    // prints per row. Line# also counts the row printed by the other band, which is why the first
    // detail line is numbered 2.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <data height="6" print-if='DatasetAlias."T11_NO" = 0'><text width="50" height="6">日報 [DatasetAlias."T10_CODE"]</text></data>
  <data height="5" print-if='DatasetAlias."T11_NO" > 0'><text width="50" height="5">  明細 [Line#]: [DatasetAlias."T11_AMOUNT"]</text></data>
</report>)"),
                                         rows);
    EXPECT_EQ(texts(report.pages[0]),
              QStringList({QStringLiteral("日報 1"), QStringLiteral("  明細 2: 1500"),
                           QStringLiteral("  明細 3: 2300"), QStringLiteral("日報 2")}));
}

TEST(Layout, LineNumbersCountWithinEachGroup) {
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <group by='DatasetAlias."CODE"'>
    <data height="5"><text width="50" height="5">[Line#]</text></data>
  </group>
</report>)"),
                                         customerRows());
    EXPECT_EQ(texts(report.pages[0]),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"),
                           QStringLiteral("2"), QStringLiteral("3")}));
}

TEST(Layout, PageFooterSumsTheRowsOfItsPageAndPageHeaderCarriesTheRowsBefore) {
    // The same SUM means different things by band: in the page footer it covers the rows on that
    // page, in the page header the rows printed before it.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <page-header height="5"><text width="50" height="5">繰越 [SUM(DatasetAlias."NO")]</text></page-header>
  <data height="100"><text width="50" height="10">[DatasetAlias."NO"]</text></data>
  <page-footer height="5"><text width="50" height="5">頁計 [SUM(DatasetAlias."NO")]</text></page-footer>
</report>)"),
                                         manyRows(5));
    // Two rows of 100 mm fit on a page.
    ASSERT_EQ(report.pages.size(), 3);
    // Nothing precedes page 1, and an empty sum prints 0, not an empty text.
    EXPECT_EQ(texts(report.pages[0]).first(), QStringLiteral("繰越 0"));
    EXPECT_EQ(texts(report.pages[0]).last(), QStringLiteral("頁計 3"));
    // Rows 1 and 2 carry over as 3; page 2 then holds rows 3 and 4, whose sum is 7.
    EXPECT_EQ(texts(report.pages[1]).first(), QStringLiteral("繰越 3"));
    EXPECT_EQ(texts(report.pages[1]).last(), QStringLiteral("頁計 7"));
    EXPECT_EQ(texts(report.pages[2]).last(), QStringLiteral("頁計 5"));
}

TEST(Layout, GroupHeaderSumsItsWholeGroupAhead) {
    // The header prints before its rows have been passed, so the sum has to be taken ahead over
    // the whole group. With no data band the rows themselves print nothing but still count.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <group by='DatasetAlias."CODE"'>
    <header height="5"><text width="50" height="5">[DatasetAlias."CODE"] 計 [SUM(DatasetAlias."AMOUNT")]</text></header>
  </group>
</report>)"),
                                         customerRows());
    EXPECT_EQ(texts(report.pages[0]),
              QStringList({QStringLiteral("A 計 235567"), QStringLiteral("B 計 1200")}));
}

TEST(Layout, JapaneseTextWrapsWithoutLinesStartingWithClosingPunctuation) {
    // The commas, full stops and corner brackets give the line-breaking rules something to act on
    // at a narrow width.
    const QString text = QStringLiteral(
        "お客様のご依頼により、領収書は本社経理部宛てに別途郵送いたします。「至急」の扱いです。");
    const DataSet rows = makeRows({QStringLiteral("REMARK")}, {{Value(text)}});
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <data height="6">
    <text name="remark" width="30" height="6" wrap="true" grow="true">[DatasetAlias."REMARK"]</text>
    <text name="next" left="30" width="20" height="6" stretch="true" frame="all">右</text>
  </data>
  <summary height="5"><text width="20" height="5">終</text></summary>
</report>)"),
                                         rows);
    const ReportPage &page = report.pages[0];
    const PageItem *remark = findItem(page, QStringLiteral("remark"));
    ASSERT_NE(remark, nullptr);
    // At least three lines, so that some line has both a break before it and a break after it.
    ASSERT_GT(remark->lines.size(), 2);
    // Joining the lines gives back the text exactly: wrapping neither drops nor inserts
    // characters.
    EXPECT_EQ(remark->lines.join(QString()), text);
    const QFont font = reportFont(remark->fontFamily, remark->fontSize, false, false);
    for (int i = 0; i < remark->lines.size(); ++i) {
        const QString &line = remark->lines[i];
        // The text must fit between the paddings on both sides of the 30 mm box, with a tiny
        // allowance for rounding.
        EXPECT_LE(textWidth(font, line), 30 - 2 * remark->padding + 1e-6) << line.toStdString();
        // The first line begins where the text begins, not at a chosen break, so the rule does not
        // apply to it; the same goes for the end of the last line.
        if (i > 0) {
            EXPECT_FALSE(isNoLineStart(line.front().unicode())) << line.toStdString();
        }
        if (i + 1 < remark->lines.size()) {
            EXPECT_FALSE(isNoLineEnd(line.back().unicode())) << line.toStdString();
        }
    }
    // The band grew to hold every line; the stretched neighbour and the next band follow.
    const double needed = remark->lines.size() * remark->lineHeight;
    EXPECT_GE(remark->rect.height(), needed);
    // The neighbour holds one character and needs no extra height itself. It reaches the same
    // height purely by stretching with the band, which keeps its frame level with the wrapped
    // text.
    EXPECT_DOUBLE_EQ(findItem(page, QStringLiteral("next"))->rect.height(), remark->rect.height());
    EXPECT_DOUBLE_EQ(page.bands[1].top, page.bands[0].top + remark->rect.height());
}

TEST(Layout, ShrinkToFitSetsALongTextSmallerUntilItFits) {
    // The adjacent literals join into one long name, too wide for a 40 mm box at size 10.
    const DataSet rows = makeRows({QStringLiteral("NAME")},
                                  {{Value(QStringLiteral("社会福祉法人 みどり会 特別養護老人ホーム"
                                                         "みどりの里 事務局"))}});
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <data height="6"><text name="name" width="40" height="6" size="10" shrink="true">[DatasetAlias."NAME"]</text></data>
</report>)"),
                                         rows);
    const PageItem *name = findItem(report.pages[0], QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    // The item reports the size actually used, not the one in the template, and measuring has to
    // use that size.
    EXPECT_LT(name->fontSize, 10);
    ASSERT_EQ(name->lines.size(), 1);
    const QFont font = reportFont(name->fontFamily, name->fontSize, false, false);
    EXPECT_LE(textWidth(font, name->lines[0]), 40 - 2 * name->padding + 1e-6);
}

TEST(Layout, LandscapePagesPlaceBandsAcrossTheWiderPage) {
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <page size="A4" orientation="landscape" margin="10"/>
  <data height="50"><text width="277" height="5" align="right">[DatasetAlias."NO"]</text></data>
  <page-footer height="5"><text width="277" height="5">[Page#]</text></page-footer>
</report>)"),
                                         manyRows(8));
    ASSERT_EQ(report.pages.size(), 3); // 185 mm of body: three rows of 50 mm a page
    for (const ReportPage &page : report.pages) {
        EXPECT_TRUE(page.landscape);
        // The size is already turned to landscape, so code that draws the page must not swap width
        // and height again because of the flag.
        EXPECT_EQ(page.size, QSizeF(297, 210));
        EXPECT_DOUBLE_EQ(page.bands.last().top, 210 - 10 - 5);
        // The 10 mm left margin plus the item's width of 277 mm gives 287.
        EXPECT_DOUBLE_EQ(page.items.first().rect.right(), 287);
    }
}

TEST(Layout, EmptyDatasetStillPrintsTitleSummaryAndFooterOnOnePage) {
    // The new-page group has no rows, so it prints no header and adds no page.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <title height="10"><text width="50" height="10">[DatasetAlias."CODE"]一覧</text></title>
  <group by='DatasetAlias."CODE"' new-page="true">
    <header height="6"><text width="50" height="6">[DatasetAlias."CODE"]</text></header>
    <data height="5"><text width="50" height="5">[DatasetAlias."AMOUNT"]</text></data>
  </group>
  <summary height="6"><text width="50" height="6" format="###,###,##0">[SUM(DatasetAlias."AMOUNT")] [COUNT()] [AVG(DatasetAlias."AMOUNT")]</text></summary>
  <page-footer height="5"><text width="50" height="5">[Page#]/[TotalPages#]</text></page-footer>
</report>)"),
                                         customerRows().emptyCopy());
    ASSERT_EQ(report.pages.size(), 1);
    // A field without a current row prints empty, leaving just 一覧. SUM and COUNT give 0, but AVG
    // has nothing to divide by and prints empty, which explains the trailing space in the second
    // text.
    EXPECT_EQ(texts(report.pages[0]),
              QStringList({QStringLiteral("一覧"), QStringLiteral("0 0 "), QStringLiteral("1/1")}));
}

TEST(Layout, TextFarLongerThanItsBoxNeverCrashesAndStaysWithinTheReport) {
    const QString huge = QStringLiteral("長い摘要").repeated(3000); // 12,000 characters
    const DataSet rows = makeRows({QStringLiteral("REMARK")}, {{Value(huge)}});
    // Plain: one clipped line. Wrapped: many lines in the box. Growing: the band is cut at the
    // bottom of a page of its own.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <data height="6">
    <text name="plain" width="30" height="6">[DatasetAlias."REMARK"]</text>
  </data>
  <data height="6">
    <text name="wrapped" width="30" height="6" wrap="true">[DatasetAlias."REMARK"]</text>
  </data>
  <data height="6">
    <text name="shrunk" width="30" height="6" wrap="true" shrink="true">[DatasetAlias."REMARK"]</text>
  </data>
  <data height="6">
    <text name="grown" width="30" height="6" wrap="true" grow="true">[DatasetAlias."REMARK"]</text>
  </data>
  <summary height="6"><text width="30" height="6">終わり</text></summary>
</report>)"),
                                         rows);
    ASSERT_GE(report.pages.size(), 2);
    const PageItem *plain = findItem(report.pages[0], QStringLiteral("plain"));
    ASSERT_NE(plain, nullptr);
    // Without wrapping, the long text stays one line instead of spilling into more.
    EXPECT_EQ(plain->lines.size(), 1);
    const PageItem *shrunk = findItem(report.pages[0], QStringLiteral("shrunk"));
    ASSERT_NE(shrunk, nullptr);
    // Shrinking stops at size 3 even if the text still does not fit, which keeps the search for a
    // size finite.
    EXPECT_GE(shrunk->fontSize, 3.0);
    // The growing text would need far more than one page, so this limit holds just because its
    // band is cut at the bottom margin.
    for (const ReportPage &page : report.pages) {
        for (const PlacedBand &band : page.bands)
            EXPECT_LE(band.top + band.height, page.size.height() - 10 + 1e-9);
    }
    // The summary still prints last, so layout goes on after the band that was cut.
    EXPECT_EQ(allTexts(report).last(), QStringLiteral("終わり"));
}

TEST(Layout, ABandTallerThanAPageDoesNotLoopForever) {
    // The repeated group header alone exceeds the 277 mm between the margins. Moving a band to a
    // fresh page whenever it does not fit would never end, since each new page is full again
    // before the row is placed.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <page-header height="20"/>
  <group by='DatasetAlias."CODE"' repeat-header="true">
    <header height="300"><text width="30" height="6">[DatasetAlias."CODE"]</text></header>
    <data height="400"><text width="30" height="6">[DatasetAlias."NO"]</text></data>
  </group>
</report>)"),
                                         manyRows(3));
    // Allows two pages for each of the three rows. The last row's text must also appear, so giving
    // up early does not pass.
    EXPECT_LE(report.pages.size(), 6);
    EXPECT_TRUE(allTexts(report).contains(QStringLiteral("3")));
}

TEST(Layout, StretchedLinesAndBoxesFollowAGrownBand) {
    // Sixty full-width characters do not fit on one line of 20 mm, so the text has to wrap and
    // push the band beyond 6 mm.
    const DataSet rows =
        makeRows({QStringLiteral("REMARK")}, {{Value(QStringLiteral("あ").repeated(60))}});
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <data height="6">
    <text width="20" height="6" wrap="true" grow="true">[DatasetAlias."REMARK"]</text>
    <line name="rule" x1="20" y1="0" x2="20" y2="6" stretch="true"/>
    <line name="bottom" x1="0" y1="6" x2="40" y2="6" stretch="true"/>
    <box name="box" left="20" width="20" height="6" stretch="true"/>
    <line name="fixed" x1="40" y1="0" x2="40" y2="6"/>
  </data>
</report>)"),
                                         rows);
    const ReportPage &page = report.pages[0];
    // Placed items use page coordinates, so the expected edge is the band's top plus its grown
    // height, not the height alone.
    const double bottom = page.bands[0].top + page.bands[0].height;
    // Without growth, stretched and fixed items would end at the same place and the checks below
    // would prove nothing.
    ASSERT_GT(page.bands[0].height, 6);
    EXPECT_DOUBLE_EQ(findItem(page, QStringLiteral("rule"))->segment.y2(), bottom);
    // A horizontal line on the band's lower edge moves down as a whole, whereas the vertical rule
    // keeps its upper end and grows longer.
    EXPECT_DOUBLE_EQ(findItem(page, QStringLiteral("bottom"))->segment.y1(), bottom);
    EXPECT_DOUBLE_EQ(findItem(page, QStringLiteral("box"))->rect.bottom(), bottom);
    EXPECT_DOUBLE_EQ(findItem(page, QStringLiteral("fixed"))->segment.y2(), page.bands[0].top + 6);
}

TEST(Layout, VisibleConditionHidesAnItem) {
    // The comparison is strict, so the first row's amount of exactly 1000 does not show the mark.
    // A hidden item is missing from the texts altogether, unlike an empty variable, which still
    // leaves an empty text.
    const PreparedReport report = layout(QStringLiteral(R"(<report>
  <data height="5">
    <text width="20" height="5">[DatasetAlias."CODE"]</text>
    <text left="20" width="20" height="5" visible='DatasetAlias."AMOUNT" > 1000'>大口</text>
  </data>
</report>)"),
                                         customerRows());
    EXPECT_EQ(texts(report.pages[0]),
              QStringList({QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("大口"),
                           QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("B")}));
}

TEST(Layout, DateAndTimeComeFromTheOptionsClock) {
    LayoutOptions options;
    // A fixed time makes the printed date and time predictable; reading the system clock would
    // change the result with each run. Date and Time both derive from this one value.
    options.now = QDateTime(QDate(2024, 6, 3), QTime(9, 30));
    const PreparedReport report = layoutReport(parseTemplate(QStringLiteral(R"(<report>
  <title height="5"><text width="80" height="5">[FormatDateTime('yyyy/mm/dd', Date)] [FormatDateTime('hh:nn', Time)]</text></title>
</report>)")),
                                               DataSet(), {}, QStringLiteral("t"), options);
    EXPECT_EQ(texts(report.pages[0]), QStringList({QStringLiteral("2024/06/03 09:30")}));
}

TEST(Layout, NoTemplateGivesOneBlankA4Page) {
    // Even without a template there is one page, so code that shows a report has a page to show,
    // and the given name is kept.
    const PreparedReport report = emptyReport(QStringLiteral("請求書"));
    ASSERT_EQ(report.pages.size(), 1);
    EXPECT_TRUE(report.pages[0].items.isEmpty());
    EXPECT_EQ(report.pages[0].size, QSizeF(210, 297));
    EXPECT_EQ(report.name, QStringLiteral("請求書"));
}

TEST(Layout, SampleInvoicesEachStartAPageWithTheirOwnPageNumbersAndTotals) {
    const DataSet rows = readCsvRowsFile(sampleRows());
    const PreparedReport report = layoutReport(ReportTemplate::load(sampleTemplate()), rows,
                                               sampleVariables(), QStringLiteral("請求書"));
    QStringList numbers, invoices, totals;
    // findItem gives null when a page lacks the named item. The continuation page has no invoice
    // number, and an invoice prints its total once, so both lists can be shorter than the list of
    // pages.
    for (const ReportPage &page : report.pages) {
        numbers << findItem(page, QStringLiteral("pageNo"))->text;
        if (const PageItem *no = findItem(page, QStringLiteral("invoiceNo")))
            invoices << no->text;
        if (const PageItem *total = findItem(page, QStringLiteral("total")))
            totals << total->text;
    }
    // Four pages for three invoices: the second takes two pages, and numbering restarts with each
    // invoice.
    EXPECT_EQ(numbers, QStringList({QStringLiteral("1 / 1"), QStringLiteral("1 / 2"),
                                    QStringLiteral("2 / 2"), QStringLiteral("1 / 1")}));
    EXPECT_EQ(invoices, QStringList({QStringLiteral("請求番号　24050001"),
                                     QStringLiteral("請求番号　24050002"),
                                     QStringLiteral("請求番号　24050003")}));
    // Each invoice's totals row is the sum of its rides, which is its T40_URI.
    QStringList uri;
    // Starts empty, so the first row's code counts as a change and adds an amount.
    QString last;
    // Takes T40_URI once per invoice, at the first row where the code changes. This relies on the
    // rows of an invoice being adjacent; a code that came back later would add a second entry.
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString code = rows.value(r, QStringLiteral("T40_CODE")).toString();
        if (code != last)
            uri << FormatFloat(QStringLiteral("###,###,##0"),
                               rows.value(r, QStringLiteral("T40_URI")).toDouble());
        last = code;
    }
    // The printed totals are compared as text, so the separators have to match as well as the
    // amounts.
    EXPECT_EQ(totals, uri);
    // The continuation page names its invoice at the top; first pages do not.
    EXPECT_TRUE(texts(report.pages[2]).first().contains(QStringLiteral("24050002（続き）")));
    // Pages 1 and 2, counted from 0, are the first and second page of the same invoice, so the
    // mark follows the page within the invoice and not the invoice itself.
    EXPECT_FALSE(texts(report.pages[1]).first().contains(QStringLiteral("（続き）")));
}

} // namespace
