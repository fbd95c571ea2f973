/*
 * Keeps a department's name panel in step with its code box. Leaving the box, choosing from the
 * search list, loading a record and CheckBusyo all go through showBusyoName, so BindBusyo has to
 * run before any of them.
 */
#include "BusyoRef.h"

#include <QKeyEvent>

namespace vornex {

void TBusyoRefForm::BindBusyo(QLineEdit *code, QLabel *name, QAbstractButton *lookup) {
    busyoCode_ = code;
    busyoName_ = name;
    connect(lookup, &QAbstractButton::clicked, this, &TBusyoRefForm::BusyoLookup);
    connect(code, &QLineEdit::editingFinished, this, &TBusyoRefForm::showBusyoName);
}

void TBusyoRefForm::showBusyoName() {
    // The code as the record keeps it: "1" is department "01".
    const QString code = TBusyoRec::Def().normalised(0, busyoCode_->text()).toString();
    if (code.isEmpty()) {
        busyoName_->clear();
        return;
    }
    // Made when first needed: the screen is made with the menu, before the database may be
    // reachable.
    if (!busyo_)
        busyo_ = std::make_unique<TBusyoRec>();
    busyoName_->setText(busyo_->Code2Name(code));
}

void TBusyoRefForm::BusyoLookup() {
    const QString code =
        ChooseCode(QStringLiteral("M20"), QStringLiteral("部署検索"), busyoCode_->text());
    // Nothing chosen: code and name stay as they were.
    if (code.isEmpty())
        return;
    busyoCode_->setText(code);
    // setText does not emit editingFinished, so the name is refreshed by hand.
    showBusyoName();
}

void TBusyoRefForm::TBL2GUI() {
    TMasterForm::TBL2GUI();
    showBusyoName();
}

void TBusyoRefForm::CheckBusyo(const QString &message) {
    showBusyoName();
    // The panel's text is the test itself, hence the refresh just before it.
    if (busyoName_->text().isEmpty())
        Fail(busyoCode_, message);
}

bool TBusyoRefForm::FormKeyDown(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        focusWidget() == busyoCode_)
        BusyoLookup();
    return TMasterForm::FormKeyDown(event);
}

} // namespace vornex
