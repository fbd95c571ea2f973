// Printing through a real CUPS queue. run-cups-test.sh starts a private cupsd with a cups-pdf
// queue whose PPD has the trays Upper, Lower and Manual, and names it in VORNEX_CUPS_QUEUE;
// cups-pdf writes the printed PDFs into VORNEX_CUPS_OUTPUT and cupsd logs into VORNEX_CUPS_LOG.
// Without a queue the cases skip (and fail when VORNEX_REQUIRE_CUPS is set).
#include "CsvRows.h"
#include "IniFile.h"
#include "Printers.h"
#include "Report.h"

#include "RecordingMessageSink.h"
#include "ReportTestSupport.h"
#include "TestProgramDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <cups/cups.h>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::reporting;
using namespace vornex::reporting::test;

namespace {

class Cups : public testing::Test {
protected:
    void SetUp() override {
        queue_ = qEnvironmentVariable("VORNEX_CUPS_QUEUE");
        output_ = qEnvironmentVariable("VORNEX_CUPS_OUTPUT");
        if (queue_.isEmpty() || output_.isEmpty()) {
            if (qEnvironmentVariableIsSet("VORNEX_REQUIRE_CUPS"))
                FAIL() << "VORNEX_CUPS_QUEUE and VORNEX_CUPS_OUTPUT must name the test queue";
            GTEST_SKIP() << "no CUPS test queue (run tests/reporting/run-cups-test.sh)";
        }
    }

    // Waits until CUPS reports the job done; answers its final state.
    static ipp_jstate_t waitForJob(int job) {
        for (int i = 0; i < 1200; ++i) {
            cups_job_t *jobs = nullptr;
            const int count =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
            ipp_jstate_t state = IPP_JSTATE_PENDING;
            for (int j = 0; j < count; ++j) {
                if (jobs[j].id == job)
                    state = jobs[j].state;
            }
            cupsFreeJobs(count, jobs);
            if (state >= IPP_JSTATE_STOPPED)
                return state;
            QThread::msleep(100);
        }
        return IPP_JSTATE_PENDING;
    }

    // The job's own attribute as CUPS keeps it ("InputSlot"), empty when it has none.
    static QString jobAttribute(int job, const char *name) {
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        const char *all = "all";
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1,
                      nullptr, &all);
        ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        QString value;
        if (response) {
            if (ipp_attribute_t *attr = ippFindAttribute(response, name, IPP_TAG_ZERO))
                value = QString::fromUtf8(ippGetString(attr, 0, nullptr));
            ippDelete(response);
        }
        return value;
    }

    // The options cupsd handed to the filters and the cups-pdf backend for the job.
    static QString backendOptions(int job) {
        QFile log(qEnvironmentVariable("VORNEX_CUPS_LOG") + QStringLiteral("/error_log"));
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        const QString marker = QStringLiteral("[Job %1] argv[5]=").arg(job);
        for (const QString &line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            if (line.contains(marker))
                return line.mid(line.indexOf(marker) + marker.size());
        }
        return QString();
    }

    // The PDF cups-pdf wrote for the job ("job_<id>-<title>.pdf").
    QString printedFile(int job) const {
        for (int i = 0; i < 300; ++i) {
            const QStringList files =
                QDir(output_).entryList({QStringLiteral("job_%1-*.pdf").arg(job)}, QDir::Files);
            if (!files.isEmpty())
                return QDir(output_).filePath(files.front());
            QThread::msleep(100);
        }
        return QString();
    }

    // Mean difference of the first pages, as grey levels 0 to 255 at 30 dpi.
    static double pageDifference(const QString &a, const QString &b) {
        QTemporaryDir dir;
        auto render = [&](const QString &pdf, const QString &stem) {
            run(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-gray"),
                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, dir.filePath(stem)});
            return QImage(dir.filePath(stem + QStringLiteral(".pgm")));
        };
        const QImage x = render(a, QStringLiteral("a"));
        const QImage y = render(b, QStringLiteral("b"));
        if (x.isNull() || x.size() != y.size())
            return 255;
        double sum = 0;
        for (int row = 0; row < x.height(); ++row) {
            for (int col = 0; col < x.width(); ++col)
                sum += std::abs(qGray(x.pixel(col, row)) - qGray(y.pixel(col, row)));
        }
        return sum / (x.width() * x.height());
    }

    QString queue_;
    QString output_;
};

