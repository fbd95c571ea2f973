#pragma once

// The radio-numbered vehicle master record (M50): a radio number (the key), the vehicle
// number shown as the vehicle's name, its department and a reading. Reading, writing and the
// field rules are those of the customer record (DM_Tokuisaki.h) over M50_CODE, M50_SYARYOU,
// M50_BUSYO, M50_KANA; action-log word "無線M".

#include "TblRec.h"

#include <QString>

namespace vornex {

class TMusenRec : public TMstTblRec {
public:
    static constexpr int kCodeBytes = 3;
    static constexpr int kSyaryouBytes = 4;
    static constexpr int kKanaBytes = 20;
    static constexpr int kBusyoBytes = 2;

    // Callers pass "M50". The record starts cleared: a new vehicle created now by
    // DM->MyNameIs.
    explicit TMusenRec(const QString &tableName = QStringLiteral("M50"));

    // The radio number, the key: recfield::Code with width 3.
    const QString &MUSEN() const { return musen_; }
    void setMUSEN(const QString &value);
    // The vehicle number: first 4 bytes, not zero-filled.
    const QString &SYARYOU() const { return syaryou_; }
    void setSYARYOU(const QString &value);
    // First 20 bytes.
    const QString &KANAS() const { return kanas_; }
    void setKANAS(const QString &value);
    // The vehicle's department: recfield::Code with width 2.
    const QString &BUSYO() const { return busyo_; }
    void setBUSYO(const QString &value);

    // As TTokuisakiRec::RecRead; log " 無線M_読込OK[<MUSEN>]" / " 無線M_読込ERROR[<code>]".
    bool RecRead(const QString &code, int history);
    // As TTokuisakiRec::RecWrite; log " 無線M_保存OK[<MUSEN>]".
    bool RecWrite();
    // M50_SYARYOU (the vehicle number) of the live row of `code` as given; empty when none.
    QString Code2Name(const QString &code);

private:
    void clearFields();

    QString musen_;
    QString syaryou_;
    QString kanas_;
    QString busyo_;
};

} // namespace vornex
