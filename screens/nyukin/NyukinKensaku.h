#pragma once

// TNyukinKensakuForm: the search of the payment entry for a saved voucher (入金入力検索). It lists
// the live payment vouchers of a date range, of one customer once one is chosen with the look-up,
// latest day first, each with the total of its lines, and answers the chosen voucher number in
// res1 (empty when none was chosen). The range is remembered with the other date lists' ranges;
// leaving a date that was changed searches again.

#include "DateRangeKensaku.h"

namespace vornex {

class TNyukinKensakuForm : public TDateRangeKensakuForm {
    Q_OBJECT
public:
    explicit TNyukinKensakuForm(QWidget *parent = nullptr);
    ~TNyukinKensakuForm() override;

    QLineEdit *TokuisakiCD = nullptr; // "得意先コード"
    QToolButton *TokuisakiKensakuBtn = nullptr;
    QLabel *TokuisakiNM = nullptr; // the chosen customer's name

protected:
    // Voucher number, date, customer's name, the voucher's total.
    DataSet Search(const QDate &from, const QDate &to, const QString &code) override;
    QStringList Row(const DataSet &result, int r) const override;
};

} // namespace vornex
