#pragma once

// The department master record (M20): a code, a name and its reading.
// Reading, writing and the name look-up are TMasterRec's (MasterRec.h); action-log word
// "部署M".

#include "MasterRec.h"

#include <QString>

namespace vornex {

class TBusyoRec : public TMasterRec {
public:
    static constexpr int kCodeBytes = 2;

    // The fields of M20 in column order.
    static const TableDef &Def();

    // Callers pass "M20". The record starts cleared: a new row created now by
    // DM->MyNameIs. Code2Name answers M20_NAME.
    explicit TBusyoRec(const QString &tableName = QStringLiteral("M20"));
};

} // namespace vornex
