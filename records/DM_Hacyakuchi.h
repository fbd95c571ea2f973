#pragma once

// The departure and arrival place master record (M40), whose codes also serve as customers'
// districts. Reading, writing and the field rules are those of the customer record
// (DM_Tokuisaki.h) over M40_CODE, M40_KANA, M40_NAME; action-log word "発着地M".

#include "TblRec.h"

#include <QString>

namespace vornex {

class THacyakuchiRec : public TMstTblRec {
public:
    static constexpr int kCodeBytes = 4;
    static constexpr int kKanaBytes = 20;
    static constexpr int kNameBytes = 40;

    // Callers pass "M40". The record starts cleared: a new place created now by DM->MyNameIs.
    explicit THacyakuchiRec(const QString &tableName = QStringLiteral("M40"));

    // recfield::Code with width 4.
    const QString &CODES() const { return codes_; }
    void setCODES(const QString &value);
    // First 20 bytes.
    const QString &KANAS() const { return kanas_; }
    void setKANAS(const QString &value);
    // First 40 bytes.
    const QString &NAMES() const { return names_; }
    void setNAMES(const QString &value);

    // As TTokuisakiRec::RecRead; log " 発着地M_読込OK[<CODES>]" / " 発着地M_読込ERROR[<code>]".
    bool RecRead(const QString &code, int history);
    // As TTokuisakiRec::RecWrite; log " 発着地M_保存OK[<CODES>]".
    bool RecWrite();
    // M40_NAME of the live row of `code` as given; empty when none.
    QString Code2Name(const QString &code);

private:
    void clearFields();

    QString codes_;
    QString kanas_;
    QString names_;
};

} // namespace vornex
