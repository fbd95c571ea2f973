#include "DM_Hacyakuchi.h"

#include "DM_Tokuisaki.h"
#include "JapaneseText.h"

namespace vornex {

namespace {

const QString kWord = QStringLiteral("発着地M");

} // namespace

THacyakuchiRec::THacyakuchiRec(const QString &tableName) : TMstTblRec(tableName) {
    clearFields();
}

void THacyakuchiRec::setCODES(const QString &value) {
    codes_ = recfield::Code(value, kCodeBytes);
}
void THacyakuchiRec::setKANAS(const QString &value) {
    kanas_ = LeftBytes(value, kKanaBytes);
}
void THacyakuchiRec::setNAMES(const QString &value) {
    names_ = LeftBytes(value, kNameBytes);
}

void THacyakuchiRec::clearFields() {
    codes_.clear();
    kanas_.clear();
    names_.clear();
    ClearAuditFields();
}

bool THacyakuchiRec::RecRead(const QString &code, int history) {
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
        setKANAS(text("KANA"));
        setNAMES(text("NAME"));
        ReadAuditFields(rows);
    }
    recfield::LogRead(kWord, found, found ? codes_ : code);
    return found;
}

bool THacyakuchiRec::RecWrite() {
    Rec_del(codes_);
    CloseGuard close(TBL);
    TBL.setSql(recfield::InsertSql(
        TBLNM, {QStringLiteral("CODE"), QStringLiteral("KANA"), QStringLiteral("NAME")}));
    TBL.setParam(TBLNM + QStringLiteral("_CODE"), codes_);
    TBL.setParam(TBLNM + QStringLiteral("_KANA"), kanas_);
    TBL.setParam(TBLNM + QStringLiteral("_NAME"), names_);
    SetAuditParams(TBL);
    return recfield::RunInsert(TBL, kWord, codes_);
}

QString THacyakuchiRec::Code2Name(const QString &code) {
    CloseGuard close(TBL);
    return recfield::LiveName(TBL, TBLNM, TBLNM + QStringLiteral("_NAME"), code);
}

} // namespace vornex
