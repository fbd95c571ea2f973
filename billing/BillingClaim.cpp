#include "BillingClaim.h"

#include "DataModule.h"
#include "DbError.h"
#include "Statement.h"

#include <optional>

namespace vornex {

const QString kBillingBusyMessage =
    QStringLiteral("他の端末で請求計算または請求書の発行を行っているため、終わるまで待ちましたが、"
                   "終わりませんでした。\n"
                   "何も変更していません。しばらく待ってから、もう一度やり直してください。");
const QString kBillingWaitingTitle =
    QStringLiteral("他の端末の請求計算が終わるのを待っています...");

namespace {

const QString kClaimKey = QStringLiteral("claim:billing");

struct Counts {
    std::optional<double> before; // the count of runs as committed before the update
    std::optional<double> after;  // the count this run wrote; nothing without a claim row
};

// Takes the claim, in one statement: the count of runs is read as committed, then raised by
// one, which waits for another transaction's lock on the row.
Counts update(db::Connection &connection) {
    db::Statement claim(connection,
                        QStringLiteral("EXECUTE BLOCK (K VARCHAR(40) = :KEY)\n"
                                       "RETURNS (BEFORE_N DOUBLE PRECISION, AFTER_N DOUBLE "
                                       "PRECISION)\n"
                                       "AS\n"
                                       "BEGIN\n"
                                       "  SELECT C30_NUM FROM C30 WHERE C30_KEY = ::K AND "
                                       "C30_HISTORY = 0 INTO ::BEFORE_N;\n"
                                       "  UPDATE C30 SET C30_NUM = COALESCE(C30_NUM, 0) + 1\n"
                                       "   WHERE C30_KEY = ::K AND C30_HISTORY = 0\n"
                                       "   RETURNING C30_NUM INTO ::AFTER_N;\n"
                                       "  SUSPEND;\n"
                                       "END"));
    claim.setParam(QStringLiteral("KEY"), kClaimKey);
    const DataSet rows = claim.open();
    Counts counts;
    if (rows.isEmpty())
        return counts;
    if (!rows.value(0, 0).isNull())
        counts.before = rows.value(0, 0).toDouble();
    if (!rows.value(0, 1).isNull())
        counts.after = rows.value(0, 1).toDouble();
    return counts;
}

// The claim row, made in the run's transaction: until it commits, the new row itself keeps
// another run's insert (the unique key) and update waiting.
void create(db::Connection &connection) {
    db::Statement insert(connection,
                         QStringLiteral("INSERT INTO C30 (C30_KEY, C30_KBN, C30_NUM, C30_HINT) "
                                        "VALUES (:KEY, 'billing', 1, :HINT)"));
    insert.setParam(QStringLiteral("KEY"), kClaimKey);
    insert.setParam(QStringLiteral("HINT"), QStringLiteral("請求計算の排他制御"));
    insert.execute();
}

} // namespace

bool TakeBillingClaim(const std::function<void()> &waiting, int waits) {
    db::Connection &connection = DM->FDConnection1;
    bool waited = false;
    for (int attempt = 0;; ++attempt) {
        try {
            // A run that committed between the reading and the update held the claim while
            // this run waited for it (the engine lets the update go on once it has committed).
            const Counts counts = update(connection);
            if (!counts.after) {
                create(connection);
                return waited;
            }
            return waited || !counts.before || *counts.after != *counts.before + 1;
        } catch (const db::DbError &e) {
            // A lock wait that ran out, a conflict with the run that has just committed, or the
            // row made by another run at the same moment: another run has or had the claim.
            if (!e.isConflict() && e.kind() != db::DbErrorKind::DuplicateKey) {
                DM->SqlLogOutput(e, e.message());
                throw;
            }
            if (attempt >= waits)
                throw BillingBusy(kBillingBusyMessage);
        }
        waited = true;
        if (waiting)
            waiting();
    }
}

} // namespace vornex
