/*
 * Fits the shared date-range search to daily reports. The constructor hands the base its texts,
 * object names, the driver table and a factory for the driver record, then sets the result
 * headings. Search fetches the rows and Row turns one of them into display texts, so the query's
 * column order, Row's list and the headings must stay in step.
 */
#include "UntenNippouKensaku.h"

#include "BaseMst.h"
#include "DM_Untensya.h"
#include "Queries.h"

namespace vornex {

TUntenNippouKensakuForm::TUntenNippouKensakuForm(QWidget *parent)
    : TDateRangeKensakuForm(
          {.caption = QStringLiteral("運転日報入力検索"),
           .codeLabel = QStringLiteral("運転者コード"),
           .codeName = QStringLiteral("UntensyuCD"),
           .lookupName = QStringLiteral("UntensyuKensakuBtn"),
           .namePanelName = QStringLiteral("UntensyuNM"),
           .table = QStringLiteral("M30"),
           .lookupTitle = QStringLiteral("運転者検索"),
           .topHeight = 99,
           .nameColumn = 4},
          [] { return std::make_unique<TUntensyaRec>(); }, parent) {
    // Copies of the base's pointers: both names reach the same widget, and nothing new is made
    // here.
    UntensyuCD = CodeBox;
    UntensyuKensakuBtn = LookupBtn;
    UntensyuNM = NamePanel;
    SetColumns({QStringLiteral("コード"), QStringLiteral("伝票日付"), QStringLiteral("無"),
                QStringLiteral("車"), QStringLiteral("運転者"), QStringLiteral("運集合計")},
               {90, 110, 50, 60, 120, 100});
    DataModel->setColumnAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
}

TUntenNippouKensakuForm::~TUntenNippouKensakuForm() = default;

DataSet TUntenNippouKensakuForm::Search(const QDate &from, const QDate &to, const QString &code) {
    return query::SearchDailyReports(from, to, code);
}

QStringList TUntenNippouKensakuForm::Row(const DataSet &result, int r) const {
    // Format 'f' with no decimals keeps a long number whole: 1234567 gives "1234567", where
    // QString's default would give "1.23457e+06".
    return {QString::number(result.value(r, 0).toDouble(), 'f', 0),
            result.value(r, 1).toDate().toString(QStringLiteral("yyyy/MM/dd")),
            result.value(r, 2).toString().trimmed(),
            result.value(r, 3).toString().trimmed(),
            result.value(r, 4).toString().trimmed(),
            TAmountEdit::FormatAmount(result.value(r, 5).toDouble())};
}

} // namespace vornex
