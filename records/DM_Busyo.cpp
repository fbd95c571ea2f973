#include "DM_Busyo.h"

#include "DM_Tokuisaki.h"
#include "JapaneseText.h"

namespace vornex {

namespace {

const QString kWord = QStringLiteral("部署M");

} // namespace

TBusyoRec::TBusyoRec(const QString &tableName) : TMstTblRec(tableName) {
    clearFields();
}

void TBusyoRec::setCODES(const QString &value) {
    codes_ = recfield::Code(value, kCodeBytes);
}
void TBusyoRec::setNAMES(const QString &value) {
    names_ = LeftBytes(value, kNameBytes);
}
void TBusyoRec::setKANAS(const QString &value) {
    kanas_ = LeftBytes(value, kKanaBytes);
}

void TBusyoRec::clearFields() {
    codes_.clear();
    names_.clear();
    kanas_.clear();
    ClearAuditFields();
}

bool TBusyoRec::RecRead(const QString &code, int history) {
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
        ReadAuditFields(rows);
    }
    recfield::LogRead(kWord, found, found ? codes_ : code);
    return found;
}

bool TBusyoRec::RecWrite() {
    Rec_del(codes_);
    CloseGuard close(TBL);
    TBL.setSql(recfield::InsertSql(
        TBLNM, {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("KANA")}));
    TBL.setParam(TBLNM + QStringLiteral("_CODE"), codes_);
    TBL.setParam(TBLNM + QStringLiteral("_NAME"), names_);
    TBL.setParam(TBLNM + QStringLiteral("_KANA"), kanas_);
    SetAuditParams(TBL);
    return recfield::RunInsert(TBL, kWord, codes_);
}

QString TBusyoRec::Code2Name(const QString &code) {
    CloseGuard close(TBL);
    return recfield::LiveName(TBL, TBLNM, TBLNM + QStringLiteral("_NAME"), code);
}

} // namespace vornex
