/*
 * Supplies the column layout of the radio-number master and hands it, with the log word and the
 * name column, to TMasterRec for the shared work.
 */
#include "DM_Musen.h"

namespace vornex {

const TableDef &TMusenRec::Def() {
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Code, kCodeBytes},
        {QStringLiteral("SYARYOU"), FieldKind::Text, 4},
        {QStringLiteral("BUSYO"), FieldKind::Code, 2},
        {QStringLiteral("KANA"), FieldKind::Text, 20},
    };
    return def;
}

TMusenRec::TMusenRec(const QString &tableName)
    : TMasterRec(tableName, Def(), QStringLiteral("無線M"), QStringLiteral("SYARYOU")) {}

} // namespace vornex
