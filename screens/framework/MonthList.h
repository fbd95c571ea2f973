#pragma once

// TMonthListForm: the base of the lists of one month (the drivers' sales ranking, the vehicles'
// monthly sales, the customers' outstanding balances). Over the report list of TBaseReportForm
// it puts the month picker "範囲" in the top bar and gives every such list the same life:
//
// - shown: the month of the date memory (held as its last day where the list says so), then
//   MonthChosen(true);
// - the picker left (focus lost, Enter, a day picked in its calendar): the month held again
//   (its last day where the list says so), then MonthChosen(false);
// - LetList: the list, its totals and the print button emptied, the rows of ListRange read
//   through Query (a database error is shown by RunSearch and leaves the rows empty), FillList,
//   and the print button on again;
// - F8: the rows of PrintRows printed with the list's template on the A4 printer through the
//   preview, titled with the caption and the month; "印刷するデータがありません" when empty;
// - the report variables "Title" (the caption) and "val1" (the month as "2024年05月");
// - closed: the month remembered where the list says so.
//
// A derived list sets its columns in SetListColumns (called by its own constructor and after a
// right click on a heading), reads its rows in Query and fills the list and its totals from
// ClientDataSet1 in FillList.

#include "BaseReport.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>

#include <utility>

namespace vornex {

struct MonthListTexts {
    QString caption;      // window title, report title and "Title": "車両別売上月報"
    QString objectName;   // "SyaryoUriRepoForm"
    QString templateFile; // "\\04SyaryoUri.fr3"
    QString titleMonth;   // the month after the caption in the print's title: "(yyyy年MM月分)"
    bool remembersMonth = true; // the month closed on is the next showing's month
    bool holdsMonthEnd = false; // the picker holds the month's last day
};

class TMonthListForm : public TBaseReportForm {
    Q_OBJECT
public:
    ~TMonthListForm() override;

    QLabel *Panel16 = nullptr;     // "範囲"
    QDateEdit *YMHiduke = nullptr; // the month

    // The rows of the list as the query gave them.
    DataSet ClientDataSet1;

    // The picker left: the month held again, then MonthChosen(false).
    void YMHidukeExit();
    // The list of the month, as described above.
    void LetList();
    void PrintBtnClick() override;
    void frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                         const reporting::VariableRequest &request) override;

protected:
    TMonthListForm(MonthListTexts texts, QWidget *parent);

    // The first and the last day of the picker's month.
    QDate MonthFirst() const;
    QDate MonthLast() const;

    // The list's columns (SetColumns).
    virtual void SetListColumns() = 0;
    // The days the list covers: the picker's month.
    virtual std::pair<QDate, QDate> ListRange();
    // The rows of the days from `from` to `to`.
    virtual DataSet Query(const QDate &from, const QDate &to) const = 0;
    // The list and its totals from ClientDataSet1.
    virtual void FillList() = 0;
    // What the print hands the template: the rows as listed.
    virtual DataSet PrintRows() const { return ClientDataSet1; }
    // The month was chosen: on showing (`showing` true) or by leaving the picker. Base: LetList.
    virtual void MonthChosen(bool showing);

    void FormShow() override;
    void FormClose() override;
    void HeaderRightClick() override;

private:
    // `d`, or the last day of its month when the list holds the month's end.
    QDate held(const QDate &d) const;

    MonthListTexts texts_;
};

} // namespace vornex
