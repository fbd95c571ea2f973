#pragma once

// TNyukinNippouForm: the print instruction of the payment daily report (入金日報指示). For a
// period of payment dates it prints every live payment line with its customer's name, by date
// ("\02NyukinNppou_0.fr3": a subtotal per day) or by customer code ("\02NyukinNppou_1.fr3": a
// subtotal per customer), with a total, through the report engine on the printer and tray of
// print mode 2 (A4). The period is remembered with the other date lists' ranges.

#include "Base.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace vornex {

class TNyukinNippouForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TNyukinNippouForm(QWidget *parent = nullptr);
    ~TNyukinNippouForm() override;

    QLabel *Panel16 = nullptr;      // "集計期間"
    QDateEdit *YMHiduke = nullptr;  // the first payment date of the period
    QLabel *Label1 = nullptr;       // "～"
    QDateEdit *YMHiduke2 = nullptr; // and the last
    QLabel *Panel5 = nullptr;       // "ソート"
    QGroupBox *SortGroup = nullptr;
    QRadioButton *SortByDate = nullptr;     // "日付順", index 0, the initial choice
    QRadioButton *SortByCustomer = nullptr; // "得意先コード順", index 1
    QPushButton *PrintBtn = nullptr;        // "印刷(F8)"
    QPushButton *ESCBtn = nullptr;          // "戻る(ESC)"

    // The index of the chosen order: 0 by date, 1 by customer code.
    int SortIndex() const;

    // The payments of the period in the chosen order; none: "印刷するデータがありません";
    // otherwise the report prepared on its template and previewed. The button is disabled
    // meanwhile.
    void PrintBtnClick();

    // The company variables, then "Title" ("入金日報"), "val1" (the period as
    // "yyyy年mm月dd日～yyyy年mm月dd日") and "val2" (the row's closing date as "mm/dd", empty
    // when it has none).
    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

protected:
    // The start date from the date memory for both dates; the focus on the start.
    void FormShow() override;
    // The period into the date memory.
    void FormClose() override;
    // Esc closes; F8 prints while the print button is enabled.
    bool FormKeyDown(QKeyEvent *event) override;
    // Shows the prepared report; tests look at it themselves.
    virtual void Preview();
};

} // namespace vornex
