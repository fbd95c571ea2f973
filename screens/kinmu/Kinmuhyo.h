#pragma once

// TKinmuhyoForm ("勤務表印刷"): the print of the work schedules of one month, for one driver or
// for all drivers, with the template "\07Kinmuhyo.fr3" on the A4 printer (print mode 2) through
// the preview. Made once by the main menu and shown modally from it; the work schedule entry
// prints the month it shows through PrintFor without showing this window.
//
// Each stored day prints with its times as hours and minutes, its hours and its restraint time
// with the marks of the working-time rules (WorkingTimeRules.h); each driver's block ends with
// the month's totals, the attendance days and the month's restraint line.

#include "Base.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace vornex {

class DriverChoice;

class TKinmuhyoForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TKinmuhyoForm(QWidget *parent = nullptr);
    ~TKinmuhyoForm() override;

    QLabel *Panel16 = nullptr;       // "集計期間"
    QDateEdit *YMHiduke = nullptr;   // the month
    QLabel *Panel5 = nullptr;        // "運転者コード"
    QLineEdit *UntensyuCD = nullptr; // empty: all drivers
    QToolButton *SpeedButton1 = nullptr;
    QLabel *UntensyuNM = nullptr;    // the driver's name; "全て" when none is chosen
    QPushButton *PrintBtn = nullptr; // "印刷(F8)"
    QPushButton *ESCBtn = nullptr;   // "戻る(ESC)"

    // The rows of the last print (query::WorkScheduleRows with the rule checks added).
    DataSet ClientDataSet1;
    // The attendance days counted while a report is prepared.
    int SyukkinNissu = 0;

    // The driver look-up (TCodeLookup, the drivers' search list through ChooseCode): a whole
    // number is written with four digits, other text trimmed; the driver's name, or the
    // drivers' search list when no driver has the code; nothing chosen there empties the box
    // ("全て"). A code left without Enter is filled the same way, and so before a print.
    void SpeedButton1Click();
    // The month's work schedules of the driver in the box (all drivers when it is blank)
    // prepared with "\07Kinmuhyo.fr3" and shown in the preview, or "印刷するデータがありません"
    // when nothing is stored. The print button is off meanwhile.
    void PrintBtnClick();
    // The print of the entry screen: month, driver code and name set, then PrintBtnClick.
    void PrintFor(const QDate &month, const QString &driver, const QString &name);

    // The company variables, then "Title" ("勤務表"; the count starts again), "val1" (the month
    // as "2024年05月分"), "val3" (the row's day; counts the day when it has a clock-in or a
    // clock-out) and "val2" (the days counted since the last "Title" or "val2"; starts again).
    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

protected:
    // The current month, all drivers, the focus on the month.
    void FormShow() override;
    // Esc closes, F8 prints, Enter in the driver code looks the driver up.
    bool FormKeyDown(QKeyEvent *event) override;

private:
    std::unique_ptr<DriverChoice> Driver;
};

} // namespace vornex
