#pragma once

// TBaseKensakuForm: the modal search list over one master table (customers M10, departments
// M20, drivers M30, places M40, radio-numbered vehicles M50). The caller
//   1. creates the window, sets its caption and TBLNM, optionally puts a keyword into KeyWordStr;
//   2. runs SearchBtnClick() once, then exec();
//   3. reads res1 (the chosen code; empty when nothing was chosen) and res2 (its name);
//   4. discards the window.
// A search with exactly one result chooses it at once: before the window is shown this only
// presets res1 and res2, while shown it also closes the window. Esc (or "戻る(ESC)") empties
// res1 and res2 and closes.
//
// The daily report and payment searches derive from it and replace the query (override
// SearchBtnClick and fill the list with FillList) and the columns (SetColumns).

#include "Base.h"
#include "Queries.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <optional>

namespace vornex {

// One row of the search list: its code, name and kana reading.
struct TResObj {
    QString r_Code;
    QString r_Name;
    QString r_Kana;
};

class TListModel;

// A list of the search and report windows named `name` on `parent`, showing `model`: whole rows
// chosen one at a time, nothing edited, no row headers, rows one line of text high, no wrapped
// text, and no input method while it has the focus.
QTableView *MakeRowList(QWidget *parent, const QString &name, TListModel *model);

// The rows of a list view in report style: column 0 is the row's caption, the others its
// sub-items. Sorting follows the list-view rule of the search and report lists (see
// CompareRows).
class TListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TListModel(QObject *parent = nullptr);

    void setHeaders(const QStringList &headers);
    const QStringList &headers() const { return headers_; }
    // Replaces every row at once (one model reset, so 10,000 rows cost one layout). The rows'
    // text colours go back to the default.
    void setRows(QList<QStringList> rows);
    // The text colour of each row, in row order (an invalid colour or a missing entry: the
    // view's own); set after setRows.
    void setRowColors(QList<QColor> colors);
    const QList<QStringList> &rows() const { return rows_; }
    QString text(int row, int column) const;
    // Right-aligns a column's cells (amounts).
    void setColumnAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment columnAlignment(int column) const;

    // Sorts by the sort state (0 keeps the order, +k ascending and -k descending by column
    // k - 1), stably.
    void sortBy(int listViewSort);

    // The comparison of two rows under a sort state: 0 equal for state 0; otherwise the texts of
    // column |state| - 1 with the locale-aware, case-sensitive comparison (numbers are compared
    // as text: "1,000" before "200"), reversed for a negative state.
    static int CompareRows(const QStringList &a, const QStringList &b, int listViewSort);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    QList<QStringList> rows_;
    QList<QColor> colors_;
    QList<Qt::Alignment> alignments_;
};

class TBaseKensakuForm : public TBaseForm {
    Q_OBJECT
public:
    // Client area 694 x 571, fixed; no status bar; "[start]" is logged when the window is shown.
    // The fuzzy box starts from [Edit] Aimai of DM->ini (default off).
    explicit TBaseKensakuForm(const QString &caption = QString(), QWidget *parent = nullptr);
    ~TBaseKensakuForm() override;

    // Sort state: 0 unsorted; +k ascending, -k descending by column k (1 = the code column).
    int ListViewSort = 0;
    // "M10", "M20", "M30", "M40" or "M50".
    QString TBLNM;
    QString res1;
    QString res2;

    // --- Components -----------------------------------------------------------------------------

    QWidget *TopPanel = nullptr;
    QLineEdit *KeyWordStr = nullptr;  // keyword, hiragana input
    QPushButton *SearchBtn = nullptr; // "検索"
    QCheckBox *KanaJyunChk = nullptr; // "かな順"
    QCheckBox *Aimai = nullptr;       // "あいまい検索"
    QPushButton *ESCBtn = nullptr;    // "戻る(ESC)"
    QTableView *DataList = nullptr;
    TListModel *DataModel = nullptr;

    // The row objects of the list, in the order of the list's rows.
    const QList<TResObj> &ResObjs() const { return resObjs_; }

    // --- Actions --------------------------------------------------------------------------------

    // Searches TBLNM (nothing without one) by the keyword: code, name or kana reading beginning
    // with it (anywhere with "あいまい検索"), ordered by kana ("かな順") or by code. A failure
    // writes the SQL error report and shows "検索に失敗しました\r\n" + the error; the list
    // keeps its rows.
    virtual void SearchBtnClick();
    // Chooses the first selected row: res1 its code, res2 its name; closes the window (also
    // when no row is selected, leaving res1 and res2 as they were). Before the window is
    // shown it only sets res1 and res2.
    virtual void DataListDblClick();
    // Empties res1 and res2 and closes.
    virtual void ESCBtnClick();

    // The caller's steps in one: a search list titled `title` over `table` with `keyword`,
    // searched at once, shown modally over `parent`; the code chosen, empty when none.
    static QString ChooseFromList(QWidget *parent, const QString &table, const QString &title,
                                  const QString &keyword = QString());

    // The SELECT of a search and its three parameters, as SearchBtnClick runs them
    // (query::BuildMasterSearch).
    using SearchQuery = query::MasterSearch;
    static SearchQuery BuildSearch(const QString &table, const QString &keyword, bool fuzzy,
                                   bool kanaOrder);

protected:
    // The default columns "コード", "名称", "カナ".
    void SetDefaultColumns();
    // Replaces the columns: headers and widths in pixels.
    void SetColumns(const QStringList &headers, const QList<int> &widths);
    // Fills the list (row objects parallel to the rows), resets the sort and applies the
    // one-result rule when `chooseOne` (a list of reports leaves the choice to the clerk and
    // the focus where it is).
    void FillList(const QList<QStringList> &rows, const QList<TResObj> &objects,
                  bool chooseOne = true);

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *event) override;
    bool FormKeyPress(QKeyEvent *event) override;
    // Any wheel event while the window is shown scrolls the list by one row.
    bool FormMouseWheel(QWidget *target, QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void headerClicked(int column);
    void selectRow(int row);
    int firstSelectedRow() const;

    QList<TResObj> resObjs_;
};

} // namespace vornex
