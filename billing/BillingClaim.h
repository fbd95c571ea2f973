#pragma once

// One billing run at a time across every PC on the database. The billing calculation, and the
// issue of invoices (which opens the customers' next invoices), take the claim in their own
// transaction before they read anything: they update one dedicated row of C30 (key
// "claim:billing", made on the first use), and the engine holds that row's lock until the
// transaction ends, whichever PC and program holds it. Another run waits for the lock (the
// connection's lock timeout) and tries again; its transaction reads committed data, so once it
// has the claim it sees everything the run before it committed, and finds nothing left to do
// that the other run has done.
//
// GUI-free; runs on the data module's connection (DM).

#include "Errors.h"

#include <QString>

#include <functional>

namespace vornex {

// Another PC held the claim for every wait.
class BillingBusy : public VornexError {
public:
    using VornexError::VornexError;
};

// "他の端末で請求計算または請求書の発行を行っています。…": the clerk's message of BillingBusy.
extern const QString kBillingBusyMessage;
// "他の端末の請求計算が終わるのを待っています...": what a waiting run shows.
extern const QString kBillingWaitingTitle;

// The number of lock waits before a run gives up: with the usual lock timeout of 5 seconds,
// about a minute.
inline constexpr int kBillingClaimWaits = 12;

// Takes the claim in the active transaction of DM->FDConnection1 (DM->FDTransaction1). When
// another transaction holds it, `waiting` is called (the clerk is told that another PC is
// billing) and the claim is tried again, up to `waits` waits; answers whether it had to wait.
// Throws BillingBusy with kBillingBusyMessage when the claim is still held after them, and
// db::DbError for any other database error.
bool TakeBillingClaim(const std::function<void()> &waiting = {}, int waits = kBillingClaimWaits);

} // namespace vornex
