/*
 * Lists a month's sales figures per vehicle and works out the totals row under them. Query
 * supplies the rows, and FillList formats ClientDataSet1 for the list while adding up the raw
 * values in the same pass. The totals row then derives its ratios from those sums. For the print,
 * PrintRows hands over a copy in another order, so the list and its data keep theirs.
 */
#include "SyaryoUriRepo.h"

#include "Formats.h"
#include "Queries.h"
#include "SalesSums.h"

namespace vornex {

namespace {

const QString kCaption = QStringLiteral("車両別売上月報");
const QString kWhole = QStringLiteral("###,###,##0");
const QString kTenth = QStringLiteral("###,###,##0.0");

// The list's columns after the radio number: the field each shows and its format.
const struct {
    const char16_t *field;
    // True shows one decimal, false a whole number. The entries follow the column titles in
    // SetListColumns, which has the radio number in front of them.
    bool tenths;
} kColumns[] = {
    {u"KADOU", false},          {u"T10_SOUKOU", false},    {u"T10_JISYA", false},
    {u"KUUSYA", false},         {u"JISYARITU", true},      {u"T10_JOSYA_CNT", false},
    {u"T10_JO_NINNZUU", false}, {u"T10_GOUKEI", false},    {u"T10_NENRYOU", true},
    {u"DAY_SOUKOU", false},     {u"DAY_JOSYA_CNT", false}, {u"DAY_JO_NINNZUU", false},
    {u"DAY_UNSYUU", false},     {u"KM_UNSYUU", false},     {u"KM_NENRYOU", false},
    {u"KM_SOUKOU", true},
};

// The summed columns of the totals row.
enum Summed { Days, Distance, Occupied, Empty, Rides, Passengers, Revenue, Fuel, SummedCount };
// The order has to match Summed, since the enum value is the index into both this table and the
// sums. A swapped pair would still compile and put totals under the wrong heading.
const char16_t *const kSummed[SummedCount] = {u"KADOU",      u"T10_SOUKOU",    u"T10_JISYA",
                                              u"KUUSYA",     u"T10_JOSYA_CNT", u"T10_JO_NINNZUU",
                                              u"T10_GOUKEI", u"T10_NENRYOU"};

QString whole(double v) {
    return reporting::FormatFloat(kWhole, v);
}
QString tenths(double v) {
    return reporting::FormatFloat(kTenth, v);
}

} // namespace

TSyaryoUriRepoForm::TSyaryoUriRepoForm(QWidget *parent)
    : TMonthListForm({.caption = kCaption,
                      .objectName = QStringLiteral("SyaryoUriRepoForm"),
                      .templateFile = QStringLiteral("\\04SyaryoUri.fr3"),
                      .titleMonth = QStringLiteral("(yyyy年MM月分)")},
                     parent) {
    // The seventeen columns at their built-in widths side by side.
    resize(1260, height());
    // Called here because a virtual call made in the base constructor would not reach this class's
    // override.
    SetListColumns();
}

TSyaryoUriRepoForm::~TSyaryoUriRepoForm() = default;

void TSyaryoUriRepoForm::SetListColumns() {
    QList<Qt::Alignment> alignments{Qt::AlignLeft};
    // One left-aligned column for the radio number and sixteen right-aligned ones for the figures
    // make up the seventeen.
    for (int i = 1; i < 17; ++i)
        alignments << Qt::AlignRight;
    SetColumns({QStringLiteral("無№"), QStringLiteral("日数"), QStringLiteral("走行ｷﾛ"),
                QStringLiteral("実車ｷﾛ"), QStringLiteral("空行ｷﾛ"), QStringLiteral("実車%"),
                QStringLiteral("回数"), QStringLiteral("人数"), QStringLiteral("運収(税別)"),
                QStringLiteral("燃料"), QStringLiteral("走行/日"), QStringLiteral("回数/日"),
                QStringLiteral("人員/日"), QStringLiteral("運集/日"), QStringLiteral("運収/Km"),
                QStringLiteral("運収/㍑"), QStringLiteral("走行/㍑")},
               {47, 47, 70, 70, 70, 70, 60, 60, 100, 80, 73, 73, 73, 73, 73, 73, 73}, alignments);
}

DataSet TSyaryoUriRepoForm::Query(const QDate &from, const QDate &to) const {
    return query::VehicleMonthlySales(from, to);
}

void TSyaryoUriRepoForm::FillList() {
    const DataSet &rows = ClientDataSet1;
    const int radio = rows.columnIndex(u"T10_MUSEN");
    QList<int> shown;
    for (const auto &column : kColumns)
        shown << rows.columnIndex(column.field);
    QList<int> summed;
    for (const char16_t *field : kSummed)
        summed << rows.columnIndex(field);
    ExactSum sums[SummedCount];
    FillRows(rows.rowCount(), [&](int r) {
        QStringList row{rows.value(r, radio).toString()};
        for (int i = 0; i < shown.size(); ++i) {
            const double v = rows.value(r, shown.at(i)).toDouble();
            row << (kColumns[i].tenths ? tenths(v) : whole(v));
        }
        // The sums take the stored values, not the rounded texts: two fuel figures of 10.04 each
        // show as 10.0, but their total is 20.08 and shows as 20.1.
        for (int i = 0; i < SummedCount; ++i)
            sums[i].add(rows.value(r, summed.at(i)));
        return row;
    });

    // Every ratio of the totals row divides the summed columns, unrounded; its revenue per km
    // and per litre is the revenue without tax (a vehicle's row has them with tax, from the
    // query), as the subtotals of the print have them.
    double s[SummedCount];
    for (int i = 0; i < SummedCount; ++i)
        s[i] = sums[i].value();
    // A vehicle with 50 of 100 km occupied and one with 210 of 300 km give 260 / 400, so 65.0,
    // where averaging their 50 % and 70 % would give 60.0. In a month without rows every sum is 0,
    // and RatioOf answers 0 for each ratio. The cells follow the column order of SetListColumns.
    SetSums({QStringLiteral("合計"), whole(s[Days]), whole(s[Distance]), whole(s[Occupied]),
             whole(s[Empty]), tenths(RatioOf(s[Occupied], s[Distance]) * 100), whole(s[Rides]),
             whole(s[Passengers]), whole(s[Revenue]), tenths(s[Fuel]),
             whole(RatioOf(s[Distance], s[Days])), whole(RatioOf(s[Rides], s[Days])),
             whole(RatioOf(s[Passengers], s[Days])), whole(RatioOf(s[Revenue], s[Days])),
             whole(RatioOf(s[Revenue], s[Distance])), whole(RatioOf(s[Revenue], s[Fuel])),
             tenths(RatioOf(s[Distance], s[Fuel]))});
}

DataSet TSyaryoUriRepoForm::PrintRows() const {
    // The sort works on a copy, because ClientDataSet1 has to stay in the order the list shows.
    // Department comes first so that its vehicles stand together, with the radio number ordering
    // them inside it.
    DataSet byDepartment = ClientDataSet1;
    byDepartment.sortBy({QStringLiteral("M50_BUSYO"), QStringLiteral("T10_MUSEN")});
    return byDepartment;
}

} // namespace vornex
