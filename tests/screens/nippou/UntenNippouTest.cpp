// The daily report listing as the clerk prints it: the period and the driver typed in the
// window, F8, and the PDF of the prepared report read back with pdftotext. Each report prints its
// figures and then its credit-sale lines with a fare, the period's totals at the end; the driver
// look-up; the dates that keep the period in order; an empty period; the period in the title;
// the entry screen's print of one day and driver.

#include "UntenNippou.h"
#include "DM_Nippou.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "DataModuleFixture.h"
#include "RecordingMessageSink.h"
#include "ReportTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// Runs the listing window against the real report template and checks the outcome both as text
// lines of the exported PDF and as the rows behind it. Listing replaces the two steps that would
// wait for a user: the search list answers with a preset code and notes its keyword, and the
// preview exports to a file and keeps a copy of the rows. The fixture stores drivers, customers,
// reports and lines, and names the PDF file, before each test. A printing test shows the form,
// sets the period, types a driver and presses F8, and only then reads the PDF.
class Listing : public TUntenNippouForm {
public:
    QString driver;     // the code chosen in the drivers' search list
    QStringList opened; // the keywords the search list was opened with
    QString pdf;        // where each previewed report is written
    int previews = 0;
    DataSet previewed; // the rows of the last previewed report
    QString period;    // what its title said of the period

protected:
    QString ChooseCode(const QString &, const QString &, const QString &keyword) override {
        opened << keyword;
        return driver;
    }
    void PreviewReport() override {
        ++previews;
        frxRepo.exportPdf(pdf);
        previewed = frxRepo.dataSet();
        const reporting::PageItem *item =
            reporting::test::findItem(frxRepo.prepared().pages.first(), QStringLiteral("period"));
        period = item ? item->text : QString(); // an empty text leaves no item
    }
};

// The figures of one report header. The fare total is not a field here, because storeReport
// derives it from misyuu and gensyuu.
struct Report {
    double number;
    QDate date;
    const char *musen;
    const char *driver;
    // Filled by position from the rows in SetUp, so a change of order here silently shifts the
    // figures there.
    double soukou, jisya, josya, jigo, ninzuu, zeiCnt, nenryou, misyuu, gensyuu, kousoku;
};

// One credit-sale line, tied to its report by `number`; `no` counts within that report.
struct Line {
    double number, no;
    const char *customer;
    double amount, toll;
};

class UntenNippouTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QDir folder(t.folder().path());
        // QFile::copy does not create directories, so the folder has to exist before the template
        // is copied.
        folder.mkpath(QStringLiteral("Report"));
        ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/Report/01UntenNppou.fr3"),
                                folder.filePath(QStringLiteral("Report/01UntenNppou.fr3"))));
        // A printer for the A4 lists, so the preview has nothing to warn about.
        t->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"),
                            QStringLiteral("OfficeA4"));
        form.pdf = out.filePath(QStringLiteral("listing.pdf"));

        storeMaster<TUntensyaRec>("0012", "山田太郎");
        storeMaster<TUntensyaRec>("0007", "佐藤花子");
        storeMaster<TTokuisakiRec>("0001", "東都物産株式会社");
        storeMaster<TTokuisakiRec>("0002", "協和食品合同会社");
        // The dates and radio numbers test the edges of May: 101 and 104 fall on its first day,
        // 102 on its last and 105 one day after. On 1 May report 104 has the higher number but the
        // lower radio number, 005 against 012, so sorting by number would show up as a wrong
        // order.
        for (const Report &r : std::initializer_list<Report>{
                 {101,
                  {2024, 5, 1},
                  "012",
                  "0012",
                  215.4,
                  130.2,
                  28,
                  96,
                  35,
                  28,
                  32.5,
                  7500,
                  12000,
                  800},
                 {102, {2024, 5, 31}, "012", "0012", 180, 90.5, 20, 60, 24, 20, 25, 0, 9800, 0},
                 {103, {2024, 5, 15}, "020", "0007", 150, 80, 15, 40, 18, 15, 20, 2000, 6000, 0},
                 {104, {2024, 5, 1}, "005", "0007", 100, 50, 10, 30, 12, 10, 15, 0, 5000, 0},
                 {105, {2024, 6, 1}, "012", "0012", 99, 99, 9, 9, 9, 9, 9, 900, 900, 0},
             })
            storeReport(r);
        // The line of report 105 has a fare but belongs to June, so it must stay out of the May
        // totals.
        for (const Line &l : std::initializer_list<Line>{
                 {101, 1, "0001", 3000, 0},
                 {101, 2, "0002", 0, 500}, // a toll alone: not listed
                 {101, 3, "0001", 4500, 800},
                 {103, 1, "0002", 2000, 0},
                 {105, 1, "0001", 900, 0},
             })
            storeLine(l);
    }

    // A driver (TUntensyaRec) or a customer (TTokuisakiRec).
    template <class Master> static void storeMaster(const char *code, const char *name) {
        Master rec;
        rec.setCODES(QString::fromUtf8(code));
        rec.setNAMES(QString::fromUtf8(name));
        ASSERT_TRUE(rec.RecWrite());
    }
    static void storeReport(const Report &r) {
        TNippouHederRec rec;
        rec.setCODES(r.number);
        rec.setDATES(r.date);
        rec.setMUSENS(QString::fromUtf8(r.musen));
        rec.setSYARYOUS(QStringLiteral("3456"));
        rec.setUNNTENNS(QString::fromUtf8(r.driver));
        rec.setSOUKOU(r.soukou);
        rec.setJISYA(r.jisya);
        rec.setJOSYA_CNT(r.josya);
        rec.setJIGO_CNT(r.jigo);
        rec.setJO_NINNZUU(r.ninzuu);
        rec.setZEI_CNT(r.zeiCnt);
        rec.setNENRYOUs(r.nenryou);
        rec.setMISYUU(r.misyuu);
        rec.setGENSYUU(r.gensyuu);
        // For report 101 this is 7500 + 12000 = 19500, the third figure of its second printed
        // line.
        rec.setGOUKEI(r.misyuu + r.gensyuu);
        rec.setKOUSOKU(r.kousoku);
        ASSERT_TRUE(rec.RecWrite());
    }
    static void storeLine(const Line &l) {
        TNippouDetailRec rec;
        rec.setCODES(l.number);
        rec.setNOS(l.no);
        rec.setM10_CODE(QString::fromUtf8(l.customer));
        rec.setAMOUNT(l.amount);
        rec.setKOUSOKU(l.toll);
        ASSERT_TRUE(rec.RecWrite());
    }

    // Shown and active, as the menu shows it.
    void show() {
        // Focus checks and pressF8 depend on an active window, so a test that uses either calls
        // this first.
        form.show();
        form.activateWindow();
        QApplication::setActiveWindow(&form);
    }
    // The end is set last, so if the form moves it along with the start, the wanted end still
    // stands. Both dates hold only when `from` is not after `to`.
    void period(const QDate &from, const QDate &to) {
        form.YMHiduke->setDate(from);
        form.YMHiduke2->setDate(to);
    }
    // The driver code typed and Enter pressed.
    void typeDriver(const QString &code) {
        // Selecting the old text makes the typed code replace it. An empty `code` sends no
        // characters, so it leaves whatever the field held and just presses Enter.
        form.UntensyuCD->setFocus();
        form.UntensyuCD->selectAll();
        QTest::keyClicks(form.UntensyuCD, code);
        QTest::keyClick(form.UntensyuCD, Qt::Key_Return);
    }
    // The key goes to whichever widget has the focus, as it would for the clerk; without an active
    // window there is none to send it to.
    void pressF8() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8); }

    QStringList printedLines() const { return reporting::test::pdfLines(form.pdf); }
    // The index of the first of `lines` that `pattern` matches, -1 when none does.
    static qsizetype find(const QStringList &lines, const QString &pattern) {
        // A pattern may match anywhere in a line unless it is anchored, which is why the callers
        // begin theirs with ^.
        const QRegularExpression re(pattern);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (re.match(lines.at(i)).hasMatch())
                return i;
        }
        return -1;
    }
    // The printed lines from the first report's line to the totals' last one.
    QStringList printedBody() const {
        const QStringList lines = printedLines();
        // Matches a report number followed by its date, as in "101 2024/05/01", and so skips the
        // title and the column headings.
        const qsizetype first = find(lines, QStringLiteral("^\\d+ 20\\d\\d/"));
        const qsizetype last = find(lines, QStringLiteral("^明細合計"));
        // With either end missing the whole text is returned, so a failed comparison shows all
        // that was printed.
        if (first < 0 || last < first)
            return lines;
        return lines.mid(first, last - first + 1);
    }

    // Members are built in this order and destroyed in reverse, so the form is created after the
    // data module and the message sink and is gone before them.
    TestDataModule t;
    ScopedRecordingSink sink;
    QTemporaryDir out;
    Listing form;
};

