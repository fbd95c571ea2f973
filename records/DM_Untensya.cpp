#include "DM_Untensya.h"

#include "DM_Tokuisaki.h"
#include "JapaneseText.h"

namespace vornex {

namespace {

const QString kWord = QStringLiteral("運転者M");

} // namespace

TUntensyaRec::TUntensyaRec(const QString &tableName) : TMstTblRec(tableName) {
    clearFields();
}

void TUntensyaRec::setCODES(const QString &value) {
    codes_ = recfield::Code(value, kCodeBytes);
}
void TUntensyaRec::setNAMES(const QString &value) {
    names_ = LeftBytes(value, kNameBytes);
}
void TUntensyaRec::setKANAS(const QString &value) {
    kanas_ = LeftBytes(value, kKanaBytes);
}
void TUntensyaRec::setM20_CODE(const QString &value) {
    m20Code_ = recfield::Code(value, kBusyoBytes);
}

void TUntensyaRec::clearFields() {
    codes_.clear();
    names_.clear();
    kanas_.clear();
    m20Code_.clear();
    ClearAuditFields();
}

bool TUntensyaRec::RecRead(const QString &code, int history) {
    clearFields();
    if (code.isEmpty())
        return false;
    DataSet rows;
    {
        CloseGuard close(TBL);
        rows = recfield::ReadVersion(TBL, TBLNM, code, history);
    }
    const bool found = !rows.isEmpty();
    if (found) {
        const auto text = [&](const char *field) {
            return rows.value(0, QString(TBLNM + QLatin1Char('_') + QLatin1String(field)))
                .toString();
        };
        setCODES(text("CODE"));
        setNAMES(text("NAME"));
        setKANAS(text("KANA"));
        setM20_CODE(text("M20_CODE"));
        ReadAuditFields(rows);
    }
    recfield::LogRead(kWord, found, found ? codes_ : code);
    return found;
}

bool TUntensyaRec::RecWrite() {
    Rec_del(codes_);
    CloseGuard close(TBL);
    TBL.setSql(recfield::InsertSql(TBLNM, {QStringLiteral("CODE"), QStringLiteral("NAME"),
                                           QStringLiteral("KANA"), QStringLiteral("M20_CODE")}));
    TBL.setParam(TBLNM + QStringLiteral("_CODE"), codes_);
    TBL.setParam(TBLNM + QStringLiteral("_NAME"), names_);
    TBL.setParam(TBLNM + QStringLiteral("_KANA"), kanas_);
    TBL.setParam(TBLNM + QStringLiteral("_M20_CODE"), m20Code_);
    SetAuditParams(TBL);
    return recfield::RunInsert(TBL, kWord, codes_);
}

QString TUntensyaRec::Code2Name(const QString &code) {
    CloseGuard close(TBL);
    return recfield::LiveName(TBL, TBLNM, TBLNM + QStringLiteral("_NAME"), code);
}

} // namespace vornex
