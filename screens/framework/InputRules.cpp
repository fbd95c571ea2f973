#include "InputRules.h"

#include "Common.h"
#include "JapaneseText.h"
#include "Sjis.h"
#include "TableDef.h"

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <limits>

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

// --- Input method and half-width boxes -----------------------------------------------------------

namespace {

const char kCaptionProperty[] = "vornexCaption";
const char kInputRuleProperty[] = "vornexInputRule";

// A label's text as a caption: "〒：" → "〒"; empty for a label without a letter or a sign such
// as 〒 (the number of a line, a "～" between two boxes).
QString captionOf(const QLabel *label) {
    QString text = label->text().trimmed();
    while (!text.isEmpty() && (text.endsWith(u'：') || text.endsWith(u':')))
        text.chop(1);
    text = text.trimmed();
    for (const QChar c : text)
        if (c.isLetter() || c.category() == QChar::Symbol_Other)
            return text;
    return QString();
}

// The caption of the nearest label left of `box` on its row, else above it, among `labels`.
QString nearestLabel(const QWidget *box, const QList<QLabel *> &labels) {
    const QWidget *window = box->window();
    const QRect area(box->mapTo(window, QPoint(0, 0)), box->size());
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    bool bestOnRow = false;
    for (const QLabel *label : labels) {
        const QString caption = captionOf(label);
        if (caption.isEmpty())
            continue;
        const QRect at(label->mapTo(window, QPoint(0, 0)), label->size());
        const int middle = at.center().y();
        const bool onRow = middle >= area.top() && middle <= area.bottom() &&
                           at.left() < area.left() && at.right() <= area.left() + 4;
        const bool above = !onRow && at.bottom() <= area.top() + 2 && at.right() >= area.left() &&
                           at.left() <= area.right();
        if (!onRow && !above)
            continue;
        const int distance = onRow ? area.left() - at.right()
                                   : area.top() - at.bottom() + std::abs(at.left() - area.left());
        if ((onRow && !bestOnRow) || (onRow == bestOnRow && distance < bestDistance)) {
            best = caption;
            bestDistance = distance;
            bestOnRow = onRow;
        }
    }
    return best;
}

enum class InputRule { HalfWidth, ConvertOnly, Kana };

bool isAscii(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || (c.unicode() < 0x20 && c != u'\t'))
            return false;
    return true;
}

// The validator that judges what the clerk puts in: the box's own under a byte limit (the limit
// only cuts, and asking it would disturb what it remembers of the box).
const QValidator *judgingValidator(const QLineEdit *edit) {
    const QValidator *validator = edit->validator();
    if (const auto *limit = qobject_cast<const ByteLimitValidator *>(validator))
        return limit->inner();
    return validator;
}

// Whether `edit` takes `text` put in at its cursor (over its selection).
bool takes(const QLineEdit *edit, const QString &text) {
    if (!isAscii(text))
        return false;
    const QValidator *validator = judgingValidator(edit);
    if (!validator || !edit->inputMask().isEmpty())
        return true;
    QString next = edit->text();
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    next.replace(start, edit->hasSelectedText() ? edit->selectedText().size() : 0, text);
    int pos = start + int(text.size());
    return validator->validate(next, pos) != QValidator::Invalid;
}

// The rule of one box, a child of the box (it goes with it).
class BoxInputRule final : public QObject {
public:
    BoxInputRule(QWidget *box, InputRule rule) : QObject(box), box_(box), rule_(rule) {
        box->installEventFilter(this);
        box->setProperty(kInputRuleProperty, int(rule));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::InputMethodQuery:
            if (rule_ != InputRule::Kana) {
                // The box answers the other queries; the input method is told it is not wanted.
                auto *query = static_cast<QInputMethodQueryEvent *>(event);
                if (query->queries() & Qt::ImEnabled) {
                    watched->event(event);
                    query->setValue(Qt::ImEnabled, false);
                    return true;
                }
            }
            break;
        case QEvent::InputMethod:
            commit(static_cast<QInputMethodEvent *>(event));
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
                return paste();
            break;
        case QEvent::FocusOut:
            if (rule_ == InputRule::Kana)
                if (auto *edit = qobject_cast<QLineEdit *>(box_)) {
                    const QString kana = ToHalfWidthKana(edit->text());
                    if (kana != edit->text()) {
                        edit->setText(kana);
                        edit->setModified(true);
                    }
                }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QString converted(const QString &text) const {
        return rule_ == InputRule::Kana ? ToHalfWidthKana(text) : ToHalfWidthInput(text);
    }

    // Whether the box refuses `text` (as it would be put in): then the clerk is told.
    bool refuses(const QString &typed, const QString &text) {
        auto *edit = qobject_cast<QLineEdit *>(box_);
        if (rule_ != InputRule::HalfWidth || !edit || takes(edit, text))
            return false;
        // Told once the input method's or the key's event is over: a message box must not open
        // inside it.
        const QString message = BoxCaption(box_) + QStringLiteral("に「") + typed +
                                QStringLiteral("」は入力できません");
        QTimer::singleShot(0, box_, [message] { ShowError(message); });
        return true;
    }

    void commit(QInputMethodEvent *event) {
        const QString typed = event->commitString();
        if (typed.isEmpty())
            return;
        const QString text = converted(typed);
        if (refuses(typed, text)) {
            event->setCommitString(QString());
            return;
        }
        if (text != typed)
            event->setCommitString(text, event->replacementStart(), event->replacementLength());
    }

    // Answers whether the paste was dealt with here.
    bool paste() {
        auto *edit = qobject_cast<QLineEdit *>(box_);
        if (!edit || edit->isReadOnly())
            return false;
        const QString typed = QGuiApplication::clipboard()->text();
        const QString text = converted(typed);
        if (refuses(typed, text))
            return true;
        if (text == typed)
            return false;
        edit->insert(text);
        return true;
    }

    QPointer<QWidget> box_;
    InputRule rule_;
};

void applyRule(QWidget *box, InputRule rule) {
    if (!box || box->property(kInputRuleProperty).isValid())
        return;
    new BoxInputRule(box, rule);
}

} // namespace

QString BoxCaption(const QWidget *box) {
    if (!box)
        return QString();
    const QString given = box->property(kCaptionProperty).toString();
    if (!given.isEmpty())
        return given;
    QString caption;
    if (const QWidget *parent = box->parentWidget())
        caption = nearestLabel(box, parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly));
    if (caption.isEmpty())
        caption = nearestLabel(box, box->window()->findChildren<QLabel *>());
    return caption.isEmpty() ? QStringLiteral("この欄") : caption;
}

void SetBoxCaption(QWidget *box, const QString &caption) {
    if (box)
        box->setProperty(kCaptionProperty, caption);
}

void RefuseInputMethod(QWidget *box) {
    if (!box)
        return;
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(box)) {
        // The picker's own line edit may be the one the input method asks.
        applyRule(spin, InputRule::ConvertOnly);
        if (auto *inner = spin->findChild<QLineEdit *>()) {
            inner->setAttribute(Qt::WA_InputMethodEnabled, false);
            applyRule(inner, InputRule::ConvertOnly);
        }
        return;
    }
    applyRule(box, qobject_cast<QLineEdit *>(box) ? InputRule::HalfWidth : InputRule::ConvertOnly);
}

void KeepHalfWidthKana(QLineEdit *box) {
    applyRule(box, InputRule::Kana);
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
