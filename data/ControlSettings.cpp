// Company-wide settings kept as versioned key/value rows in C30, and the counters of INCICD.
#include "DataModule.h"

#include "Common.h"
#include "JapaneseText.h"

#include <QDate>
#include <QHash>

namespace vornex {

namespace {

// The note written into C30_HINT, so that someone reading the table knows what each key is.
const QHash<QString, QString> &textHints() {
    static const QHash<QString, QString> hints = {
        {QStringLiteral("getuji"), QStringLiteral("当月（月次の翌月）")},
        {QStringLiteral("tenka"), QStringLiteral("0:切り捨て、4:四捨五入、9:切り上げ")},
        {QStringLiteral("company"), QStringLiteral("会社名")},
        {QStringLiteral("postno"), QStringLiteral("会社:郵便番号")},
        {QStringLiteral("address"), QStringLiteral("会社:住所")},
        {QStringLiteral("telno"), QStringLiteral("会社:電話番号")},
        {QStringLiteral("faxno"), QStringLiteral("会社:FAX番号")},
        {QStringLiteral("ginkou"), QStringLiteral("会社:銀行名")},
        {QStringLiteral("siten"), QStringLiteral("会社:支店名")},
        {QStringLiteral("meigi"), QStringLiteral("会社:名義カナ")},
        {QStringLiteral("syurui"), QStringLiteral("会社:口座種別")},
        {QStringLiteral("kouzabangou"), QStringLiteral("会社:口座番号")},
    };
    return hints;
}

const QHash<QString, QString> &numberHints() {
    static const QHash<QString, QString> hints = {
        {QStringLiteral("denno1"), QStringLiteral("日報番号")},
        {QStringLiteral("denno2"), QStringLiteral("入金番号")},
        {QStringLiteral("denno3"), QStringLiteral("請求書")},
        {QStringLiteral("kessan"), QStringLiteral("期開始月")},
        {QStringLiteral("zei"), QStringLiteral("消費税（％）")},
        {QStringLiteral("gyou"), QStringLiteral("明細行数(30以上)")},
        {QStringLiteral("preview"), QStringLiteral("印刷プレビュー")},
        {QStringLiteral("tankahasuu"), QStringLiteral("単価端数（少数桁）")},
        {QStringLiteral("ndensap"), QStringLiteral("入庫伝票保存時自動伝票する")},
        {QStringLiteral("sdensap"), QStringLiteral("出庫伝票保存時自動伝票する")},
        {QStringLiteral("mhdensap"), QStringLiteral("名変伝票保存時自動伝票する")},
        {QStringLiteral("hutanchk"), QStringLiteral("請求書保存年数（＆期開始月）")},
        {QStringLiteral("hirakata"), QStringLiteral("検索時ひらがな・カタカナ区別")},
        {QStringLiteral("editblock"), QStringLiteral("編集可能期間")},
        {QStringLiteral("aimai"), QStringLiteral("あいまい検索")},
    };
    return hints;
}

// The marker a number read starts from: a stored -99 reads as the caller's default.
constexpr double kNoNumber = -99;

// C30_REGISTER is VARCHAR(32); a long user or computer name must not make every write fail.
constexpr int kRegisterWidth = 32;

} // namespace

QString TDM::GetCtlStr(const QString &key, const QString &defaultValue) {
    const QString k = key.toLower();
    QString answer = defaultValue;
    bool store = false;
    try {
        Querys.setSql(
            QStringLiteral("SELECT C30_STR FROM C30V where C30_key=:C30_key order by C30_KEY;"));
        Querys.setParam(QStringLiteral("C30_key"), k);
        const DataSet rows = Querys.open();
        if (rows.isEmpty())
            store = true;
        else
            answer = rows.value(0, 0).toString();
    } catch (const db::DbError &e) {
        SqlLogOutput(Querys, e.text());
        store = true;
    }
    if (store) {
        try {
            SetCtlStr(k, defaultValue);
        } catch (const db::DbError &e) {
            // A read never fails the caller; the default stands for this time.
            SqlLogOutput(e, e.text());
        }
    }
    return answer.isEmpty() ? defaultValue : answer;
}

double TDM::GetCtlNum(const QString &key, double defaultValue) {
    const QString k = key.toLower();
    double answer = kNoNumber;
    bool store = false;
    try {
        Querys.setSql(
            QStringLiteral("SELECT C30_NUM FROM C30V where C30_key=:C30_key order by C30_KEY;"));
        Querys.setParam(QStringLiteral("C30_key"), k);
        const DataSet rows = Querys.open();
        if (rows.isEmpty())
            store = true;
        else if (!rows.value(0, 0).isNull())
            answer = rows.value(0, 0).toDouble();
    } catch (const db::DbError &e) {
        SqlLogOutput(Querys, e.text());
        store = true;
    }
    if (store) {
        try {
            SetCtlNum(k, defaultValue);
        } catch (const db::DbError &e) {
            SqlLogOutput(e, e.text());
        }
    }
    return answer == kNoNumber ? defaultValue : answer;
}

QString TDM::GetCtlMem(const QString &key, const QString &defaultValue) {
    const QString k = key.toLower();
    QString answer;
    try {
        Querys.setSql(
            QStringLiteral("SELECT C30_MEM FROM C30V where C30_key=:C30_key order by C30_KEY;"));
        Querys.setParam(QStringLiteral("C30_key"), k);
        const DataSet rows = Querys.open();
        if (!rows.isEmpty())
            answer = rows.value(0, 0).toString();
    } catch (const db::DbError &e) {
        SqlLogOutput(Querys, e.text());
        ShowError(QStringLiteral("C30マスタ(メモ)の取得に失敗しました[Key=") + k +
                  QLatin1Char(']'));
    }
    return answer.isEmpty() ? defaultValue : answer;
}

bool TDM::writeControl(const QString &key, int kind, const QString &text, double number,
                       const QString &memo, const QString &hint) {
    const QString k = key.toLower();
    Querys.setSql(QStringLiteral("update C30 set C30_HISTORY=C30_HISTORY+1\n"
                                 "where C30_key=:C30_key\n"
                                 "order by C30_HISTORY desc;"));
    Querys.setParam(QStringLiteral("C30_key"), k);
    Querys.execute();

    Querys.setSql(QStringLiteral("INSERT INTO C30 (\n"
                                 "C30_key,C30_KBN,C30_STR,C30_NUM,C30_YMD,C30_MEM,C30_HINT,"
                                 "C30_EDITABLE,C30_HISTORY,C30_UPDATE,C30_REGISTER\n"
                                 ") VALUES (\n"
                                 ":C30_key,%1,:C30_STR,:C30_NUM,:C30_YMD,:C30_MEM,:C30_HINT,1,0,"
                                 "CURRENT_TIMESTAMP,:C30_REGISTER\n"
                                 ");")
                      .arg(kind));
    Querys.setParam(QStringLiteral("C30_key"), k);
    Querys.setParam(QStringLiteral("C30_STR"), text);
    Querys.setParam(QStringLiteral("C30_NUM"), number);
    Querys.setParam(QStringLiteral("C30_YMD"), QString());
    Querys.setParam(QStringLiteral("C30_MEM"), memo);
    Querys.setParam(QStringLiteral("C30_HINT"), hint);
    Querys.setParam(QStringLiteral("C30_REGISTER"), LeftBytes(MyNameIs, kRegisterWidth));
    try {
        Querys.execute();
    } catch (const db::DbError &e) {
        SqlLogOutput(Querys, e.text());
        ++controlWriteFailures_;
        ShowError(QStringLiteral("コントロールマスタの更新に失敗しました[Key=") + k +
                  QLatin1Char(']'));
        return false;
    }
    return true;
}

bool TDM::SetCtlStr(const QString &key, const QString &value) {
    return writeControl(key, 1, value, 0, QString(), textHints().value(key.toLower()));
}

bool TDM::SetCtlNum(const QString &key, double value) {
    return writeControl(key, 2, QString(), value, QString(), numberHints().value(key.toLower()));
}

bool TDM::SetCtlStrNum(const QString &key, const QString &value, double number) {
    return writeControl(key, 3, value, number, QString(), QString());
}

bool TDM::SetCtlSNM(const QString &key, const QString &value, double number, const QString &memo) {
    return writeControl(key, 1, value, number, memo, QString());
}

QString TDM::GetGetsuji(int &year, int &month) {
    const QDate today = QDate::currentDate();
    const QString value =
        GetCtlStr(QStringLiteral("getuji"), today.toString(QStringLiteral("yyyyMM")));
    bool ok = false;
    year = value.mid(0, 4).toInt(&ok);
    if (!ok)
        year = today.year();
    month = value.mid(4, 2).toInt(&ok);
    if (!ok)
        month = today.month();
    return value;
}

int TDM::IncICD(const QString &key) {
    NumGetTbl.setSql(
        QStringLiteral("select C30_KBN from C30V where C30_KBN=:keyword order by C30_KBN;"));
    NumGetTbl.setParam(QStringLiteral("keyword"), key);
    if (NumGetTbl.open().isEmpty()) {
        NumGetTbl.setSql(
            QStringLiteral("INSERT INTO C30 (C30_KBN, C30_CODE) VALUES (:keyword, 1);"));
        NumGetTbl.setParam(QStringLiteral("keyword"), key);
        NumGetTbl.execute();
    }
    NumGetTbl.setSql(QStringLiteral("select * From IncICD(:keyword)"));
    NumGetTbl.setParam(QStringLiteral("keyword"), key);
    const DataSet rows = NumGetTbl.open();
    return rows.isEmpty() ? 0 : rows.value(0, 0).toInt();
}

} // namespace vornex
