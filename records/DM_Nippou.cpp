#include "DM_Nippou.h"

#include "Calc45.h"
#include "Common.h"
#include "DM_Seikyusyo.h"
#include "DM_Tokuisaki.h"
#include "DataModule.h"
#include "Errors.h"
#include "JapaneseText.h"

#include <QList>

#include <cmath>
#include <stdexcept>

namespace vornex {

// --- Shared helpers ----------------------------------------------------------------------------

namespace trnrec {

namespace {

QString messageOf(const std::exception &error) {
    if (const auto *own = dynamic_cast<const VornexError *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

// Frees a statement's prepared form when a step ends, also by an exception.
class Unprepare {
public:
    explicit Unprepare(db::Statement &statement) : statement_(statement) {}
    ~Unprepare() { statement_.unprepare(); }
    Unprepare(const Unprepare &) = delete;
    Unprepare &operator=(const Unprepare &) = delete;

private:
    db::Statement &statement_;
};

} // namespace

QString WholeText(double value) {
    if (std::isfinite(value) && std::fabs(value) < 9.0e18)
        return QString::number(RoundToInt(value));
    return QString::number(value, 'f', 0);
}

void RaiseLogged(db::Statement &statement, const QString &title, const std::exception &error) {
    DM->SqlLogOutput(statement, messageOf(error));
    throw VornexError(title + QLatin1Char('\n') + TTblRec::errorClassName(error) +
                      QLatin1Char('\n') + messageOf(error));
}

void RaiseReCallFailed(const QString &title, double invoice) {
    const VornexError cause(QStringLiteral("請求データの再計算指示に失敗しました[") +
                            WholeText(invoice) + QLatin1Char(']'));
    throw VornexError(title + QLatin1Char('\n') + TTblRec::errorClassName(cause) +
                      QLatin1Char('\n') + cause.message());
}

bool ReCall(double invoice) {
    return TSeikyusyoRec(QStringLiteral("T40")).SetReCall(invoice);
}

void ArchiveAndPurge(db::Statement &statement, const TableDef &def, const QString &table,
                     const QString &before, const QDate &key, const QString &archiveTitle,
                     const char *operation) {
    const QString archiveSql = def.archiveSql(table, before + QStringLiteral(" and ") + table +
                                                         QStringLiteral("_HISTORY=0"));
    const QString deleteSql =
        QStringLiteral("DELETE FROM ") + table + QStringLiteral("\nWHERE ") + before;
    if (!DM || !DM->FDTransaction1.isActive())
        throw std::logic_error(std::string(operation) +
                               " runs only inside the caller's transaction (DM->FDTransaction1)");
    {
        Unprepare close(statement);
        statement.setSql(archiveSql);
        statement.setParam(QStringLiteral("key"), DateParam(key));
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

QString NotOnALaterInvoice(const QString &table) {
    return QStringLiteral("\nand not exists (SELECT 1 FROM T40 i WHERE i.T40_CODE = %1.%1_T40_CODE "
                          "and i.T40_HISTORY = 0 and i.T40_DATE >= :key)")
        .arg(table);
}

} // namespace trnrec

using trnrec::WholeText;

// --- TNippouHederRec -------------------------------------------------------------------------

const TableDef &TNippouHederRec::Def() {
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

void TNippouHederRec::setMUSENS(const QString &value) {
    musens_ = LeftBytes(value, kMusenBytes);
}

void TNippouHederRec::setSYARYOUS(const QString &value) {
    syaryous_ = LeftBytes(value, kSyaryouBytes);
}

void TNippouHederRec::setUNNTENNS(const QString &value) {
    unntenns_ = LeftBytes(value, kUnntennBytes);
}

double TNippouHederRec::TaxOf(double count) {
    const double zei = DM->Setting(ctl::Zei);
    // The product in ten-thousandths of a yen first, so that 8.4 x 3 (25.200000000000003 as a
    // double) is 25.2 yen and is not raised to 26 by the round-up setting.
    const std::int64_t units = recfield::CurrencyFromYen(zei * count);
    return recfield::YenFromCurrency(Calc45(units));
}

void TNippouHederRec::setZEI(double) {
    zei_ = TaxOf(zeiCnt_);
}

void TNippouHederRec::clearFields() {
    codes_ = 0;
    dates_ = QDate::currentDate();
    musens_.clear();
    syaryous_.clear();
    unntenns_.clear();
    soukou_ = jisya_ = josyaCnt_ = jigoCnt_ = joNinnzuu_ = zeiCnt_ = 0;
    nenryou_ = misyuu_ = gensyuu_ = goukei_ = kousoku_ = 0;
    setZEI(0);
    ClearAuditFields();
}

bool TNippouHederRec::RecRead(double number, int history) {
    clearFields();
    if (number == 0)
        return false;
    DataSet rows;
    {
        CloseGuard close(TBL);
        rows = SelectVersion(number, history);
    }
    const bool found = !rows.isEmpty();
    if (found) {
        auto v = [&rows](const char *column) { return rows.value(0, QString::fromLatin1(column)); };
        setCODES(v("T10_CODE").toDouble());
        setDATES(v("T10_DATE").toDate());
        setMUSENS(v("T10_MUSEN").toString());
        setSYARYOUS(v("T10_SYARYOU").toString());
        setUNNTENNS(v("T10_UNNTENN").toString());
        setSOUKOU(v("T10_SOUKOU").toDouble());
        setJISYA(v("T10_JISYA").toDouble());
        setJOSYA_CNT(v("T10_JOSYA_CNT").toDouble());
        setJIGO_CNT(v("T10_JIGO_CNT").toDouble());
        setJO_NINNZUU(v("T10_JO_NINNZUU").toDouble());
        setZEI_CNT(v("T10_ZEI_CNT").toDouble());
        setNENRYOUs(v("T10_NENRYOU").toDouble());
        setMISYUU(v("T10_MISYUU").toDouble());
        setGENSYUU(v("T10_GENSYUU").toDouble());
        setGOUKEI(v("T10_GOUKEI").toDouble());
        setZEI(v("T10_ZEI").toDouble());
        setKOUSOKU(v("T10_KOUSOKU").toDouble());
        ReadAuditFields(rows);
    }
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 運転日報H_読込OK[") : QStringLiteral(" 運転日報H_読込ERROR[")) +
        WholeText(number) + QLatin1Char(']'));
    return found;
}

void TNippouHederRec::GetNewCode() {
    codes_ = DrawNumber(QStringLiteral("07"), codes_);
}

bool TNippouHederRec::RecWrite() {
    lastError_.reset();
    if (codes_ == 0)
        return false;
    // The tax first: a count it cannot take leaves the stored report untouched.
    setZEI(0);
    Rec_del(codes_);

    CloseGuard close(TBL);
    TBL.setSql(Def().insertSql(TBLNM));
    Def().bind(TBL, TBLNM,
               {codes_, dates_, musens_, syaryous_, unntenns_, soukou_, jisya_, josyaCnt_, jigoCnt_,
                joNinnzuu_, zeiCnt_, nenryou_, misyuu_, gensyuu_, goukei_, zei_, kousoku_});
    SetAuditParams(TBL);
    if (!ExecuteInsert())
        return false;
    WriteActionLogQuietly(QStringLiteral(" 運転日報H_保存OK[") + WholeText(codes_) +
                          QLatin1Char(']'));
    return true;
}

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

TNippouDetailRec::TNippouDetailRec(const QString &tableName) : TTblRec(tableName) {
    clearFields(0);
}

void TNippouDetailRec::setM10_CODE(const QString &value) {
    m10Code_ = LeftBytes(value, kM10CodeBytes);
}

void TNippouDetailRec::setTIKETTO(const QString &value) {
    tiketto_ = LeftBytes(value, kTikettoBytes);
}

void TNippouDetailRec::setM40_FCD(const QString &value) {
    m40Fcd_ = LeftBytes(value, kPlaceCodeBytes);
}

void TNippouDetailRec::setM40_FNAME(const QString &value) {
    m40Fname_ = LeftBytes(value, kPlaceNameBytes);
}

void TNippouDetailRec::setM40_TCD(const QString &value) {
    m40Tcd_ = LeftBytes(value, kPlaceCodeBytes);
}

void TNippouDetailRec::setM40_TNAME(const QString &value) {
    m40Tname_ = LeftBytes(value, kPlaceNameBytes);
}

void TNippouDetailRec::setBIKOU(const QString &value) {
    bikou_ = LeftBytes(value, kBikouBytes);
}

void TNippouDetailRec::clearFields(double line) {
    codes_ = 0;
    nos_ = line;
    m10Code_.clear();
    tiketto_.clear();
    m40Fcd_.clear();
    m40Fname_.clear();
    m40Tcd_.clear();
    m40Tname_.clear();
    bikou_.clear();
    amount_ = kousoku_ = syseif_ = t40Code_ = 0;
    sdate_ = QDate::currentDate();
    ClearAuditFields();
}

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
        auto v = [&rows](const char *column) { return rows.value(0, QString::fromLatin1(column)); };
        setCODES(v("T11_CODE").toDouble());
        setNOS(v("T11_NO").toDouble());
        setM10_CODE(v("T11_M10_CODE").toString());
        setTIKETTO(v("T11_TIKETTO").toString());
        setM40_FCD(v("T11_M40_FCD").toString());
        setM40_FNAME(v("T11_M40_FNAME").toString());
        setM40_TCD(v("T11_M40_TCD").toString());
        setM40_TNAME(v("T11_M40_TNAME").toString());
        setAMOUNT(v("T11_AMOUNT").toDouble());
        setBIKOU(v("T11_BIKOU").toString());
        setSDATE(v("T11_SDATE").toDate());
        setSYSEIF(v("T11_SYSEIF").toDouble());
        setT40_CODE(v("T11_T40_CODE").toDouble());
        setKOUSOKU(v("T11_KOUSOKU").toDouble());
        ReadAuditFields(rows);
    }
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 運転日報D_読込OK[") : QStringLiteral(" 運転日報D_読込ERROR[")) +
        WholeText(number) + QLatin1Char('/') + WholeText(line) + QLatin1Char(']'));
    return found;
}

bool TNippouDetailRec::RecWrite() {
    lastError_.reset();
    if (codes_ == 0)
        return false;
    {
        CloseGuard close(TBL);
        TBL.setSql(Def().insertSql(TBLNM));
        // Every written line waits to be billed again, on whatever invoice billing picks.
        Def().bind(TBL, TBLNM,
                   {codes_, nos_, m10Code_, tiketto_, m40Fcd_, m40Fname_, m40Tcd_, m40Tname_,
                    amount_, bikou_, sdate_, 1, 0.0, kousoku_});
        SetAuditParams(TBL);
        if (!ExecuteInsert())
            return false;
    }
    // The invoice the line was on must be recomputed without it; a line saved while that
    // invoice keeps its old sum would bill the fare twice.
    if (t40Code_ != 0 && !trnrec::ReCall(t40Code_))
        return false;
    WriteActionLogQuietly(QStringLiteral(" 運転日報D_保存OK[") + WholeText(codes_) +
                          QLatin1Char('/') + WholeText(nos_) + QLatin1Char(']'));
    return true;
}

bool TNippouDetailRec::Rec_del(double number) {
    QList<double> invoices;
    {
        CloseGuard close(TBL);
        try {
            TBL.setSql(QStringLiteral("select T11_T40_CODE from T11V\n"
                                      "where T11_CODE = :ICD and T11_CODE<>0\n"
                                      "order by T11_CODE;"));
            TBL.setParam(QStringLiteral("ICD"), number);
            const DataSet rows = TBL.open();
            for (int r = 0; r < rows.rowCount(); ++r) {
                const double invoice = double(rows.value(r, 0).toInt64());
                if (invoice != 0)
                    invoices << invoice;
            }
        } catch (const std::exception &e) {
            trnrec::RaiseLogged(TBL, QStringLiteral("履歴作成エラー"), e);
        }
    }
    if (!invoices.isEmpty()) {
        TSeikyusyoRec invoice(QStringLiteral("T40"));
        for (double code : std::as_const(invoices)) {
            // The invoice record has written Error.SQL; a report must not go without its
            // invoices being recomputed.
            if (!invoice.SetReCall(code))
                trnrec::RaiseReCallFailed(QStringLiteral("履歴作成エラー"), code);
        }
    }
    return TTblRec::Rec_del(number);
}

bool TNippouDetailRec::OldDataDel(const QDate &key) {
    trnrec::ArchiveAndPurge(
        TBL, Def(), TBLNM,
        TBLNM + QStringLiteral("_SDATE<:key") + trnrec::NotOnALaterInvoice(TBLNM), key,
        QStringLiteral("日報明細年間データ移行エラー"), "TNippouDetailRec::OldDataDel");
    return true;
}

} // namespace vornex
