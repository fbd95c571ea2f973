#pragma once

// TUntenNippouKensakuForm: the search of the daily report entry for a saved report. It lists the
// live reports of a date range, of one driver once one is chosen, latest day first, and answers
// the chosen report number in res1 (empty when none was chosen). The keyword search of the base
// is replaced by the date range and the driver; the range is remembered with the other date
// lists' ranges.

#include "BaseKensaku.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>

namespace vornex {

class TUntensyaRec;

class TUntenNippouKensakuForm : public TBaseKensakuForm {
    Q_OBJECT
public:
    explicit TUntenNippouKensakuForm(QWidget *parent = nullptr);
    ~TUntenNippouKensakuForm() override;

    QDateEdit *NSHiduke = nullptr;   // "伝票日付": the range's start
    QDateEdit *NSHiduke2 = nullptr;  // and its end
    QLineEdit *UntensyuCD = nullptr; // "運転者コード"
    QToolButton *UntensyuKensakuBtn = nullptr;
    QLabel *UntensyuNM = nullptr; // the chosen driver's name

    // An end before the start becomes the start; then the reports of the range, of the driver
    // in the code box once the name panel shows a driver. A failure writes the SQL error report
    // and shows "検索に失敗しました\r\n" + the error; the list keeps its rows.
    void SearchBtnClick() override;
    // The drivers' search list ("運転者検索"): a chosen driver's code and name go into the code
    // box and the name panel; the reports are searched again either way.
    void DriverLookup();

protected:
    // The range from the date memory (today to the month's end when none), a search, the focus
    // on the range's start.
    void FormShow() override;
    // The range into the date memory.
    void FormClose() override;
    // Enter in a date or the driver code searches.
    bool FormKeyDown(QKeyEvent *event) override;
    // The code chosen in the drivers' search list; tests answer it themselves.
    virtual QString ChooseDriver();

private:
    std::unique_ptr<TUntensyaRec> drivers_;
};

} // namespace vornex