TEST_F(UntenNippouTest, PrintsEachReportThenItsLinesWithAFareAndTheTotals) {
    show();
    period({2024, 5, 1}, {2024, 5, 31});
    // The short code is filled up to 0012 by the form.
    typeDriver(QStringLiteral("12"));
    pressF8();

    ASSERT_EQ(form.previews, 1);
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_EQ(printedBody(),
              (QStringList{
                  "101 2024/05/01 012 3456 0012 山田太郎 215.4 130.2 28 96 35 28 32.5",
                  "7,500 12,000 19,500 280 800",
                  "1 0001 東都物産株式会社 3,000",
                  "3 0001 東都物産株式会社 4,500 800",
                  "102 2024/05/31 012 3456 0012 山田太郎 180.0 90.5 20 60 24 20 25.0",
                  "0 9,800 9,800 200 0",
                  "合計 日報2件 395.4 220.7 48 156 59 48 57.5",
                  "7,500 21,800 29,300 480 800",
                  "明細合計 2件 7,500 800",
              }));
    const QStringList all = printedLines();
    EXPECT_TRUE(all.contains(QStringLiteral("運転日報")));
    EXPECT_EQ(find(all, QStringLiteral("^フェルンクロフト 2024年05月01日～2024年05月31日 印刷 20")),
              1)
        << "the company, the period and the time of printing under the title";
    EXPECT_EQ(form.period, QStringLiteral("2024年05月01日～2024年05月31日"));
    EXPECT_GT(find(all, QStringLiteral("^1 ?/ ?1$")), 0) << "the page number";
    EXPECT_EQ(form.frxRepo.name(), QStringLiteral("運転日報(2024年05月01日～2024年05月31日)"));
    EXPECT_TRUE(form.PrintBtn->isEnabled());
}

TEST_F(UntenNippouTest, WithoutADriverEveryDriversReportsPrintInDateAndRadioOrder) {
    show();
    period({2024, 5, 1}, {2024, 5, 31});
    form.driver.clear(); // nothing chosen in the search list
    typeDriver(QString());
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("全て"));
    pressF8();

    ASSERT_EQ(form.previews, 1);
    QStringList reports;
    for (int r = 0; r < form.previewed.rowCount(); ++r)
        reports << form.previewed.value(r, u"T10_CODE").toString() + QLatin1Char('/') +
                       form.previewed.value(r, u"T11_NO").toString();
    EXPECT_EQ(reports,
              (QStringList{"104/0", "101/0", "101/1", "101/3", "103/0", "103/1", "102/0"}));
    EXPECT_TRUE(printedBody().contains(QStringLiteral("1 0002 協和食品合同会社 2,000")));
}

TEST_F(UntenNippouTest, TheDriverLookUp) {
    // A numeric code is filled up to four digits before the search, so 99 becomes 0099; "abc "
    // only loses its trailing space. The search list opens when no driver has the code, and
    // leaving it without a choice empties the code and shows 全て.
    const struct {
        const char *typed;
        const char *chosen; // in the search list, when it opens
        const char *code;
        const char *name;
        const char *searched; // the search list's keyword; null when it did not open
        bool focusOnDates;
    } cases[] = {
        {"12", "", "0012", "山田太郎", nullptr, false},
        {"0007", "", "0007", "佐藤花子", nullptr, false},
        {"99", "0007", "0007", "佐藤花子", "0099", true},
        {"abc ", "0012", "0012", "山田太郎", "abc", true},
        {"99", "", "", "全て", "0099", false},
    };
    show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The same form serves all the cases, so the keywords noted by the one before have to go,
        // or a case that opens no list would fail.
        form.opened.clear();
        form.driver = QString::fromUtf8(c.chosen);
        typeDriver(QString::fromUtf8(c.typed));
        EXPECT_EQ(form.UntensyuCD->text(), QString::fromUtf8(c.code));
        EXPECT_EQ(form.UntensyuNM->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(form.opened,
                  c.searched ? QStringList{QString::fromUtf8(c.searched)} : QStringList());
        // The focus tells how the driver was found: a choice from the search list leads to the
        // dates, a code found directly to the print button, and no driver at all leaves it in the
        // code field.
        if (c.focusOnDates)
            EXPECT_TRUE(form.YMHiduke->hasFocus());
        else if (!form.UntensyuCD->text().isEmpty())
            EXPECT_TRUE(form.PrintBtn->hasFocus()) << "a driver found moves on";
        else
            EXPECT_TRUE(form.UntensyuCD->hasFocus());
    }
}

