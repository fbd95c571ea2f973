/*
 * Shows one modal message box per call, its icon and title chosen by the kind of message, and
 * answers whether it was closed with yes. A question offers yes and no; the other kinds have the
 * yes button alone.
 */
#include "DialogMessageSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vornex {

bool DialogMessageSink::show(MessageKind kind, const QString &text) {
    QMessageBox box(QApplication::activeWindow());
    switch (kind) {
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("情報"));
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("エラー"));
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("警告"));
        break;
    case MessageKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("確認"));
        break;
    }
    box.setText(text);
    QPushButton *yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    if (kind == MessageKind::Question) {
        QPushButton *no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        box.setEscapeButton(no);
    } else {
        // Esc counts as the escape button: it answers false for a question, but true for the other
        // kinds, where yes is the only button.
        box.setEscapeButton(yes);
    }
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace vornex
