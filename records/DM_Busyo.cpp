/*
 * Gives TMasterRec a single static field layout, shared by all records of this class, and the word
 * for its log.
 */
#include "DM_Busyo.h"

namespace vornex {

const TableDef &TBusyoRec::Def() {
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Code, kCodeBytes},
        {QStringLiteral("NAME"), FieldKind::Text, 12},
        {QStringLiteral("KANA"), FieldKind::Text, 20},
    };
    return def;
}

TBusyoRec::TBusyoRec(const QString &tableName)
    : TMasterRec(tableName, Def(), QStringLiteral("部署M")) {}

} // namespace vornex
