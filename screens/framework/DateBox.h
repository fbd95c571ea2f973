#pragma once

// TDateBox: dates typed as a clerk types them, into a date picker (QDateEdit) of any screen.
//
// Attached to a picker, it takes digits typed in one go: "20261201" (year, month, day),
// "261201" (the year's last two digits), "1201" (month and day of this year) or "5" / "15"
// (that day of the month shown); in a year-month picker "202612", "2612" or "12" (that month
// of this year). Full-width digits count as digits, and a text pasted or committed by the input
// method ("2024年02月30日", "2026/12/1") is read by its groups of digits. The digits show in the
// box while they are typed; Backspace takes one back, Esc drops them. They are taken when the
// box is left or any other key is pressed (Enter, Tab, an F-key: the key then does its work with
// the date taken). A date that does not exist or lies outside the picker's range is refused
// with a message naming the box ("入金日付の日付が正しくありません（2024年02月30日）"): the
// picker keeps its date, the key is not passed on and the focus stays in the box. The arrows,
// the wheel and the calendar work as before.

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

class QDateEdit;
class QLineEdit;

namespace vornex {

class TDateBox : public QObject {
    Q_OBJECT
public:
    // Attaches the digit entry to `box`, named `caption` in its message; the helper is a child
    // of the box and goes with it. Attaching twice answers the helper already attached.
    static TDateBox *Attach(QDateEdit *box, const QString &caption);
    // The helper attached to `box`, or null.
    static TDateBox *Of(const QDateEdit *box);

    // The date a typed text gives on `today` for a picker showing `shown` (`monthOnly`: a
    // picker of year and month, answering the first day of the month); an invalid date when the
    // text is no date.
    static QDate Interpret(const QString &text, const QDate &today, const QDate &shown,
                           bool monthOnly);

    // The digits typed and not yet taken; empty when none.
    QString Typed() const { return typed_; }
    // Takes the digits typed (nothing to do when none): the picker set to their date, or, for
    // no date, the message shown, the picker showing its own date again and the focus on it.
    // Answers false only for a refused date.
    bool Take();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDateBox(QDateEdit *box, const QString &caption);
    bool concerns(QObject *watched) const;
    bool monthOnly() const;
    // A whole text (pasted or from the input method) taken at once.
    bool takeText(QString text);
    void showTyped();
    // The picker shows its own date again; the typed digits are dropped.
    void drop();
    QLineEdit *editor() const;

    QDateEdit *box_;
    QString caption_;
    QString typed_;
    bool watchingKeys_ = false;
};

} // namespace vornex
