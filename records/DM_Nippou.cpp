/*
 * Stores and reads a daily report: its header, its lines and, together with them, the driver's
 * work-schedule day. A save pushes the stored version into history and inserts the fields as the
 * new live row; replacing or moving lines also flags the invoices they were on for recalculation.
 * TNippouSaveWrites queues all of that in one block and answers false when it cannot, so that the
 * caller can save record by record. ReadDay comes before Write, because it notes whether the day
 * had a live row. The helpers in trnrec serve both ways of saving and the yearly archiving;
 * transactions belong to the caller.
 */
#include "DM_Nippou.h"

#include "Calc45.h"
#include "Common.h"
#include "DM_Kinmu.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "Errors.h"
#include "JapaneseText.h"
#include "WriteBlock.h"

#include <QList>

#include <algorithm>

#include <cmath>
#include <stdexcept>

namespace vornex {

// --- Shared helpers ----------------------------------------------------------------------------

namespace trnrec {

namespace {

// VornexError carries its text as a QString, so it is taken from message(); what() of other
// exceptions is read as UTF-8.
QString messageOf(const std::exception &error) {
    if (const auto *own = dynamic_cast<const VornexError *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// Frees a statement's prepared form when a step ends, also by an exception.
class Unprepare {
public:
    // Holds a reference, so the statement must outlive the guard.
    explicit Unprepare(db::Statement &statement) : statement_(statement) {}
    ~Unprepare() { statement_.unprepare(); }
    Unprepare(const Unprepare &) = delete;
    Unprepare &operator=(const Unprepare &) = delete;

private:
    db::Statement &statement_;
};

} // namespace

// Rounds to a whole number for log lines and messages. The limit of 9.0e18 stays below the 64-bit
// maximum of about 9.22e18; larger values, infinities and NaN are formatted as doubles without
// decimals instead.
QString WholeText(double value) {
    if (std::isfinite(value) && std::fabs(value) < 9.0e18)
        return QString::number(RoundToInt(value));
    return QString::number(value, 'f', 0);
}

// Does not return. The statement is logged first, while it still holds the SQL and parameters that
// failed; the error raised then has three lines: title, class name of the cause, message of the
// cause.
void RaiseLogged(db::Statement &statement, const QString &title, const std::exception &error) {
    DM->SqlLogOutput(statement, messageOf(error));
    throw VornexError(title + QLatin1Char('\n') + TTblRec::errorClassName(error) +
                      QLatin1Char('\n') + messageOf(error));
}

// The cause is built but not thrown itself: it gives the class name and text for the same
// three-line form as RaiseLogged. No statement is at hand here, so nothing is logged.
void RaiseReCallFailed(const QString &title, double invoice) {
    const VornexError cause(QStringLiteral("請求データの再計算指示に失敗しました[") +
                            WholeText(invoice) + QLatin1Char(']'));
    throw VornexError(title + QLatin1Char('\n') + TTblRec::errorClassName(cause) +
                      QLatin1Char('\n') + cause.message());
}

// `before` is the condition shared by both statements and must use the parameter :key. The copy
// takes the live rows that meet it, the delete takes the live and history rows, so older versions
// are dropped without being archived.
void ArchiveAndPurge(db::Statement &statement, const TableDef &def, const QString &table,
                     const QString &before, const QDate &key, const QString &archiveTitle,
                     const char *operation) {
    const QString archiveSql = def.archiveSql(table, before + QStringLiteral(" and ") + table +
                                                         QStringLiteral("_HISTORY=0"));
    const QString deleteSql =
        QStringLiteral("DELETE FROM ") + table + QStringLiteral("\nWHERE ") + before;
    // Tested before the first statement runs: copy and delete belong to one transaction, so that a
    // failing delete can be rolled back together with the copy.
    if (!DM || !DM->FDTransaction1.isActive())
        throw std::logic_error(std::string(operation) +
                               " runs only inside the caller's transaction (DM->FDTransaction1)");
    {
        // The inner block ends the copy's prepared form before the same statement object receives
        // the delete.
        Unprepare close(statement);
        statement.setSql(archiveSql);
        statement.setParam(QStringLiteral("key"), DateParam(key));
        // Here a database error alone gets the archive title; other exceptions pass on unchanged.
        // The delete below wraps every std::exception.
        try {
            statement.execute();
        } catch (const db::DbError &e) {
            RaiseLogged(statement, archiveTitle, e);
        }
    }
    Unprepare close(statement);
    try {
        statement.setSql(deleteSql);
        statement.setParam(QStringLiteral("key"), DateParam(key));
        statement.execute();
    } catch (const std::exception &e) {
        RaiseLogged(statement, QStringLiteral("レコード削除エラー"), e);
    }
}

// Further condition for ArchiveAndPurge: a line stays while its live invoice is dated on :key or
// later. With a key of 1 April, a March line on an invoice of 10 April is neither copied nor
// deleted.
QString NotOnALaterInvoice(const QString &table) {
    return QStringLiteral("\nand not exists (SELECT 1 FROM T40 i WHERE i.T40_CODE = %1.%1_T40_CODE "
                          "and i.T40_HISTORY = 0 and i.T40_DATE >= :key)")
        .arg(table);
}

namespace {

using Read = db::WriteBlock::Read;

// Tells the write block how to read each kind of field back. Flags travel as integers, and both
// date kinds as time stamps.
Read readOf(FieldKind kind) {
    switch (kind) {
    case FieldKind::Code:
    case FieldKind::Text:
        return Read::Text;
    case FieldKind::Integer:
    case FieldKind::Flag:
        return Read::Integer;
    case FieldKind::Currency:
    case FieldKind::Number:
        return Read::Number;
    case FieldKind::Date:
    case FieldKind::DateOrNone:
        return Read::Stamp;
    }
    // Reached by a value outside the enumeration alone; the switch names its kinds without a
    // default.
    return Read::Text;
}

} // namespace

// The insert of a record's new live row (TableDef::insertSql): its fields, then the audit
// columns SetAuditParams sets.
db::WriteBlock::Kind InsertKind(char letter, const TableDef &def, const QString &table) {
    // names and reads run in parallel: the entry at one position of reads tells how the parameter
    // at that position of names is read. Append to both together.
    db::WriteBlock::Kind kind{letter, def.insertSql(table), {}, {}};
    for (int i = 0; i < def.size(); ++i) {
        kind.names << def.column(table, i);
        kind.reads << readOf(def.field(i).kind);
    }
    // Of the four audit columns, the creation time is a time stamp and the others are texts.
    for (const char *audit : {"_REGISTER", "_SYSINFO", "_CREATES", "_CREATER"}) {
        kind.names << table + QLatin1String(audit);
        kind.reads << (qstrcmp(audit, "_CREATES") == 0 ? Read::Stamp : Read::Text);
    }
    return kind;
}

// The history step of TTblRec::Rec_del(number).
QString ShiftByCodeSql(const QString &t) {
    // The highest version moves first, so that each row steps onto a number already free: with
    // versions 0, 1 and 2, 2 becomes 3, then 1 becomes 2, then 0 becomes 1, leaving 0 for the new
    // row.
    return QStringLiteral("update ") + t + QStringLiteral("\nset ") + t +
           QStringLiteral("_HISTORY = ") + t + QStringLiteral("_HISTORY+1\nwhere ") + t +
           QStringLiteral("_CODE = :ICD\norder by ") + t + QStringLiteral("_HISTORY desc;");
}

// The values of an insert as `bind` sets them on the insert's statement, in the kind's order.
// Raises what the binding raises (a text too long under RefuseCutTexts).
QList<Value> InsertValues(const db::WriteBlock::Kind &kind,
                          const std::function<void(db::Statement &)> &bind) {
    // This statement is not executed. It serves to pass the values through the same binding as a
    // single insert, so cutting and conversion come out the same in the block.
    db::Statement statement(DM->FDConnection1, kind.sql);
    bind(statement);
    QList<Value> values;
    values.reserve(kind.names.size());
    // Read back by name in the kind's order, whatever order `bind` set them in.
    for (const QString &name : kind.names)
        values << statement.param(name);
    return values;
}

} // namespace trnrec

using trnrec::WholeText;

// --- TNippouHederRec -------------------------------------------------------------------------

const TableDef &TNippouHederRec::Def() {
    // ZEI is a column like the others, but its value is recomputed from ZEI_CNT on reading and
    // before writing.
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Number},
        {QStringLiteral("DATE"), FieldKind::Date},
        {QStringLiteral("MUSEN"), FieldKind::Text, kMusenBytes},
        {QStringLiteral("SYARYOU"), FieldKind::Text, kSyaryouBytes},
        {QStringLiteral("UNNTENN"), FieldKind::Text, kUnntennBytes},
        {QStringLiteral("SOUKOU"), FieldKind::Number},
        {QStringLiteral("JISYA"), FieldKind::Number},
        {QStringLiteral("JOSYA_CNT"), FieldKind::Number},
        {QStringLiteral("JIGO_CNT"), FieldKind::Number},
        {QStringLiteral("JO_NINNZUU"), FieldKind::Number},
        {QStringLiteral("ZEI_CNT"), FieldKind::Number},
        {QStringLiteral("NENRYOU"), FieldKind::Number},
        {QStringLiteral("MISYUU"), FieldKind::Number},
        {QStringLiteral("GENSYUU"), FieldKind::Number},
        {QStringLiteral("GOUKEI"), FieldKind::Number},
        {QStringLiteral("ZEI"), FieldKind::Number},
        {QStringLiteral("KOUSOKU"), FieldKind::Number},
    };
    return def;
}

TNippouHederRec::TNippouHederRec(const QString &tableName) : TTblRec(tableName) {
    clearFields();
}

// The rate is fetched from the settings at each call, so a changed rate or rounding rule shows the
// next time a report is read or written, not just for new ones.
double TNippouHederRec::TaxOf(double count) {
    const double zei = DM->Setting(ctl::Zei);
    // The product in ten-thousandths of a yen first, so that 8.4 x 3 (25.200000000000003 as a
    // double) is 25.2 yen and is not raised to 26 by the round-up setting.
    const std::int64_t units = recfield::CurrencyFromYen(zei * count);
    // For the example above, 252,000 units reach Calc45, which rounds as the setting says; the
    // result is turned back into yen.
    return recfield::YenFromCurrency(Calc45(units));
}

// The argument is ignored: the tax follows from ZEI_CNT, so that count must be set before this is
// called. Callers pass 0 as a filler.
void TNippouHederRec::setZEI(double) {
    f_.set("ZEI", TaxOf(ZEI_CNT()));
}

// The tax is derived after the clearing, so it is computed from the cleared count and not from the
// previous report's.
void TNippouHederRec::clearFields() {
    f_.clear();
    setZEI(0);
    ClearAuditFields();
}

// The number 0 runs no statement and writes no log line, yet the empty read is noted for the later
// check of the live version. A report not found leaves the record cleared, without the number
// asked for.
bool TNippouHederRec::RecRead(double number, int history) {
    clearFields();
    DataSet rows;
    if (number == 0) {
        NoteRead(history, rows);
        return false;
    }
    {
        // The query is closed at the end of this block; the rows are used after it.
        CloseGuard close(TBL);
        rows = SelectVersion(number, history);
    }
    const bool found = !rows.isEmpty();
    if (found) {
        f_.read(rows, TBLNM);
        setZEI(0); // the stored tax is not kept
        ReadAuditFields(rows);
    }
    NoteRead(history, rows);
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 運転日報H_読込OK[") : QStringLiteral(" 運転日報H_読込ERROR[")) +
        WholeText(number) + QLatin1Char(']'));
    return found;
}

QList<LiveKeyPart> TNippouHederRec::LiveKey() const {
    return {{QStringLiteral("_CODE"), Value(CODES())}};
}

// The number held so far is passed along, and the answer replaces it. If the draw raises, the
// record keeps its old number.
void TNippouHederRec::GetNewCode() {
    setCODES(DrawNumber(QStringLiteral("07"), CODES()));
}

// Answers false for the number 0 before touching anything. When the insert fails, the history step
// has already been made, so the caller must roll back to get the live row again.
bool TNippouHederRec::RecWrite() {
    lastError_.reset();
    if (CODES() == 0)
        return false;
    // The tax first: a count it cannot take leaves the stored report untouched.
    setZEI(0);
    // Has to precede the insert: it moves the stored live row out of version 0, which the new row
    // takes.
    Rec_del(CODES());

    if (!InsertRow(Def().insertSql(TBLNM), [&](db::Statement &s) { f_.bind(s, TBLNM); }))
        return false;
    WriteActionLogQuietly(QStringLiteral(" 運転日報H_保存OK[") + WholeText(CODES()) +
                          QLatin1Char(']'));
    return true;
}

// The header goes by its own report date. Invoices play no part here, unlike for the lines, so a
// header can be purged while a line of it stays.
bool TNippouHederRec::OldDataDel(const QDate &key) {
    trnrec::ArchiveAndPurge(TBL, Def(), TBLNM, TBLNM + QStringLiteral("_DATE<:key"), key,
                            QStringLiteral("日報ヘッダー年間データ移行エラー"),
                            "TNippouHederRec::OldDataDel");
    return true;
}

// --- TNippouDetailRec ------------------------------------------------------------------------

const TableDef &TNippouDetailRec::Def() {
    // A line archived without a ticket number or remark keeps an empty text.
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Number},
        {QStringLiteral("NO"), FieldKind::Number},
        {QStringLiteral("M10_CODE"), FieldKind::Text, kM10CodeBytes},
        {.name = QStringLiteral("TIKETTO"), .bytes = kTikettoBytes, .archiveNull = "''"},
        {QStringLiteral("M40_FCD"), FieldKind::Text, kPlaceCodeBytes},
        {QStringLiteral("M40_FNAME"), FieldKind::Text, kPlaceNameBytes},
        {QStringLiteral("M40_TCD"), FieldKind::Text, kPlaceCodeBytes},
        {QStringLiteral("M40_TNAME"), FieldKind::Text, kPlaceNameBytes},
        {QStringLiteral("AMOUNT"), FieldKind::Number},
        {.name = QStringLiteral("BIKOU"), .bytes = kBikouBytes, .archiveNull = "''"},
        {QStringLiteral("SDATE"), FieldKind::Date},
        {QStringLiteral("SYSEIF"), FieldKind::Integer},
        {QStringLiteral("T40_CODE"), FieldKind::Number},
        {QStringLiteral("KOUSOKU"), FieldKind::Number},
    };
    return def;
}

