#pragma once

// Input as a clerk gives it, for the widget tests of the screens: digits and Latin letters typed
// key by key, Japanese committed by the input method, keys on the box that has the focus.

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace vornex::test {

// Types into a box, focus first, no Enter: digits and Latin letters key by key, anything else as
// the input method hands it over (one committed string). The box is emptied first.
inline void typeInto(QLineEdit *box, const QString &text) {
    box->setFocus();
    box->clear();
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(box, text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

// A key on the box that has the focus.
inline void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

} // namespace vornex::test
