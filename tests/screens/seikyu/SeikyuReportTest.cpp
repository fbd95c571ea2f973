// The invoice list driven as a clerk drives it at the month's end, on real embedded databases:
// the billing run on opening and on a change of month, the list and its print targets, the
// invoices printed (their PDF read back with pdftotext and checked against sums of the stored
// lines and payments), the carry-forward of a printed balance, the invoices written as files,
// and a month without invoices.

#include "SeikyuReport.h"

#include "BillingSupport.h"
#include "DM_Seikyusyo.h"
#include "InvoicePrint.h"
#include "RecordingMessageSink.h"
#include "SeikyuKeisan.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <functional>

namespace vornex::test {
namespace {

// The list with its preview written to a PDF instead of shown, its billing runs noted and its
// folder answered by the test.
class InvoiceList : public TSeikyuReportForm {
public:
    QString pdf; // where each previewed report is written
    int previews = 0;
    QStringList runs;          // "full|yyyy-MM-dd" or "carry|yyyy-MM-dd"
    QString folder;            // the folder of the invoice files
    int job = 0;               // with a CUPS queue: the job of the last print
    bool asTheProgram = false; // the preview step of the program itself

protected:
    void RunBilling(bool full, const QDate &date) override {
        runs << (full ? QStringLiteral("full|") : QStringLiteral("carry|")) +
                    date.toString(Qt::ISODate);
        TSeikyuReportForm::RunBilling(full, date);
    }
    void PreviewReport() override {
        ++previews;
        if (asTheProgram) {
            TSeikyuReportForm::PreviewReport();
            return;
        }
        // Printed on the printer of the print mode as the preview's print button prints, when
        // that printer is a real queue; the same pages are written as a PDF for their text.
        if (frxRepo.printerName() == qEnvironmentVariable("VORNEX_CUPS_QUEUE"))
            job = frxRepo.print();
        frxRepo.exportPdf(pdf);
    }
    QString ChooseFolder() override { return folder; }
};

// The text of a PDF, page by page.
QStringList pdfPages(const QString &file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar(u'\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

qlonglong yen(const QString &text) {
    QString digits = text;
    digits.remove(QChar(u','));
    return digits.toLongLong();
}

class SeikyuReportTest : public ::testing::Test {
public:
    void SetUp() override {
        const QDir folder(t.folder().path());
        folder.mkpath(QStringLiteral("Report"));
        for (const char *name : {"08Seikyusyo.fr3", "08Seikyu1ran.fr3"})
            ASSERT_TRUE(
                QFile::copy(sourceDir() + QStringLiteral("/Report/") + QLatin1String(name),
                            folder.filePath(QStringLiteral("Report/") + QLatin1String(name))));
        // Printers for both print modes, so the preview has nothing to warn about.
        for (const char *mode : {"A4R", "Sei"})
            t->ini->WriteString(QStringLiteral("Printer"), QLatin1String(mode),
                                QStringLiteral("Office"));
        form.pdf = out.filePath(QStringLiteral("print.pdf"));
    }
    // Opens the list on `month` as the clerk finds it: remembered from the last time.
    void open(const QDate &month) {
        TBaseForm::SaveHiduke(month);
        form.show();
        activate();
    }
    // The list as the active window again (the billing run's progress window took it), the
    // focus in the list, as after a click on it.
    void activate() {
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        form.DataList1->setFocus();
    }
    QStringList listed() const {
        QStringList rows;
        for (const QStringList &row : form.DataModel1->rows())
            rows << row.join(QLatin1Char('|'));
        return rows;
    }
    QStringList shown() const {
        QStringList texts;
        for (const auto &s : sink->shown)
            texts << s.text;
        return texts;
    }
    // The balance of `customer` at closing date `closing`, summed independently of the
    // invoices: the opening balance, plus fares and tolls billed on or before it, less the
    // payments received on or before it and credited on or before it.
    static qlonglong balanceBySums(const QString &customer, const QDate &closing) {
        const DataSet rows =
            Query(QStringLiteral(
                      "SELECT (SELECT COALESCE(MAX(M10_KURI), 0) FROM M10V WHERE M10_CODE = :c) "
                      "+ (SELECT COALESCE(SUM(T11_AMOUNT + T11_KOUSOKU), 0) FROM T11V "
                      "   WHERE T11_M10_CODE = :c AND T11_SDATE <= :d) "
                      "- (SELECT COALESCE(SUM(T20_AMOUNT), 0) FROM T20V "
                      "   WHERE T20_M10_CODE = :c AND T20_SDATE <= :d AND T20_DATE <= :d) "
                      "FROM RDB$DATABASE"),
                  {{QStringLiteral("c"), customer}, {QStringLiteral("d"), Midnight(closing)}});
        return qlonglong(std::llround(rows.value(0, 0).toDouble()));
    }

    BillingDataModule t;
    ScopedRecordingSink sink;
    QTemporaryDir out;
    InvoiceList form;
};

// The same month printed through a real CUPS queue (tests/reporting/run-cups-test.sh starts a
// private cupsd with a cups-pdf queue and names it): the invoices' printer is that queue. The
// job must come out of the queue as a PDF of every page; its text is not readable after the
// queue's PostScript round trip, so the amounts are read from the same pages as written.
class CupsInvoices : public SeikyuReportTest {
public:
    void SetUp() override {
        queue = qEnvironmentVariable("VORNEX_CUPS_QUEUE");
        output = qEnvironmentVariable("VORNEX_CUPS_OUTPUT");
        if (queue.isEmpty() || output.isEmpty()) {
            if (qEnvironmentVariableIsSet("VORNEX_REQUIRE_CUPS"))
                FAIL() << "VORNEX_CUPS_QUEUE and VORNEX_CUPS_OUTPUT must name the test queue";
            GTEST_SKIP() << "no CUPS test queue (run tests/reporting/run-cups-test.sh)";
        }
        SeikyuReportTest::SetUp();
        t->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("Sei"), queue);
    }
    // True once CUPS reports the job ended (false after a minute without it): the backend has
    // then written its PDF completely.
    static bool jobEnded(int job) {
        for (int i = 0; i < 600; ++i) {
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
                return state == IPP_JSTATE_COMPLETED;
            QThread::msleep(100);
        }
        return false;
    }
    // The number of pages of the PDF cups-pdf wrote for the last job, once the job ended (0 when
    // it did not end, or without a file).
    int jobPages() const {
        if (!jobEnded(form.job))
            return 0;
        const QStringList files = QDir(output).entryList(
            QStringList{QStringLiteral("job_%1-*.pdf").arg(form.job)}, QDir::Files);
        return files.isEmpty() ? 0 : int(pdfPages(QDir(output).filePath(files.front())).size());
    }
    QString queue;
    QString output;
};

// A month of three customers closing on the 31st, the 20th and the 31st with a balance brought
// in, the invoice list opened on it and every print target printed; answers the printed PDF.
// Each invoice's amount and tax are read back from it and checked against sums of the stored
// lines and payments.
void printMonthAndCheck(SeikyuReportTest &test, const std::function<QString()> &printed) {
    InvoiceList &form = test.form;
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 20);
    AddCustomer(QStringLiteral("0003"), 31, 12000);
    const QDate april30(2026, 4, 30), may20(2026, 5, 20), may31(2026, 5, 31);
    WriteReport(1,
                {{QStringLiteral("0001"), april30, 4400}, {QStringLiteral("0003"), april30, 1000}});
    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(april30));
    WriteReport(2, {{QStringLiteral("0001"), may31, 12345, 700},
                    {QStringLiteral("0002"), may20, 5500},
                    {QStringLiteral("0003"), may31, 3300}});
    WriteReport(3, {{QStringLiteral("0001"), may31, 999}});
    WritePayment(1, {QStringLiteral("0001"), QDate(2026, 5, 10), may31, 4400});
    WritePayment(2, {QStringLiteral("0003"), QDate(2026, 5, 12), may31, 5000});

