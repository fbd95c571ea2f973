/*
 * Holds the current sink in one shared slot; messageSink fills it with the stderr fallback
 * whenever it finds it empty.
 */
#include "MessageSink.h"

#include <cstdio>
#include <utility>

namespace vornex {

namespace {

class StderrMessageSink final : public MessageSink {
public:
    bool show(MessageKind, const QString &text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return false;
    }
};

std::shared_ptr<MessageSink> &installedSink() {
    static std::shared_ptr<MessageSink> sink;
    return sink;
}

} // namespace

MessageSink &messageSink() {
    auto &sink = installedSink();
    if (!sink)
        sink = std::make_shared<StderrMessageSink>();
    return *sink;
}

std::shared_ptr<MessageSink> setMessageSink(std::shared_ptr<MessageSink> sink) {
    // Null when no sink was installed or used before; putting that null back makes the next
    // messageSink call create a fallback.
    auto previous = installedSink();
    installedSink() = std::move(sink);
    return previous;
}

} // namespace vornex
