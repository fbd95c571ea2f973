#pragma once

#include <QString>

#include <stdexcept>

namespace vornex {

// The error the program raises for failures a clerk should read: the message is Japanese text
// meant for ShowError.
class VornexError : public std::runtime_error {
public:
    explicit VornexError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace vornex
