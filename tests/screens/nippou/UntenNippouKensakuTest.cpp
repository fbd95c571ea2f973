// The daily report search as the entry screen opens it: the range from the date memory, the
// order of the list, a range ending before it starts, the driver filter (only once a driver is
// chosen), a driver with several versions, the chosen report number, the range remembered.

#include "UntenNippouKensaku.h"
#include "DM_Nippou.h"
#include "DM_Untensya.h"
#include "DateRangeSearchTest.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// Seeds a small set of drivers and reports through the record classes, then drives the search form
// and compares its list as text, one string a row with the columns joined by '|'. Searching,
// reading the list and choosing a row come from the base fixture, whose SetUp runs before anything
// is stored. Driver 0001 is stored twice, so the name 山田 in the expected rows shows that the later
// version is used. Report 14 lies in April, outside the March searches.
class UntenNippouKensakuTest : public DateRangeSearchTest<TUntenNippouKensakuForm> {
protected:
    void SetUp() override {
        DateRangeSearchTest::SetUp();
        storeDriver(QStringLiteral("0002"), QStringLiteral("佐藤"));
        storeDriver(QStringLiteral("0001"), QStringLiteral("旧山田"));
        storeDriver(QStringLiteral("0001"), QStringLiteral("山田")); // a second version
        storeReport(10, {2026, 3, 2}, QStringLiteral("0002"), 12000);
        storeReport(11, {2026, 3, 2}, QStringLiteral("0001"), 8000);
        storeReport(12, {2026, 3, 2}, QStringLiteral("0001"), 1234567);
        storeReport(13, {2026, 3, 5}, QStringLiteral("0002"), 5000);
        storeReport(14, {2026, 4, 1}, QStringLiteral("0001"), 7000);
    }
    static void storeDriver(const QString &code, const QString &name) {
        TUntensyaRec rec;
        rec.setCODES(code);
        rec.setNAMES(name);
        ASSERT_TRUE(rec.RecWrite());
    }
    // A failed ASSERT leaves only this helper, so SetUp goes on to the next record, but the fatal
    // failure still keeps the test body from running.
    static void storeReport(double number, const QDate &date, const QString &driver, double fares) {
        TNippouHederRec rec;
        rec.setCODES(number);
        rec.setDATES(date);
        rec.setMUSENS(QStringLiteral("012"));
        rec.setSYARYOUS(QStringLiteral("3456"));
        rec.setUNNTENNS(driver);
        rec.setGOUKEI(fares);
        ASSERT_TRUE(rec.RecWrite());
    }
};

// Drivers sort by code, not by number of the report: on 2 March reports 11 and 12 of driver 0001
// come before report 10 of driver 0002.
TEST_F(UntenNippouKensakuTest, ListsTheRangeLatestDayFirstThenByDriverAndNumber) {
    searchRange({2026, 3, 1}, {2026, 3, 31});
    EXPECT_EQ(listed(), (QStringList{
                            "13|2026/03/05|012|3456|佐藤|5,000",
                            "11|2026/03/02|012|3456|山田|8,000",
                            "12|2026/03/02|012|3456|山田|1,234,567",
                            "10|2026/03/02|012|3456|佐藤|12,000",
                        }));
    EXPECT_EQ(form.res1, QString()) << "nothing is chosen by itself";
    // The alignment can carry vertical flags too, so only the right-align bit of the fares column
    // is compared.
    EXPECT_EQ(form.DataModel->columnAlignment(5) & Qt::AlignRight, Qt::AlignRight);
}

TEST_F(UntenNippouKensakuTest, ARangeEndingBeforeItStartsIsItsFirstDay) {
    searchRange({2026, 3, 5}, {2026, 3, 1});
    // The end field itself is moved up to the start, so the search covers 5 March alone and finds
    // report 13 instead of nothing.
    EXPECT_EQ(form.NSHiduke2->date(), QDate(2026, 3, 5));
    EXPECT_EQ(listed(), QStringList{"13|2026/03/05|012|3456|佐藤|5,000"});
}

TEST_F(UntenNippouKensakuTest, ADriverFiltersOnceChosenAndThenByTheCodeTyped) {
    form.NSHiduke->setDate({2026, 3, 1});
    form.NSHiduke2->setDate({2026, 4, 30});
    QTest::keyClicks(form.UntensyuCD, QStringLiteral("0002"));
    form.UntensyuCD->setFocus();
    QTest::keyClick(form.UntensyuCD, Qt::Key_Return);
    EXPECT_EQ(listed().size(), 5) << "a code typed without the look-up does not filter";

    // The look-up hands back this code. From here on the driver filter is active, and the list
    // drops from five rows to the three of driver 0001.
    form.chosen = QStringLiteral("0001");
    QTest::mouseClick(form.UntensyuKensakuBtn, Qt::LeftButton);
    EXPECT_EQ(form.UntensyuNM->text(), QStringLiteral("山田"));
    EXPECT_EQ(listed(),
              (QStringList{"14|2026/04/01|012|3456|山田|7,000", "11|2026/03/02|012|3456|山田|8,000",
                           "12|2026/03/02|012|3456|山田|1,234,567"}));

    // With a driver chosen once, a code put in the field and confirmed with Enter is enough to
    // change the filter.
    form.UntensyuCD->setText(QStringLiteral("0002"));
    form.UntensyuCD->setFocus();
    QTest::keyClick(form.UntensyuCD, Qt::Key_Return);
    EXPECT_EQ(listed(), (QStringList{"13|2026/03/05|012|3456|佐藤|5,000",
                                     "10|2026/03/02|012|3456|佐藤|12,000"}));

    // The extra digit must not be cut off to give 0001: the list goes empty, and no message is
    // shown.
    form.UntensyuCD->setText(QStringLiteral("00001")); // longer than any code
    QTest::keyClick(form.UntensyuCD, Qt::Key_Return);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(sink->shown.isEmpty());
}

TEST_F(UntenNippouKensakuTest, EnterInTheListChoosesAndTheRangeIsRemembered) {
    searchRange({2026, 3, 1}, {2026, 3, 31});
    chooseSecondRow();
    // The rows run 13, 11, 12, 10, so the second one gives report number 11.
    EXPECT_EQ(form.res1, QStringLiteral("11"));
    expectRemembered({2026, 3, 1}, {2026, 3, 31}, 4);
}

} // namespace
} // namespace vornex::test
