/*
 * Turns the boxes of a panel into a flat list of strings, line edits first, then combo boxes, then
 * date boxes, so that two calls can be compared as lists.
 */
#include "TypedValues.h"

#include "BaseMst.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace vornex {

QStringList TypedValues(const QWidget *panel, const QWidget *except) {
    QStringList values;
    for (const QLineEdit *box : panel->findChildren<QLineEdit *>()) {
        if (box == except)
            continue;
        // Text that does not parse to an amount is kept as typed, so a half-typed number counts
        // too.
        const auto *number = qobject_cast<const TNumberEdit *>(box);
        values << (number && number->parsed() == TNumberEdit::Parsed::Amount
                       ? QString::number(number->value(), 'f', number->decimals())
                       : box->text());
    }
    for (const QComboBox *box : panel->findChildren<QComboBox *>())
        values << QString::number(box->currentIndex());
    for (const QDateEdit *box : panel->findChildren<QDateEdit *>())
        values << box->date().toString(Qt::ISODate);
    return values;
}

} // namespace vornex