// A line starts with the number 0 until RecRead or ReadLines gives it one.
TNippouDetailRec::TNippouDetailRec(const QString &tableName) : TBilledRec(tableName, Def()) {
    clearFields(0);
}

// Keeps the line number through the clearing, so that an empty entry row still knows its place in
// the report.
void TNippouDetailRec::clearFields(double line) {
    f_.clear();
    setNOS(line);
    ClearAuditFields();
}

// The record carries the requested line number even when nothing is found. For the report number 0
// it is cleared and numbered without a query or a log line.
bool TNippouDetailRec::RecRead(double number, double line, int history) {
    clearFields(line);
    if (number == 0)
        return false;
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(
            QStringLiteral("SELECT * FROM T11\n"
                           "WHERE T11_CODE=:_CODE and T11_NO=:_NO and T11_HISTORY=:_HISTORY\n"
                           "ORDER BY T11_CODE,T11_NO,T11_HISTORY"));
        TBL.setParam(QStringLiteral("_CODE"), number);
        TBL.setParam(QStringLiteral("_NO"), line);
        TBL.setParam(QStringLiteral("_HISTORY"), history);
        rows = TBL.open();
    }
    const bool found = !rows.isEmpty();
    if (found) {
        f_.read(rows, TBLNM);
        ReadAuditFields(rows);
    }
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 運転日報D_読込OK[") : QStringLiteral(" 運転日報D_読込ERROR[")) +
        WholeText(number) + QLatin1Char('/') + WholeText(line) + QLatin1Char(']'));
    return found;
}

