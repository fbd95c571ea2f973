#include "BilledRec.h"

#include "Common.h"
#include "DM_Seikyusyo.h"

namespace vornex {

TBilledRec::TBilledRec(const QString &tableName, const TableDef &def)
    : TTblRec(tableName), f_(def) {}

TBilledRec::~TBilledRec() = default;

bool TBilledRec::reCall(double invoice) {
    if (!invoices_)
        invoices_ = std::make_unique<TSeikyusyoRec>(QStringLiteral("T40"));
    return invoices_->SetReCall(invoice);
}

bool TBilledRec::writeBilled(FieldValues written, const QString &logText, db::Statement *insert) {
    lastError_.reset();
    if (CODES() == 0)
        return false;
    // Waits to be billed again, on whatever invoice billing picks.
    written.set("SYSEIF", 1);
    const auto bind = [&](db::Statement &s) { written.bind(s, TBLNM); };
    if (!(insert ? InsertRowWith(*insert, bind) : InsertRow(f_.def().insertSql(TBLNM), bind)))
        return false;
    // The invoice the row was on must be recomputed without it; a row saved while that
    // invoice keeps its old sum would bill the fare, or credit the payment, twice.
    if (T40_CODE() != 0 && !reCall(T40_CODE()))
        return false;
    WriteActionLogQuietly(logText);
    return true;
}

} // namespace vornex
