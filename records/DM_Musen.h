#pragma once

// The radio-numbered vehicle master record (M50): a radio number (the key), the vehicle
// number shown as the vehicle's name, its department and a reading.
// Reading, writing and the name look-up are TMasterRec's (MasterRec.h); action-log word
// "無線M".

#include "MasterRec.h"

#include <QString>

namespace vornex {

class TMusenRec : public TMasterRec {
public:
    static constexpr int kCodeBytes = 3;

    // The fields of M50 in column order.
    static const TableDef &Def();

    // Callers pass "M50". The record starts cleared: a new row created now by
    // DM->MyNameIs. Code2Name answers the vehicle number (M50_SYARYOU).
    explicit TMusenRec(const QString &tableName = QStringLiteral("M50"));

    // The radio number, the key: the code field (CODES), width 3.
    QString MUSEN() const { return CODES(); }
    void setMUSEN(const QString &value) { setCODES(value); }
    // The vehicle number: first 4 bytes, not zero-filled.
    QString SYARYOU() const { return text("SYARYOU"); }
    void setSYARYOU(const QString &value) { set("SYARYOU", value); }
    // The vehicle's department: recfield::Code with width 2.
    QString BUSYO() const { return text("BUSYO"); }
    void setBUSYO(const QString &value) { set("BUSYO", value); }
};

} // namespace vornex