// Writes this line alone, with no shared insert statement; WriteLines is the way for several.
bool TNippouDetailRec::RecWrite() {
    return writeLine(nullptr);
}

// The stored row is on no invoice, whatever the record holds. The change is made on a copy, so the
// record's own T40_CODE still names the invoice the line came from.
bool TNippouDetailRec::writeLine(db::Statement *insert) {
    FieldValues written = f_;
    written.set("T40_CODE", 0.0);
    return writeBilled(written,
                       QStringLiteral(" 運転日報D_保存OK[") + WholeText(CODES()) +
                           QLatin1Char('/') + WholeText(NOS()) + QLatin1Char(']'),
                       insert);
}

// Answers the index of the first line not written, or -1 when all were or the list is empty. The
// lines before that index are already stored, so the caller rolls back.
int TNippouDetailRec::WriteLines(const QList<TNippouDetailRec *> &lines) {
    if (lines.isEmpty())
        return -1;
    // One insert serves all lines, built for the table of the first; the list must therefore hold
    // records of one table.
    db::Statement insert(DM->FDConnection1, Def().insertSql(lines.first()->TBLNM));
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!lines.at(i)->writeLine(&insert))
            return int(i);
    return -1;
}

int TNippouDetailRec::ReadLines(double number, int history,
                                const QList<TNippouDetailRec *> &lines) {
    // Done before the test for 0, so that every record is cleared and numbered even when nothing
    // is read. Lines missing in the table keep this state.
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines.at(i)->clearFields(double(i + 1));
    if (number == 0 || lines.isEmpty())
        return 0;
    TNippouDetailRec &first = *lines.first();
    DataSet rows;
    {
        CloseGuard close(first.TBL);
        first.TBL.setSql(QStringLiteral("SELECT * FROM T11\n"
                                        "WHERE T11_CODE=:_CODE and T11_HISTORY=:_HISTORY\n"
                                        "ORDER BY T11_CODE,T11_NO,T11_HISTORY"));
        first.TBL.setParam(QStringLiteral("_CODE"), number);
        first.TBL.setParam(QStringLiteral("_HISTORY"), history);
        rows = first.TBL.open();
    }
    const int noColumn = rows.columnIndex(first.TBLNM + QStringLiteral("_NO"));
    int found = 0;
    int last = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const double no = rows.value(r, noColumn).toDouble();
        // Counted before the row can be skipped, so that the caller learns of lines beyond its
        // list.
        last = std::max(last, int(no));
        const qsizetype index = qsizetype(no) - 1;
        if (no != std::floor(no) || index < 0 || index >= lines.size())
            continue;
        TNippouDetailRec &line = *lines.at(index);
        line.f_.read(rows, line.TBLNM, r);
        line.ReadAuditFields(rows, r);
        ++found;
    }
    WriteActionLogQuietly(QStringLiteral(" 運転日報D_読込OK[") + WholeText(number) +
                          QStringLiteral("/%1行]").arg(found));
    return last;
}

