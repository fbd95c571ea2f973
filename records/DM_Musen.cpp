#include "DM_Musen.h"

#include "DM_Tokuisaki.h"
#include "JapaneseText.h"

namespace vornex {

namespace {

const QString kWord = QStringLiteral("無線M");

} // namespace

TMusenRec::TMusenRec(const QString &tableName) : TMstTblRec(tableName) {
    clearFields();
}

void TMusenRec::setMUSEN(const QString &value) {
    musen_ = recfield::Code(value, kCodeBytes);
}
void TMusenRec::setSYARYOU(const QString &value) {
    syaryou_ = LeftBytes(value, kSyaryouBytes);
}
void TMusenRec::setKANAS(const QString &value) {
    kanas_ = LeftBytes(value, kKanaBytes);
}
void TMusenRec::setBUSYO(const QString &value) {
    busyo_ = recfield::Code(value, kBusyoBytes);
}

void TMusenRec::clearFields() {
    musen_.clear();
    syaryou_.clear();
    kanas_.clear();
    busyo_.clear();
    ClearAuditFields();
}

bool TMusenRec::RecRead(const QString &code, int history) {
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
        setMUSEN(text("CODE"));
        setSYARYOU(text("SYARYOU"));
        setKANAS(text("KANA"));
        setBUSYO(text("BUSYO"));
        ReadAuditFields(rows);
    }
    recfield::LogRead(kWord, found, found ? musen_ : code);
    return found;
}

bool TMusenRec::RecWrite() {
    Rec_del(musen_);
    CloseGuard close(TBL);
    TBL.setSql(recfield::InsertSql(TBLNM, {QStringLiteral("CODE"), QStringLiteral("SYARYOU"),
                                           QStringLiteral("BUSYO"), QStringLiteral("KANA")}));
    TBL.setParam(TBLNM + QStringLiteral("_CODE"), musen_);
    TBL.setParam(TBLNM + QStringLiteral("_SYARYOU"), syaryou_);
    TBL.setParam(TBLNM + QStringLiteral("_BUSYO"), busyo_);
    TBL.setParam(TBLNM + QStringLiteral("_KANA"), kanas_);
    SetAuditParams(TBL);
    return recfield::RunInsert(TBL, kWord, musen_);
}

QString TMusenRec::Code2Name(const QString &code) {
    CloseGuard close(TBL);
    return recfield::LiveName(TBL, TBLNM, TBLNM + QStringLiteral("_SYARYOU"), code);
}

} // namespace vornex
