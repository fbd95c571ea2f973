#include "DM_Kinmu.h"

#include "Common.h"
#include "DM_Nippou.h"
#include "DataModule.h"
#include "JapaneseText.h"

#include <optional>

namespace vornex {

namespace {

// Two characters of a time text as a number: only the digits 0-9, blanks around ignored.
std::optional<int> twoDigits(const QString &part) {
    const QString digits = part.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return digits.toInt();
}

} // namespace

QString TKinmuDataRec::MinutesToHHMM(int minutes) {
    return QString::asprintf("%.2d%.2d", minutes / 60, minutes % 60);
}

int TKinmuDataRec::HHMMToMinutes(const QString &text) {
    const int hours = twoDigits(text.mid(0, 2)).value_or(0);
    const int minutes = twoDigits(text.mid(2, 2)).value_or(0);
    return hours * 60 + minutes;
}

const TableDef &TKinmuDataRec::Def() {
    // The archive holds no Null times, hours or summary.
    static const TableDef def{
        {QStringLiteral("M30_CODE"), FieldKind::Text, kM30CodeBytes},
        {QStringLiteral("DATE"), FieldKind::Date},
        {QStringLiteral("YYYYMM"), FieldKind::Text, 6},
        {.name = QStringLiteral("YFROM"), .kind = FieldKind::Integer, .archiveNull = "0"},
        {.name = QStringLiteral("YTO"), .kind = FieldKind::Integer, .archiveNull = "0"},
        {QStringLiteral("SYUKKIN"), FieldKind::Integer},
        {QStringLiteral("TAISYA"), FieldKind::Integer},
        {.name = QStringLiteral("SOUJIKAN"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("JIKANNGAI"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("SINNYA"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("HANDLE"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("SONOTA"), .kind = FieldKind::Number, .archiveNull = "0"},
        {.name = QStringLiteral("TEKIYOU"), .bytes = kTekiyouBytes, .archiveNull = "''"},
    };
    return def;
}

TKinmuDataRec::TKinmuDataRec(const QString &tableName) : TTblRec(tableName) {
    clearFields(QString(), QDate::currentDate());
}

void TKinmuDataRec::setM30_CODE(const QString &value) {
    m30Code_ = LeftBytes(value, kM30CodeBytes);
}

void TKinmuDataRec::setHIDUKE(const QDate &value) {
    hiduke_ = value;
    yyyymm_ = value.isValid() ? value.toString(QStringLiteral("yyyyMM")) : QString();
}

void TKinmuDataRec::setTEKIYOU(const QString &value) {
    tekiyou_ = LeftBytes(value, kTekiyouBytes);
}

void TKinmuDataRec::clearFields(const QString &driver, const QDate &day) {
    setM30_CODE(driver);
    setHIDUKE(day);
    yfrom_ = yto_ = syukkin_ = taisya_ = 0;
    soujikan_ = jikanngai_ = sinnya_ = handle_ = sonota_ = 0;
    tekiyou_.clear();
    ClearAuditFields();
}

QString TKinmuDataRec::logKey() const {
    return m30Code_ + QLatin1Char(',') + hiduke_.toString(QStringLiteral("yyyyMMdd"));
}

bool TKinmuDataRec::RecRead(const QString &driver, const QDate &day, int history) {
    clearFields(driver, day);
    if (m30Code_.isEmpty())
        return false;
    DataSet rows;
    {
        CloseGuard close(TBL);
        TBL.setSql(QStringLiteral("SELECT T30_M30_CODE, T30_DATE, T30_YYYYMM\n"
                                  ", T30_YFROM, T30_YTO, T30_SYUKKIN, T30_TAISYA\n"
                                  ", coalesce(T30_SOUJIKAN, 0) AS T30_SOUJIKAN\n"
                                  ", coalesce(T30_JIKANNGAI, 0) AS T30_JIKANNGAI\n"
                                  ", coalesce(T30_SINNYA, 0) AS T30_SINNYA\n"
                                  ", coalesce(T30_HANDLE, 0) AS T30_HANDLE\n"
                                  ", coalesce(T30_SONOTA, 0) AS T30_SONOTA\n"
                                  ", coalesce(T30_TEKIYOU, '') AS T30_TEKIYOU\n"
                                  ", T30_HISTORY, T30_UPDATE, T30_REGISTER\n"
                                  ", T30_SYSINFO, T30_CREATES, T30_CREATER\n"
                                  "FROM T30\n"
                                  "where T30_M30_CODE=:key1\n"
                                  " and T30_DATE = :key2\n"
                                  " and T30_HISTORY=:key3\n"
                                  "order by T30_M30_CODE, T30_DATE"));
        // The code as held: a longer one given was cut like every driver code of a record.
        TBL.setParam(QStringLiteral("key1"), m30Code_);
        TBL.setParam(QStringLiteral("key2"), day.isValid() ? Value(day) : Value::null());
        TBL.setParam(QStringLiteral("key3"), history);
        rows = TBL.open();
    }
    const bool found = !rows.isEmpty();
    if (found) {
        auto v = [&rows](const char *column) { return rows.value(0, QString::fromLatin1(column)); };
        setM30_CODE(v("T30_M30_CODE").toString());
        setHIDUKE(v("T30_DATE").toDate());
        yfrom_ = v("T30_YFROM").toInt();
        yto_ = v("T30_YTO").toInt();
        syukkin_ = v("T30_SYUKKIN").toInt();
        taisya_ = v("T30_TAISYA").toInt();
        setSOUJIKAN(v("T30_SOUJIKAN").toDouble());
        setJIKANNGAI(v("T30_JIKANNGAI").toDouble());
        setSINNYA(v("T30_SINNYA").toDouble());
        setHANDLE(v("T30_HANDLE").toDouble());
        setSONOTA(v("T30_SONOTA").toDouble());
        setTEKIYOU(v("T30_TEKIYOU").toString());
        ReadAuditFields(rows);
    }
    WriteActionLogQuietly(
        (found ? QStringLiteral(" 勤務表T_読込OK[") : QStringLiteral(" 勤務表T_読込ERROR[")) +
        logKey() + QLatin1Char(']'));
    return found;
}

bool TKinmuDataRec::RecWrite() {
    lastError_.reset();
    // Checked before the history step: a record without a driver touches no stored row.
    if (m30Code_.isEmpty())
        return false;
    Rec_del(m30Code_, hiduke_);

    CloseGuard close(TBL);
    TBL.setSql(Def().insertSql(TBLNM));
    Def().bind(TBL, TBLNM,
               {m30Code_, hiduke_, yyyymm_, yfrom_, yto_, syukkin_, taisya_, soujikan_, jikanngai_,
                sinnya_, handle_, sonota_, tekiyou_});
    SetAuditParams(TBL);
    if (!ExecuteInsert())
        return false;
    WriteActionLogQuietly(QStringLiteral(" 勤務表T_保存OK[") + logKey() + QLatin1Char(']'));
    return true;
}

bool TKinmuDataRec::Rec_del(const QString &driver, const QDate &day) {
    CloseGuard close(TBL);
    try {
        TBL.setSql(QStringLiteral("update T30\n"
                                  "set T30_HISTORY = T30_HISTORY+1\n"
                                  "where T30_M30_CODE = :KEYWORD1\n"
                                  "and T30_DATE = :KEYWORD2\n"
                                  "order by T30_HISTORY desc;"));
        TBL.setParam(QStringLiteral("KEYWORD1"), driver);
        TBL.setParam(QStringLiteral("KEYWORD2"), DateParam(day));
        TBL.execute();
    } catch (const std::exception &e) {
        trnrec::RaiseLogged(TBL, QStringLiteral("履歴作成エラー"), e);
    }
    return true;
}

bool TKinmuDataRec::OldDataDel(const QDate &key) {
    trnrec::ArchiveAndPurge(TBL, Def(), TBLNM, TBLNM + QStringLiteral("_DATE<:key"), key,
                            QStringLiteral("勤務年間データ移行エラー"),
                            "TKinmuDataRec::OldDataDel");
    return true;
}

} // namespace vornex
