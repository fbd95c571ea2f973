#pragma once

// The rows billing credits to a customer's invoice: the credit-sale lines of the daily reports
// (T11) and the payment lines (T20). Both carry the number of their report or voucher, the
// customer, an amount in yen, the closing date on which billing takes them (SDATE), the billing
// flag and the invoice they were put on; saving either one makes it wait for billing again and
// has the invoice it was on recomputed.

#include "TableDef.h"
#include "TblRec.h"

#include <QDate>
#include <QString>

#include <memory>

namespace vornex {

class TSeikyusyoRec;

class TBilledRec : public TTblRec {
public:
    // The report or voucher number (<table>_CODE).
    double CODES() const { return f_.get("CODE").toDouble(); }
    void setCODES(double value) { f_.set("CODE", value); }
    // Customer code: cut to 4 bytes, not zero-filled.
    QString M10_CODE() const { return f_.get("M10_CODE").toString(); }
    void setM10_CODE(const QString &value) { f_.set("M10_CODE", value); }
    // Fare or payment in yen.
    double AMOUNT() const { return f_.get("AMOUNT").toDouble(); }
    void setAMOUNT(double value) { f_.set("AMOUNT", value); }
    // The customer's closing date on which billing takes the row: the line's billing date, the
    // payment's settlement date.
    QDate SDATE() const { return f_.get("SDATE").toDate(); }
    void setSDATE(const QDate &value) { f_.set("SDATE", value); }
    // The billing flag as read; a write always stores 1 (waiting for billing).
    double SYSEIF() const { return f_.get("SYSEIF").toDouble(); }
    void setSYSEIF(double value) { f_.set("SYSEIF", value); }
    // The invoice the row was put on as read, 0 = none: the invoice a write has recomputed.
    double T40_CODE() const { return f_.get("T40_CODE").toDouble(); }
    void setT40_CODE(double value) { f_.set("T40_CODE", value); }

    ~TBilledRec() override;

protected:
    // `def` lives as long as the record (the class's static definition).
    TBilledRec(const QString &tableName, const TableDef &def);

    // Flags invoice `invoice` for recalculation through one invoice record, made when first
    // needed and kept for the record's later saves; false when the flag cannot be set (the
    // invoice record has written Error.SQL).
    bool reCall(double invoice);

    // A number of 0 is not a report or voucher: answers false and writes nothing. Otherwise
    // inserts `written` (the fields as the row stores them) as a new live row with SYSEIF 1.
    // A database error: Error.SQL, LastError(), false. Then, when T40_CODE is not 0, flags
    // that invoice for recalculation; when the flag cannot be set: false (LastError() empty;
    // the invoice record has written Error.SQL) and the caller rolls back. Success: the action
    // log line `logText`, true. With `insert` (prepared by the caller with the table's insert)
    // the row goes through that statement instead of the record's own.
    bool writeBilled(FieldValues written, const QString &logText, db::Statement *insert = nullptr);

    FieldValues f_;

private:
    std::unique_ptr<TSeikyusyoRec> invoices_;
};

} // namespace vornex
