#pragma once

#include <QString>

namespace vornex {

// Starts a program, or opens a document with the desktop's program for it. An empty folder
// means the executable's folder; a relative file name is relative to the current directory.
// With wait, returns when the started process has ended, keeping the event loop running so the
// screen stays responsive (callers disable what must not be pressed meanwhile). A missing file
// is reported to the clerk and nothing starts. Answers whether something was started.
// hidden has no meaning for a program without a window and is ignored on this platform for
// documents, which the desktop opens as it sees fit.
bool RunProgram(const QString &file, const QString &parameters, const QString &folder, bool hidden,
                bool wait);

// The parameters split as a command line would be: spaces separate, double quotes group.
QStringList splitParameters(const QString &parameters);

} // namespace vornex
