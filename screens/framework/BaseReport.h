#pragma once

// TBaseReportForm: the report list. A list DataList1 over the window, a one-row totals strip
// SumGrid (24 px) under it, "印刷(F8)" at the left of the top bar and "戻る(ESC)" at the right,
// and the base status bar. The user's column widths are kept in the report-set ini (DM->ini2),
// section "sel" + the window caption, one key per column index ("0", "1", ...): read when the
// window is shown, written when it is destroyed, erased by a right click on a column heading
// (which also puts the built-in widths back).
//
// A derived screen sets its columns (SetColumns) in its constructor, fills DataModel1 and the
// totals (SetSums), and overrides PrintBtnClick; F8 runs it while the print button is enabled
// and visible. Esc closes the window without a question. The list does not sort on a click.

#include "Base.h"
#include "BaseKensaku.h"

#include <QDateEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>

namespace vornex {

class TBaseReportForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TBaseReportForm(const QString &caption = QString(), QWidget *parent = nullptr);
    // Base destroy step, then the column widths are written (the section is replaced).
    ~TBaseReportForm() override;

    QWidget *TopPanel = nullptr;
    QPushButton *PrintBtn = nullptr; // "印刷(F8)"
    QPushButton *ESCBtn = nullptr;   // "戻る(ESC)"
    QTableView *DataList1 = nullptr;
    TListModel *DataModel1 = nullptr;
    // One row of totals; as many columns as DataList1, same widths and alignments.
    QTableView *SumGrid = nullptr;
    TListModel *SumModel = nullptr;

    // The derived screen's print action; base: nothing.
    virtual void PrintBtnClick() {}
    // Closes the window.
    virtual void ESCBtnClick();

    // The ini section of the widths: "sel" + the window caption.
    QString WidthSection() const;
    // Writes the current widths of DataList1 into WidthSection (replacing it).
    void SaveColumnWidths();
    // Each column takes its stored width (a missing or unreadable one keeps its current
    // width); SumGrid follows.
    void LoadColumnWidths();

protected:
    // Columns of DataList1 (and SumGrid): headers, built-in widths in pixels and alignments
    // (default left). The built-in widths come back after a right click on a heading.
    void SetColumns(const QStringList &headers, const QList<int> &widths,
                    const QList<Qt::Alignment> &alignments = {});
    // The totals row; a text per column.
    void SetSums(const QStringList &sums);
    // Fills DataList1 with `count` rows, row i made by makeRow(i), under the progress display
    // over SumGrid (advanced a hundredth at a time, so that 50,000 rows do not spend their time
    // drawing the bar) with the list's drawing suspended.
    void FillRows(int count, const std::function<QStringList(int)> &makeRow);
    // The print of a whole list: the print button off and the focus on the list meanwhile;
    // "印刷するデータがありません" when `rows` is empty, else `print`; afterwards the focus on
    // `focusAfter` and the print button on again.
    void PrintList(const DataSet &rows, QWidget *focusAfter, const std::function<void()> &print);
    // The report variables of a monthly list: "Title" = `title`, "val1" = `month` as
    // "2024年05月"; other names leave `value` untouched.
    static void AnswerMonthVariables(const QString &VarName, std::optional<Value> &value,
                                     const QString &title, const QDate &month);
    // Puts `widgets` into the top bar, after the print button and what was put there before,
    // `gap` pixels after it.
    void AddToTopBar(std::initializer_list<QWidget *> widgets, int gap = 16);
    // A year-and-month picker ("yyyy年MM月", with a calendar) named `name` for the top bar.
    QDateEdit *MakeMonthPicker(const QString &name);
    // Runs `leave` whenever the box is left (focus lost, or Enter) and, for a date picker, when
    // a day is picked in its calendar: the screen's "exit" of a box. Never once this window is
    // being destroyed (its boxes lose the focus then).
    void OnLeave(QWidget *box, const std::function<void()> &leave);
    // A right click on a heading: erases WidthSection and restores the built-in widths.
    virtual void HeaderRightClick();

    // Show step of the base, then the stored widths.
    void FormShow() override;
    // F8: PrintBtnClick while the print button is enabled and visible (not consumed); Esc:
    // ESCBtnClick (consumed).
    bool FormKeyDown(QKeyEvent *event) override;

private:
    void syncSumGrid();

    QList<int> builtInWidths_;
    int topBarNext_ = 0;
    QList<QMetaObject::Connection> leaveConnections_;
};

} // namespace vornex
