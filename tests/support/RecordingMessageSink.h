#pragma once

#include "MessageSink.h"

#include <QList>
#include <QString>

#include <deque>
#include <memory>

namespace vornex::test {

// Records every message box instead of showing it, and answers questions from a queue of
// prepared answers (No once the queue is empty). Installing it through the guard puts the
// previous sink back at the end of the test.
class RecordingMessageSink final : public MessageSink {
public:
    struct Shown {
        MessageKind kind;
        QString text;
    };

    bool show(MessageKind kind, const QString &text) override {
        shown.push_back({kind, text});
        if (kind != MessageKind::Question)
            return true;
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QList<Shown> shown;
    std::deque<bool> answers;
};

class ScopedRecordingSink {
public:
    ScopedRecordingSink()
        : sink_(std::make_shared<RecordingMessageSink>()), previous_(setMessageSink(sink_)) {}
    ~ScopedRecordingSink() { setMessageSink(previous_); }
    ScopedRecordingSink(const ScopedRecordingSink &) = delete;
    ScopedRecordingSink &operator=(const ScopedRecordingSink &) = delete;

    RecordingMessageSink *operator->() const { return sink_.get(); }
    RecordingMessageSink &operator*() const { return *sink_; }

private:
    std::shared_ptr<RecordingMessageSink> sink_;
    std::shared_ptr<MessageSink> previous_;
};

} // namespace vornex::test
