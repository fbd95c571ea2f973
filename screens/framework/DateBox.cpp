/*
 * Lets digits be typed straight into a QDateEdit and turns them into a date. An event filter
 * collects them in typed_ and shows them in the inner editor with its signals blocked, so the box
 * keeps its old date meanwhile. Leaving the box or pressing another key hands the text to
 * takeText, which reads it through Interpret and either sets the date or reports an error; pasted
 * text goes there directly. While the box has the focus, the filter also sits on the application.
 */
#include "DateBox.h"

#include "Common.h"
#include "InputRules.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

namespace vornex {

namespace {

const char kHelperProperty[] = "vornexDateBox";

// Groups of digits, full-width digits counted as digits: "2024年02月30日" -> 2024, 02, 30.
QStringList digitGroups(const QString &text) {
    QStringList groups;
    QString current;
    for (const QChar c : text) {
        const int digit = c.digitValue();
        // The category test keeps out characters such as ², which have a digit value but are not
        // decimal digits.
        if (digit >= 0 && digit <= 9 && c.category() == QChar::Number_DecimalDigit) {
            current += QChar(u'0' + digit);
        } else if (!current.isEmpty()) {
            groups << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        groups << current;
    return groups;
}

// 24 becomes 2024 and 99 becomes 2099; longer texts stand as they are.
int fullYear(const QString &digits) {
    const int year = digits.toInt();
    return digits.size() <= 2 ? 2000 + year : year;
}

QDate dayOf(int year, int month, int day) {
    // QDate answers an invalid date for 30 February; years before 1900 are no business date.
    if (year < 1900 || year > 9999)
        return {};
    return QDate(year, month, day);
}

QDate monthOf(int year, int month) {
    return dayOf(year, month, 1);
}

} // namespace

TDateBox::TDateBox(QDateEdit *box, const QString &caption)
    : QObject(box), box_(box), caption_(caption) {
    setObjectName(QStringLiteral("DateBox"));
    box->setProperty(kHelperProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    box->installEventFilter(this);
    if (QLineEdit *edit = editor())
        edit->installEventFilter(this);
}

// A second call for the same box returns the first helper and ignores the new caption. The helper
// is a child of the box and is deleted with it.
TDateBox *TDateBox::Attach(QDateEdit *box, const QString &caption) {
    if (TDateBox *existing = Of(box))
        return existing;
    // The input method stays out of the picker; a text it still commits is read here.
    RefuseInputMethod(box);
    SetBoxCaption(box, caption);
    return new TDateBox(box, caption);
}

TDateBox *TDateBox::Of(const QDateEdit *box) {
    return box ? qobject_cast<TDateBox *>(box->property(kHelperProperty).value<QObject *>())
               : nullptr;
}

// The digit groups decide the reading, not the separators. Missing parts come from today (year) or
// from shown (year and month). With today in 2024 and February 2024 shown, a date picker reads
// 240315 and 0315 as 15 March 2024, and 7 as 7 February. Lengths that fit no case, such as 5
// digits, give an invalid date, which takeText refuses.
QDate TDateBox::Interpret(const QString &text, const QDate &today, const QDate &shown,
                          bool monthOnly) {
    const QStringList groups = digitGroups(text);
    if (groups.isEmpty())
        return {};
    if (groups.size() == 1) {
        const QString d = groups.first();
        if (monthOnly) {
            switch (d.size()) {
            case 8: {
                // A whole date: its month, if the day exists.
                const QDate day = dayOf(d.left(4).toInt(), d.mid(4, 2).toInt(), d.mid(6).toInt());
                return day.isValid() ? monthOf(day.year(), day.month()) : QDate();
            }
            case 6:
                return monthOf(d.left(4).toInt(), d.mid(4).toInt());
            // Here four digits are year and month: 2405 is May 2024, while a bare 2024 reads as
            // month 24 of 2020 and is refused.
            case 4:
                return monthOf(fullYear(d.left(2)), d.mid(2).toInt());
            case 1:
            case 2:
                return monthOf(today.year(), d.toInt());
            default:
                return {};
            }
        }
        switch (d.size()) {
        case 8:
            return dayOf(d.left(4).toInt(), d.mid(4, 2).toInt(), d.mid(6).toInt());
        case 6:
            return dayOf(fullYear(d.left(2)), d.mid(2, 2).toInt(), d.mid(4).toInt());
        case 4:
            return dayOf(today.year(), d.left(2).toInt(), d.mid(2).toInt());
        case 1:
        case 2:
            return shown.isValid() ? dayOf(shown.year(), shown.month(), d.toInt()) : QDate();
        default:
            return {};
        }
    }
    const auto small = [](const QString &g) { return g.size() <= 2; };
    if (groups.size() == 2) {
        // Year and month in a month picker, month and day of this year in a date picker.
        if (monthOnly)
            return (groups.at(0).size() == 4 || small(groups.at(0))) && small(groups.at(1))
                       ? monthOf(fullYear(groups.at(0)), groups.at(1).toInt())
                       : QDate();
        return small(groups.at(0)) && small(groups.at(1))
                   ? dayOf(today.year(), groups.at(0).toInt(), groups.at(1).toInt())
                   : QDate();
    }
    if (groups.size() == 3 && (groups.at(0).size() == 4 || small(groups.at(0))) &&
        small(groups.at(1)) && small(groups.at(2))) {
        // The day must exist even where only the month is kept: a month picker refuses 2024/02/30
        // too.
        const QDate day = dayOf(fullYear(groups.at(0)), groups.at(1).toInt(), groups.at(2).toInt());
        if (!day.isValid())
            return {};
        return monthOnly ? monthOf(day.year(), day.month()) : day;
    }
    return {};
}

QLineEdit *TDateBox::editor() const {
    return box_->findChild<QLineEdit *>();
}

bool TDateBox::monthOnly() const {
    return !box_->displayFormat().contains(QLatin1Char('d'));
}

// The filter on the application sees events of unrelated objects, which are turned away here. The
// calendar popup is a window of its own, so isAncestorOf answers false for it.
bool TDateBox::concerns(QObject *watched) const {
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && (widget == box_ || box_->isAncestorOf(widget));
}

void TDateBox::showTyped() {
    if (QLineEdit *edit = editor()) {
        // The picker must not read the digits as its own sections meanwhile.
        const QSignalBlocker quiet(edit);
        edit->setText(typed_);
        edit->setCursorPosition(int(typed_.size()));
    }
}

// Forgets the digits and writes the box's own date back in its display format, so the editor again
// holds text the picker can read.
void TDateBox::drop() {
    typed_.clear();
    if (QLineEdit *edit = editor()) {
        const QSignalBlocker quiet(edit);
        edit->setText(box_->locale().toString(box_->date(), box_->displayFormat()));
    }
}

// text must be a copy: Take passes typed_, which drop clears before the message needs the text.
// Dropping before ShowError also means that a focus loss caused by the message finds nothing left
// to take.
bool TDateBox::takeText(QString text) {
    const QDate date = Interpret(text, QDate::currentDate(), box_->date(), monthOnly());
    const bool inRange =
        date.isValid() && date >= box_->minimumDate() && date <= box_->maximumDate();
    drop();
    if (!inRange) {
        box_->setFocus();
        ShowError(caption_ + QStringLiteral("の日付が正しくありません（") + text.trimmed() +
                  QStringLiteral("）"));
        return false;
    }
    if (date != box_->date())
        box_->setDate(date);
    return true;
}

bool TDateBox::Take() {
    if (typed_.isEmpty())
        return true;
    return takeText(typed_);
}

bool TDateBox::eventFilter(QObject *watched, QEvent *event) {
    if (!concerns(watched))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The keys are seen before the window's own key handling (installed last, asked first),
        // so that an F-key acts on the date taken.
        qApp->installEventFilter(this);
        watchingKeys_ = true;
        break;
    case QEvent::FocusOut: {
        if (QApplication::focusWidget() && concerns(QApplication::focusWidget()))
            break; // within the picker
        // Switching to another window keeps the digits: neither branch below runs, and the next
        // FocusIn puts the key filter back.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::PopupFocusReason) {
            drop(); // the calendar opened: it chooses the date
        } else if (reason != Qt::ActiveWindowFocusReason && !typed_.isEmpty() && !Take()) {
            // Back into the box once the focus has settled where it was going.
            QTimer::singleShot(0, box_, [box = QPointer<QDateEdit>(box_)] {
                if (box)
                    box->setFocus();
            });
        }
        if (watchingKeys_) {
            qApp->removeEventFilter(this);
            watchingKeys_ = false;
        }
        break;
    }
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
        if (!typed_.isEmpty())
            drop(); // the arrows and the wheel step the date shown
        break;
    case QEvent::InputMethod: {
        const QString text = static_cast<QInputMethodEvent *>(event)->commitString();
        if (text.isEmpty())
            break;
        const QStringList groups = digitGroups(text);
        // A commit of digits alone is added like typed keys. Other text is read at once together
        // with the digits before it, so 2024 typed and then 年5月3日 committed gives 3 May 2024.
        if (groups.size() == 1 && groups.first().size() == text.size()) {
            typed_ += groups.first(); // full-width digits typed one by one
            showTyped();
        } else {
            takeText(typed_ + text);
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!QApplication::focusWidget() || !concerns(QApplication::focusWidget()))
            break;
        if (key->matches(QKeySequence::Paste)) {
            takeText(QApplication::clipboard()->text());
            return true;
        }
        const Qt::KeyboardModifiers mods =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const QString text = key->text();
        if (mods == Qt::NoModifier && text.size() == 1 && text.at(0).isDigit()) {
            // Ten digits are held at most and further ones are swallowed. Nine or ten digits fit
            // no reading and are refused when taken.
            if (typed_.size() < 10) {
                typed_ += QChar(u'0' + text.at(0).digitValue());
                showTyped();
            }
            return true;
        }
        if (typed_.isEmpty())
            break;
        switch (key->key()) {
        case Qt::Key_Backspace:
            typed_.chop(1);
            if (typed_.isEmpty())
                drop();
            else
                showTyped();
            return true;
        // The first Esc only gives up the digits; with typed_ empty, the next one is let through.
        case Qt::Key_Escape:
            drop();
            return true;
        // A modifier pressed alone must not take the digits, or Ctrl would end the typing before
        // the V of Ctrl+V arrives.
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            return false;
        default:
            // Any other key takes the digits first; a refused date keeps the key from acting.
            return !Take();
        }
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vornex
