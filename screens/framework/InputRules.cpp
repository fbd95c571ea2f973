#include "InputRules.h"

#include "Common.h"
#include "Sjis.h"
#include "TableDef.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace vornex {

int SjisByteCount(const QString &text) {
    bool lossy = false;
    const int whole = int(toSjis(text, &lossy).size());
    if (!lossy)
        return whole;
    // A character the code page cannot hold became one '?': count it as two bytes, one by one.
    int bytes = 0;
    for (const char32_t c : text.toUcs4()) {
        bool lost = false;
        const int one = int(toSjis(QString::fromUcs4(&c, 1), &lost).size());
        bytes += lost ? 2 : one;
    }
    return bytes;
}

ByteLimitValidator::ByteLimitValidator(int bytes, const QValidator *inner, QLineEdit *box)
    : QValidator(box), bytes_(bytes), inner_(inner), last_(box->text()) {
    box->installEventFilter(this);
}

bool ByteLimitValidator::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // A character, or Ctrl+V (its text is a control character).
        typing_ = !static_cast<QKeyEvent *>(event)->text().isEmpty();
        break;
    case QEvent::InputMethod:
        typing_ = true;
        break;
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
        typing_ = false;
        break;
    default:
        break;
    }
    return false;
}

QValidator::State ByteLimitValidator::validate(QString &input, int &pos) const {
    const State state = inner_ ? inner_->validate(input, pos) : Acceptable;
    if (state == Invalid)
        return Invalid;
    if (typing_ && SjisByteCount(input) > bytes_ && SjisByteCount(last_) <= bytes_) {
        // What was put in ends at the cursor: drop its last characters until the text fits.
        while (pos > 0 && pos <= input.size() && SjisByteCount(input) > bytes_) {
            const int width = pos >= 2 && input.at(pos - 1).isLowSurrogate() &&
                                      input.at(pos - 2).isHighSurrogate()
                                  ? 2
                                  : 1;
            input.remove(pos - width, width);
            pos -= width;
        }
        if (SjisByteCount(input) > bytes_)
            return Invalid;
    }
    last_ = input;
    return state;
}

void ByteLimitValidator::fixup(QString &input) const {
    if (inner_)
        inner_->fixup(input);
}

void LimitBytes(QLineEdit *box, int bytes) {
    if (!box || bytes <= 0 || !box->inputMask().isEmpty())
        return;
    const QValidator *inner = box->validator();
    const auto *old = qobject_cast<const ByteLimitValidator *>(inner);
    if (old) {
        // A limit given again replaces the old one, over the same validator below it.
        inner = old->inner();
    }
    box->setValidator(new ByteLimitValidator(bytes, inner, box));
    if (old) {
        box->removeEventFilter(const_cast<ByteLimitValidator *>(old));
        const_cast<ByteLimitValidator *>(old)->deleteLater();
    }
}

int FieldByteLimit(const TableDef &def, const QString &field) {
    const int index = def.indexOf(field);
    if (index < 0)
        return 0;
    const FieldDef &f = def.field(index);
    if ((f.kind != FieldKind::Code && f.kind != FieldKind::Text) || f.chars > 0)
        return 0;
    return f.bytes;
}

QString ByteLimitMessage(const QString &caption, int bytes, bool halfWidth) {
    if (halfWidth || bytes % 2 != 0)
        return caption + QStringLiteral("は半角%1文字までです").arg(bytes);
    return caption + QStringLiteral("は全角%1文字（%2バイト）までです").arg(bytes / 2).arg(bytes);
}

void InputChecks::Reset() {
    message_.clear();
    box_.clear();
}

void InputChecks::Fail(QWidget *box, const QString &message) {
    box_ = box;
    message_ = message;
}

void InputChecks::FailIfEmpty(QLineEdit *box, const QString &message) {
    if (box && box->text().trimmed().isEmpty())
        Fail(box, message);
}

void InputChecks::FailIfTooLong(QLineEdit *box, const QString &caption, int bytes) {
    if (box && bytes > 0 && SjisByteCount(box->text()) > bytes)
        Fail(box, ByteLimitMessage(caption, bytes));
}

bool InputChecks::Report() {
    if (!Failed())
        return false;
    if (box_)
        box_->setFocus();
    ShowError(message_);
    return true;
}

} // namespace vornex