    test.open(QDate(2026, 5, 1));
    EXPECT_EQ(form.runs, QStringList{QStringLiteral("full|2026-05-31")});
    ASSERT_EQ(test.listed().size(), 3);
    EXPECT_EQ(test.listed().at(0).section(QLatin1Char('|'), 1),
              QStringLiteral("20日締|得意先0002|0|0|0|5,500|5,500|1|再"));
    EXPECT_EQ(form.SumModel->rows().value(0).value(7), QStringLiteral("30,844"));

    form.SpeedButton1Click();
    QTest::keyClick(form.DataList1, Qt::Key_F8);
    ASSERT_EQ(form.previews, 1) << test.shown().join(QLatin1Char('|')).toStdString();
    const QStringList pages = pdfPages(printed());
    ASSERT_EQ(pages.size(), 3);
    static const QRegularExpression code(QStringLiteral("請求番号\\s+(\\d+)"));
    static const QRegularExpression billed(QStringLiteral("￥([\\d,]+)"));
    static const QRegularExpression taxLine(
        QStringLiteral("(\\d+)%対象\\s+([\\d,]+)\\s+([\\d,]+)"));
    for (const QString &page : pages) {
        const QString number = code.match(page).captured(1);
        TSeikyusyoRec invoice;
        ASSERT_TRUE(invoice.RecRead(number.toDouble(), 0)) << number.toStdString();
        SCOPED_TRACE(invoice.M10_CODE().toStdString());
        EXPECT_EQ(yen(billed.match(page).captured(1)),
                  SeikyuReportTest::balanceBySums(invoice.M10_CODE(), invoice.DATES()));
        const QRegularExpressionMatch tax = taxLine.match(page);
        ASSERT_TRUE(tax.hasMatch()) << page.toStdString();
        EXPECT_EQ(tax.captured(1), QStringLiteral("10"));
        const qlonglong uri = yen(tax.captured(2));
        EXPECT_EQ(uri, qlonglong(invoice.URI()));
        // Rounded half away from zero by the default fraction setting.
        EXPECT_EQ(yen(tax.captured(3)), (uri * 10 * 2 + 110) / (110 * 2));
    }
    EXPECT_TRUE(test.listed().filter(QStringLiteral("|再")).isEmpty())
        << "printed invoices are no longer print targets";
}

TEST_F(SeikyuReportTest, TheMonthsInvoicesPrintWhatTheLinesAndPaymentsSumTo) {
    printMonthAndCheck(*this, [this] { return form.pdf; });
}

TEST_F(SeikyuReportTest, APrintedBalanceIsCarriedIntoTheNextInvoiceAndNoneForZero) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    const QDate may31(2026, 5, 31);
    WriteReport(1, {{QStringLiteral("0001"), may31, 8000}, {QStringLiteral("0002"), may31, 3000}});
    WritePayment(1, {QStringLiteral("0002"), QDate(2026, 5, 15), may31, 3000});
    open(QDate(2026, 5, 1));
    ASSERT_EQ(listed().size(), 2);
    EXPECT_EQ(listed().filter(QStringLiteral("|再")).size(), 2);

