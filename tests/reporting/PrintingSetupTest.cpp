/*
 * Checks how PrintingSetup turns a template name, rows, a print mode and an INI file into a Report
 * that is ready to print or preview. The cases build a program folder with TestProgramDir, write a
 * template and printer keys into it, call PrintingSetup and then look at the report and at the
 * messages caught by the recording sink. They cover the normal path, the fallback folder, a
 * missing or malformed template and an unset printer. Path building, mode keys, exports under the
 * report's name and printing to an unknown printer are tested on their own.
 */
#include "IniFile.h"
#include "Report.h"

#include "RecordingMessageSink.h"
#include "ReportTestSupport.h"
#include "TestProgramDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;
using namespace vornex::reporting::test;
using vornex::test::ScopedRecordingSink;
using vornex::test::TestProgramDir;

namespace {

// Compared with the whole message text, so the wording and the CR LF between its two lines both
// matter.
const QString kNoPrinter =
    QStringLiteral("プリンターが設定されていません\r\nデフォルトプリンターを使用します");

// Creates the missing parent folders first, as QFile does not. The file is closed when f goes out
// of scope, so its content is on disk before the code under test reads it. The ASSERT needs a void
// function and leaves only this helper: the calling test runs on after a failure.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// One title band that joins a variable and a dataset field, so its text comes out whole only if
// both the resolver and the rows reached the report.
const QByteArray kTemplate = "<report><title height=\"10\"><text width=\"80\" height=\"10\">"
                             "[Title] [DatasetAlias.\"NAME\"]</text></title></report>";

DataSet rows() {
    return makeRows({QStringLiteral("NAME")}, {{Value(QStringLiteral("山田商事"))}});
}

VariableResolver titleResolver() {
    return [](const VariableRequest &r) -> std::optional<Value> {
        if (r.name == u"Title")
            return Value(QStringLiteral("請求書一覧"));
        // No value tells the caller that this resolver does not know the name, which differs from
        // answering an empty value.
        return std::nullopt;
    };
}

// The strings are read as UTF-8, both for the call and for the expected path.
struct PathCase {
    const char *folder;
    const char *name;
    const char *expected; // relative to the program folder when it does not start with '/'
};

class TemplatePathCases : public testing::TestWithParam<PathCase> {};

TEST_P(TemplatePathCases, BackslashNamesBecomeFilesOfTheReportFolder) {
    TestProgramDir dir;
    const PathCase &c = GetParam();
    // An absolute expectation is compared as it stands; the others are placed under this test's
    // own program folder, whose path differs from run to run.
    const QString expected = QString::fromUtf8(c.expected).startsWith(u'/')
                                 ? QString::fromUtf8(c.expected)
                                 : dir.file(QString::fromUtf8(c.expected));
    EXPECT_EQ(templatePath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)), expected);
}

// Covers a leading backslash, a backslash inside the name, an absolute folder that must not be put
// under the program folder, and a folder that already ends in a slash, where no second one may
// appear.
INSTANTIATE_TEST_SUITE_P(
    Names, TemplatePathCases,
    testing::Values(PathCase{"Report", "\\08Seikyusyo.fr3", "Report/08Seikyusyo.fr3"},
                    PathCase{"Report", "\\02NyukinNppou_1.fr3", "Report/02NyukinNppou_1.fr3"},
                    PathCase{"Report2", "\\sub\\01UntenNppou.fr3", "Report2/sub/01UntenNppou.fr3"},
                    PathCase{"/srv/forms", "\\07Kinmuhyo.fr3", "/srv/forms/07Kinmuhyo.fr3"},
                    PathCase{"Report/", "08Seikyu1ran.fr3", "Report/08Seikyu1ran.fr3"}));

TEST(PrintModes, KeysOfTheFourPrinterRows) {
    EXPECT_EQ(printModeKey(1), QStringLiteral("Den"));
    EXPECT_EQ(printModeKey(2), QStringLiteral("A4R"));
    EXPECT_EQ(printModeKey(3), QStringLiteral("Sei"));
    EXPECT_EQ(printModeKey(4), QStringLiteral("Ctm"));
    // Modes outside 1 to 4 give an empty key, which PrintingSetup treats like a printer that is
    // not set.
    EXPECT_EQ(printModeKey(5), QString());
    EXPECT_EQ(printModeKey(0), QString());
}

