// The invoice as the customer reads it: the PDF written from the real template for a month that
// reaches over a year end, read back with pdftotext and pdfinfo. The period runs from the day
// after the previous closing date, the rows carry their year, the toll stands apart from the
// fare, a credit balance reads 過入金, the registration number is "T" and 13 ASCII digits, an
// empty bank setting prints nothing, and the document names the company and the program.

#include "BillingSupport.h"
#include "Common.h"
#include "InvoicePrint.h"
#include "SeikyuKeisan.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vornex::test {
namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Blanks of the layout squeezed to one, so that the test reads the words, not the columns; the
// wave dash as the font's glyph gives it back (U+301C) written as the template writes it.
QString squeezed(const QString &text) {
    return QString(text)
        .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "))
        .replace(QChar(0x301C), QChar(0xFF5E));
}

double invoiceOf(const QString &customer, const QDate &date) {
    return Query(QStringLiteral("SELECT T40_CODE FROM T40V WHERE T40_M10_CODE = :c AND "
                                "T40_DATE = :d"),
                 {{QStringLiteral("c"), customer}, {QStringLiteral("d"), Midnight(date)}})
        .value(0, 0)
        .toDouble();
}

class InvoiceDocument : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        DM->SetCtlStr(QStringLiteral("company"), QStringLiteral("つばめ交通株式会社"));
        AddCustomer(QStringLiteral("0001"), 10);
        AddCustomer(QStringLiteral("0002"), 10);
        // December: one ride each, billed and issued.
        WriteReport(1, {{QStringLiteral("0001"), QDate(2024, 12, 5), 5000},
                        {QStringLiteral("0002"), QDate(2024, 12, 6), 1000}});
        ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(QDate(2024, 12, 10)));
        issue(QDate(2024, 12, 1));
        // January: a ride of 28 December with a toll, one of January; 0002 pays more than it owes.
        WriteReport(2, {{QStringLiteral("0001"), QDate(2024, 12, 28), 3300, 700},
                        {QStringLiteral("0001"), QDate(2025, 1, 5), 2000},
                        {QStringLiteral("0002"), QDate(2025, 1, 6), 1200}});
        WritePayment(1, {QStringLiteral("0002"), QDate(2025, 1, 8), QDate(2025, 1, 10), 6200, 3});
        ASSERT_TRUE(TSeikyuKeisan().SeikyuuDataKeisann(QDate(2025, 1, 10)));
    }

    // The month's invoices written as PDF files; answers customer -> text of its PDF.
    QMap<QString, QString> issue(const QDate &month) {
        const QList<double> codes = {invoiceOf(QStringLiteral("0001"), month.addDays(9)),
                                     invoiceOf(QStringLiteral("0002"), month.addDays(9))};
        const QString folder = out.filePath(month.toString(QStringLiteral("yyyy-MM")));
        const QString templateFile = sourceDir() + QStringLiteral("/Report/08Seikyusyo.fr3");
        QMap<QString, QString> texts;
        for (const QString &file : invoice::WriteInvoiceFiles(codes, month, folder, templateFile)) {
            texts.insert(QFileInfo(file).fileName().left(4),
                         squeezed(run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), file, QStringLiteral("-")})));
            files << file;
        }
        return texts;
    }

    BillingDataModule t;
    QTemporaryDir out;
    QStringList files;
};

TEST_F(InvoiceDocument, ReadsAsTheCustomersDocument) {
    DM->SetCtlStr(QStringLiteral("Tourokubango"), QStringLiteral("Ｔ１２３４ ５６７８９０１２３"));
    const QMap<QString, QString> january = issue(QDate(2025, 1, 1));
    ASSERT_EQ(january.size(), 2);
    const QString first = january.value(QStringLiteral("0001"));
    const QString second = january.value(QStringLiteral("0002"));

    // From the day after December's closing date to January's.
    EXPECT_TRUE(first.contains(QStringLiteral("取引期間：2024年12月11日～2025年01月10日")))
        << first.toStdString();
    // The rows reach into the year before: each date with its year.
    EXPECT_TRUE(first.contains(QStringLiteral("2024/12/28"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("2025/01/05")));
    // Fare and toll each in their column, the ride's amount and the totals with both.
    EXPECT_TRUE(first.contains(QStringLiteral("3,300 700 4,000"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("5,300 700 6,000"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("￥11,000")));
    // The registration number as tools read it.
    EXPECT_TRUE(first.contains(QStringLiteral("登録番号 T1234567890123"))) << first.toStdString();
    // No bank settings: no transfer box.
    EXPECT_FALSE(first.contains(QStringLiteral("振込先")));
    EXPECT_FALSE(first.contains(QStringLiteral("口座名義")));

    // Paid 6,200 on 2,200 owed: a credit, not a negative demand; the payment's kind in full.
    EXPECT_TRUE(second.contains(QStringLiteral("過入金 ￥4,000"))) << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("-￥")));
    EXPECT_TRUE(second.contains(QStringLiteral("御入金（振込）")));

    // The document names the company and the program, not whoever is logged on.
    const QString info = run(QStringLiteral("pdfinfo"), {files.first()});
    // The author travels in the XMP metadata.
    const QString xmp = run(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), files.first()});
    EXPECT_TRUE(xmp.contains(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>つばめ交通株式会社<")))
        << xmp.toStdString();
    EXPECT_FALSE(xmp.contains(GetUserNameEnv()) || info.contains(GetUserNameEnv()));
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Creator:\\s+%1 %2\n")
                               .arg(QRegularExpression::escape(GetVersionInfoText(9)),
                                    QRegularExpression::escape(GetVersionInfoText(3))))))
        << info.toStdString();
    EXPECT_TRUE(invoice::QualifiedInvoiceWarning().isEmpty());
}

TEST_F(InvoiceDocument, WithoutARegistrationNumberTheInvoicesAreNotQualified) {
    EXPECT_FALSE(invoice::QualifiedInvoiceWarning().isEmpty());
    DM->SetCtlStr(QStringLiteral("Ginkou"), QStringLiteral("みずなみ銀行"));
    DM->SetCtlStr(QStringLiteral("Kouzabangou"), QStringLiteral("1234567"));
    const QString first = issue(QDate(2025, 1, 1)).value(QStringLiteral("0001"));
    EXPECT_FALSE(first.contains(QStringLiteral("登録番号")));
    EXPECT_TRUE(first.contains(QStringLiteral("振込先：みずなみ銀行"))) << first.toStdString();
}

// Within one year the rows keep the short date; the first invoice's period is the month before
// its closing date.
TEST_F(InvoiceDocument, OneYearRowsShowDayAndMonthAndTheFirstPeriodIsAMonth) {
    const QString december = issue(QDate(2024, 12, 1)).value(QStringLiteral("0001"));
    EXPECT_TRUE(december.contains(QStringLiteral("取引期間：2024年11月11日～2024年12月10日")))
        << december.toStdString();
    EXPECT_TRUE(december.contains(QStringLiteral(" 12/05 "))) << december.toStdString();
    EXPECT_FALSE(december.contains(QStringLiteral("2024/12/05")));
}

} // namespace
} // namespace vornex::test