    form.DataList1->selectAll();
    activate();
    QTest::keyClick(form.DataList1, Qt::Key_F8);
    ASSERT_EQ(form.previews, 1);
    EXPECT_TRUE(listed().filter(QStringLiteral("|再")).isEmpty());

    TSeikyusyoRec next;
    ASSERT_TRUE(next.RecSearch(QStringLiteral("0001"), QDate(2026, 6, 30)));
    EXPECT_EQ(next.KURI(), 8000);
    EXPECT_FALSE(next.RecSearch(QStringLiteral("0002"), QDate(2026, 6, 30)))
        << "a balance of 0 opens no next invoice";
}

TEST_F(SeikyuReportTest, AMonthWithoutInvoicesHasNothingToPrint) {
    open(QDate(2026, 5, 1));
    EXPECT_TRUE(listed().isEmpty());
    for (int key : {Qt::Key_F8, Qt::Key_F9}) {
        sink->shown.clear();
        activate();
        QTest::keyClick(form.DataList1, Qt::Key(key));
        EXPECT_EQ(shown(), QStringList{QStringLiteral("印刷するデータがありません")});
    }
    EXPECT_EQ(form.previews, 0);
    EXPECT_TRUE(LiveInvoices().isEmpty());
}

// Leaving the picker on a past month runs the carry-over step alone: a report deleted since the
// last full run leaves its invoice flagged and nothing pending. Printing that invoice keeps the
// flag, so the next full run still recomputes it.
TEST_F(SeikyuReportTest, APastMonthIsNotRecalculatedAndPrintingKeepsTheInvoiceFlagged) {
    AddCustomer(QStringLiteral("0001"), 31);
    const QDate may31(2026, 5, 31);
    WriteReport(1, {{QStringLiteral("0001"), may31, 5000}});
    WriteReport(2, {{QStringLiteral("0001"), may31, 1500}});
    open(QDate(2026, 6, 1));
    form.YMHiduke->setDate(may31);
    form.YMHidukeExit();
    EXPECT_EQ(form.runs,
              (QStringList{QStringLiteral("full|2026-06-30"), QStringLiteral("carry|2026-05-31")}));
    ASSERT_EQ(listed().size(), 1);
    EXPECT_TRUE(listed().first().contains(QStringLiteral("|6,500|6,500|")));

    DeleteReport(2);
    form.YMHidukeExit();
    EXPECT_TRUE(listed().first().contains(QStringLiteral("|6,500|6,500|")))
        << "a past month shows what was last computed";
    activate();
    form.DataList1->selectAll();
    activate();
    QTest::keyClick(form.DataList1, Qt::Key_F8);
    ASSERT_EQ(form.previews, 1);

    ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(QDate(2026, 6, 30)));
    TSeikyusyoRec invoice;
    ASSERT_TRUE(invoice.RecSearch(QStringLiteral("0001"), may31));
    EXPECT_EQ(invoice.URI(), 5000) << "the printed invoice was recomputed, not left stale";
}

