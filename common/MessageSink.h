#pragma once

#include <QString>

#include <memory>

namespace vornex {

// The kind of box the program shows. Information, error and warning boxes offer the single
// button Yes; a question offers Yes and No.
enum class MessageKind { Information, Error, Warning, Question };

// Where message boxes go. The program installs a sink of real QMessageBox dialogs
// (DialogMessageSink, beside the base windows); tests install a sink that records what would have
// been shown and answers questions from a script.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows the text and answers true when the user pressed Yes.
    virtual bool show(MessageKind kind, const QString &text) = 0;
};

// The sink the program uses now. Until one is installed, the text goes to stderr and questions
// answer No.
MessageSink &messageSink();

// Installs a sink and answers the one it replaced, so a test can put it back.
std::shared_ptr<MessageSink> setMessageSink(std::shared_ptr<MessageSink> sink);

} // namespace vornex
