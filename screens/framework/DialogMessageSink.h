#pragma once

#include "MessageSink.h"

namespace vornex {

// Shows message boxes with QMessageBox: centred on the active window, Japanese captions,
// buttons "はい(&Y)" and "いいえ(&N)". The program installs it at its start (setMessageSink);
// until then the common library's default writes the texts to stderr.
class DialogMessageSink final : public MessageSink {
public:
    bool show(MessageKind kind, const QString &text) override;
};

} // namespace vornex
