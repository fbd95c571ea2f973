// The work schedule print as the clerk prints it: the month and the driver in the window, F8,
// and the PDF of the prepared report read back with pdftotext. Every day's times print as hours
// and minutes, each driver's block ends with the month's totals, the attendance days and the
// working-time line; all drivers print one block each; an empty month says so.

#include "Kinmuhyo.h"

#include "ControlKeys.h"
#include "DM_Kinmu.h"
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

// Replaces the two steps that would open a window: the preview becomes a PDF file plus a count,
// and the driver search returns a prepared code. The rest of the form runs as it is, so the tests
// cover its real input handling and report.
class Print : public TKinmuhyoForm {
public:
    // Must be set before F8 is pressed, because PreviewReport exports to this path; SetUp does it.
    QString pdf;
    int previews = 0;
    QString title; // the report's name (its title)
    // The keyword of each search, in order, which shows the code as the form looked it up and not
    // as it was typed.
    QStringList chosenWith;
    QString chosen;

protected:
    void PreviewReport() override {
        ++previews;
        frxRepo.exportPdf(pdf);
        title = frxRepo.name();
    }
    QString ChooseCode(const QString &, const QString &, const QString &keyword) override {
        chosenWith << keyword;
        return chosen;
    }
};

// Filled by position in the braces of store(), so the order of the fields matters. Times are four
// digits, hours then minutes; the durations are decimal hours, so 0.5 is thirty minutes.
struct Day {
    const char *driver;
    int day;
    const char *yfrom, *in, *out;
    double total, overtime, night, wheel;
    const char *remark;
};

class KinmuhyoTest : public ::testing::Test {
protected:
    // The form is a member and already exists when this runs; the template, the printer entry and
    // the drivers only have to be there before the first print or lookup.
    void SetUp() override {
        const QDir folder(t.folder().path());
        folder.mkpath(QStringLiteral("Report"));
        ASSERT_TRUE(
            QFile::copy(reporting::test::sourceDir() + QStringLiteral("/Report/07Kinmuhyo.fr3"),
                        folder.filePath(QStringLiteral("Report/07Kinmuhyo.fr3"))));
        t->ini->WriteString(QStringLiteral("Printer"), QStringLiteral("A4R"),
                            QStringLiteral("OfficeA4"));
        form.pdf = out.filePath(QStringLiteral("kinmu.pdf"));
        for (const auto &[code, name] :
             {std::pair{"0007", "山田一郎"}, std::pair{"0012", "佐藤花子"}}) {
            TUntensyaRec d;
            d.setCODES(QString::fromLatin1(code));
            d.SetField(QStringLiteral("NAME"), QString::fromUtf8(name));
            ASSERT_TRUE(d.RecWrite());
        }
        form.show();
        form.activateWindow();
        // Without an active window QApplication::focusWidget() gives null, and printMay would have
        // nowhere to send F8.
        QApplication::setActiveWindow(&form);
    }

