#pragma once

// Answers every message box Yes while it lives, showing nothing: for driving a screen's save
// (its questions) without a clerk, in the screenshots and the benchmarks.

#include "MessageSink.h"

#include <memory>

namespace vornex::sample {

class ScopedYes {
public:
    ScopedYes() : previous_(setMessageSink(std::make_shared<Yes>())) {}
    ~ScopedYes() { setMessageSink(previous_); }
    ScopedYes(const ScopedYes &) = delete;
    ScopedYes &operator=(const ScopedYes &) = delete;

private:
    struct Yes final : MessageSink {
        bool show(MessageKind, const QString &) override { return true; }
    };
    std::shared_ptr<MessageSink> previous_;
};

} // namespace vornex::sample
