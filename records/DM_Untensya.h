#pragma once

// The driver master record (M30): a code, a name, its reading and the driver's department.
// Reading, writing and the name look-up are TMasterRec's (MasterRec.h); action-log word
// "運転者M".

#include "MasterRec.h"

#include <QString>

namespace vornex {

class TUntensyaRec : public TMasterRec {
public:
    static constexpr int kCodeBytes = 4;

    // The fields of M30 in column order.
    static const TableDef &Def();

    // Callers pass "M30". The record starts cleared: a new row created now by
    // DM->MyNameIs. Code2Name answers M30_NAME.
    explicit TUntensyaRec(const QString &tableName = QStringLiteral("M30"));

    // The driver's department: recfield::Code with width 2.
    QString M20_CODE() const { return text("M20_CODE"); }
    void setM20_CODE(const QString &value) { set("M20_CODE", value); }
};

} // namespace vornex
