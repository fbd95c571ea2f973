// The report list: column widths kept per window caption in the report-set ini, the totals
// strip, F8 and Esc.

#include "BaseReport.h"
#include "FrameworkTestSupport.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace vornex::test {
namespace {

// Drives a small three-column report list through its real widgets and checks the result both on
// screen and in the ini behind the data module. The window's caption picks the ini section, and
// each column's width sits there under its zero-based index. The tests read and write that section
// directly, so a width can be followed from the grid to the ini and into the next window. The
// totals grid is expected to match the list's widths throughout.
const QString kCaption = QStringLiteral("売上一覧");
// Must stay "sel" followed by kCaption, or the tests would look in a section the form does not
// use.
const QString kSection = QStringLiteral("sel売上一覧");
const QList<int> kBuiltIn = {60, 200, 120};

class SalesList : public TBaseReportForm {
public:
    SalesList() : TBaseReportForm(kCaption) {
        SetColumns({QStringLiteral("コード"), QStringLiteral("名称"), QStringLiteral("金額")},
                   kBuiltIn,
                   {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
                    Qt::AlignRight | Qt::AlignVCenter});
        DataModel1->setRows({{"01", "山田", "1,000"}, {"02", "佐藤", "200"}});
        SetSums({QString(), QStringLiteral("合計"), QStringLiteral("1,200")});
    }
    // Counts the call instead of printing, so a key press can be checked by number.
    void PrintBtnClick() override { ++printed; }
    int printed = 0;
};

QList<int> widths(const QTableView *view, int columns) {
    QList<int> out;
    for (int i = 0; i < columns; ++i)
        out << view->columnWidth(i);
    return out;
}

TEST(TBaseReportForm, ColumnWidthsSurviveANewWindowAndARightClickRestoresTheBuiltInOnes) {
    TestDataModule t;
    {
        // The inner block destroys this window before the ini is read and the second one is built.
        SalesList first;
        first.show();
        EXPECT_EQ(widths(first.DataList1, 3), kBuiltIn);
        first.DataList1->setColumnWidth(1, 222); // as a drag of the column border would
        EXPECT_EQ(first.SumGrid->columnWidth(1), 222);
    }
    // The default of -1 tells a missing key from a stored width.
    EXPECT_EQ(t->ini2->ReadInteger(kSection, QStringLiteral("1"), -1), 222);

    SalesList second;
    second.show();
    EXPECT_EQ(widths(second.DataList1, 3), (QList<int>{60, 222, 120}));
    EXPECT_EQ(second.SumModel->columnCount(), 3);
    EXPECT_EQ(widths(second.SumGrid, 3), (QList<int>{60, 222, 120}));
    EXPECT_EQ(second.SumModel->columnAlignment(2), second.DataModel1->columnAlignment(2));
    EXPECT_EQ(second.SumModel->text(0, 2), QStringLiteral("1,200"));

    QHeaderView *header = second.DataList1->horizontalHeader();
    // A right click reaches the heading's viewport as a context-menu request.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 header->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(header->viewport(), &rightClick);
    // The whole section goes, not just the key of the changed column.
    EXPECT_FALSE(t->ini2->SectionExists(kSection));
    EXPECT_EQ(widths(second.DataList1, 3), kBuiltIn);
    EXPECT_EQ(widths(second.SumGrid, 3), kBuiltIn);
}

TEST(TBaseReportForm, AnUnreadableWidthKeepsTheBuiltInOne) {
    TestDataModule t;
    // Written before the window is built. Column 0 cannot be read as a number and stays 60, column
    // 1 has no key and stays 200, column 2 becomes 90.
    t->ini2->WriteString(kSection, QStringLiteral("0"), QStringLiteral("wide"));
    t->ini2->WriteString(kSection, QStringLiteral("2"), QStringLiteral("90"));
    SalesList list;
    list.show();
    EXPECT_EQ(widths(list.DataList1, 3), (QList<int>{60, 200, 90}));
}

TEST(TBaseReportForm, F8PrintsOnlyWhilePrintIsAvailableAndEscClosesWithoutAsking) {
    TestDataModule t;
    ScopedRecordingSink sink;
    SalesList list;
    list.show();
    list.DataList1->setFocus();
    const struct {
        bool enabled;
        bool visible;
        int printed;
    } cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
    for (const auto &c : cases) {
        // One window serves all the cases, so the count starts again each time.
        list.printed = 0;
        list.PrintBtn->setEnabled(c.enabled);
        list.PrintBtn->setVisible(c.visible);
        QTest::keyClick(list.DataList1, Qt::Key_F8);
        EXPECT_EQ(list.printed, c.printed) << c.enabled << c.visible;
    }
    QTest::keyClick(list.DataList1, Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(sink->shown.isEmpty());
    // isVisibleTo ignores that the window itself is now closed; isVisible would be false here.
    EXPECT_TRUE(list.StatusBar1->isVisibleTo(&list));
}

} // namespace
} // namespace vornex::test
