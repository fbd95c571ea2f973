#pragma once

#include "Common.h"
#include "Errors.h"
#include "Sjis.h"

#include <QDialog>
#include <QFile>
#include <QStringList>

#include <functional>

namespace vornex::test {

// The lines of the program's action log without their time stamps ("yyyy-mm-dd hh:nn:ss ").
inline QStringList actionLogLines() {
    QFile file(programFile(QStringLiteral("action.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    const QStringList raw = fromSjis(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : raw) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line.mid(20);
    }
    return lines;
}

// A screen for the menu's buttons: shown modally like a real one, it runs `whileOpen` while it
// is on screen and then closes itself, or fails with `failure` while open.
class ProbeScreen : public QDialog {
public:
    explicit ProbeScreen(QWidget *parent) : QDialog(parent) {}

    std::function<void()> whileOpen;
    QString failure;
    int opened = 0;

    int exec() override {
        ++opened;
        if (!failure.isEmpty()) {
            show();
            throw VornexError(failure);
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (whileOpen)
                    whileOpen();
                accept();
            },
            Qt::QueuedConnection);
        return QDialog::exec();
    }
};

} // namespace vornex::test