TEST_F(UntenNippouTest, ADateStepsTheOtherAlongSoThePeriodStaysInOrder) {
    show();
    period({2024, 5, 15}, {2024, 5, 15});
    form.YMHiduke2->setFocus();
    QTest::keyClick(form.YMHiduke2, Qt::Key_Down); // a year back, before the start
    EXPECT_EQ(form.YMHiduke2->date(), QDate(2023, 5, 15));
    EXPECT_EQ(form.YMHiduke->date(), QDate(2023, 5, 15));

    form.YMHiduke->setFocus();
    // The start was pulled back to 2023 above, so two steps up reach 2025 and carry the end along
    // from 2023.
    QTest::keyClick(form.YMHiduke, Qt::Key_Up);
    QTest::keyClick(form.YMHiduke, Qt::Key_Up); // after the end
    EXPECT_EQ(form.YMHiduke->date(), QDate(2025, 5, 15));
    EXPECT_EQ(form.YMHiduke2->date(), QDate(2025, 5, 15));
}

TEST_F(UntenNippouTest, APeriodWithoutReportsSaysSo) {
    show();
    period({2024, 4, 1}, {2024, 4, 30});
    pressF8();
    // The message takes the place of the preview, so no empty report is produced.
    EXPECT_EQ(form.previews, 0);
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown.first().kind, MessageKind::Information);
    EXPECT_EQ(sink->shown.first().text, QStringLiteral("印刷するデータがありません"));
    EXPECT_TRUE(form.PrintBtn->isEnabled());
}

TEST_F(UntenNippouTest, TheEntryScreenPrintsOneDayOfOneDriverWithoutAPeriodInTheTitle) {
    // On 1 May driver 0012 has report 101 with two listed lines, three rows in all; without a
    // driver report 104 adds a fourth. Report 105 is dated 1 June, so 2 June finds nothing. A null
    // `period` marks the case that expects the message instead of a preview.
    const struct {
        QDate day;
        const char *driver;
        const char *period;
        int rows;
    } cases[] = {
        {{2024, 5, 1}, "0012", "", 3},
        {{2024, 5, 1}, "", "", 4},
        {{2024, 6, 2}, "0012", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString().toStdString() + c.driver);
        form.previews = 0;
        // A run that finds nothing makes no preview and would leave the four rows of the case
        // before, so the copy is emptied first.
        form.previewed = DataSet();
        sink->shown.clear();
        form.PrintFor(c.day, QString::fromUtf8(c.driver));
        EXPECT_EQ(form.previewed.rowCount(), c.rows);
        if (c.period)
            EXPECT_EQ(form.period, QString::fromUtf8(c.period));
        else
            EXPECT_EQ(sink->shown.size(), 1) << "印刷するデータがありません";
        // The driver passed in must not show up in the window's own fields, and the window is not
        // opened for this print.
        EXPECT_EQ(form.UntensyuCD->text(), QString());
        EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("全て"));
    }
    EXPECT_FALSE(form.isVisible());
}

TEST_F(UntenNippouTest, OpensOnTheRememberedDayAndRemembersThePeriodWhenClosed) {
    // Stored before the form is shown, since the form takes its dates from here as it opens. Both
    // fields start on the remembered first day, 3 May; the remembered end, 20 May, is not used.
    TBaseForm::SaveHidukeFromTo({2024, 5, 3}, {2024, 5, 20});
    show();
    EXPECT_EQ(form.YMHiduke->date(), QDate(2024, 5, 3));
    EXPECT_EQ(form.YMHiduke2->date(), QDate(2024, 5, 3));
    EXPECT_TRUE(form.YMHiduke->hasFocus());
    form.YMHiduke2->setDate({2024, 5, 31});
    // Escape closes the window, and closing stores the period as it then stands, 3 to 31 May.
    QTest::keyClick(form.YMHiduke, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(TBaseForm::LoadHidukeFrom(), QDate(2024, 5, 3));
    EXPECT_EQ(TBaseForm::LoadHidukeTo({}), QDate(2024, 5, 31));
}

} // namespace
} // namespace vornex::test
