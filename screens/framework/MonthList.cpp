/*
 * Lists the rows of one calendar month and prints them. Showing the form or leaving the month
 * picker settles the date and calls MonthChosen, which here runs LetList. That queries the range
 * from ListRange and keeps the rows in ClientDataSet1, which printing is later given. The picker's
 * date is the one source for the range, the report's title and its month variables.
 */
#include "MonthList.h"

namespace vornex {

TMonthListForm::TMonthListForm(MonthListTexts texts, QWidget *parent)
    : TBaseReportForm(texts.caption, parent), texts_(std::move(texts)) {
    // The constructor's `texts` has been moved from by now, so the body must read texts_.
    setObjectName(texts_.objectName);
    StatusBar1->hide();

    Panel16 = MakeLabelPanel(QStringLiteral("範囲"), QStringLiteral("Panel16"), TopPanel);
    YMHiduke = MakeMonthPicker(QStringLiteral("YMHiduke"));
    Panel16->setFixedSize(70, YMHiduke->sizeHint().height());
    AddToTopBar({Panel16, YMHiduke});
    setTabOrder(YMHiduke, DataList1);

    OnLeave(YMHiduke, [this] { YMHidukeExit(); });
    GuardDoubleClick(PrintBtn);
}

TMonthListForm::~TMonthListForm() = default;

QDate TMonthListForm::MonthFirst() const {
    const QDate d = YMHiduke->date();
    return QDate(d.year(), d.month(), 1);
}

QDate TMonthListForm::MonthLast() const {
    const QDate d = YMHiduke->date();
    return QDate(d.year(), d.month(), d.daysInMonth());
}

// With holdsMonthEnd, 2024-02-10 becomes 2024-02-29; otherwise the day stays as picked.
QDate TMonthListForm::held(const QDate &d) const {
    return texts_.holdsMonthEnd ? QDate(d.year(), d.month(), d.daysInMonth()) : d;
}

std::pair<QDate, QDate> TMonthListForm::ListRange() {
    return {MonthFirst(), MonthLast()};
}

// FormShow passes true and YMHidukeExit false; here both simply search again.
void TMonthListForm::MonthChosen(bool) {
    LetList();
}

void TMonthListForm::FormShow() {
    TBaseReportForm::FormShow();
    // The date must be set before MonthChosen, since the search takes its range from the picker.
    YMHiduke->setDate(held(LoadHiduke()));
    MonthChosen(true);
    YMHiduke->setFocus();
}

void TMonthListForm::FormClose() {
    TBaseReportForm::FormClose();
    if (texts_.remembersMonth)
        SaveHiduke(YMHiduke->date());
}

void TMonthListForm::HeaderRightClick() {
    TBaseReportForm::HeaderRightClick();
    SetListColumns();
}

void TMonthListForm::YMHidukeExit() {
    YMHiduke->setDate(held(YMHiduke->date()));
    MonthChosen(false);
}

void TMonthListForm::LetList() {
    // Emptied before the query, so a search without a result leaves an empty data set.
    DataModel1->setRows({});
    SetSums({});
    ClientDataSet1 = DataSet();
    PrintBtn->setEnabled(false);

    const auto [from, to] = ListRange();
    if (const std::optional<DataSet> found = RunSearch([&] { return Query(from, to); }))
        ClientDataSet1 = *found;
    // Filled even after a failed read, so that nothing of the month before stays on screen.
    FillList();
    PrintBtn->setEnabled(true);
}

void TMonthListForm::PrintBtnClick() {
    PrintList(ClientDataSet1, YMHiduke, [this] {
        PrintingSetup(texts_.caption + YMHiduke->date().toString(texts_.titleMonth),
                      texts_.templateFile, PrintRows(), 2);
        PreviewReport();
    });
}

void TMonthListForm::frxRepoGetValue(const QString &VarName, std::optional<Value> &value,
                                     const reporting::VariableRequest &request) {
    // The base handles the variable first, then the month variables are answered from the same
    // caption and date as the title.
    TBaseReportForm::frxRepoGetValue(VarName, value, request);
    AnswerMonthVariables(VarName, value, texts_.caption, YMHiduke->date());
}

} // namespace vornex
