#pragma once

// TBusyoRefForm: the base of the master screens whose records belong to a department (drivers,
// vehicles). Beside the screen's own fields they hold the department's code box, a panel with
// the department's name and a look-up button; the name shown is always that of the code in the
// box, as a live department has it.

#include "DM_Busyo.h"
#include "MasterForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace vornex {

class TBusyoRefForm : public TMasterForm {
    Q_OBJECT
public:
    using TMasterForm::TMasterForm;

    // The search list on the departments titled "部署検索", searched at once with the code
    // box's text as keyword; a chosen code goes into the code box and its name into the panel.
    // Runs from the look-up button and from Enter in the code box.
    void BusyoLookup();
    // The base, then the shown department's name.
    void TBL2GUI() override;

protected:
    // Set by the derived screen after its setupUi, besides Bind (which binds the code box to
    // its field): the department's code box, its name panel and the look-up button. Leaving
    // the code box shows the name of the code typed.
    void BindBusyo(QLineEdit *code, QLabel *name, QAbstractButton *lookup);
    // The check of the department: the panel shows the name of the code typed; when it stays
    // empty (no live department has that code), Fail(code box, message).
    void CheckBusyo(const QString &message);
    // Enter in the department's code box runs the look-up; the key is not consumed, so it then
    // moves the focus on as everywhere.
    bool FormKeyDown(QKeyEvent *event) override;

private:
    void showBusyoName();

    QLineEdit *busyoCode_ = nullptr;
    QLabel *busyoName_ = nullptr;
    std::unique_ptr<TBusyoRec> busyo_;
};

} // namespace vornex