TEST(PrintingSetup, LoadsTheTemplateOfTheReportFolderAndTakesPrinterAndTray) {
    TestProgramDir dir;
    ScopedRecordingSink sink;
    writeFile(dir.file(QStringLiteral("Forms/08Seikyu1ran.fr3")), kTemplate);
    IniFile ini(dir.file(QStringLiteral("vornex.ini")));
    // Mode 2 has the key A4R: the printer is stored under the key itself and its tray under the
    // key with "Bins" added.
    ini.WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"), QStringLiteral("Office"));
    ini.WriteString(QStringLiteral("Printer"), QStringLiteral("A4RBins"), QStringLiteral("Lower"));

    Report report;
    report.setVariableResolver(titleResolver());
    PrintingSetup(report, QStringLiteral("請求書一覧(2024年05月分)"),
                  QStringLiteral("\\08Seikyu1ran.fr3"), rows(), 2, ini, QStringLiteral("Forms"));
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_TRUE(report.hasTemplate());
    // With a printer set, the report is already laid out when PrintingSetup returns; without one
    // it is not, as UnsetPrinterCases checks.
    EXPECT_TRUE(report.isPrepared());
    EXPECT_EQ(report.printerName(), QStringLiteral("Office"));
    EXPECT_EQ(report.trayName(), QStringLiteral("Lower"));
    EXPECT_EQ(report.name(), QStringLiteral("請求書一覧(2024年05月分)"));
    EXPECT_EQ(report.pdfFileName(), QStringLiteral("請求書一覧(2024年05月分).pdf"));
    EXPECT_EQ(report.csvFileName(), QStringLiteral("請求書一覧(2024年05月分).csv"));
    EXPECT_EQ(report.textFileName(), QStringLiteral("請求書一覧(2024年05月分).txt"));
    EXPECT_EQ(report.pdfInfo().subject, QStringLiteral("請求書一覧(2024年05月分)"));
    // This single text holds the resolver's title and the NAME of the row, so both were handed
    // over before the layout ran.
    EXPECT_EQ(allTexts(report.prepared()), QStringList({QStringLiteral("請求書一覧 山田商事")}));
}

TEST(PrintingSetup, FallsBackToTheReportFolderBesideTheProgram) {
    TestProgramDir dir;
    ScopedRecordingSink sink;
    // The template exists only in Report while the call names Forms, so it can be found only
    // through the fallback.
    writeFile(dir.file(QStringLiteral("Report/08Seikyusyo.fr3")), kTemplate);
    IniFile ini(dir.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("Printer"), QStringLiteral("Sei"), QStringLiteral("Invoices"));
    Report report;
    PrintingSetup(report, QStringLiteral("請求書"), QStringLiteral("\\08Seikyusyo.fr3"), rows(), 3,
                  ini, QStringLiteral("Forms"));
    EXPECT_TRUE(report.hasTemplate());
    EXPECT_EQ(report.printerName(), QStringLiteral("Invoices"));
    // No SeiBins key was written; the tray name then reads "Default".
    EXPECT_EQ(report.trayName(), QStringLiteral("Default"));
}