// Before the lines go into history, every invoice they are on is flagged for recalculation, since
// its sum no longer matches. A failure in either step raises, and the caller's rollback takes back
// the flags already set.
bool TNippouDetailRec::Rec_del(double number) {
    QList<double> invoices;
    {
        // The invoice numbers are collected first and the query closed, because TBL is not free
        // for other work while it is open.
        CloseGuard close(TBL);
        try {
            TBL.setSql(QStringLiteral("select T11_T40_CODE from T11V\n"
                                      "where T11_CODE = :ICD and T11_CODE<>0\n"
                                      "order by T11_CODE;"));
            TBL.setParam(QStringLiteral("ICD"), number);
            const DataSet rows = TBL.open();
            for (int r = 0; r < rows.rowCount(); ++r) {
                const double invoice = double(rows.value(r, 0).toInt64());
                // 0 means the line is on no invoice. An invoice carrying two lines is listed twice
                // and flagged twice, which leaves the same flag.
                if (invoice != 0)
                    invoices << invoice;
            }
        } catch (const std::exception &e) {
            trnrec::RaiseLogged(TBL, QStringLiteral("履歴作成エラー"), e);
        }
    }
    for (double code : std::as_const(invoices)) {
        // The invoice record has written Error.SQL; a report must not go without its invoices
        // being recomputed.
        if (!reCall(code))
            trnrec::RaiseReCallFailed(QStringLiteral("履歴作成エラー"), code);
    }
    return TTblRec::Rec_del(number);
}

