#pragma once

// TUntenNippouForm ("運転日報指示"): the print of the daily report listing. For a period and one
// driver, or all drivers, it prints every live daily report of the period followed by its
// credit-sale lines, with the template "\01UntenNppou.fr3" on the A4 printer (print mode 2),
// through the preview. Made once by the main menu and shown modally from it; the daily report
// entry prints one report's day and driver through PrintFor. The period is remembered with the
// other date lists' ranges.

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

class TUntenNippouForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TUntenNippouForm(QWidget *parent = nullptr);
    ~TUntenNippouForm() override;

    QLabel *Panel16 = nullptr;      // "集計期間"
    QDateEdit *YMHiduke = nullptr;  // the period's first day
    QLabel *Label1 = nullptr;       // "～"
    QDateEdit *YMHiduke2 = nullptr; // and its last day
    QLabel *Panel5 = nullptr;       // "運転者コード"
    QLineEdit *UntensyuCD = nullptr;
    QToolButton *SpeedButton1 = nullptr; // driver look-up
    QLabel *UntensyuNM = nullptr;        // the driver's name; "全て" when none is chosen
    QPushButton *PrintBtn = nullptr;     // "印刷(F8)"
    QPushButton *ESCBtn = nullptr;       // "戻る(ESC)"

    // Prints the listing of one day and driver (all drivers when `driver` is blank): both dates
    // become `day`, the driver box `driver` with its name, then LetSql; afterwards the driver
    // box is empty again ("全て"). The window need not be shown.
    void PrintFor(const QDate &day, const QString &driver);

    // The driver look-up (TCodeLookup, the drivers' search list through ChooseCode): the code
    // typed (a number is written with four digits, "12" -> "0012"; other text is trimmed) and
    // its name from the driver master; when no driver has that code, the drivers' search list
    // with the code as keyword: a chosen driver goes into the box and the name panel and the
    // focus to the first date, none leaves the box empty, "全て" in the panel and the focus in
    // the box. A code typed and left without Enter is filled the same way, and so before a
    // print.
    void SpeedButton1Click();
    // The print: the listing of the period and the driver in the box (all drivers when it is
    // blank) prepared with "\01UntenNppou.fr3" and shown in the preview, or the message
    // "印刷するデータがありません" when the period has no report. A database error writes the
    // SQL error report and shows "検索に失敗しました\r\n" + the error. The print button is off
    // meanwhile.
    void LetSql();

    // The template's variables: the company variables, then "Title" ("運転日報") and "val1"
    // (empty for one day, else "2024年05月01日～2024年05月31日").
    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

protected:
    // The first date from the date memory (today when none), the last date the same day, the
    // driver box empty, the focus on the first date.
    void FormShow() override;
    // Both dates into the date memory.
    void FormClose() override;
    // Esc closes, F8 prints, Enter in the driver box looks the driver up (and moves on to the
    // print button when the code found a driver).
    bool FormKeyDown(QKeyEvent *event) override;

private:
    void YMHidukeChange();
    void YMHiduke2Change();

    std::unique_ptr<DriverChoice> Driver;
};

} // namespace vornex