TEST(PrintingSetup, MissingTemplateGivesAnEmptyReportWithoutAMessage) {
    TestProgramDir dir;
    ScopedRecordingSink sink;
    IniFile ini(dir.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"), QStringLiteral("Office"));
    Report report;
    PrintingSetup(report, QStringLiteral("一覧"), QStringLiteral("\\99Nothing.fr3"), rows(), 2, ini,
                  QStringLiteral("Report"));
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_FALSE(report.hasTemplate());
    // Stops the test before pages[0] is read from an empty list. The report still has one page,
    // with no items on it.
    ASSERT_EQ(report.prepared().pages.size(), 1);
    EXPECT_TRUE(report.prepared().pages[0].items.isEmpty());
}

TEST(PrintingSetup, MalformedTemplateIsShownWithFileAndLineAndLeavesTheReportEmpty) {
    TestProgramDir dir;
    ScopedRecordingSink sink;
    // The unclosed SUM( stands on the third line of the file, behind two line breaks, and that is
    // the line number the message must give.
    writeFile(dir.file(QStringLiteral("Report/01UntenNppou.fr3")),
              "<report>\n<data height=\"5\">\n<text>[SUM(</text>\n</data>\n</report>");
    IniFile ini(dir.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"), QStringLiteral("Office"));
    Report report;
    PrintingSetup(report, QStringLiteral("運転日報"), QStringLiteral("\\01UntenNppou.fr3"), rows(),
                  2, ini, QStringLiteral("Report"));
    // Exactly one message is expected, and the check must stop the test before shown[0] is read.
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_TRUE(sink->shown[0].text.contains(QStringLiteral("01UntenNppou.fr3")));
    EXPECT_TRUE(sink->shown[0].text.contains(QStringLiteral("3 行目")));
    EXPECT_FALSE(report.hasTemplate());
    // The failed template does not leave the report without pages: it still prepares to a single
    // one.
    EXPECT_EQ(report.prepared().pages.size(), 1);
}

class UnsetPrinterCases : public testing::TestWithParam<int> {};

// Runs once per print mode. A missing printer brings a warning only; the template is loaded all
// the same, so the report can still be previewed.
TEST_P(UnsetPrinterCases, WarnAndLeaveTheDefaultPrinterWithoutPreparing) {
    TestProgramDir dir;
    ScopedRecordingSink sink;
    writeFile(dir.file(QStringLiteral("Report/06MisyuGoukei.fr3")), kTemplate);
    IniFile ini(dir.file(QStringLiteral("vornex.ini")));
    // Mode 5 has no key: it reads no printer even when every key is set.
    for (const char *key : {"Den", "A4R", "Sei", "Ctm"})
        ini.WriteString(QStringLiteral("Printer"), QLatin1String(key),
                        GetParam() == 5 ? QStringLiteral("Office") : QString());
    Report report;
    PrintingSetup(report, QStringLiteral("未収金"), QStringLiteral("\\06MisyuGoukei.fr3"), rows(),
                  GetParam(), ini, QStringLiteral("Report"));
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(sink->shown[0].text, kNoPrinter);
    EXPECT_TRUE(report.printerName().isEmpty());
    EXPECT_TRUE(report.hasTemplate());
    EXPECT_FALSE(report.isPrepared()); // the preview prepares it
}

// Mode 2 has a key whose value is empty, while mode 5 has no key at all; both must end in the same
// warning.
INSTANTIATE_TEST_SUITE_P(Modes, UnsetPrinterCases, testing::Values(2, 5));

TEST(Report, ExportsUseTheReportsName) {
    TestProgramDir dir;
    Report report;
    report.setTemplate(parseTemplate(QString::fromUtf8(kTemplate)));
    report.setDataSet(rows());
    report.setVariableResolver(titleResolver());
    report.setName(QStringLiteral("一覧"));
    // The exports run without an explicit prepare step, so each has to work from the template,
    // rows and name set above.
    report.exportPdf(dir.file(report.pdfFileName()));
    report.exportCsv(dir.file(report.csvFileName()));
    report.exportText(dir.file(report.textFileName()));
    EXPECT_TRUE(pdfText(dir.file(QStringLiteral("一覧.pdf")))
                    .contains(QStringLiteral("請求書一覧 山田商事")));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("一覧.csv"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("一覧.txt"))));
}

TEST(Report, PrintingToAPrinterThatDoesNotExistIsAReportError) {
    Report report;
    // Printing must fail with a ReportError for an unknown printer, not fall back to the default
    // one; no template is needed to get there.
    report.setPrinter(QStringLiteral("NoSuchPrinter-vornex"), QStringLiteral("Upper"));
    EXPECT_THROW(report.print(), ReportError);
}

} // namespace
