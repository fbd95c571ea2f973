#include "BillingClaim.h"

#include "DataModule.h"
#include "DbError.h"
#include "Statement.h"

namespace vornex {

const QString kBillingBusyMessage =
    QStringLiteral("他の端末で請求計算または請求書の発行を行っているため、終わるまで待ちましたが、"
                   "終わりませんでした。\n"
                   "何も変更していません。しばらく待ってから、もう一度やり直してください。");
const QString kBillingWaitingTitle =
    QStringLiteral("他の端末の請求計算が終わるのを待っています...");

namespace {

const QString kClaimKey = QStringLiteral("claim:billing");

// True when the claim is taken; false when there was no claim row to update.
bool update(db::Connection &connection) {
    db::Statement claim(connection,
                        QStringLiteral("UPDATE C30 SET C30_NUM = COALESCE(C30_NUM, 0) + 1\n"
                                       "WHERE C30_KEY = :KEY AND C30_HISTORY = 0"));
    claim.setParam(QStringLiteral("KEY"), kClaimKey);
    return claim.execute() > 0;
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
            if (!update(connection))
                create(connection);
            return waited;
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
