#pragma once

// The journal a crash worker keeps of its work, one line per event, appended with a plain write
// so that a line is in the file the moment the call returns (the worker is killed, not the
// machine). The harness reads it back to know what each killed run had committed:
//
//   READY                             connected, about to work
//   NUM <counter> <number>            a number drawn from a counter ("07" reports, "08" vouchers)
//   BEGIN <kind> <key> <new> <old>    a save is about to commit; <new>/<old> the saved object's
//                                     state after and before it (no spaces inside)
//   DONE <kind> <key>                 the commit returned
//   END                               the worker finished its work and ends normally
//
// Kinds: R daily report, P payment voucher, C customer, B billing run, K carry-over, X backup.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace vornex::crash {

class Journal {
public:
    explicit Journal(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600)) {}
    ~Journal() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void write(const QStringList &fields) {
        const QByteArray line = fields.join(QLatin1Char(' ')).toUtf8() + '\n';
        // One write of a short line on an O_APPEND file: whole or not at all.
        [[maybe_unused]] const ssize_t written = ::write(fd_, line.constData(), line.size());
    }

private:
    int fd_ = -1;
};

struct Event {
    QString verb, kind, key, after, before;
};

inline QList<Event> ReadJournal(const QString &path) {
    QFile file(path);
    QList<Event> events;
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char(' '));
        if (f.isEmpty() || f.first().isEmpty())
            continue;
        events.append({f.value(0), f.value(1), f.value(2), f.value(3), f.value(4)});
    }
    return events;
}

} // namespace vornex::crash
