/*
 * Fits the shared date-range search to payment vouchers, with customers as the code to choose by.
 * The constructor passes the base its settings and a factory for the customer record; Search then
 * fetches the vouchers and Row words one of them for the four headed columns. A column added to
 * one of query, Row or headings has to be added to the others.
 */
#include "NyukinKensaku.h"

#include "BaseMst.h"
#include "DM_Tokuisaki.h"
#include "Queries.h"

namespace vornex {

TNyukinKensakuForm::TNyukinKensakuForm(QWidget *parent)
    : TDateRangeKensakuForm(
          {.caption = QStringLiteral("入金入力検索"),
           .codeLabel = QStringLiteral("得意先コード"),
           .codeName = QStringLiteral("TokuisakiCD"),
           .lookupName = QStringLiteral("TokuisakiKensakuBtn"),
           .namePanelName = QStringLiteral("TokuisakiNM"),
           .table = QStringLiteral("M10"),
           .lookupTitle = QStringLiteral("得意先検索"),
           .topHeight = 107,
           .nameColumn = 2,
           .searchOnLeavingDate = true,
           .showChecksDisabled = true},
          [] { return std::make_unique<TTokuisakiRec>(); }, parent) {
    // The base's own widgets under this screen's names, assigned in the body because the base is
    // constructed first.
    TokuisakiCD = CodeBox;
    TokuisakiKensakuBtn = LookupBtn;
    TokuisakiNM = NamePanel;
    SetColumns({QStringLiteral("コード"), QStringLiteral("伝票日付"), QStringLiteral("得意先"),
                QStringLiteral("入金合計")},
               {90, 110, 300, 100});
    // Index 3 is the voucher total, the last heading above; it has to move with that column.
    DataModel->setColumnAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
}

TNyukinKensakuForm::~TNyukinKensakuForm() = default;

DataSet TNyukinKensakuForm::Search(const QDate &from, const QDate &to, const QString &code) {
    return query::SearchPayments(from, to, code);
}

QStringList TNyukinKensakuForm::Row(const DataSet &result, int r) const {
    return {QString::number(result.value(r, 0).toDouble(), 'f', 0),
            result.value(r, 1).toDate().toString(QStringLiteral("yyyy/MM/dd")),
            result.value(r, 2).toString().trimmed(),
            TAmountEdit::FormatAmount(result.value(r, 3).toDouble())};
}

} // namespace vornex