// Lines go by SDATE, and those on an invoice dated on or after the key are held back from both the
// copy and the delete.
bool TNippouDetailRec::OldDataDel(const QDate &key) {
    trnrec::ArchiveAndPurge(
        TBL, Def(), TBLNM,
        TBLNM + QStringLiteral("_SDATE<:key") + trnrec::NotOnALaterInvoice(TBLNM), key,
        QStringLiteral("日報明細年間データ移行エラー"), "TNippouDetailRec::OldDataDel");
    return true;
}

// --- Names of the codes checked --------------------------------------------------------------

QHash<QString, QHash<QString, QString>> MasterNames(const QHash<QString, QStringList> &codes) {
    // The answer maps table to code to name. Blank codes are not asked for, and a code without a
    // row is simply absent, so callers must test for it.
    QHash<QString, QHash<QString, QString>> names;
    QStringList selects;
    QList<std::pair<QString, QString>> params;
    QStringList tables = codes.keys();
    // The key order of a QHash is not fixed; sorting gives the same SQL text for the same request.
    tables.sort();
    for (const QString &table : std::as_const(tables)) {
        QStringList wanted;
        for (const QString &code : codes.value(table))
            if (!code.trimmed().isEmpty() && !wanted.contains(code))
                wanted << code;
        if (wanted.isEmpty())
            continue;
        QStringList marks;
        for (const QString &code : std::as_const(wanted)) {
            // Numbered across all tables, because the joined statement has one set of parameters:
            // two codes of the first table take C0 and C1, the first of the next takes C2.
            const QString name = QStringLiteral("C%1").arg(params.size());
            marks << QLatin1Char(':') + name;
            params.append({name, code});
        }
        // The casts give each SELECT the same three column types, as the UNION ALL joins code and
        // name columns of different widths.
        selects << QStringLiteral("SELECT CAST('%1' AS VARCHAR(8)), CAST(%1_CODE AS VARCHAR(40)), "
                                  "CAST(%2 AS VARCHAR(200)) FROM %1v WHERE %1_CODE IN (%3)")
                       .arg(table, TMstTblRec::nameColumn(table), marks.join(QStringLiteral(", ")));
    }
    if (selects.isEmpty())
        return names;
    db::Statement statement(DM->FDConnection1, selects.join(QStringLiteral("\nUNION ALL\n")));
    for (const auto &[name, code] : std::as_const(params))
        statement.setParam(name, code);
    DataSet rows;
    try {
        rows = statement.open();
    } catch (const db::DbError &e) {
        // A code the database cannot take as a parameter empties the whole answer, also for the
        // other tables; callers see it as no names found. Other errors reach the caller.
        if (e.kind() != db::DbErrorKind::ValueTooLong &&
            e.kind() != db::DbErrorKind::UnstorableCharacter)
            throw;
        return {};
    }
    for (int r = 0; r < rows.rowCount(); ++r)
        names[rows.value(r, 0).toString()].insert(rows.value(r, 1).toString(),
                                                  rows.value(r, 2).toString());
    return names;
}

