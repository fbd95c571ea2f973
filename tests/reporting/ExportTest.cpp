/*
 * Runs one small customer listing through the CSV and plain text exports and compares both the
 * strings and the bytes written to disk. The listing is laid out afresh on each call, and the
 * string functions serve as the reference for the file writers, so the file tests rely on repeated
 * layouts giving equal text. Wording and layout are pinned by the string tests, encoding by the
 * file tests.
 */
#include "ReportExport.h"
#include "Sjis.h"

#include "ReportTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;
using namespace vornex::reporting::test;

namespace {

// The template holds traps for the exporters. AMOUNT is declared before CODE and NAME, so column
// order must come from the left position, and NAME sits 0.4 lower yet belongs to the same row. The
// second name contains a tab and the third contains quotes, which CSV must escape. The empty text
// in the summary forms a row of its own.
PreparedReport listing() {
    const DataSet rows = makeRows(
        {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("AMOUNT")},
        {{Value(QStringLiteral("0001")), Value(QStringLiteral("山田商事")), Value(1234567.0)},
         {Value(QStringLiteral("0002")), Value(QStringLiteral("東和建設\t本社")), Value(800.0)},
         {Value(QStringLiteral("0003")), Value(QStringLiteral("\"丸三\" 運輸")), Value(0.0)}});
    return layoutReport(parseTemplate(QStringLiteral(R"(<report>
  <page-header height="8">
    <text left="0" width="20" height="8">コード</text>
    <text left="20" width="60" height="8">得意先名</text>
    <text left="80" width="30" height="8" align="right">金額</text>
  </page-header>
  <data height="6">
    <line x1="0" y1="6" x2="110" y2="6"/>
    <text left="80" width="30" height="6" align="right" format="###,###,##0" frame="all">[DatasetAlias."AMOUNT"]</text>
    <text left="0" width="20" height="6" frame="all">[DatasetAlias."CODE"]</text>
    <text left="20" top="0.4" width="60" height="5" frame="all">[DatasetAlias."NAME"]</text>
  </data>
  <summary height="12">
    <text left="20" width="60" height="6">合計</text>
    <text left="80" width="30" height="6" align="right" format="###,###,##0">[SUM(DatasetAlias."AMOUNT")]</text>
    <text left="20" top="6" width="60" height="6"></text>
  </summary>
  <page-footer height="6"><text width="50" height="6">[Page#]頁</text></page-footer>
</report>)")),
                        rows, {}, QStringLiteral("得意先一覧"));
}

// Columns of a line in a fixed-width listing: Japanese characters take two.
int columns(const QString &line) {
    // For example, 山田商事 takes 8 columns and 0001 takes 4.
    int n = 0;
    for (const QChar c : line)
        n += c.unicode() >= 0x2E80 ? 2 : 1;
    return n;
}

// A file that cannot be opened reads as empty, so the comparison in the calling test fails.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A field holding a tab or a quote is wrapped in quotes and its inner quotes are doubled. The
// empty summary text remains as a blank line, and the total is 1234567 + 800 + 0.
TEST(CsvExport, OneTabSeparatedLinePerRowLeftToRightWithPageBands) {
    EXPECT_EQ(reportCsv(listing()), QStringLiteral("コード\t得意先名\t金額\r\n"
                                                   "0001\t山田商事\t1,234,567\r\n"
                                                   "0002\t\"東和建設\t本社\"\t800\r\n"
                                                   "0003\t\"\"\"丸三\"\" 運輸\"\t0\r\n"
                                                   "合計\t1,235,367\r\n"
                                                   "\r\n"
                                                   "1頁\r\n"));
}

TEST(CsvExport, IsWrittenInShiftJisAsTheWindowsProgramDid) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("得意先一覧.csv"));
    writeCsv(listing(), path);
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes, toSjis(reportCsv(listing())));
    // Decoding must give the text back, which shows that no character was lost in Shift_JIS.
    EXPECT_EQ(fromSjis(bytes), reportCsv(listing()));
}

TEST(TextExport, LeavesOutPageBandsFramesAndEmptyRows) {
    const QString text = reportText(listing());
    // Skipping empty parts keeps a final line break from counting as a line. The four left are
    // three data rows and the total.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("コード")));
    EXPECT_FALSE(text.contains(QStringLiteral("頁")));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0001")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("山田商事")));
    // Right-aligned amounts end in the same column.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("1,234,567")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("800")));
    // Measured in columns, because the names mix wide and narrow characters and equal character
    // counts would not line up.
    EXPECT_EQ(columns(lines[0]), columns(lines[1]));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("合計")));
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(u'|'));
        EXPECT_FALSE(line.endsWith(u' '));
    }
}

// Shift_JIS applies when no encoding is passed. Utf8Bom puts the bytes EF BB BF before the text.
TEST(TextExport, FileIsShiftJisOrUtf8WithMarkOnRequest) {
    QTemporaryDir dir;
    writeText(listing(), dir.filePath(QStringLiteral("a.txt")));
    writeText(listing(), dir.filePath(QStringLiteral("b.txt")), ExportEncoding::Utf8Bom);
    EXPECT_EQ(fromSjis(readAll(dir.filePath(QStringLiteral("a.txt")))), reportText(listing()));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("b.txt"))),
              QByteArray("\xEF\xBB\xBF") + reportText(listing()).toUtf8());
}

// The folder does not exist, so the file cannot be created, and the caller must get an exception.
TEST(Exports, AFileThatCannotBeWrittenIsAReportError) {
    EXPECT_THROW(writeCsv(listing(), QStringLiteral("/nonexistent/folder/a.csv")), ReportError);
    EXPECT_THROW(writeText(listing(), QStringLiteral("/nonexistent/folder/a.txt")), ReportError);
}

} // namespace
