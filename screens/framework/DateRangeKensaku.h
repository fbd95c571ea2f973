#pragma once

// TDateRangeKensakuForm: the searches of the entry screens for a saved report or voucher (the
// daily report search, the payment search). Instead of the keyword of the master search list
// they list the saved rows of a date range, of one master row (a driver, a customer) once one is
// chosen with the look-up, latest day first, and answer the chosen number in res1 (empty when
// none was chosen). The range is remembered with the other date lists' ranges (HidukeFrom /
// HidukeTo): read when the window is shown, written when it closes.
//
// A derived search gives its texts, its query (Search) and how a result row is listed (Row);
// the base does the rest: an end before the start becomes the start, the master filters only
// while its name panel shows a name (a code typed without the look-up does not filter), Enter in
// a date or in the code box searches, a failed search shows "検索に失敗しました\r\n" + the
// error and keeps the list, nothing is chosen by itself and the focus is not moved.

#include "BaseKensaku.h"
#include "MasterRec.h"

#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <functional>
#include <memory>

namespace vornex {

struct DateRangeSearchTexts {
    QString caption;    // the window's title: "運転日報入力検索"
    QString codeLabel;  // the label of the code box: "運転者コード"
    QString codeName;   // object names of the code box, its look-up button and name panel
    QString lookupName; //   ("UntensyuCD", "UntensyuKensakuBtn", "UntensyuNM")
    QString namePanelName;
    QString table;                    // the master looked up: "M30"
    QString lookupTitle;              // the title of its search list: "運転者検索"
    int topHeight = 99;               // the height of the top bar in pixels
    int nameColumn = 1;               // the list column answered in res2
    bool searchOnLeavingDate = false; // leaving a date changed since the last search searches
    bool showChecksDisabled = false;  // the base's check boxes shown disabled under the fields
};

class TDateRangeKensakuForm : public TBaseKensakuForm {
    Q_OBJECT
public:
    // `makeRecord` makes the master's record for the names, when first needed.
    TDateRangeKensakuForm(DateRangeSearchTexts texts,
                          std::function<std::unique_ptr<TMasterRec>()> makeRecord,
                          QWidget *parent = nullptr);
    ~TDateRangeKensakuForm() override;

    QDateEdit *NSHiduke = nullptr;  // "伝票日付": the range's start
    QDateEdit *NSHiduke2 = nullptr; // and its end
    QLineEdit *CodeBox = nullptr;   // the master's code, at most 32 characters
    QToolButton *LookupBtn = nullptr;
    QLabel *NamePanel = nullptr; // the chosen master row's name

    // An end before the start becomes the start; then Search over the range, with the code box's
    // text once the name panel shows a name; the list filled with Row of each result row.
    void SearchBtnClick() override;
    // The master's search list: a chosen code and its name go into the code box and the name
    // panel; the rows are searched again either way.
    void Lookup();

protected:
    // The saved rows of the range, of master code `code` when it is not empty. Database errors
    // reach the caller.
    virtual DataSet Search(const QDate &from, const QDate &to, const QString &code) = 0;
    // The list row of result row `r`: its number first.
    virtual QStringList Row(const DataSet &result, int r) const = 0;

    // The range from the date memory (today to the month's end when none), a search, the focus
    // on the range's start.
    void FormShow() override;
    // The range into the date memory.
    void FormClose() override;
    // Enter in a date or the code box searches.
    bool FormKeyDown(QKeyEvent *event) override;

private:
    void searchIfRangeChanged();

    DateRangeSearchTexts texts_;
    std::function<std::unique_ptr<TMasterRec>()> makeRecord_;
    std::unique_ptr<TMasterRec> record_;
    QDate searchedFrom_;
    QDate searchedTo_;
};

} // namespace vornex