// --- TNippouSaveWrites ----------------------------------------------------------------------

namespace {

using Read = db::WriteBlock::Read;

// The kinds of write of a daily report's save, in the order of the block's kinds.
enum SaveKind {
    // These values index the list saveKinds returns, so a kind added or moved here must be added
    // or moved there too.
    HeaderShift,
    HeaderInsert,
    DayShift,
    DayInsert,
    FlagLinesInvoices,
    LinesShift,
    FlagInvoice,
    LineInsert,
    DayNoneRegistered,
};

QList<db::WriteBlock::Kind> saveKinds(const QString &header, const QString &day,
                                      const QString &lines) {
    // The history step of TKinmuDataRec::Rec_del, the flag of TSeikyusyoRec::SetReCall, and
    // that flag for every invoice a live line of the report is on (TNippouDetailRec::Rec_del).
    const QString dayShift = TKinmuDataRec::shiftSql(QStringLiteral("T30"));
    // Touches the live version of one invoice; used for the invoice a line record still names in
    // memory.
    const QString flagOne =
        QStringLiteral("UPDATE T40 SET T40_CALC=1\nWHERE T40_CODE=:_CODE and T40_HISTORY=0");
    const QString flagLines =
        QStringLiteral("UPDATE T40 SET T40_CALC=1\nWHERE T40_HISTORY=0 and T40_CODE IN "
                       "(SELECT %1_T40_CODE FROM %1 WHERE %1_CODE = :ICD and %1_CODE<>0 "
                       "and %1_HISTORY = 0 and %1_T40_CODE<>0)")
            .arg(lines);
    // A day read without a live row: after its history step, a row pushed into history is one
    // another PC registered meanwhile, and the statement fails (the day's EnsureUnchanged tells
    // it when the records then save one by one).
    const QString noneRegistered =
        QStringLiteral("IF (EXISTS(SELECT 1 FROM T30 WHERE T30_M30_CODE = :KEYWORD1 AND "
                       "T30_DATE = :KEYWORD2 AND T30_HISTORY = 1)) THEN "
                       "EXECUTE STATEMENT 'SELECT 1/0 FROM RDB$DATABASE'");
    return {
        {'H', trnrec::ShiftByCodeSql(header), {QStringLiteral("ICD")}, {Read::Number}},
        trnrec::InsertKind('h', TNippouHederRec::Def(), header),
        {'W',
         dayShift,
         {QStringLiteral("KEYWORD1"), QStringLiteral("KEYWORD2")},
         {Read::Text, Read::Stamp}},
        trnrec::InsertKind('w', TKinmuDataRec::Def(), day),
        {'R', flagLines, {QStringLiteral("ICD")}, {Read::Number}},
        {'D', trnrec::ShiftByCodeSql(lines), {QStringLiteral("ICD")}, {Read::Number}},
        {'F', flagOne, {QStringLiteral("_CODE")}, {Read::Number}},
        trnrec::InsertKind('d', TNippouDetailRec::Def(), lines),
        {'V',
         noneRegistered,
         {QStringLiteral("KEYWORD1"), QStringLiteral("KEYWORD2")},
         {Read::Text, Read::Stamp}},
    };
}

} // namespace

