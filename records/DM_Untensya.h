#pragma once

// The driver master record (M30). Reading, writing and the field rules are those of the
// customer record (DM_Tokuisaki.h) over M30_CODE, M30_NAME, M30_KANA, M30_M20_CODE; action-log
// word "運転者M".

#include "TblRec.h"

#include <QString>

namespace vornex {

class TUntensyaRec : public TMstTblRec {
public:
    static constexpr int kCodeBytes = 4;
    static constexpr int kNameBytes = 10;
    static constexpr int kKanaBytes = 20;
    static constexpr int kBusyoBytes = 2;

    // Callers pass "M30". The record starts cleared: a new driver created now by
    // DM->MyNameIs.
    explicit TUntensyaRec(const QString &tableName = QStringLiteral("M30"));

    // recfield::Code with width 4.
    const QString &CODES() const { return codes_; }
    void setCODES(const QString &value);
    // First 10 bytes.
    const QString &NAMES() const { return names_; }
    void setNAMES(const QString &value);
    // First 20 bytes.
    const QString &KANAS() const { return kanas_; }
    void setKANAS(const QString &value);
    // The driver's department: recfield::Code with width 2.
    const QString &M20_CODE() const { return m20Code_; }
    void setM20_CODE(const QString &value);

    // As TTokuisakiRec::RecRead; log " 運転者M_読込OK[<CODES>]" / " 運転者M_読込ERROR[<code>]".
    bool RecRead(const QString &code, int history);
    // As TTokuisakiRec::RecWrite; log " 運転者M_保存OK[<CODES>]".
    bool RecWrite();
    // M30_NAME of the live row of `code` as given; empty when none.
    QString Code2Name(const QString &code);

private:
    void clearFields();

    QString codes_;
    QString names_;
    QString kanas_;
    QString m20Code_;
};

} // namespace vornex
