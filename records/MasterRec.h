#pragma once

// The five master records (customers M10, departments M20, drivers M30, places M40, radio
// vehicles M50) on one base: each is its table definition, its action-log word and its typed
// accessors; reading, writing and the name look-up are the same for all.
//
// A master record holds one version of one master row. RecRead loads a version by code and
// history number (0 = live); RecWrite pushes every stored version of the code one step into
// the history (Rec_del) and inserts the fields held as the new live row, inside the transaction
// the caller opened (DM->FDTransaction1); a screen's save calls EnsureUnchanged (TblRec.h)
// before RecWrite, the live version being the one RecRead of version 0 noted; Code2Name answers the
// name of a live code. Fields are set through the definition's rules (TableDef), so a record never
// holds a value its column cannot take by width.
//
// A character that Shift-JIS holds but the database's SJIS_0208 does not (NEC specials such as
// "①", IBM extensions such as "髙") survives the setters and is refused by the database when
// written: RecWrite then raises a RecordError (a db::DbError of kind UnstorableCharacter that
// names the field) after writing Error.SQL, and the caller rolls back.
//
// Not for use from several threads; DM must be installed for the whole life of a record.

#include "TableDef.h"
#include "TblRec.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace vornex {

class TMasterRec : public TMstTblRec {
public:
    // `def` lives as long as the program (each class's static definition); its first field is
    // the code. `word` names the master in action-log lines ("部署M"); `nameField` is the field
    // Code2Name answers.
    TMasterRec(const QString &tableName, const TableDef &def, const QString &word,
               const QString &nameField = QStringLiteral("NAME"));

    const TableDef &Def() const { return fields_.def(); }

    // The fields every master has by these names: the code (the first field; digits are
    // zero-filled to its width), the name (NAME) and its reading (KANA), each cut to its
    // width in Shift-JIS bytes. A master without such a field reads it empty and ignores its
    // setter (the vehicle master has no NAME).
    QString CODES() const { return text(0); }
    void setCODES(const QString &value) { set(0, value); }
    QString NAMES() const { return text("NAME"); }
    void setNAMES(const QString &value) { set("NAME", value); }
    QString KANAS() const { return text("KANA"); }
    void setKANAS(const QString &value) { set("KANA", value); }

    // Field `name` (as in the definition, "NAME"), for screens that bind widgets to fields.
    // An unknown name reads as Null and is not set.
    Value Field(const QString &name) const { return fields_.get(name); }
    void SetField(const QString &name, const Value &value) { fields_.set(name, value); }

    // Clears the record (a new row created now by DM->MyNameIs); an empty code answers false
    // at once. Otherwise reads version `history` of `code` ("SELECT * FROM <table> WHERE
    // <table>_CODE=:_CODE and <table>_HISTORY=:_HISTORY"), every field through its rule and
    // the audit fields. A code the column cannot match (too long, a character the database
    // cannot hold) is not found. Action log " <word>_読込OK[<code read>]" or
    // " <word>_読込ERROR[<code>]". Other database errors reach the caller.
    bool RecRead(const QString &code, int history);
    // Rec_del(code), then the insert of the fields and the audit columns. A database error is
    // written to Error.SQL and kept as LastError(); an UnstorableCharacter error is raised as
    // a RecordError naming the field; a duplicate of a live row another PC registered while this
    // insert waited raises SaveConflict (RaiseIfRegisteredMeanwhile); any other answers false.
    // Success: action log " <word>_保存OK[<code>]", true.
    bool RecWrite();
    // The name field of the live row of `code` (view <table>v) as given; empty when none or
    // when the column cannot match the code. Other database errors reach the caller.
    QString Code2Name(const QString &code);
    // The names of several live codes with one SELECT: code -> name for the codes found (a
    // blank or unknown code is left out). Database errors reach the caller.
    QHash<QString, QString> Code2Names(const QStringList &codes);

protected:
    // The code.
    QList<LiveKeyPart> LiveKey() const override;
    QString text(int index) const { return fields_.at(index).toString(); }
    void set(int index, const Value &value) { fields_.set(index, value); }
    // By field name, for the accessors of the record classes.
    QString text(const char *name) const { return fields_.get(QLatin1String(name)).toString(); }
    void set(const char *name, const Value &value) { fields_.set(QLatin1String(name), value); }
    void clearFields();

private:
    FieldValues fields_;
    const QString word_;
    const int nameIndex_;
};

} // namespace vornex
