#pragma once

// For the benchmarks that drive the program's real windows: the offscreen platform unless another
// is named, without the line it writes each time a window is raised, and the program's font.

#include <QApplication>
#include <QFont>

namespace vornex::sample {

// Before the QApplication is made: the offscreen platform unless QT_QPA_PLATFORM names one.
inline void UseOffscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

namespace detail {
inline QtMessageHandler platformHandler = nullptr;
// The offscreen platform cannot raise a window and says so each time a window is shown.
inline void quietRaise(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (platformHandler && !text.contains(QStringLiteral("does not support raise()")))
        platformHandler(type, context, text);
}
} // namespace detail

// Once the QApplication is made: the raise messages left out, the program's font.
inline void PrepareWindows() {
    detail::platformHandler = qInstallMessageHandler(detail::quietRaise);
    QApplication::setFont(QFont(QStringLiteral("IPAexGothic"), 10));
}

} // namespace vornex::sample
