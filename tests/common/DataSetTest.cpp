/*
 * Checks an in-memory table: finding columns by name, sorting by several keys, and copying a
 * layout or rows into another table. The tests start from the same four rows, which invoices()
 * builds anew for each of them, so a sort or an append in one cannot reach another. The expected
 * orders rest on the repeated codes, the Null amount and the short last row in that data.
 */
#include "DataSet.h"
#include "Errors.h"

#include <gtest/gtest.h>

using namespace vornex;

namespace {

DataSet invoices() {
    DataSet ds;
    ds.addColumn(QStringLiteral("T40_M10_CODE"), Value::Type::Text);
    ds.addColumn(QStringLiteral("T40_KURI"), Value::Type::Decimal);
    ds.addColumn(QStringLiteral("T40_DATE"), Value::Type::Date);
    // A Decimal is given as an unscaled integer and a count of decimal places: (-500, 1) prints as
    // -50.0 and (1, 4) as 0.0001.
    ds.appendRow({QStringLiteral("0002"), Decimal(15000, 0), QDate(2024, 1, 31)});
    ds.appendRow({QStringLiteral("0001"), Value(), QDate(2024, 2, 29)});
    ds.appendRow({QStringLiteral("0002"), Decimal(-500, 1), QDate(2024, 1, 20)});
    ds.appendRow({QStringLiteral("0001"), Decimal(1, 4)});
    return ds;
}

QStringList column(const DataSet &ds, int c) {
    QStringList values;
    for (int r = 0; r < ds.rowCount(); ++r)
        values << ds.value(r, c).toString();
    return values;
}

} // namespace

TEST(DataSet, FindsColumnsWhateverTheCase) {
    const DataSet ds = invoices();
    EXPECT_EQ(ds.columnIndex(u"t40_kuri"), 1);
    EXPECT_EQ(ds.value(0, u"T40_Kuri"), Value(Decimal(15000, 0)));
    EXPECT_EQ(ds.columnIndex(u"T40_NYUU"), -1);
    try {
        ds.value(0, u"T40_NYUU");
        FAIL() << "an unknown column must raise";
    } catch (const VornexError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("T40_NYUU")));
    }
    // A short row was filled up with Null.
    EXPECT_TRUE(ds.value(3, u"T40_DATE").isNull());
}

TEST(DataSet, SortsStablyByKeysWithNullFirst) {
    DataSet ds = invoices();
    // The date takes no part here: the 0001 rows stay as 2024/02/29, then Null, though Null would
    // come first if it did.
    ds.sortBy({QStringLiteral("t40_m10_code")});
    // Equal codes keep their order.
    EXPECT_EQ(column(ds, 2),
              QStringList({QStringLiteral("2024/02/29"), QString(), QStringLiteral("2024/01/31"),
                           QStringLiteral("2024/01/20")}));
    ds.sort({SortKey{1, false}});
    EXPECT_EQ(column(ds, 1), QStringList({QString(), QStringLiteral("-50.0"),
                                          QStringLiteral("0.0001"), QStringLiteral("15000")}));
    // The flag true means descending, so 0002 precedes 0001; within each code the dates then rise,
    // with Null first.
    ds.sort({SortKey{0, true}, SortKey{2, false}});
    EXPECT_EQ(column(ds, 2),
              QStringList({QStringLiteral("2024/01/20"), QStringLiteral("2024/01/31"), QString(),
                           QStringLiteral("2024/02/29")}));
}

TEST(DataSet, CopiesLayoutAndAppendsRowsByPosition) {
    const DataSet source = invoices();
    DataSet report = source.emptyCopy();
    EXPECT_EQ(report.columnNames(), source.columnNames());
    EXPECT_TRUE(report.isEmpty());
    report.appendRows(source);
    report.appendRows(source);
    EXPECT_EQ(report.rowCount(), 8);
    // Row 5 is the second row of the second copy: 4 + 1.
    EXPECT_EQ(report.value(5, 0), source.value(1, 0));

    // A copy is independent of its origin.
    DataSet copy = report;
    copy.setValue(0, u"T40_M10_CODE", QStringLiteral("9999"));
    EXPECT_EQ(report.value(0, 0), Value(QStringLiteral("0002")));

    // Rows of a narrower dataset get Null in the remaining columns.
    DataSet narrow;
    narrow.addColumn(QStringLiteral("CODE"));
    narrow.appendRow({QStringLiteral("0003")});
    report.appendRows(narrow);
    EXPECT_EQ(report.value(8, 0), Value(QStringLiteral("0003")));
    EXPECT_TRUE(report.value(8, 2).isNull());
}