    // Writes one day of May 2024, so the day must lie between 1 and 31. The result of RecRead is
    // ignored because the day need not exist yet. A failed write ends only this helper: the test
    // is marked as failed but goes on.
    static void store(const Day &d) {
        TKinmuDataRec k;
        k.RecRead(QString::fromLatin1(d.driver), QDate(2024, 5, d.day), 0);
        k.setYFROM(QString::fromLatin1(d.yfrom));
        k.setSYUKKIN(QString::fromLatin1(d.in));
        k.setTAISYA(QString::fromLatin1(d.out));
        k.setSOUJIKAN(d.total);
        k.setJIKANNGAI(d.overtime);
        k.setSINNYA(d.night);
        k.setHANDLE(d.wheel);
        // What remains of the total after overtime, night and wheel: 8.0 - 0.5 - 0 - 6.0 = 1.5,
        // the last figure on the printed line of May 1.
        k.setSONOTA(d.total - d.overtime - d.night - d.wheel);
        k.setTEKIYOU(QString::fromUtf8(d.remark));
        ASSERT_TRUE(k.RecWrite());
    }
    // An empty driver means all drivers, and Return is then left out so that no code is looked up.
    void printMay(const QString &driver) {
        form.YMHiduke->setDate(QDate(2024, 5, 1));
        form.UntensyuCD->setFocus();
        form.UntensyuCD->setText(driver);
        if (!driver.isEmpty())
            QTest::keyClick(form.UntensyuCD, Qt::Key_Return);
        // Sent to whichever widget has the focus now, since Return may have moved it away from the
        // code field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    }
    // The printed text, each run of blanks (ideographic spaces too) made one space.
    QString printed() const {
        QString text = reporting::test::pdfText(form.pdf, true);
        // Has to come before the pattern below, which matches only plain spaces and tabs. Line
        // breaks are kept, so an expected text ending in \n also proves that nothing follows on
        // that line.
        text.replace(QChar(0x3000), QLatin1Char(' '));
        static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
        return text.replace(blanks, QStringLiteral(" "));
    }

    // Declared before the form, and so built before it and destroyed after it: the form has its
    // data module for its whole life.
    TestDataModule t;
    ScopedRecordingSink sink;
    QTemporaryDir out;
    Print form;
};

TEST_F(KinmuhyoTest, EveryDayPrintsItsTimesAsHoursAndMinutesAndTheMonthsTotals) {
    // Driver 7: clock-in and clock-out on 20 days, one of 13:30 and a short rest after it, an
    // overnight day, a day with only a planned start (absent) and empty days.
    for (int day = 1; day <= 18; ++day)
        store({"0007", day, "0800", "0830", "1730", 8.0, 0.5, 0, 6.0, ""});
    // 7:00 to 20:30 is 13:30 of restraint, which brings the warning on this line.
    store({"0007", 20, "0000", "0700", "2030", 12.5, 4.5, 0, 7.0, "長距離"});
    // Starts 8:00 after the 20:30 of the day before (3:30 to midnight plus 4:30), which is the
    // rest violation; its own restraint is 15:00 - 4:30 = 10:30.
    store({"0007", 21, "0000", "0430", "1500", 9.5, 1.5, 0.5, 6.0, ""});
    // Only the planned start prints, and the day does not count as attended: 18 + 1 + 1 gives the
    // 20 attendance days.
    store({"0007", 22, "0900", "0000", "0000", 0, 0, 0, 0, "欠勤"});
    for (int day = 23; day <= 31; ++day)
        store({"0007", day, "0000", "0000", "0000", 0, 0, 0, 0, ""});
    // Gives the other driver data in the same month, so his absence from the print comes from the
    // selection and not from an empty month.
    store({"0012", 1, "0000", "1800", "0300", 8.0, 0, 5.0, 7.0, ""});

    printMay(QStringLiteral("7"));
    ASSERT_EQ(form.previews, 1);
    EXPECT_EQ(form.title, QStringLiteral("勤務表(2024年05月分山田一郎)"));
    // A time or duration of zero prints as a blank. The line of May 1 therefore goes from overtime
    // 0.5 straight to wheel 6.0 with no night figure, and May 20 has no planned start.
    const QString text = printed();
    for (const char *expected :
         {"勤務表", "2024年05月分", "0007", "山田一郎", "日勤", "8:00", "8:30", "17:30", "9:00",
          "7:00", "20:30", "13:30", "4:30", "15:00", "10:30", "9:00", "長距離", "欠勤",
          "拘束13:30注意", "休息8:00違反",
          // the month: 18 x 9:00 + 13:30 + 10:30 = 186:00 of restraint
          "186:00", "出勤日数 20 日", "拘束時間 月計 186:00／上限 288:00 注意 1件 違反 1件",
          "1 水 8:00 8:30 17:30 9:00 8.0 0.5 6.0 1.5\n",
          "20 月 7:00 20:30 13:30 12.5 4.5 7.0 1.0 長距離 拘束13:30注意\n", "22 水 9:00 欠勤\n",
          "23 木\n",
          // 18 x 8.0 + 12.5 + 9.5 = 166.0 total, 18 x 0.5 + 4.5 + 1.5 = 15.0 overtime,
          // 0.5 late night, 18 x 6 + 13 = 121.0 at the wheel, 166 - 15 - 0.5 - 121 = 29.5
          "166.0", "15.0", "0.5", "121.0", "29.5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QStringLiteral("佐藤花子"))) << "one driver only";
    EXPECT_FALSE(text.contains(QStringLiteral("10830"))) << "no raw times";
}

// Clock-out at 4:00 lies before clock-in at 8:00 and counts as the next morning: 20:00 a day,
// 40:00 for the two days of driver 12.
TEST_F(KinmuhyoTest, AllDriversPrintOneBlockEachWithTheirOwnShiftType) {
    store({"0007", 1, "0000", "0800", "1700", 8, 0, 0, 6, ""});
    store({"0012", 1, "0000", "0800", "0400", 18, 0, 0, 14, ""});
    store({"0012", 3, "0000", "0800", "0400", 18, 0, 0, 14, ""});
    // Set for driver 12 alone. It changes his heading and his ceiling, 262:00 where the first test
    // has 288:00, and his days of 20:00 bring no warning although 13:30 did there.
    ASSERT_TRUE(t->SetCtlNum(ctl::KinmuShiftKey(QStringLiteral("0012")), 1));
    printMay(QString());
    ASSERT_EQ(form.previews, 1);
    EXPECT_TRUE(form.title.endsWith(QStringLiteral("全て)"))) << form.title.toStdString();
    const QString text = printed();
    EXPECT_TRUE(text.contains(QStringLiteral("山田一郎")));
    EXPECT_TRUE(text.contains(QStringLiteral("佐藤花子")));
    EXPECT_TRUE(text.contains(QStringLiteral("勤務形態：隔日勤務")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("拘束時間 月計 40:00／上限 262:00 注意 0件 違反 0件")));
    EXPECT_TRUE(text.contains(QStringLiteral("出勤日数 1 日")));
    EXPECT_TRUE(text.contains(QStringLiteral("出勤日数 2 日")));
    // One total row per driver, so two blocks and no joint total under the same label.
    EXPECT_EQ(text.count(QStringLiteral("月合計")), 2);
}

TEST_F(KinmuhyoTest, AMonthWithNothingStoredSaysSoAndTheButtonComesBack) {
    printMay(QString());
    EXPECT_EQ(form.previews, 0);
    // Fatal on purpose, because the next line reads the first element.
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].text, QStringLiteral("印刷するデータがありません"));
    EXPECT_TRUE(form.PrintBtn->isEnabled());
}

// SetUp stores only 0007 and 0012, so 55 is filled to 0055, is not found and goes to the search as
// its keyword. The code that comes back is then resolved to the driver's name.
TEST_F(KinmuhyoTest, AnUnknownDriverCodeOpensTheSearch) {
    form.chosen = QStringLiteral("0012");
    form.UntensyuCD->setFocus();
    QTest::keyClicks(form.UntensyuCD, QStringLiteral("55"));
    QTest::keyClick(form.UntensyuCD, Qt::Key_Return);
    EXPECT_EQ(form.chosenWith, QStringList{QStringLiteral("0055")});
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("佐藤花子"));
}

} // namespace
} // namespace vornex::test
