#pragma once

#include <QString>

#include <memory>

namespace vornex {

// The kind of box the program shows. Information, error and warning boxes offer the single
// button Yes; a question offers Yes and No.
enum class MessageKind { Information, Error, Warning, Question };

// Where message boxes go. The program shows real QMessageBox dialogs; tests install a sink
// that records what would have been shown and answers questions from a script.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows the text and answers true when the user pressed Yes.
    virtual bool show(MessageKind kind, const QString &text) = 0;
};

// The sink the program uses now. Until one is installed, a QMessageBox sink is used when a
// QApplication exists, and otherwise the text goes to stderr and questions answer No.
MessageSink &messageSink();

// Installs a sink and answers the one it replaced, so a test can put it back.
std::shared_ptr<MessageSink> setMessageSink(std::shared_ptr<MessageSink> sink);

// Shows message boxes with QMessageBox: centred on the active window, Japanese captions,
// buttons "はい(&Y)" and "いいえ(&N)".
class DialogMessageSink final : public MessageSink {
public:
    bool show(MessageKind kind, const QString &text) override;
};

} // namespace vornex
