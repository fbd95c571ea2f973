/*
 * Builds the SQL and control flow for loading, saving and naming master rows from a table
 * definition, so a derived record supplies only data. A read fills the held fields and audit
 * columns; a save shifts the stored versions, checks that no live row remains, then inserts what
 * is held. Name look-ups leave the held fields alone but share the record's one statement, so each
 * closes it through a guard. Codes the column cannot hold count as not found when reading, but
 * raise an error when saving.
 */
#include "MasterRec.h"

#include "Common.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "DbError.h"
#include "RecordError.h"

namespace vornex {

TMasterRec::TMasterRec(const QString &tableName, const TableDef &def, const QString &word,
                       const QString &nameField)
    : TMstTblRec(tableName), fields_(def), word_(word), nameIndex_(def.indexOf(nameField)) {
    ClearAuditFields();
}

void TMasterRec::clearFields() {
    fields_.clear();
    ClearAuditFields();
}

// Clearing comes first, so a failed or empty read leaves a blank record rather than the previous
// row. NoteRead runs on both the empty-code and the normal path.
bool TMasterRec::RecRead(const QString &code, int history) {
    clearFields();
    DataSet rows;
    if (code.isEmpty()) {
        NoteRead(history, rows);
        return false;
    }
    {
        CloseGuard close(TBL);
        try {
            rows = SelectVersion(code, history);
        } catch (const db::DbError &e) {
            // Swallowing this error leaves rows empty, so the code below takes the ordinary
            // not-found path, log line included.
            if (!recfield::CannotMatch(e, QStringLiteral("_CODE")))
                throw;
        }
    }
    const bool found = !rows.isEmpty();
    if (found) {
        fields_.read(rows, TBLNM);
        ReadAuditFields(rows);
    }
    NoteRead(history, rows);
    WriteActionLogQuietly(QLatin1Char(' ') + word_ +
                          (found ? QStringLiteral("_読込OK[") : QStringLiteral("_読込ERROR[")) +
                          (found ? text(0) : code) + QLatin1Char(']'));
    return found;
}

bool TMasterRec::RecWrite() {
    lastError_.reset();
    const QString code = text(0);
    try {
        Rec_del(code);
    } catch (const db::DbError &e) {
        // The code is the one parameter of the shift: a code the column cannot hold is the
        // code field's fault, named as an insert's refusal would name it.
        if (e.kind() != db::DbErrorKind::UnstorableCharacter &&
            e.kind() != db::DbErrorKind::ValueTooLong)
            throw;
        db::DbErrorDetails details = e.details();
        details.offendingParameters = {Def().column(TBLNM, 0)};
        lastError_ = db::DbError(details);
        throw RecordError(*lastError_, TBLNM);
    }
    // Must follow the shift: until Rec_del has moved the live version into the history, an
    // ordinary re-save would still find its own live row here.
    EnsureNoneRegistered();
    if (!InsertRow(
            Def().insertSql(TBLNM), [&](db::Statement &s) { fields_.bind(s, TBLNM); }, true)) {
        // Either raises for a duplicate or falls through to false. The shift is already done by
        // then, so the caller must roll back or the code is left without a live row.
        RaiseIfRegisteredMeanwhile();
        return false;
    }
    WriteActionLogQuietly(QLatin1Char(' ') + word_ + QStringLiteral("_保存OK[") + code +
                          QLatin1Char(']'));
    return true;
}

// Built from the code held now, so setting another code changes the key.
QList<LiveKeyPart> TMasterRec::LiveKey() const {
    return {{QStringLiteral("_CODE"), Value(text(0))}};
}

QString TMasterRec::Code2Name(const QString &code) {
    CloseGuard close(TBL);
    TBL.setSql(QStringLiteral("SELECT ") + TBLNM + QLatin1Char('_') + Def().field(nameIndex_).name +
               QStringLiteral(" FROM ") + TBLNM + QStringLiteral("v") + QLatin1Char('\n') +
               QStringLiteral("WHERE ") + TBLNM + QStringLiteral("_CODE=:_CODE") +
               QLatin1Char('\n') + QStringLiteral("ORDER BY ") + TBLNM + QStringLiteral("_CODE"));
    // The code is bound as given, without the zero-fill of the setter: "7" is not turned into
    // "0007".
    TBL.setParam(QStringLiteral("_CODE"), code);
    DataSet rows;
    try {
        rows = TBL.open();
    } catch (const db::DbError &e) {
        if (!recfield::CannotMatch(e, QStringLiteral("_CODE")))
            throw;
        return QString();
    }
    return rows.isEmpty() ? QString() : rows.value(0, 0).toString();
}

QHash<QString, QString> TMasterRec::Code2Names(const QStringList &codes) {
    QStringList wanted;
    // Drops blanks and repeats: "0001", "", "0001", "0002" leaves two codes, bound as :_C0 and
    // :_C1.
    for (const QString &code : codes)
        if (!code.trimmed().isEmpty() && !wanted.contains(code))
            wanted << code;
    QHash<QString, QString> names;
    if (wanted.isEmpty())
        return names;
    QStringList params;
    for (qsizetype i = 0; i < wanted.size(); ++i)
        params << QStringLiteral(":_C%1").arg(i);
    const QString code = TBLNM + QStringLiteral("_CODE");
    CloseGuard close(TBL);
    TBL.setSql(QStringLiteral("SELECT ") + code + QStringLiteral(", ") + TBLNM + QLatin1Char('_') +
               Def().field(nameIndex_).name + QStringLiteral(" FROM ") + TBLNM +
               QStringLiteral("v") + QLatin1Char('\n') + QStringLiteral("WHERE ") + code +
               QStringLiteral(" IN (") + params.join(QStringLiteral(", ")) + QLatin1Char(')'));
    for (qsizetype i = 0; i < wanted.size(); ++i)
        TBL.setParam(QStringLiteral("_C%1").arg(i), wanted.at(i));
    DataSet rows;
    try {
        rows = TBL.open();
    } catch (const db::DbError &e) {
        // A code the column cannot hold matches nothing: the others one by one.
        if (e.kind() != db::DbErrorKind::ValueTooLong &&
            e.kind() != db::DbErrorKind::UnstorableCharacter)
            throw;
        // One unfit code fails the whole IN query, so each is asked separately; Code2Name answers
        // empty for the unfit one.
        for (const QString &one : std::as_const(wanted)) {
            const QString name = Code2Name(one);
            if (!name.isEmpty())
                names.insert(one, name);
        }
        return names;
    }
    for (int r = 0; r < rows.rowCount(); ++r)
        names.insert(rows.value(r, 0).toString(), rows.value(r, 1).toString());
    return names;
}

} // namespace vornex
