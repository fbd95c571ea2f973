// The outstanding balance summary as the clerk uses it: opened on the remembered month, which it
// bills first; the list of the month's invoices with the totals row; the closing-day spinner;
// which month changes run the billing; the print read back from the PDF with pdftotext.

#include "MisyukinGoukei.h"
#include "BalanceScreenSupport.h"

namespace vornex::test {
namespace {

class MisyukinGoukeiTest : public BalanceScreenTest {
protected:
    void SetUp() override {
        BalanceScreenTest::SetUp();
        form.pdf = pdfPath(QStringLiteral("summary"));
    }

    void show() { showActive(&form); }
    // The month chosen in the picker, then Enter to leave it.
    void chooseMonth(const QDate &month) {
        form.YMHiduke->setFocus();
        form.YMHiduke->setDate(month);
        pressKey(Qt::Key_Return);
    }
    // A closing day typed into the spinner, then Enter to leave it.
    void typeClosingDay(const QString &day) {
        form.SpinEdit1->setFocus();
        form.SpinEdit1->selectAll();
        QTest::keyClicks(form.SpinEdit1, day);
        pressKey(Qt::Key_Return);
    }
    QStringList column(int c) const {
        QStringList texts;
        for (const QStringList &row : form.DataModel1->rows())
            texts << row.at(c);
        return texts;
    }

    Printed<TMisyukinGoukeiForm> form;
};

TEST_F(MisyukinGoukeiTest, OpensOnTheRememberedMonthBilledAndPrintsItsInvoicesWithTheTotals) {
    SaveAprilAndMay();
    TBaseForm::SaveHiduke({2024, 5, 10});
    show();

    EXPECT_EQ(form.YMHiduke->date(), QDate(2024, 5, 31));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("日\u3000全件"));
    EXPECT_EQ(form.DataModel1->rows(),
              (QList<QStringList>{
                  {"20日締", "", "協和食品合同会社", "0", "0", "0", "2,000", "2,000", "1"},
                  {"31日締", "中央区", "東都物産株式会社", "1,000", "4,300", "-3,300", "8,800",
                   "5,500", "2"},
                  {"31日締", "港区", "丸の内商事", "3,000", "3,000", "0", "0", "0", "0"},
              }));
    EXPECT_EQ(form.SumModel->rows(), (QList<QStringList>{{"", "", "合計", "4,000", "7,300",
                                                          "-3,300", "10,800", "7,500", "3"}}));

    pressKey(Qt::Key_F8);
    ASSERT_EQ(form.previews, 1);
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_EQ(form.frxRepo.name(), QStringLiteral("得意先未収集金合計表(2024年05月分)"));
    const QStringList lines = reporting::test::pdfLines(form.pdf);
    for (const char *expected : {
             "得意先未収集金合計表",
             "20日締 0002 協和食品合同会社 0 0 0 2,000 2,000 1",
             "20日締 小計（1 件） 0 0 0 2,000 2,000 1",
             "31日締 0001 中央区 東都物産株式会社 1,000 4,300 -3,300 8,800 5,500 2",
             "31日締 0003 港区 丸の内商事 3,000 3,000 0 0 0 0",
             "31日締 小計（2 件） 4,000 7,300 -3,300 8,800 5,500 2",
             "合計（3 件） 4,000 7,300 -3,300 10,800 7,500 3",
             "1/1",
         })
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("2024年05月分")).size() == 1);
    EXPECT_TRUE(form.YMHiduke->hasFocus());
    EXPECT_TRUE(form.PrintBtn->isEnabled());
}

TEST_F(MisyukinGoukeiTest, TheClosingDayNarrowsTheListToTheInvoicesClosingThatDay) {
    SaveAprilAndMay();
    TBaseForm::SaveHiduke({2024, 5, 1});
    show();
    const struct {
        QDate month;
        const char *typed;
        int day; // as the spinner shows it afterwards
        const char *label;
        QStringList customers;
    } cases[] = {
        {{2024, 5, 1}, "20", 20, "日", {"協和食品合同会社"}},
        {{2024, 5, 1}, "31", 31, "日", {"東都物産株式会社", "丸の内商事"}},
        // April has 30 days: its month-end invoices close on the 30th.
        {{2024, 4, 1}, "31", 30, "日", {"東都物産株式会社", "丸の内商事"}},
        {{2024, 4, 1}, "15", 15, "日", {}},
        {{2024, 5, 1},
         "0",
         0,
         "日\u3000全件",
         {"協和食品合同会社", "東都物産株式会社", "丸の内商事"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        chooseMonth(c.month);
        typeClosingDay(QString::fromUtf8(c.typed));
        EXPECT_EQ(form.SpinEdit1->value(), c.day);
        EXPECT_EQ(form.Label1->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(column(2), c.customers);
    }
}

TEST_F(MisyukinGoukeiTest, ShowingBillsTheMonthAndSoDoesAMonthStillOpenButNotAPastOne) {
    SaveAprilAndMay();
    TBaseForm::SaveHiduke({2024, 4, 15});
    show();
    EXPECT_EQ(column(7), (QStringList{"1,000", "3,000"})) << "April as billed";

    // A ride typed for April while the list is open: a past month is listed as it stands.
    SaveReport(91, {2024, 4, 12}, {{QStringLiteral("0001"), 500}});
    chooseMonth({2024, 3, 1});
    chooseMonth({2024, 4, 1});
    EXPECT_EQ(column(7), (QStringList{"1,000", "3,000"}));

    form.close();
    show();
    EXPECT_EQ(form.YMHiduke->date(), QDate(2024, 4, 30)) << "the month is not remembered";
    EXPECT_EQ(column(7), (QStringList{"1,500", "3,000"})) << "billed again when shown";

    // A month whose last day lies ahead is billed when chosen.
    const QDate next = QDate::currentDate().addMonths(1);
    SaveReport(92, next, {{QStringLiteral("0001"), 700}});
    chooseMonth(next);
    EXPECT_EQ(column(2), QStringList{QStringLiteral("東都物産株式会社")});
    EXPECT_EQ(column(6), QStringList{QStringLiteral("700")});
}

TEST_F(MisyukinGoukeiTest, AMonthWithoutInvoicesHasNothingToPrint) {
    show();
    EXPECT_TRUE(form.DataModel1->rows().isEmpty());
    EXPECT_EQ(form.SumModel->rows(),
              (QList<QStringList>{{"", "", "合計", "0", "0", "0", "0", "0", "0"}}));
    pressKey(Qt::Key_F8);
    EXPECT_EQ(form.previews, 0);
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown.first().kind, MessageKind::Information);
    EXPECT_EQ(sink->shown.first().text, QStringLiteral("印刷するデータがありません"));
    EXPECT_TRUE(form.PrintBtn->isEnabled());
}

} // namespace
} // namespace vornex::test
