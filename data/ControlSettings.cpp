// Company-wide settings kept as versioned key/value rows in C30, and the counters of INCICD.
#include "DataModule.h"

#include "Common.h"
#include "ControlKeys.h"
#include "JapaneseText.h"

#include <QDate>

namespace vornex {

namespace {

// The marker a number read starts from: a stored -99 reads as the caller's default.
constexpr double kNoNumber = -99;

// C30_REGISTER is VARCHAR(32); a long user or computer name must not make every write fail.
constexpr int kRegisterWidth = 32;

} // namespace

// Reads the text of `key` from C30V. A missing row is created with the default, and an empty
// stored text also reads as the default, so a caller cannot tell a deliberately emptied setting
// from an unset one.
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
        // The report takes SQL and parameters from Querys, so it has to come before SetCtlStr
        // below, which puts its own statements there. For the same reason the later catch reports
        // from the error instead.
        SqlLogOutput(Querys, e.text());
        store = true;
    }
    // The write waits until the read is over because both run through the shared Querys.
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

// Works like GetCtlStr, but a stored 0 is a real value and is returned as 0. A row whose number is
// NULL leaves the marker in place and reads as the default without being rewritten.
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

// Unlike the text and number reads, a missing memo is not stored, and a failed read is shown to
// the user before the default is returned.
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

// Writes a new version of a key instead of changing the old one: existing rows move up by one in
// C30_HISTORY and the new row goes in as 0. After three writes the first value stands at 2, the
// second at 1 and the third at 0. A DbError of the update leaves to the caller, which is why the
// reads wrap their store in a try; one of the insert is logged, counted, shown and returned as
// false.
bool TDM::writeControl(const QString &key, int kind, const QString &text, double number,
                       const QString &memo, const QString &hint) {
    const QString k = key.toLower();
    // The highest number moves first: 1 becomes 2 before 0 becomes 1, so two versions of a key do
    // not share a number halfway through.
    Querys.setSql(QStringLiteral("update C30 set C30_HISTORY=C30_HISTORY+1\n"
                                 "where C30_key=:C30_key\n"
                                 "order by C30_HISTORY desc;"));
    Querys.setParam(QStringLiteral("C30_key"), k);
    Querys.execute();

    // The kind is put into the SQL as a number; it comes from the setters below, as 1, 2 or 3, and
    // not from user input.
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
    return writeControl(key, 1, value, 0, QString(), ctl::HintFor(key, ctl::Kind::Text));
}

bool TDM::SetCtlNum(const QString &key, double value) {
    return writeControl(key, 2, QString(), value, QString(), ctl::HintFor(key, ctl::Kind::Number));
}

// Kind 3 marks a row that holds both a text and a number. ctl::Kind has no such value, so no note
// is looked up and the new row's C30_HINT is empty.
bool TDM::SetCtlStrNum(const QString &key, const QString &value, double number) {
    return writeControl(key, 3, value, number, QString(), QString());
}

// Stored as kind 1 although number and memo are filled too; the note is left empty even for a key
// that has one in the registry.
bool TDM::SetCtlSNM(const QString &key, const QString &value, double number, const QString &memo) {
    return writeControl(key, 1, value, number, memo, QString());
}

// The default is worked out before the read, on each call, even when the key turns out to be
// stored.
QString TDM::Setting(const ctl::TextKey &key) {
    return GetCtlStr(key.key(), key.fallback());
}

double TDM::Setting(const ctl::NumberKey &key) {
    return GetCtlNum(key.key(), key.defaultValue);
}

bool TDM::SetSetting(const ctl::TextKey &key, const QString &value) {
    return SetCtlStr(key.key(), value);
}

bool TDM::SetSetting(const ctl::NumberKey &key, double value) {
    return SetCtlNum(key.key(), value);
}

// Splits the month setting: "202405" gives year 2024 and month 5. Each part that is not a number
// falls back to today's on its own, so "2024" keeps its year and takes the current month. The
// returned text is the setting as read, not rebuilt from the two numbers.
QString TDM::GetGetsuji(int &year, int &month) {
    const QDate today = QDate::currentDate();
    const QString value = Setting(ctl::Getuji);
    bool ok = false;
    year = value.mid(0, 4).toInt(&ok);
    if (!ok)
        year = today.year();
    month = value.mid(4, 2).toInt(&ok);
    if (!ok)
        month = today.month();
    return value;
}

// Makes sure that a row for `key` exists before the IncICD procedure is called for it. It uses
// NumGetTbl, so a statement held in Querys is left alone. 0 means that the procedure gave no row;
// a database error is not caught here and reaches the caller.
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
