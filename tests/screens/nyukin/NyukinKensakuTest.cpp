// The payment search as the payment entry opens it: the vouchers of a range newest first with
// the total of their lines (also a voucher whose first line is empty, and one whose customer is
// unknown), the customer filter only once a customer is chosen, leaving a changed date searches,
// the chosen voucher answered and the range remembered.

#include "NyukinKensaku.h"
#include "DateRangeSearchTest.h"
#include "NyukinTestSupport.h"

namespace vornex::test {
namespace {

class NyukinKensakuTest : public DateRangeSearchTest<TNyukinKensakuForm> {
protected:
    void SetUp() override {
        DateRangeSearchTest::SetUp();
        storeCustomer(QStringLiteral("0001"), QStringLiteral("東都物産株式会社"));
        storeCustomer(QStringLiteral("0002"), QStringLiteral("協和食品合同会社"));
        const QDate d2(2026, 3, 2), d5(2026, 3, 5);
        const QString c1 = QStringLiteral("0001"), c2 = QStringLiteral("0002");
        storeLine({10, 1, d2, c2, 1, 1000});
        storeLine({10, 2, d2, c2, 3, 2000});
        storeLine({11, 1, d2, c1, 1, 500});
        storeLine({12, 2, d5, c1, 3, 700}); // the first line left empty
        storeLine({12, 3, d5, c1, 7, 300});
        storeLine({13, 1, d5, QStringLiteral("9999"), 1, 400}); // not in the master
        storeLine({14, 1, {2026, 4, 1}, c2, 1, 800});
    }
};

TEST_F(NyukinKensakuTest, ListsTheVouchersOfTheRangeNewestFirstWithTheirTotals) {
    searchRange({2026, 3, 1}, {2026, 3, 31});
    EXPECT_EQ(listed(), (QStringList{"12|2026/03/05|東都物産株式会社|1,000", "13|2026/03/05||400",
                                     "10|2026/03/02|協和食品合同会社|3,000",
                                     "11|2026/03/02|東都物産株式会社|500"}));
    EXPECT_EQ(form.DataModel->headers(), (QStringList{"コード", "伝票日付", "得意先", "入金合計"}));
    EXPECT_EQ(form.res1, QString()) << "nothing is chosen by itself";
    EXPECT_FALSE(form.KanaJyunChk->isEnabled());
    EXPECT_FALSE(form.KeyWordStr->isVisible());
}

TEST_F(NyukinKensakuTest, ACustomerFiltersOnlyOnceChosen) {
    searchRange({2026, 3, 1}, {2026, 4, 30});
    type(form.TokuisakiCD, QStringLiteral("0002"));
    press(Qt::Key_Return);
    EXPECT_EQ(listed().size(), 5) << "a code typed without the look-up does not filter";

    form.chosen = QStringLiteral("0001");
    QTest::mouseClick(form.TokuisakiKensakuBtn, Qt::LeftButton);
    EXPECT_EQ(form.TokuisakiNM->text(), QStringLiteral("東都物産株式会社"));
    EXPECT_EQ(listed(), (QStringList{"12|2026/03/05|東都物産株式会社|1,000",
                                     "11|2026/03/02|東都物産株式会社|500"}));
    EXPECT_TRUE(sink->shown.isEmpty());
}

TEST_F(NyukinKensakuTest, LeavingAChangedDateSearches) {
    searchRange({2026, 3, 1}, {2026, 3, 31});
    form.NSHiduke->setFocus();
    form.NSHiduke->setDate({2026, 3, 3});
    form.TokuisakiCD->setFocus(); // a click in the code box
    EXPECT_EQ(listed(),
              (QStringList{"12|2026/03/05|東都物産株式会社|1,000", "13|2026/03/05||400"}));
}

TEST_F(NyukinKensakuTest, EnterInTheListChoosesAndTheRangeIsRemembered) {
    searchRange({2026, 3, 1}, {2026, 3, 31});
    chooseSecondRow();
    EXPECT_EQ(form.res1, QStringLiteral("13"));
    expectRemembered({2026, 3, 1}, {2026, 3, 31}, 4);
}

} // namespace
} // namespace vornex::test