TNippouSaveWrites::TNippouSaveWrites() = default;

TNippouSaveWrites::~TNippouSaveWrites() = default;

// False means nothing was stored and the caller should save through the records' own RecWrite,
// which also reports the exact error. True means header, day and lines are written in the caller's
// transaction.
bool TNippouSaveWrites::Write(TNippouHederRec &header, TKinmuDataRec &day,
                              const QList<TNippouDetailRec *> &lines) {
    // Clears errors of an earlier attempt, as RecWrite does at its start.
    header.lastError_.reset();
    day.lastError_.reset();
    for (TNippouDetailRec *line : lines)
        line->lastError_.reset();
    // What the records' RecWrite would not write is left to them.
    if (header.CODES() == 0 || day.M30_CODE().isEmpty())
        return false;
    for (const TNippouDetailRec *line : lines)
        if (line->CODES() == 0)
            return false;
    const QString linesTable = lines.isEmpty() ? QStringLiteral("T11") : lines.first()->TBLNM;
    const Tables tables{header.TBLNM, day.TBLNM, linesTable};
    // The block is kept between saves so that it need not be prepared again; another set of table
    // names calls for a new one.
    if (!block_ || !(tables_ == tables)) {
        block_ = std::make_unique<db::WriteBlock>(
            DM->FDConnection1, saveKinds(tables.header, tables.day, tables.lines),
            QStringLiteral("VORNEX_SAVE_WRITE"));
        tables_ = tables;
    }
    db::WriteBlock &block = *block_;
    // Drops whatever an earlier call left queued.
    block.clear();
    try {
        // The writes run in the order queued, so each history step stands before the insert that
        // takes version 0.
        block.add(HeaderShift, {header.CODES()});
        block.add(HeaderInsert,
                  trnrec::InsertValues(block.kind(HeaderInsert), [&](db::Statement &s) {
                      header.f_.bind(s, header.TBLNM);
                      header.SetAuditParams(s);
                  }));
        block.add(DayShift, {day.M30_CODE(), DateParam(day.HIDUKE())});
        // Must follow the day's history step. A deleted day with versions 1 and 2 has moved to 2
        // and 3 and passes; a live row registered meanwhile has moved from 0 to 1 and stops the
        // save.
        if (dayIsNew_)
            block.add(DayNoneRegistered, {day.M30_CODE(), DateParam(day.HIDUKE())});
        block.add(DayInsert, trnrec::InsertValues(block.kind(DayInsert), [&](db::Statement &s) {
                      day.f_.bind(s, day.TBLNM);
                      day.SetAuditParams(s);
                  }));
        // Finds the invoices through the live lines, so it has to run before the next step turns
        // those lines into history.
        block.add(FlagLinesInvoices, {header.CODES()});
        block.add(LinesShift, {header.CODES()});
        for (TNippouDetailRec *line : lines) {
            // As writeBilled writes it: waiting to be billed, on no invoice yet.
            FieldValues written = line->f_;
            written.set("T40_CODE", 0.0);
            written.set("SYSEIF", 1);
            block.add(LineInsert,
                      trnrec::InsertValues(block.kind(LineInsert), [&](db::Statement &s) {
                          written.bind(s, line->TBLNM);
                          line->SetAuditParams(s);
                      }));
            // Asks the record, not the copy whose T40_CODE was just set to 0. This covers an
            // invoice known to the record though no live stored line points to it any more.
            if (line->T40_CODE() != 0)
                block.add(FlagInvoice, {line->T40_CODE()});
        }
    } catch (const db::DbError &) {
        // A value that cannot be bound, such as a text too long, drops the queued writes before
        // any is sent.
        block.clear();
        return false;
    }
    if (!block.sendOrDrop())
        return false;
    // The day has a live row from here on, so the next save must not queue the check for a new
    // day.
    dayIsNew_ = false;
    // Comes before the log lines, so that a conflict raised here leaves no entry of a successful
    // save.
    day.EnsureNoneRegistered();
    WriteActionLogQuietly(QStringLiteral(" 運転日報H_保存OK[") + WholeText(header.CODES()) +
                          QLatin1Char(']'));
    WriteActionLogQuietly(QStringLiteral(" 勤務表T_保存OK[") + day.logKey() + QLatin1Char(']'));
    for (const TNippouDetailRec *line : lines)
        WriteActionLogQuietly(QStringLiteral(" 運転日報D_保存OK[") + WholeText(line->CODES()) +
                              QLatin1Char('/') + WholeText(line->NOS()) + QLatin1Char(']'));
    return true;
}

