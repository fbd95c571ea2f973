#include "CodeLookup.h"

#include "Base.h"
#include "DM_Tokuisaki.h"
#include "InputRules.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace vornex {

namespace {

void setName(QWidget *box, const QString &name) {
    if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        edit->setText(name);
        edit->setCursorPosition(0); // a long name shows its beginning
    } else if (auto *label = qobject_cast<QLabel *>(box)) {
        label->setText(name);
    }
}

// Digits only, blanks around allowed: a text the code rule pads.
bool isNumber(const QString &typed) {
    const QString text = typed.trimmed();
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The code a look-up of "0" or "0000" leaves alone: it stands for no code at all.
const QString kNoCode = QStringLiteral("0000");

} // namespace

TCodeLookup::TCodeLookup(TBaseForm *form, Setup setup)
    : QObject(setup.code), form_(form), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("CodeLookup"));
    setup_.code->installEventFilter(this);
    // A code is typed half-width whatever the input method is doing.
    RefuseInputMethod(setup_.code);
    if (!setup_.caption.isEmpty())
        SetBoxCaption(setup_.code, setup_.caption + setup_.where);
}

TCodeLookup::~TCodeLookup() = default;

TCodeLookup *TCodeLookup::Of(const QObject *box) {
    return box ? box->findChild<TCodeLookup *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString TCodeLookup::Padded(const QString &typed, int width) {
    // The rule the code column keeps (recfield::Code) before its cut: a sign or a blank inside
    // makes the text no number, and it stays as typed for the check to name.
    return recfield::UncutCode(typed, width);
}

bool TCodeLookup::show(const QString &code) {
    setName(setup_.nameBox, QString());
    bool exists = false;
    if (code != kNoCode) {
        setup_.code->setText(code);
        const QString name = code.isEmpty() ? setup_.emptyName : setup_.name(code);
        setName(setup_.nameBox, name);
        exists = !code.isEmpty() && !name.isEmpty();
    }
    setup_.code->setModified(false);
    if (exists && setup_.found)
        setup_.found(code);
    return exists;
}

void TCodeLookup::Fill() {
    if (!setup_.code->isModified())
        return;
    const QString typed = setup_.code->text();
    if (!show(Padded(typed, setup_.width)) && !isNumber(typed)) {
        // Text that is neither a number nor a code of the master stays exactly as typed, for
        // the check to name.
        setup_.code->setText(typed);
        setup_.code->setModified(false);
    }
}

bool TCodeLookup::Run() {
    const QString code = Padded(setup_.code->text(), setup_.width);
    if (show(code))
        return false;
    const QString chosen = form_ ? form_->ChooseCode(setup_.table, setup_.title, code) : QString();
    if (chosen.isEmpty()) {
        setup_.code->setFocus();
        return true;
    }
    show(chosen);
    if (setup_.next)
        setup_.next->setFocus();
    return true;
}

bool TCodeLookup::Exists() {
    const QString code = Padded(setup_.code->text(), setup_.width);
    return !code.isEmpty() && !setup_.name(code).isEmpty();
}

QString TCodeLookup::Check() {
    Fill();
    if (setup_.code->text().trimmed().isEmpty())
        return setup_.required ? Message() : QString();
    return Exists() ? QString() : Message();
}

QString TCodeLookup::Message() const {
    return (setup_.required ? QStringLiteral("[必須]") : QString()) + setup_.caption +
           QStringLiteral("が正しく設定されていません") + setup_.where;
}

bool TCodeLookup::eventFilter(QObject *watched, QEvent *event) {
    // The box's own visibility, not the form's: while the form is being destroyed it is no longer
    // a form, and its boxes lose the focus then.
    if (watched == setup_.code && event->type() == QEvent::FocusOut && setup_.code->isVisible()) {
        // Leaving the box, not the window: a message box or the search list opened over the
        // window takes the focus for a while and gives it back.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Fill();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vornex
