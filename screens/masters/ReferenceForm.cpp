#include "ReferenceForm.h"

#include "DM_Busyo.h"

#include <QKeyEvent>

namespace vornex {

ReferencedMaster DepartmentMaster() {
    return {QStringLiteral("M20"), QStringLiteral("部署検索"),
            [] { return std::make_unique<TBusyoRec>(); }};
}

TReferenceForm::~TReferenceForm() {
    // The window hides while it is destroyed, and the code box, losing the focus, would ask
    // this half-destroyed screen for its reference's name.
    if (code_)
        disconnect(code_, nullptr, this, nullptr);
}

void TReferenceForm::BindReference(ReferencedMaster master, QLineEdit *code, QLabel *name,
                                   QAbstractButton *lookup) {
    master_ = std::move(master);
    code_ = code;
    name_ = name;
    // Digits for a code, half-width katakana for a search keyword ("ｼ"), with the input method on.
    KeepHalfWidthKana(code);
    connect(lookup, &QAbstractButton::clicked, this, &TReferenceForm::ReferenceLookup);
    connect(code, &QLineEdit::editingFinished, this, &TReferenceForm::showReferenceName);
}

void TReferenceForm::showReferenceName() {
    if (code_->text().trimmed().isEmpty()) {
        name_->clear();
        return;
    }
    // Made when first needed: the screen is made with the menu, before the database may be
    // reachable.
    if (!record_)
        record_ = master_.makeRecord();
    // The code as the record keeps it: "1" is department "01".
    name_->setText(record_->Code2Name(record_->Def().normalised(0, code_->text()).toString()));
}

void TReferenceForm::ReferenceLookup() {
    const QString code = ChooseCode(master_.table, master_.searchTitle, code_->text());
    if (code.isEmpty())
        return;
    code_->setText(code);
    showReferenceName();
}

void TReferenceForm::TBL2GUI() {
    TMasterForm::TBL2GUI();
    showReferenceName();
}

void TReferenceForm::CheckReference(const QString &message) {
    showReferenceName();
    if (name_->text().isEmpty())
        Fail(code_, message);
}

bool TReferenceForm::FormKeyDown(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() == code_)
        ReferenceLookup();
    return TMasterForm::FormKeyDown(event);
}

} // namespace vornex