// Reads the day and locks its live row in one statement, so that another PC cannot change it
// before the transaction ends. Where there is no row there is nothing to lock; dayIsNew_ then
// makes Write check for one registered meanwhile.
void TNippouSaveWrites::ReadDay(TKinmuDataRec &day) {
    dayIsNew_ = false;
    // Copied out first, because the record is cleared below and then set up again for this driver
    // and day.
    const QString driver = day.M30_CODE();
    const QDate date = day.HIDUKE();
    DataSet rows;
    bool locked = false;
    if (!driver.isEmpty()) {
        // The prepared read is reused until a record of another table arrives; the table name is
        // looked for in its SQL.
        if (!dayRead_ || dayRead_->sql().indexOf(day.TBLNM) < 0)
            dayRead_ = std::make_unique<db::Statement>(DM->FDConnection1,
                                                       QStringLiteral("SELECT * FROM %1\n"
                                                                      "where %1_M30_CODE=:key1\n"
                                                                      " and %1_DATE = :key2\n"
                                                                      " and %1_HISTORY=0\n"
                                                                      "WITH LOCK")
                                                           .arg(day.TBLNM));
        dayRead_->setParam(QStringLiteral("key1"), driver);
        // An invalid date is bound as null, and a comparison with null matches no row, so such a
        // day counts as not found.
        dayRead_->setParam(QStringLiteral("key2"), date.isValid() ? Value(date) : Value::null());
        try {
            rows = dayRead_->open();
            locked = true;
        } catch (const db::DbError &) {
            // Told by the records' own read and check below.
        }
    }
    // Also taken for an empty driver code. Without the lock, the row is read the usual way and
    // then compared with the stored version; dayIsNew_ stays false on this path.
    if (!locked) {
        day.RecRead(driver, date, 0);
        day.EnsureUnchanged();
        return;
    }
    // As RecRead reads it.
    day.clearFields(driver, date);
    const bool found = !rows.isEmpty();
    if (found) {
        day.f_.read(rows, day.TBLNM);
        // Looks redundant, but the setter derives YYYYMM from the day, replacing whatever the
        // column held.
        day.setHIDUKE(day.HIDUKE());
        day.ReadAuditFields(rows);
    }
    // Noted also when no row came back, so that later checks know the day was read as absent.
    day.NoteRead(0, rows);
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 勤務表T_読込OK[") : QStringLiteral(" 勤務表T_読込ERROR[")) +
        day.logKey() + QLatin1Char(']'));
    dayIsNew_ = !found;
}

} // namespace vornex
