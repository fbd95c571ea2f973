#pragma once

// What the clerk can change on an entry screen, box by box, to tell whether anything was typed
// since the record was loaded or the screen cleared.

#include <QStringList>

class QWidget;

namespace vornex {

// The values of every line edit (a number box by its value: it shows separators only while it
// does not have the focus), combo box and date box inside `panel`, `except` left out.
QStringList TypedValues(const QWidget *panel, const QWidget *except = nullptr);

} // namespace vornex
