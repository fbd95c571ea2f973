/*
 * Hands TMasterRec the static layout of a place; the reading stands before the name here, unlike
 * in the layout of TBusyoRec.
 */
#include "DM_Hacyakuchi.h"

namespace vornex {

const TableDef &THacyakuchiRec::Def() {
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Code, kCodeBytes},
        {QStringLiteral("KANA"), FieldKind::Text, 20},
        {QStringLiteral("NAME"), FieldKind::Text, 40},
    };
    return def;
}

THacyakuchiRec::THacyakuchiRec(const QString &tableName)
    : TMasterRec(tableName, Def(), QStringLiteral("発着地M")) {}

} // namespace vornex
