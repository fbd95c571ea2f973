#pragma once

// TReferenceForm: the base of the master screens whose records name a row of another master:
// drivers and vehicles their department (M20), customers their district (a place, M40). Beside
// the screen's own fields they hold the referenced code's box, a panel with its name and a
// look-up button; the name shown is always that of the code in the box, as the live row of the
// referenced master has it.

#include "MasterForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <memory>

namespace vornex {

// The master a screen refers to: its table, the title of its search list, its record.
struct ReferencedMaster {
    QString table;       // "M20"
    QString searchTitle; // "部署検索"
    std::function<std::unique_ptr<TMasterRec>()> makeRecord;
};

// The departments, as drivers and vehicles refer to them ("部署検索").
ReferencedMaster DepartmentMaster();

class TReferenceForm : public TMasterForm {
    Q_OBJECT
public:
    using TMasterForm::TMasterForm;
    ~TReferenceForm() override;

    // The search list on the referenced master with its title, searched at once with the code
    // box's text as keyword; a chosen code goes into the code box and its name into the panel.
    // Runs from the look-up button and from Enter in the code box.
    void ReferenceLookup();
    // The base, then the shown reference's name.
    void TBL2GUI() override;

protected:
    // Set by the derived screen after its setupUi, besides Bind (which binds the code box to
    // its field): the referenced master, the code box, its name panel and the look-up button.
    // Leaving the code box shows the name of the code typed.
    void BindReference(ReferencedMaster master, QLineEdit *code, QLabel *name,
                       QAbstractButton *lookup);
    // The check of the reference: the panel shows the name of the code typed; when it stays
    // empty (no live row has that code), Fail(code box, message).
    void CheckReference(const QString &message);
    // Enter in the reference's code box runs the look-up; the key is not consumed, so it then
    // moves the focus on as everywhere.
    bool FormKeyDown(QKeyEvent *event) override;

private:
    void showReferenceName();

    ReferencedMaster master_;
    QLineEdit *code_ = nullptr;
    QLabel *name_ = nullptr;
    std::unique_ptr<TMasterRec> record_;
};

} // namespace vornex
