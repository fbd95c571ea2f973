/*
 * Keeps payment voucher lines in T20 and tells billing which invoices they touch. A line is read,
 * held in the field values and audit fields, and written back through the shared table definition.
 * Saving replaces rather than updates: invoices are flagged, the stored rows step into history,
 * then new live rows go in. TNyukinRec does this one operation at a time, while TNyukinWrites
 * queues the same steps for a whole voucher and sends them together. Both expect the voucher
 * number to be drawn first, since 0 is refused.
 */
#include "DM_Nyukin.h"

#include "Common.h"
#include "DM_Nippou.h"
#include "DataModule.h"

namespace vornex {

using trnrec::WholeText;

// The list is built on the first call and lives until the program ends, so a reference or
// constData() pointer taken from it stays valid. Codes run without gaps from 1, so code 4 sits at
// index 3.
const QList<CodeNameEntry> &NyukinKubunList() {
    static const QList<CodeNameEntry> kinds = {
        {1, QStringLiteral("現金")},       {2, QStringLiteral("小切手")},
        {3, QStringLiteral("振込")},       {4, QStringLiteral("手形")},
        {5, QStringLiteral("値引き")},     {6, QStringLiteral("相殺")},
        {7, QStringLiteral("手数料")},     {8, QStringLiteral("その他")},
        {9, QStringLiteral("クレジット")}, {10, QStringLiteral("QR決済")}};
    return kinds;
}

TNyukinRec::TNyukinRec(const QString &tableName) : TBilledRec(tableName, Def()) {
    clearFields(1);
}

void TNyukinRec::clearFields(int line) {
    f_.clear();
    setLINES(line - 1);
    ClearAuditFields();
}

bool TNyukinRec::RecRead(double number, int line, int history) {
    clearFields(line);
    DataSet rows;
    if (number == 0) {
        NoteRead(history, rows);
        return false;
    }
    {
        // The inner block ends the guard's life before the fields are filled, so the rest of the
        // method works from rows and leaves TBL free.
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("SELECT * FROM T20\n"
                                  "WHERE T20_CODE=:_CODE and T20_LINE=:_LINE and "
                                  "T20_HISTORY=:_HISTORY\n"
                                  "ORDER BY T20_CODE,T20_KUBUN,T20_HISTORY"));
        TBL.setParam(QStringLiteral("_CODE"), number);
        TBL.setParam(QStringLiteral("_LINE"), line - 1);
        TBL.setParam(QStringLiteral("_HISTORY"), history);
        rows = TBL.open();
    }
    const bool found = !rows.isEmpty();
    if (found) {
        f_.read(rows, TBLNM);
        ReadAuditFields(rows);
    }
    // Runs for a miss too, with rows empty, just as the number 0 path does.
    NoteRead(history, rows);
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 入金データ_読込OK[") : QStringLiteral(" 入金データ_読込ERROR[")) +
        WholeText(number) + QLatin1Char(']'));
    return found;
}

// One definition serves the record's fields, the block's insert and the archive copy, so a changed
// entry reaches all three.
const TableDef &TNyukinRec::Def() {
    // The archive keeps no line number, and no null maturity date: none is archived as the
    // date value 0.
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Number},
        {QStringLiteral("DATE"), FieldKind::Date},
        {QStringLiteral("M10_CODE"), FieldKind::Text, kM10CodeBytes},
        {QStringLiteral("KUBUN"), FieldKind::Integer},
        {QStringLiteral("AMOUNT"), FieldKind::Number},
        {QStringLiteral("GINKOU"), FieldKind::Text, kGinkouBytes},
        {QStringLiteral("TEGNO"), FieldKind::Text, kTegnoBytes},
        {.name = QStringLiteral("MANKBI"),
         .kind = FieldKind::DateOrNone,
         .archiveNull = "timestamp '1899-12-30 00:00:00'"},
        {QStringLiteral("SDATE"), FieldKind::Date},
        {QStringLiteral("SYSEIF"), FieldKind::Integer},
        {QStringLiteral("T40_CODE"), FieldKind::Number},
        {.name = QStringLiteral("LINE"), .kind = FieldKind::Integer, .archived = false},
    };
    return def;
}

// The line number is left out on purpose: a history step keyed this way takes all lines of the
// voucher together.
QList<LiveKeyPart> TNyukinRec::LiveKey() const {
    return {{QStringLiteral("_CODE"), Value(CODES())}};
}

void TNyukinRec::GetNewCode() {
    setCODES(DrawNumber(QStringLiteral("08"), CODES()));
}

bool TNyukinRec::RecWrite() {
    // Keeps its invoice, which billing replaces when the customer or settlement date changed.
    return writeBilled(f_, QStringLiteral(" 入金データ_保存OK[") + WholeText(CODES()) +
                               QLatin1Char(']'));
}

bool TNyukinRec::Rec_del(double number) {
    // Invoice 0 means the payment is on none, so the test stops before reCall.
    if (T40_CODE() != 0 && !reCall(T40_CODE()))
        trnrec::RaiseReCallFailed(QStringLiteral("履歴作成エラー"), T40_CODE());
    return TTblRec::Rec_del(number);
}

