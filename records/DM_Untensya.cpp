/*
 * Hands TMasterRec a static column table that must outlive the records and keep the code first,
 * because the base takes field 0 as the key.
 */
#include "DM_Untensya.h"

namespace vornex {

const TableDef &TUntensyaRec::Def() {
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Code, kCodeBytes},
        {QStringLiteral("NAME"), FieldKind::Text, 10},
        {QStringLiteral("KANA"), FieldKind::Text, 20},
        {QStringLiteral("M20_CODE"), FieldKind::Code, 2},
    };
    return def;
}

TUntensyaRec::TUntensyaRec(const QString &tableName)
    : TMasterRec(tableName, Def(), QStringLiteral("運転者M")) {}

} // namespace vornex
