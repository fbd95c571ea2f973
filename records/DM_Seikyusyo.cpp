#include "DM_Seikyusyo.h"

#include "Common.h"
#include "DataModule.h"
#include "DbError.h"
#include "Errors.h"

#include <QSet>

#include <stdexcept>

namespace vornex {

namespace {

TDM &dataModule() {
    if (!DM)
        throw std::logic_error("record used without an installed data module (DM)");
    return *DM;
}

// An invoice number in the action log: a whole number ("#0").
QString numberText(double code) {
    return QString::number(code, 'f', 0);
}

QString errorMessage(const std::exception &error) {
    if (const auto *own = dynamic_cast<const VornexError *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// The three-line error of a failed carry-over stage.
[[noreturn]] void raiseStage(const QString &heading, const std::exception &error) {
    throw VornexError(heading + QLatin1Char('\n') + TTblRec::errorClassName(error) +
                      QLatin1Char('\n') + errorMessage(error));
}

} // namespace

const TableDef &TSeikyusyoRec::Def() {
    // The customer code is kept by characters (setM10_CODE), the column's width.
    static const TableDef def{
        {QStringLiteral("CODE"), FieldKind::Number},
        {QStringLiteral("DATE"), FieldKind::Date},
        {.name = QStringLiteral("M10_CODE"), .chars = kCustomerChars},
        {QStringLiteral("KURI"), FieldKind::Number},
        {QStringLiteral("NYUU"), FieldKind::Number},
        {QStringLiteral("URI"), FieldKind::Number},
        // A new invoice is to be computed. The archive keeps every invoice as printed and
        // settled.
        {.name = QStringLiteral("CALC"), .kind = FieldKind::Flag, .fallback = 1, .archiveAs = "0"},
        {.name = QStringLiteral("PRINT"), .kind = FieldKind::Flag, .archiveAs = "1"},
        {.name = QStringLiteral("REPRINT"), .kind = FieldKind::Flag, .archiveAs = "0"},
    };
    return def;
}

TSeikyusyoRec::TSeikyusyoRec(const QString &tableName) : TTblRec(tableName) {
    reset();
}

TTokuisakiRec &TSeikyusyoRec::TokuisakiRec() {
    // Made on first use: most invoice records (a flag set while a line is saved) never need it,
    // and every record asks the database about its table when it is made.
    if (!tokuisakiRec_)
        tokuisakiRec_ = std::make_unique<TTokuisakiRec>(QStringLiteral("M10"));
    return *tokuisakiRec_;
}

TSeikyusyoRec::~TSeikyusyoRec() = default;

void TSeikyusyoRec::reset() {
    f_.clear();
    ClearAuditFields();
}

void TSeikyusyoRec::loadRow(const DataSet &rows) {
    f_.read(rows, TBLNM);
    ReadAuditFields(rows);
}

void TSeikyusyoRec::logSqlError(const QString &message) {
    dataModule().SqlLogOutput(TBL, message);
}

// --- Reading -----------------------------------------------------------------------------------

bool TSeikyusyoRec::RecRead(double code, int history) {
    reset();
    DataSet rows;
    {
        CloseGuard close(TBL);
        rows = SelectVersion(code, history);
    }
    const bool found = !rows.isEmpty();
    if (found)
        loadRow(rows);
    else
        GetNewCode();
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 請求データ_読込OK[") : QStringLiteral(" 請求データ_読込ERROR[")) +
        numberText(code) + QLatin1Char(']'));
    return found;
}

bool TSeikyusyoRec::RecSearch(const QString &customer, const QDate &date) {
    reset();
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(
            QStringLiteral("SELECT * FROM ") + TBLNM + QStringLiteral("V") + QLatin1Char('\n') +
            QStringLiteral("WHERE ") + TBLNM + QStringLiteral("_M10_CODE=:_CODE and ") + TBLNM +
            QStringLiteral("_DATE=:_DATE") + QLatin1Char('\n') + QStringLiteral("ORDER BY ") +
            TBLNM + QStringLiteral("_CODE,") + TBLNM + QStringLiteral("_HISTORY"));
        TBL.setParam(QStringLiteral("_CODE"), customer);
        TBL.setParam(QStringLiteral("_DATE"), date);
        try {
            rows = TBL.open();
        } catch (const db::DbError &e) {
            // A customer code no column can hold has no invoice.
            if ((e.kind() != db::DbErrorKind::ValueTooLong &&
                 e.kind() != db::DbErrorKind::UnstorableCharacter) ||
                !e.offendingParameters().contains(QStringLiteral("_CODE"), Qt::CaseInsensitive))
                throw;
        }
    }
    const bool found = !rows.isEmpty();
    if (found)
        loadRow(rows);
    else
        GetNewCode();
    WriteActionLogQuietly((found ? QStringLiteral(" 請求データ_検索読込OK[")
                                 : QStringLiteral(" 請求データ_検索読込ERROR[")) +
                          customer + QLatin1Char(',') + DateToYmd(date) + QLatin1Char(']'));
    return found;
}

void TSeikyusyoRec::GetNewCode() {
    setCODES(DrawNumber(QStringLiteral("09"), CODES()));
}

bool TSeikyusyoRec::Relation_check(int) {
    return false;
}

// --- Writing -----------------------------------------------------------------------------------

bool TSeikyusyoRec::RecWrite() {
    lastError_.reset();
    // Number 0 is what a failed draw leaves (GetNewCode has written Error.SQL): rows billed on
    // an invoice 0 would share it with every other customer's.
    if (CODES() == 0) {
        logSqlError(QStringLiteral("請求番号がありません"));
        return false;
    }
    Rec_del(CODES());
    // Every written invoice is a print target until it is printed (RePrintOff).
    FieldValues written = f_;
    written.set("REPRINT", true);
    if (!InsertRow(
            Def().insertSql(TBLNM), [&](db::Statement &s) { written.bind(s, TBLNM); }, true))
        return false;
    if (CALC())
        SetReCallTokuisaki(M10_CODE(), DATES());
    WriteActionLogQuietly(QStringLiteral(" 請求データ_保存OK[") + numberText(CODES()) +
                          QLatin1Char(']'));
    return true;
}

bool TSeikyusyoRec::update(const QString &sql, const QList<std::pair<QString, Value>> &params) {
    CloseGuard close(TBL);
    TBL.setSql(sql);
    for (const auto &[name, value] : params)
        TBL.setParam(name, value);
    try {
        TBL.execute();
    } catch (const db::DbError &e) {
        logSqlError(e.text());
        return false;
    }
    return true;
}

bool TSeikyusyoRec::SetReCall(double code) {
    return update(
        QStringLiteral("UPDATE %1 SET %1_CALC=1\nWHERE %1_CODE=:_CODE and %1_HISTORY=0").arg(TBLNM),
        {{QStringLiteral("_CODE"), code}});
}

bool TSeikyusyoRec::SetReCallTokuisaki(const QString &customer, const QDate &date) {
    return update(QStringLiteral("UPDATE %1 SET %1_CALC='1', %1_SYSINFO=:info\n"
                                 "WHERE %1_M10_CODE=:keyword1 and %1_DATE>:keyword2 and "
                                 "%1_HISTORY=0")
                      .arg(TBLNM),
                  {{QStringLiteral("keyword1"), customer},
                   {QStringLiteral("keyword2"), date},
                   {QStringLiteral("info"), QStringLiteral("指定日(") +
                                                date.toString(QStringLiteral("yyyy/MM/dd")) +
                                                QStringLiteral(")以降の再計算")}});
}

bool TSeikyusyoRec::RePrintOff(double code) {
    // A pending recalculation stays pending: an invoice flagged since the last full run (one of
    // its lines changed) and printed from a past month would otherwise keep its stale amounts.
    return update(QStringLiteral("UPDATE %1 SET %1_PRINT=1, %1_REPRINT=0\n"
                                 "WHERE %1_CODE=:_CODE and %1_HISTORY=0")
                      .arg(TBLNM),
                  {{QStringLiteral("_CODE"), code}});
}

bool TSeikyusyoRec::NextSeikyu(const QString &customer, const QDate &date, double balance) {
    const QDate next = TokuisakiRec().GetSeikyubi(customer, date.addDays(1));
    if (RecSearch(customer, next)) {
        if (balance != KURI())
            SetReCall(CODES());
    } else if (balance != 0) {
        // RecSearch left the record reset with a fresh number: CALC true, NYUU and URI 0.
        setDATES(next);
        setM10_CODE(customer);
        setKURI(balance);
        RecWrite();
    }
    return false;
}

// --- Data carry-over ---------------------------------------------------------------------------

bool TSeikyusyoRec::OldDataDel(const QDate &key) {
    TDM &dm = dataModule();

    // 1. Archive the live rows, in T40b's column order, as printed and settled.
    try {
        CloseGuard close(TBL);
        TBL.setSql(Def().archiveSql(TBLNM, TBLNM + QStringLiteral("_DATE<:key and ") + TBLNM +
                                               QStringLiteral("_HISTORY=0")));
        TBL.setParam(QStringLiteral("key"), key);
        TBL.execute();
    } catch (const db::DbError &e) {
        dm.SqlLogOutput(e, e.text());
        raiseStage(QStringLiteral("請求年間データ移行エラー"), e);
    }

    // 2. Each customer's last purged balance becomes its opening balance, so that the first
    //    invoice after the purge carries what the purged ones carried.
    try {
        DataSet rows;
        {
            CloseGuard close(TBL);
            TBL.setSql(QStringLiteral("select T40_M10_CODE, T40_DATE, "
                                      "T40_KURI-T40_NYUU+T40_URI as T40_YOKUKURIKOSHI\n"
                                      "FROM T40V\n"
                                      "WHERE T40_DATE<:key and T40_HISTORY=0\n"
                                      "order by T40_M10_CODE, T40_DATE desc"));
            TBL.setParam(QStringLiteral("key"), key);
            rows = TBL.open();
        }
        QSet<QString> done;
        TTokuisakiRec &customer = TokuisakiRec();
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString code = rows.value(r, 0).toString();
            if (done.contains(code))
                continue;
            done.insert(code);
            if (customer.RecRead(code, 0)) {
                customer.setKURI(recfield::CurrencyFromYen(rows.value(r, 2).toDouble()));
                customer.setSYSINFO(QStringLiteral("データ繰越処理"));
                // A failed insert would leave the customer without a live row once the
                // caller commits: the carry-over must stop and be rolled back instead
                // (RecWrite has written its Error.SQL report.)
                if (!customer.RecWrite())
                    throw VornexError(QStringLiteral("請求年間データ繰越再計算エラー\n"
                                                     "VornexError\n得意先[") +
                                      code + QStringLiteral("]の前月残高を保存できません"));
            }
            customer.RecRead(QString(), 0); // cleared for the next customer
        }
    } catch (const db::DbError &e) {
        dm.SqlLogOutput(e, e.text());
        raiseStage(QStringLiteral("請求年間データ繰越再計算エラー"), e);
    }

    // 3. Purge: live and history rows alike.
    try {
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("DELETE FROM T40\n"
                                  "WHERE T40_DATE<:key"));
        TBL.setParam(QStringLiteral("key"), key);
        TBL.execute();
    } catch (const std::exception &e) {
        if (const auto *dbError = dynamic_cast<const db::DbError *>(&e))
            dm.SqlLogOutput(*dbError, dbError->text());
        else
            dm.SqlLogOutput(TBL, errorMessage(e));
        raiseStage(QStringLiteral("レコード削除エラー"), e);
    }
    return true;
}

} // namespace vornex
