#pragma once

// The company-wide control settings kept in C30: every key once, with the kind of value it holds,
// the value a read answers (and stores) while the key is missing, and the note written into
// C30_HINT with each value. Programs read and write them through TDM::Setting and
// TDM::SetSetting with these keys, so a key has the same default whichever window reads it
// first, and the note follows the key rather than the caller.

#include <QString>

#include <optional>

namespace vornex::ctl {

// The C30_KBN a key's value is written with.
enum class Kind { Text = 1, Number = 2 };

// A setting kept as text (GetCtlStr / SetCtlStr).
struct TextKey {
    // As stored in C30_key: lower case.
    const char *name;
    const char16_t *defaultValue;
    // Written into C30_HINT with each value; empty: none.
    const char16_t *hint;
    // When set, the default is computed at each read instead of `defaultValue`.
    QString (*computedDefault)() = nullptr;

    QString key() const { return QString::fromLatin1(name); }
    QString fallback() const;
};

// A setting kept as a number (GetCtlNum / SetCtlNum).
struct NumberKey {
    // As stored in C30_key: lower case.
    const char *name;
    double defaultValue;
    // Written into C30_HINT with each value; empty: none.
    const char16_t *hint;

    QString key() const { return QString::fromLatin1(name); }
};

// This month as "yyyyMM": the default of the month setting.
QString ThisMonth();

// --- The company (company page of the settings dialog, report variables) -----------------------

inline constexpr TextKey Company{"company", u"フェルンクロフト", u"会社名"};
inline constexpr TextKey PostNo{"postno", u"", u"会社:郵便番号"};
inline constexpr TextKey Address{"address", u"", u"会社:住所"};
inline constexpr TextKey TelNo{"telno", u"", u"会社:電話番号"};
inline constexpr TextKey FaxNo{"faxno", u"", u"会社:FAX番号"};
inline constexpr TextKey Ginkou{"ginkou", u"", u"会社:銀行名"};
inline constexpr TextKey Siten{"siten", u"", u"会社:支店名"};
// The first entry of the account types of the company page.
inline constexpr TextKey Syurui{"syurui", u"(普)", u"会社:口座種別"};
inline constexpr TextKey Kouzabangou{"kouzabangou", u"", u"会社:口座番号"};
inline constexpr TextKey Meigi{"meigi", u"", u"会社:名義カナ"};
inline constexpr TextKey Tourokubango{"tourokubango", u"", u""};
inline constexpr NumberKey Simebi{"simebi", 31, u""};

// --- Calculation, entry and data (system page of the settings dialog) --------------------------

// "0" truncate, "4" round half away from zero, "9" round up (Calc45).
inline constexpr TextKey Tenka{"tenka", u"4", u"0:切り捨て、4:四捨五入、9:切り上げ"};
// Consumption tax in percent.
inline constexpr NumberKey Zei{"zei", 10, u"消費税（％）"};
inline constexpr NumberKey Gyou{"gyou", 30, u"明細行数(30以上)"};
inline constexpr NumberKey Preview{"preview", 1, u"印刷プレビュー"};
// How many months back data may still be edited; older data is closed and carried over.
inline constexpr NumberKey EditBlock{"editblock", 2, u"編集可能期間"};
inline constexpr NumberKey SeikyuHoji{"seikyuhoji", 12, u""};
inline constexpr NumberKey AutoBackup{"autobackup", 0, u""};
inline constexpr NumberKey BackupSedai{"backupsedai", 5, u""};

// The current month of the books (the one after the last monthly closing) as "yyyymm"; nothing
// in the program writes it (GetGetsuji reads it).
inline constexpr TextKey Getuji{"getuji", u"", u"当月（月次の翌月）", &ThisMonth};

// --- Work schedules
// -------------------------------------------------------------------------------

// The shift pattern of one driver, for the working-time checks of the work schedules: 0 day shift
// (日勤), 1 alternate-day shift (隔日勤務). One key per driver: KinmuShiftKey(driver code).
inline constexpr NumberKey KinmuShift{"kinmushift", 0, u"勤務形態(0:日勤 1:隔日勤務)"};
// "kinmushift:" + the driver code, trimmed ("kinmushift:0007").
QString KinmuShiftKey(const QString &driver);

// --- Keys with a note but no reader in this program ---------------------------------------------
// A value written under one of them still gets its note. Their default (0) stands until a reader
// needs another.

inline constexpr NumberKey Denno1{"denno1", 0, u"日報番号"};
inline constexpr NumberKey Denno2{"denno2", 0, u"入金番号"};
inline constexpr NumberKey Denno3{"denno3", 0, u"請求書"};
inline constexpr NumberKey Kessan{"kessan", 0, u"期開始月"};
inline constexpr NumberKey TankaHasuu{"tankahasuu", 0, u"単価端数（少数桁）"};
inline constexpr NumberKey NDenSap{"ndensap", 0, u"入庫伝票保存時自動伝票する"};
inline constexpr NumberKey SDenSap{"sdensap", 0, u"出庫伝票保存時自動伝票する"};
inline constexpr NumberKey MHDenSap{"mhdensap", 0, u"名変伝票保存時自動伝票する"};
inline constexpr NumberKey HutanChk{"hutanchk", 0, u"請求書保存年数（＆期開始月）"};
inline constexpr NumberKey Hirakata{"hirakata", 0, u"検索時ひらがな・カタカナ区別"};
inline constexpr NumberKey Aimai{"aimai", 0, u"あいまい検索"};

// --- Looking keys up by name ---------------------------------------------------------------------

// What the registry holds for one key.
struct Entry {
    Kind kind;
    // The default of a text key (computed ones as of now); empty for a number key.
    QString defaultText;
    // The default of a number key; 0 for a text key.
    double defaultNumber;
    QString hint;
};

// The key of `name` (compared in lower case), or none for a key the registry does not know.
std::optional<Entry> Find(const QString &name);

// The note written into C30_HINT when `name` is written as `kind`: the key's hint when the
// registry knows it with that kind, else empty (a number written under a text key gets none).
QString HintFor(const QString &name, Kind kind);

} // namespace vornex::ctl