TEST_F(Cups, ThePrinterListHasTheQueueAndItsTraysFromThePpd) {
    EXPECT_TRUE(printerNames().contains(queue_));
    const QList<PrinterTray> trays = printerTrays(queue_);
    ASSERT_EQ(trays.size(), 3);
    EXPECT_EQ(trays[0], (PrinterTray{QStringLiteral("Upper Tray"), QStringLiteral("InputSlot"),
                                     QStringLiteral("Upper")}));
    EXPECT_EQ(trays[1].value, QStringLiteral("Lower"));
    EXPECT_EQ(trays[2].name, QStringLiteral("Manual Feed"));
    EXPECT_TRUE(printerTrays(QStringLiteral("NoSuchPrinter")).isEmpty());
}

TEST_F(Cups, AnInvoicePrintReachesTheQueueWithTheTrayOfTheSettings) {
    vornex::test::TestProgramDir dir;
    vornex::test::ScopedRecordingSink sink;
    // The settings dialog stores the tray by the name it shows.
    IniFile ini(dir.file(QStringLiteral("vornex.ini")));
    ini.WriteString(QStringLiteral("Printer"), QStringLiteral("Sei"), queue_);
    ini.WriteString(QStringLiteral("Printer"), QStringLiteral("SeiBins"),
                    QStringLiteral("Lower Tray"));
    QDir().mkpath(dir.file(QStringLiteral("Report")));
    ASSERT_TRUE(QFile::copy(sampleTemplate(), dir.file(QStringLiteral("Report/08Seikyusyo.fr3"))));

    Report report;
    report.setVariableResolver(sampleVariables());
    PrintingSetup(report, QStringLiteral("請求書(2024年05月分)"),
                  QStringLiteral("\\08Seikyusyo.fr3"), readCsvRowsFile(sampleRows()), 3, ini,
                  QStringLiteral("Report"));
    EXPECT_TRUE(sink->shown.isEmpty());
    const int job = report.print();
    ASSERT_GT(job, 0);
    EXPECT_EQ(waitForJob(job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(jobAttribute(job, "InputSlot"), QStringLiteral("Lower"));
    EXPECT_TRUE(backendOptions(job).contains(QStringLiteral("InputSlot=Lower")))
        << backendOptions(job).toStdString();

    // cups-pdf turns the job into a PDF again through PostScript, which loses the text layer
    // (its fonts come back without a Unicode map): compare the printed page with ours.
    const QString printed = printedFile(job);
    ASSERT_FALSE(printed.isEmpty());
    const QString ours = dir.file(QStringLiteral("ours.pdf"));
    report.exportPdf(ours);
    EXPECT_TRUE(pdfText(ours).contains(QStringLiteral("山田商事株式会社")));
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {printed}));
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Pages:\\s+%1\n").arg(report.prepared().pages.size()))))
        << info.toStdString();
    const double same = pageDifference(printed, ours);
    EXPECT_LT(same, 8);
    // ... and a different page is far from it, so the comparison can tell.
    const QString blank = dir.file(QStringLiteral("blank.pdf"));
    writePdf(emptyReport(QString()), blank, PdfInfo{});
    EXPECT_GT(pageDifference(printed, blank), same * 3);
}

TEST_F(Cups, ATrayThePrinterDoesNotHaveLeavesThePrintersDefault) {
    Report report;
    report.setTemplate(parseTemplate(QStringLiteral(
        "<report><title height=\"10\"><text width=\"80\" height=\"10\">既定のトレイ</text></title>"
        "</report>")));
    report.setName(QStringLiteral("既定"));
    report.setPrinter(queue_, QStringLiteral("Default"));
    const int job = report.print();
    ASSERT_GT(job, 0);
    EXPECT_EQ(waitForJob(job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(jobAttribute(job, "InputSlot"), QString());
    EXPECT_FALSE(backendOptions(job).contains(QStringLiteral("InputSlot=")))
        << backendOptions(job).toStdString();
    EXPECT_FALSE(printedFile(job).isEmpty());
}

TEST_F(Cups, TheTrayCanAlsoBeNamedByItsPpdChoice) {
    Report report;
    report.setName(QStringLiteral("手差し"));
    report.setPrinter(queue_, QStringLiteral("Manual"));
    const int job = report.print();
    ASSERT_GT(job, 0);
    EXPECT_EQ(waitForJob(job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(jobAttribute(job, "InputSlot"), QStringLiteral("Manual"));
}

} // namespace
