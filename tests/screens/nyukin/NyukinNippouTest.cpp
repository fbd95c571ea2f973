// The payment daily report: both orders read back from the PDF with pdftotext (every payment of
// the period in its place, the kind names, the closing dates, subtotals and the total), an empty
// period, and the period's two dates keeping their order.

#include "NyukinNippou.h"
#include "NyukinTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace vornex::test {
namespace {

// The report screen whose preview writes the prepared report to a PDF instead of showing it.
class Report : public TNyukinNippouForm {
public:
    QString pdf;
    int previews = 0;

protected:
    void Preview() override {
        ++previews;
        frxRepo.exportPdf(pdf);
    }
};

// The lines of the PDF's text as laid out, blanks squeezed.
QStringList pdfLines(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList lines;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // The font has one glyph for the full-width tilde and the wave dash, and the PDF names
        // it as the wave dash.
        QString squeezed = line.simplified().replace(blanks, QStringLiteral(" "));
        squeezed.replace(QChar(0x301C), QChar(0xFF5E));
        if (!squeezed.isEmpty())
            lines << squeezed;
    }
    return lines;
}

// The lines from the one holding `first` up to the one holding `last`.
QStringList between(const QStringList &lines, const QString &first, const QString &last) {
    qsizetype from = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (from < 0 && lines.at(i).contains(first))
            from = i;
        if (from >= 0 && lines.at(i).contains(last))
            return lines.mid(from, i - from + 1);
    }
    return {};
}

class NyukinNippouTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The templates beside the program, as the build puts them.
        const QDir reports(t.folder().file(QStringLiteral("Report")));
        ASSERT_TRUE(reports.mkpath(QStringLiteral(".")));
        for (const char *name : {"02NyukinNppou_0.fr3", "02NyukinNppou_1.fr3"})
            ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/Report/") + QLatin1String(name),
                                    reports.filePath(QLatin1String(name))));
        form.pdf = t.folder().file(QStringLiteral("report.pdf"));

        storeCustomer(QStringLiteral("0001"), QStringLiteral("東都物産株式会社"));
        storeCustomer(QStringLiteral("0002"), QStringLiteral("協和食品合同会社"));
        const QDate may1(2026, 5, 1), may2(2026, 5, 2);
        const QString c1 = QStringLiteral("0001"), c2 = QStringLiteral("0002");
        storeLine({20,
                   1,
                   may1,
                   c2,
                   4,
                   2000,
                   {2026, 5, 20},
                   QStringLiteral("みずなみ銀行"),
                   QStringLiteral("B-1")});
        storeLine({20, 2, may1, c2, 1, 1000, {2026, 5, 20}});
        storeLine({21, 1, may1, c1, 3, 3000, {2026, 5, 31}});
        storeLine({22, 1, may2, c2, 10, 400, {2026, 5, 20}});
        storeLine({23, 1, may2, c1, 5, 250, {2026, 6, 30}});
        storeLine({24, 1, {2026, 6, 1}, c1, 1, 9999}); // after the period
        showActive(form);
    }
    // F8 over the period with the order `index`; the report's lines.
    QStringList print(int index) {
        form.YMHiduke->setDate({2026, 5, 1});
        form.YMHiduke2->setDate({2026, 5, 31});
        (index == 0 ? form.SortByDate : form.SortByCustomer)->setChecked(true);
        form.YMHiduke->setFocus();
        press(Qt::Key_F8);
        EXPECT_EQ(form.previews, 1);
        EXPECT_TRUE(form.PrintBtn->isEnabled());
        return pdfLines(form.pdf);
    }

    TestDataModule t;
    ScopedRecordingSink sink;
    Report form;
};

TEST_F(NyukinNippouTest, ByDateEveryPaymentOfThePeriodWithDailySubtotalsAndTheTotal) {
    const QStringList lines = print(0);
    EXPECT_TRUE(lines.contains(QStringLiteral("入金日報"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("集計期間 2026年05月01日～2026年05月31日 （日付順）")));
    EXPECT_EQ(between(lines, QStringLiteral("入金日 伝票番号"), QStringLiteral("合計（")),
              (QStringList{
                  "入金日 伝票番号 コード 得意先名 入金区分 金額 銀行 手形番号 満期日 決済日",
                  "2026/05/01 20 0002 協和食品合同会社 現金 1,000 05/20",
                  "20 0002 協和食品合同会社 手形 2,000 みずなみ銀行 B-1 05/20",
                  "21 0001 東都物産株式会社 振込 3,000 05/31",
                  "2026/05/01 日計（3 件） 6,000",
                  "2026/05/02 22 0002 協和食品合同会社 QR決済 400 05/20",
                  "23 0001 東都物産株式会社 値引き 250 06/30",
                  "2026/05/02 日計（2 件） 650",
                  "合計（5 件） 6,650",
              }))
        << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("9,999")));
}

TEST_F(NyukinNippouTest, ByCustomerCodeEveryPaymentWithSubtotalsPerCustomerAndTheTotal) {
    const QStringList lines = print(1);
    EXPECT_EQ(between(lines, QStringLiteral("入金日 伝票番号"), QStringLiteral("合計（")),
              (QStringList{
                  "入金日 伝票番号 入金区分 金額 銀行 手形番号 満期日 決済日",
                  "【0001】 東都物産株式会社",
                  "2026/05/01 21 振込 3,000 05/31",
                  "2026/05/02 23 値引き 250 06/30",
                  "小計（2 件） 3,250",
                  "【0002】 協和食品合同会社",
                  "2026/05/01 20 現金 1,000 05/20",
                  "2026/05/01 20 手形 2,000 みずなみ銀行 B-1 05/20",
                  "2026/05/02 22 QR決済 400 05/20",
                  "小計（3 件） 3,400",
                  "合計（5 件） 6,650",
              }))
        << lines.join(u'\n').toStdString();
}

TEST_F(NyukinNippouTest, APeriodWithoutPaymentsPrintsNothing) {
    form.YMHiduke->setDate({2026, 7, 1});
    form.YMHiduke2->setDate({2026, 7, 31});
    QTest::mouseClick(form.PrintBtn, Qt::LeftButton);
    EXPECT_EQ(shownTexts(*sink), QStringList{"印刷するデータがありません"});
    EXPECT_EQ(form.previews, 0);
    EXPECT_TRUE(form.PrintBtn->isEnabled());
}

TEST_F(NyukinNippouTest, ThePeriodKeepsItsOrderAndIsRemembered) {
    form.YMHiduke->setDate({2026, 5, 10});
    form.YMHiduke2->setDate({2026, 5, 3});
    EXPECT_EQ(form.YMHiduke->date(), QDate(2026, 5, 3)) << "the start follows an earlier end";
    form.YMHiduke->setDate({2026, 5, 20});
    EXPECT_EQ(form.YMHiduke2->date(), QDate(2026, 5, 20)) << "the end follows a later start";
    form.YMHiduke->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(TBaseForm::LoadHidukeFrom(), QDate(2026, 5, 20));
    EXPECT_EQ(TBaseForm::LoadHidukeTo({2026, 5, 20}), QDate(2026, 5, 20));
}

} // namespace
} // namespace vornex::test