// With a key of 1 April, a payment made on 20 March and settled on 20 April stays, because
// coalesce picks the settlement date.
bool TNyukinRec::OldDataDel(const QDate &key) {
    // Payments go by their settlement date, as credit-sale lines go by their billing date: a
    // payment received before the key but credited on an invoice after it stays with that
    // invoice, or recomputing the invoice would drop it from the customer's balance. A payment
    // without a settlement date goes by its payment date.
    trnrec::ArchiveAndPurge(TBL, Def(), TBLNM,
                            QStringLiteral("coalesce(%1_SDATE, %1_DATE)<:key").arg(TBLNM) +
                                trnrec::NotOnALaterInvoice(TBLNM),
                            key, QStringLiteral("入金年間データ移行エラー"),
                            "TNyukinRec::OldDataDel");
    return true;
}

// --- TNyukinWrites ---------------------------------------------------------------------------

namespace {

// These values are positions in the kind list given to the block in Write: Shift is 2 and picks
// 'S'. Reorder both together.
enum VoucherKind { FlagStored, FlagOne, Shift, Insert };

} // namespace

TNyukinWrites::TNyukinWrites() = default;

TNyukinWrites::~TNyukinWrites() = default;

// Example: voucher 7 was read with its first line on invoice 120, and two new lines keep invoices
// 120 and 0. The queue becomes FlagStored 7, FlagOne 120, Shift 7, Insert, FlagOne 120, Insert.
// Flagging an invoice twice does no harm, as it sets the same 1. With an empty list the flags and
// the history step are still sent, and no new row follows.
bool TNyukinWrites::Write(TNyukinRec &first, const QList<TNyukinRec *> &lines) {
    const double number = first.CODES();
    if (number == 0)
        return false;
    for (TNyukinRec *line : lines) {
        line->lastError_.reset();
        if (line->CODES() == 0)
            return false;
    }
    using Read = db::WriteBlock::Read;
    const QString table = first.TBLNM;
    // The SQL has the table name built in, so another table needs a new block.
    if (!block_ || table_ != table) {
        // The flag of TSeikyusyoRec::SetReCall, once for each invoice the voucher's live rows
        // are on, and once for one invoice.
        const QString flagStored =
            QStringLiteral("UPDATE T40 SET T40_CALC=1\nWHERE T40_HISTORY=0 and T40_CODE IN "
                           "(SELECT %1_T40_CODE FROM %1 WHERE %1_CODE = :ICD and "
                           "%1_HISTORY = 0 and %1_T40_CODE<>0)")
                .arg(table);
        block_ = std::make_unique<db::WriteBlock>(
            DM->FDConnection1,
            QList<db::WriteBlock::Kind>{
                {'R', flagStored, {QStringLiteral("ICD")}, {Read::Number}},
                {'F',
                 QStringLiteral("UPDATE T40 SET T40_CALC=1\nWHERE T40_CODE=:_CODE and "
                                "T40_HISTORY=0"),
                 {QStringLiteral("_CODE")},
                 {Read::Number}},
                {'S', trnrec::ShiftByCodeSql(table), {QStringLiteral("ICD")}, {Read::Number}},
                trnrec::InsertKind('i', TNyukinRec::Def(), table)},
            QStringLiteral("VORNEX_SAVE_WRITE"));
        table_ = table;
    }
    db::WriteBlock &block = *block_;
    // The block outlives each save, so the queue must start empty.
    block.clear();
    try {
        // Must precede the shift: its subquery finds the invoices through the voucher's live rows,
        // which the shift moves into history.
        block.add(FlagStored, {number});
        if (first.T40_CODE() != 0)
            block.add(FlagOne, {first.T40_CODE()});
        // Must precede the inserts, which would otherwise be live rows of the same number and be
        // shifted too.
        block.add(Shift, {number});
        for (TNyukinRec *line : lines) {
            // As writeBilled writes it: waiting to be credited, on the invoice it keeps.
            FieldValues written = line->f_;
            // Set on a copy, so the caller's record keeps its own SYSEIF even if the save fails.
            written.set("SYSEIF", 1);
            block.add(Insert, trnrec::InsertValues(block.kind(Insert), [&](db::Statement &s) {
                          written.bind(s, line->TBLNM);
                          line->SetAuditParams(s);
                      }));
            if (line->T40_CODE() != 0)
                block.add(FlagOne, {line->T40_CODE()});
        }
    } catch (const db::DbError &) {
        // Drops what was queued before the failing line, so no part of the voucher is sent.
        block.clear();
        return false;
    }
    if (!block.sendOrDrop())
        return false;
    // Logged after the send has succeeded, so a refused save leaves no OK lines.
    for (const TNyukinRec *line : lines)
        WriteActionLogQuietly(QStringLiteral(" 入金データ_保存OK[") + WholeText(line->CODES()) +
                              QLatin1Char(']'));
    return true;
}

} // namespace vornex
