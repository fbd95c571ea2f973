#pragma once

// The departure and arrival place master record (M40): a code, a reading and a name.
// Reading, writing and the name look-up are TMasterRec's (MasterRec.h); action-log word
// "発着地M".

#include "MasterRec.h"

#include <QString>

namespace vornex {

class THacyakuchiRec : public TMasterRec {
public:
    static constexpr int kCodeBytes = 4;

    // The fields of M40 in column order.
    static const TableDef &Def();

    // Callers pass "M40". The record starts cleared: a new row created now by
    // DM->MyNameIs. Code2Name answers M40_NAME.
    explicit THacyakuchiRec(const QString &tableName = QStringLiteral("M40"));
};

} // namespace vornex