// A line edited after the last full run, listed on a past month (carry-over step alone): its
// customer's invoice is refused with the customer named, and nothing is issued.
TEST_F(SeikyuReportTest, AnInvoiceWhoseCustomerHasLinesNotYetBilledIsNotPrinted) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    const QDate may31(2026, 5, 31);
    WriteReport(1, {{QStringLiteral("0001"), may31, 5000}});
    WriteReport(2, {{QStringLiteral("0002"), may31, 3000}});
    open(QDate(2026, 6, 1));
    WriteReport(1, {{QStringLiteral("0001"), may31, 5500}});
    form.YMHiduke->setDate(may31);
    form.YMHidukeExit();
    ASSERT_EQ(listed().size(), 2);
    sink->shown.clear();

    form.DataList1->selectAll();
    activate();
    QTest::keyClick(form.DataList1, Qt::Key_F8);

    EXPECT_EQ(form.previews, 0);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().first().contains(QStringLiteral("得意先 0001 得意先0001")))
        << shown().first().toStdString();
    EXPECT_FALSE(shown().first().contains(QStringLiteral("0002")));
    EXPECT_EQ(listed().filter(QStringLiteral("|再")).size(), 2) << "nothing issued";
    TSeikyusyoRec invoice;
    ASSERT_TRUE(invoice.RecSearch(QStringLiteral("0002"), may31));
    EXPECT_FALSE(invoice.PRINT());
}

// A billing run that cannot bill a customer is rolled back whole, and the clerk is told which
// customer; the list shows the invoices as they stood (none).
TEST_F(SeikyuReportTest, ARunThatCannotBillACustomerTellsTheClerkWhich) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    const QDate may31(2026, 5, 31);
    WriteReport(1, {{QStringLiteral("0001"), may31, 5000}, {QStringLiteral("0002"), may31, 3000}});
    Exec(QStringLiteral("CREATE TRIGGER TEST_FAIL_0002 FOR T11 BEFORE UPDATE AS BEGIN "
                        "IF (NEW.T11_M10_CODE = '0002') THEN EXCEPTION E_TEST_FAILURE; END"));

    open(QDate(2026, 5, 1));

    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().first().contains(
        QStringLiteral("得意先 0002 得意先0002 の請求を計算できませんでした")))
        << shown().first().toStdString();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(LiveInvoices().isEmpty());
}

// The month chosen on the picker as a clerk chooses it is billed to its end: Up or Down on the
// month's digits keeps the day the picker had (May 30), then the picker is left. The customers
// closing on the 31st are billed their sales of the 31st.
TEST_F(SeikyuReportTest, AMonthChosenOnThePickerIsBilledToItsEnd) {
    // Months ahead of today, so that each choice runs the full calculation.
    const int year = QDate::currentDate().year() + 1;
    const QDate may31(year, 5, 31), may20(year, 5, 20);
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 20);
    WriteReport(1, {{QStringLiteral("0001"), may31, 8000}, {QStringLiteral("0002"), may20, 3000}});
    const QString billedToMay31 = QStringLiteral("full|") + may31.toString(Qt::ISODate);
    const auto salesOf = [this](const QString &name) {
        for (const QString &row : listed())
            if (row.section(QLatin1Char('|'), 2, 2) == name)
                return row.section(QLatin1Char('|'), 6, 6);
        return QStringLiteral("(not listed)");
    };

    // From April 30 Up on the month gives May 30; from June 30 Down gives May 30 too.
    const struct {
        const char *name;
        QDate opened;
        int key;
    } ways[] = {{"Up from April", QDate(year, 4, 1), Qt::Key_Up},
                {"Down from June", QDate(year, 6, 1), Qt::Key_Down}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        form.hide();
        form.runs.clear();
        open(way.opened);
        form.YMHiduke->setFocus();                   // on the year
        QTest::keyClick(form.YMHiduke, Qt::Key_Tab); // on to the month's digits
        QTest::keyClick(form.YMHiduke, Qt::Key(way.key));
        ASSERT_EQ(form.YMHiduke->date(), QDate(year, 5, 30));
        QTest::keyClick(form.YMHiduke, Qt::Key_Tab); // the picker left
        EXPECT_EQ(form.runs.value(1), billedToMay31) << form.runs.join(' ').toStdString();
        EXPECT_EQ(form.YMHiduke->date(), may31);
        EXPECT_EQ(salesOf(QStringLiteral("得意先0001")), QStringLiteral("8,000"))
            << listed().join('\n').toStdString();
        EXPECT_EQ(salesOf(QStringLiteral("得意先0002")), QStringLiteral("3,000"));
    }
}

