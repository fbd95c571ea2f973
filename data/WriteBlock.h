#pragma once

// Many row changes sent to the database as one statement: an EXECUTE BLOCK that reads the
// queued writes from one text blob and runs, for each in turn, the statement the write would
// run alone (the same SQL, its parameters replaced by the write's values). A save of a daily
// report with its lines and the writes of a billing run cost one statement (and its blob)
// instead of one per row.
//
// The kinds of write are fixed when the block is made: each a letter, the statement it runs
// alone with named parameters (":ICD"), those parameters in the order a write keeps its values
// and how each value is read back from the blob. The block is prepared on its first send and
// kept prepared for the next ones.
//
// A send is all or nothing: when one write fails, none of the batch stays written (the
// statement is undone as a whole; the caller's transaction goes on), the queue keeps every
// write and the failure names the write by its index.
//
// The blob: one line per write, its kind letter and its values separated by ";". Numbers in
// their shortest exact form, timestamps as "yyyy-MM-dd HH:mm:ss.zzz", dates "yyyy-MM-dd",
// texts as UTF-8 with "%", ";" and the line end written "%25", "%3B", "%0A"; an empty value is
// Null (a text: empty). It goes to the database as a text parameter (a VARCHAR up to 30,000
// bytes, which costs no round trip of its own, a blob beyond), so that the characters a Shift-JIS
// database keeps under other forms are sent as a statement of their own sends them.

#include "DbError.h"
#include "Statement.h"

#include "Value.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vornex::db {

class Connection;

class WriteBlock {
public:
    // How a value of a write is read from the blob inside the block.
    enum class Read {
        // UTF-8 text, the escapes undone; empty for an empty value.
        Text,
        // DOUBLE PRECISION; Null for an empty value.
        Number,
        // INTEGER; Null for an empty value.
        Integer,
        // TIMESTAMP; Null for an empty value.
        Stamp,
    };

    struct Kind {
        // Tells the kind in the blob: a printable ASCII letter, one per kind.
        char letter = 0;
        // The statement a write of this kind runs alone, with named parameters.
        QString sql;
        // Its parameters in the order a write keeps its values, and how each is read.
        QStringList names;
        QList<Read> reads;
    };

    struct Failure {
        // The write that failed, into the queue (0 when the database could not say).
        int index = 0;
        DbError error;
    };

    // `contextName` is the name of the transaction's context variable the block leaves the
    // index of a failed write in ("VORNEX_BILLING_WRITE").
    WriteBlock(Connection &connection, QList<Kind> kinds, const QString &contextName);

    // Queues a write of kind `kind` (an index into the kinds given) with its values, in the
    // order of the kind's names.
    void add(int kind, QList<Value> values);
    int size() const { return int(writes_.size()); }
    bool isEmpty() const { return writes_.isEmpty(); }
    void clear() { writes_.clear(); }
    int kindOf(int index) const { return writes_.at(index).kind; }
    const QList<Value> &valuesOf(int index) const { return writes_.at(index).values; }
    const Kind &kind(int kind) const { return kinds_.at(kind); }

    // Sends the queued writes in one statement, in the caller's transaction (the connection's
    // own, or a transaction of its own that commits at once when none is active), and empties
    // the queue. When one write failed, the database keeps none of them, the queue keeps them
    // all and the failure is answered.
    std::optional<Failure> send();
    // send() for a caller that writes record by record when the block is refused: on a failure
    // the queue is emptied and the answer is false.
    bool sendOrDrop() {
        if (send()) {
            clear();
            return false;
        }
        return true;
    }

    // The blob of the queued writes.
    QByteArray blob() const;
    // One value as the blob writes it.
    static QByteArray encoded(const Value &value);
    // The block's SQL (with the writes in a blob).
    const QString &sql() const { return blobBlock_.sql(); }

private:
    struct Write {
        int kind;
        QList<Value> values;
    };

    Connection &connection_;
    QList<Kind> kinds_;
    QString contextName_;
    // The same block over a VARCHAR of the writes (a send of up to 30,000 bytes) and over a
    // blob, each prepared on its first send.
    Statement block_;
    Statement blobBlock_;
    QList<Write> writes_;
};

} // namespace vornex::db
