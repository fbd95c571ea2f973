#pragma once

// The writes of a billing run, queued while the run works on its books and sent to the
// database together: one statement (an EXECUTE BLOCK reading the queued writes from one blob,
// db::WriteBlock) per send, whatever the number of invoices, lines and payments. Each queued write
// is the row change a statement of its own would make (the same SQL runs inside the block), so the
// rows written are those of the invoice record's rules.
//
// A send is all or nothing: when one write fails, none of the batch stays written, and the
// failure names the write (its index, kind and the SQL and values it would have run alone).

#include "DbError.h"
#include "Statement.h"
#include "WriteBlock.h"

#include "Value.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vornex {

class BillingWrites {
public:
    enum class Kind {
        // The stored versions of an invoice one step into history.
        Shift,
        // A new live invoice row.
        Insert,
        // The recalculation flag of a customer's invoices after a date, with a note.
        FlagLater,
        // The recalculation flag of one live invoice.
        FlagOne,
        // A customer's live credit-sale lines of a closing date onto an invoice.
        AssignLines,
        // A customer's payments of a closing date onto an invoice (history rows as well).
        AssignPayments,
    };

    struct Failure {
        int index = 0;
        Kind kind = Kind::Shift;
        db::DbError error;
    };

    // `register_` is the T40_REGISTER of the invoices inserted.
    BillingWrites(db::Connection &connection, const QString &register_);

    void shift(double code);
    // The invoice columns in the order of the invoice record's insert (its fields, then
    // T40_SYSINFO, T40_CREATES, T40_CREATER); `logLine` goes to the action log once written.
    void insert(double code, const QDate &date, const QString &customer, double kuri, double nyuu,
                double uri, bool calc, bool print, bool reprint, const QString &sysinfo,
                const QDateTime &creates, const QString &creater, const QString &logLine);
    void flagLater(const QString &customer, const QDate &date, const QString &note);
    void flagOne(double code);
    void assign(Kind kind, const QString &customer, const QDateTime &closing, double invoice);

    int size() const { return int(writes_.size()); }
    bool isEmpty() const { return writes_.isEmpty(); }

    // Sends the queued writes in one statement and empties the queue. When every write was
    // made, their action-log lines are written and nothing is answered. When one failed, the
    // database keeps none of them, the queue keeps them all and the failure is answered.
    std::optional<Failure> send();
    // The customer the failed write was for (assignments, inserts and the flags of a
    // customer's later invoices), else empty.
    QString customerOf(const Failure &failure) const;
    // The invoice number the failed write was for (history shifts, inserts, single flags and
    // assignments), else 0.
    double invoiceOf(const Failure &failure) const;
    // Writes the report of `failure` to Error.SQL: the SQL the failed write runs and its values.
    void logFailure(const Failure &failure) const;

private:
    struct Write {
        Kind kind;
        QList<Value> values;
        QString logLine;
    };
    void add(Kind kind, QList<Value> values, const QString &logLine = QString());

    db::WriteBlock block_;
    QString register_;
    QList<Write> writes_;
};

} // namespace vornex
