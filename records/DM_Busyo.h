#pragma once

// The department master record (M20). Reading, writing and the field rules are those of the
// customer record (DM_Tokuisaki.h) over M20_CODE, M20_NAME, M20_KANA; action-log word "部署M".

#include "TblRec.h"

#include <QString>

namespace vornex {

class TBusyoRec : public TMstTblRec {
public:
    static constexpr int kCodeBytes = 2;
    static constexpr int kNameBytes = 12;
    static constexpr int kKanaBytes = 20;

    // Callers pass "M20". The record starts cleared: a new department created now by
    // DM->MyNameIs.
    explicit TBusyoRec(const QString &tableName = QStringLiteral("M20"));

    // recfield::Code with width 2.
    const QString &CODES() const { return codes_; }
    void setCODES(const QString &value);
    // First 12 bytes.
    const QString &NAMES() const { return names_; }
    void setNAMES(const QString &value);
    // First 20 bytes.
    const QString &KANAS() const { return kanas_; }
    void setKANAS(const QString &value);

    // As TTokuisakiRec::RecRead; log " 部署M_読込OK[<CODES>]" / " 部署M_読込ERROR[<code>]".
    bool RecRead(const QString &code, int history);
    // As TTokuisakiRec::RecWrite; log " 部署M_保存OK[<CODES>]".
    bool RecWrite();
    // M20_NAME of the live row of `code` as given; empty when none.
    QString Code2Name(const QString &code);

private:
    void clearFields();

    QString codes_;
    QString names_;
    QString kanas_;
};

} // namespace vornex