TEST_F(SeikyuReportTest, TheSelectedInvoicesAreWrittenAsFilesOneEach) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    Exec(QStringLiteral("UPDATE M10 SET M10_NAME = '山田/商事' WHERE M10_CODE = '0002'"));
    const QDate may31(2026, 5, 31);
    WriteReport(1, {{QStringLiteral("0001"), may31, 1000}, {QStringLiteral("0002"), may31, 2000}});
    open(QDate(2026, 5, 1));
    form.folder = out.filePath(QStringLiteral("invoices"));
    form.DataList1->selectAll();
    sink->shown.clear();
    QTest::mouseClick(form.PdfBtn, Qt::LeftButton);
    const QStringList files =
        QDir(form.folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("0001_得意先0001_2026-05.pdf"),
                                  QStringLiteral("0002_山田_商事_2026-05.pdf")}));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().first().startsWith(QStringLiteral("2件の請求書を出力しました")));
    const QStringList page = pdfPages(QDir(form.folder).filePath(files.value(1)));
    ASSERT_EQ(page.size(), 1);
    EXPECT_TRUE(page.first().contains(QStringLiteral("￥2,000")));
    EXPECT_TRUE(listed().filter(QStringLiteral("|再")).isEmpty()) << "written invoices are issued";
}

TEST_F(CupsInvoices, TheMonthsInvoicesPrintedOnARealQueueHoldWhatTheLinesAndPaymentsSumTo) {
    printMonthAndCheck(*this, [this] {
        EXPECT_GT(form.job, 0);
        EXPECT_EQ(jobPages(), 3) << "every invoice came out of the queue";
        return form.pdf;
    });
}

// The newest job CUPS knows on `queue`, 0 for none.
int newestJob(const QString &queue) {
    cups_job_t *jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int j = 0; j < count; ++j)
        newest = std::max(newest, jobs[j].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

// 「印刷処理時にプレビューを表示する」 unticked: F8 sends the invoices straight to the printer of
// their print mode, and no preview window opens.
TEST_F(CupsInvoices, WithoutThePreviewSettingF8PrintsStraightToThePrinter) {
    AddCustomer(QStringLiteral("0001"), 31);
    AddCustomer(QStringLiteral("0002"), 31);
    const QDate may31(2026, 5, 31);
    WriteReport(1, {{QStringLiteral("0001"), may31, 8000}, {QStringLiteral("0002"), may31, 3000}});
    DM->SetSetting(ctl::Preview, 0);
    open(QDate(2026, 5, 1));
    ASSERT_EQ(listed().size(), 2);
    form.asTheProgram = true;
    const int before = newestJob(queue);
    // A preview would wait for the clerk: one that opens is noted and closed.
    bool previewOpened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&previewOpened] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            previewOpened = true;
            modal->close();
        }
    });
    watch.start(200);

    form.DataList1->selectAll();
    activate();
    QTest::keyClick(form.DataList1, Qt::Key_F8);

    EXPECT_FALSE(previewOpened);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('|')).toStdString();
    form.job = newestJob(queue);
    ASSERT_GT(form.job, before) << "nothing reached the printer";
    EXPECT_EQ(jobPages(), 2) << "both invoices came out of the queue";
}

struct TaxCase {
    const char *tenka;
    double amount;
    double tax;
};

TEST(InvoiceTax, IsComputedOnceForTheAmountByTheFractionSetting) {
    TestDataModule t;
    const TaxCase cases[] = {
        {"0", 1000, 90},    {"4", 1000, 91},    {"9", 1000, 91}, {"0", 11000, 1000},
        {"4", 11000, 1000}, {"9", 11000, 1000}, {"4", 1045, 95}, {"0", 0, 0},
    };
    for (const TaxCase &c : cases) {
        DM->SetCtlStr(QStringLiteral("tenka"), QString::fromLatin1(c.tenka));
        EXPECT_EQ(invoice::IncludedTax(c.amount, 10), c.tax)
            << "tenka " << c.tenka << " amount " << c.amount;
    }
}

} // namespace
} // namespace vornex::test
