// The control settings in C30: typed reads that store their default, versioned writes with the
// key descriptions, the -99 marker, the month setting and the counters.
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "RecordingMessageSink.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

using namespace vornex;
using namespace vornex::test;

namespace {

// One stored version of a key.
struct C30Row {
    // Kind of the row: "1" for text, "2" for number, "3" for text with number. Counter rows put
    // their own key in the same column, as in C30_KBN = '07'.
    QString kbn;
    QString str;
    // Kept as the database Value; the tests turn it into a double when they compare it.
    Value num;
    QString mem;
    QString hint;
    int editable = 0;
    // 0 marks the live version. A later write moves it to 1 and inserts the new value at 0.
    int history = 0;
    QString registerName;
};

// Lists what is stored under one key, live version first: the order by C30_HISTORY puts history 0
// at rows[0] when a live row exists. The key is compared as given, so callers pass it in lower
// case, the form in which the module stores it.
QList<C30Row> versions(TDM &dm, const QString &key) {
    // Queries the table and not the view C30V, so superseded versions are included and the listing
    // still works in the test that drops the view.
    db::Statement s(dm.FDConnection1,
                    QStringLiteral("SELECT C30_KBN, C30_STR, C30_NUM, C30_MEM, C30_HINT, "
                                   "C30_EDITABLE, C30_HISTORY, C30_REGISTER FROM C30 "
                                   "WHERE C30_KEY = :K ORDER BY C30_HISTORY"));
    s.setParam(QStringLiteral("K"), key);
    const DataSet rows = s.open();
    QList<C30Row> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out.push_back({rows.value(r, 0).toString(), rows.value(r, 1).toString(), rows.value(r, 2),
                       rows.value(r, 3).toString(), rows.value(r, 4).toString(),
                       rows.value(r, 5).toInt(), rows.value(r, 6).toInt(),
                       rows.value(r, 7).toString()});
    return out;
}

// Counts C30 rows of any version. The condition is appended to the SQL as it stands, so it must be
// a complete expression with its literals already quoted.
int rowCount(TDM &dm, const QString &where) {
    db::Statement s(dm.FDConnection1, QStringLiteral("SELECT COUNT(*) FROM C30 WHERE ") + where);
    return s.singleValue().toInt();
}

} // namespace

TEST(ControlSettings, ReadingAMissingTextStoresTheDefaultWithItsDescription) {
    TestDataModule t;
    // The key goes in as "Company" and is looked up below as "company", which shows that the
    // module folds the case before it stores the row.
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("Company"), QStringLiteral("フェルンクロフト")),
              QStringLiteral("フェルンクロフト"));
    const QList<C30Row> rows = versions(t.dm(), QStringLiteral("company"));
    // Stops the test here when no row was stored, because rows[0] below would index an empty list.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].kbn, QStringLiteral("1"));
    EXPECT_EQ(rows[0].str, QStringLiteral("フェルンクロフト"));
    EXPECT_EQ(rows[0].hint, QStringLiteral("会社名"));
    EXPECT_EQ(rows[0].editable, 1);
    EXPECT_EQ(rows[0].history, 0);
    // The register column takes the first 32 characters of the user name, so the expected value is
    // cut the same way.
    EXPECT_EQ(rows[0].registerName, t->MyNameIs.left(32));
    // The key exists now: another default is not stored.
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("COMPANY"), QStringLiteral("別")),
              QStringLiteral("フェルンクロフト"));
    // Still one version: a read that finds the key neither stores its own default nor shifts the
    // history.
    EXPECT_EQ(versions(t.dm(), QStringLiteral("company")).size(), 1);
}

TEST(ControlSettings, ReadingAMissingNumberStoresTheDefault) {
    TestDataModule t;
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("Zei"), 10), 10);
    const QList<C30Row> rows = versions(t.dm(), QStringLiteral("zei"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].kbn, QStringLiteral("2"));
    EXPECT_EQ(rows[0].num.toDouble(), 10);
    EXPECT_EQ(rows[0].hint, QStringLiteral("消費税（％）"));
    // The answer is the stored 10 and not the new default 8, so the default passed by the first
    // reader of a missing key decides what later readers get.
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("zei"), 8), 10);
}

TEST(ControlSettings, WritingTwiceKeepsTheOldValueAsHistory) {
    TestDataModule t;
    // The two writes spell the key differently but must meet in one history. The 8 starts at
    // history 0; the second write moves it to 1 and puts 10 at 0.
    t->SetCtlNum(QStringLiteral("zei"), 8);
    t->SetCtlNum(QStringLiteral("ZEI"), 10);
    const QList<C30Row> rows = versions(t.dm(), QStringLiteral("zei"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].history, 0);
    EXPECT_EQ(rows[0].num.toDouble(), 10);
    EXPECT_EQ(rows[1].history, 1);
    EXPECT_EQ(rows[1].num.toDouble(), 8);
    for (const C30Row &r : rows)
        EXPECT_EQ(r.hint, QStringLiteral("消費税（％）"));
    // 10 rules out both the superseded 8 and the default 5, so the read takes the live version.
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("zei"), 5), 10);
}

// Runs each setter against its own key and compares the whole row. The description depends on the
// setter as well as the key: "zei" written as text and "company" written as a number get none, and
// "tenka" gets one from SetCtlStr but not from SetCtlStrNum.
TEST(ControlSettings, EachWriteStoresItsKindValuesAndDescription) {
    TestDataModule t;
    const struct {
        const char *name;
        // A function per case, since the setters take different arguments. It receives the module
        // because the table is built without capturing it.
        std::function<void(TDM &)> write;
        const char *key;
        const char *kbn;
        const char *str;
        // 0 here, like "" in str and mem, is the expected reading of a part that the setter was
        // not given.
        double num;
        const char *mem;
        const char *hint;
    } cases[] = {
        {"text", [](TDM &dm) { dm.SetCtlStr(QStringLiteral("PostNo"), QStringLiteral("1000001")); },
         "postno", "1", "1000001", 0, "", "会社:郵便番号"},
        {"text with a number key's name",
         [](TDM &dm) { dm.SetCtlStr(QStringLiteral("zei"), QStringLiteral("10")); }, "zei", "1",
         "10", 0, "", ""},
        {"text without description",
         [](TDM &dm) { dm.SetCtlStr(QStringLiteral("TourokuBango"), QStringLiteral("T123")); },
         "tourokubango", "1", "T123", 0, "", ""},
        {"number", [](TDM &dm) { dm.SetCtlNum(QStringLiteral("EditBlock"), 2); }, "editblock", "2",
         "", 2, "", "編集可能期間"},
        {"number with a text key's name",
         [](TDM &dm) { dm.SetCtlNum(QStringLiteral("company"), 3); }, "company", "2", "", 3, "",
         ""},
        {"text and number",
         [](TDM &dm) { dm.SetCtlStrNum(QStringLiteral("Tenka"), QStringLiteral("4"), 4.5); },
         "tenka", "3", "4", 4.5, "", ""},
        {"text, number and memo",
         [](TDM &dm) {
             // The memo contains a CR LF pair that must come back unchanged. This setter stores
             // kind "1" even though it also fills the number and the memo.
             dm.SetCtlSNM(QStringLiteral("Address"), QStringLiteral("東京都"), 7,
                          QStringLiteral("一行目\r\n二行目"));
         },
         "address", "1", "東京都", 7, "一行目\r\n二行目", ""},
    };
    // The cases share one database, so every case needs a key that no other case writes; a
    // repeated key would have two versions and fail the size check.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.write(t.dm());
        const QList<C30Row> rows = versions(t.dm(), QString::fromUtf8(c.key));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].kbn, QString::fromUtf8(c.kbn));
        EXPECT_EQ(rows[0].str, QString::fromUtf8(c.str));
        EXPECT_EQ(rows[0].num.toDouble(), c.num);
        EXPECT_EQ(rows[0].mem, QString::fromUtf8(c.mem));
        EXPECT_EQ(rows[0].hint, QString::fromUtf8(c.hint));
        EXPECT_EQ(rows[0].editable, 1);
    }
}

// Pins the description text for each key, with the text keys going through SetCtlStr and the
// number keys through SetCtlNum, because a key written as the other kind gets no description.
TEST(ControlSettings, EveryKeyGetsItsDescription) {
    TestDataModule t;
    const struct {
        const char *key;
        const char *hint;
    } textKeys[] =
        {
            {"getuji", "当月（月次の翌月）"},
            {"tenka", "0:切り捨て、4:四捨五入、9:切り上げ"},
            {"company", "会社名"},
            {"postno", "会社:郵便番号"},
            {"address", "会社:住所"},
            {"telno", "会社:電話番号"},
            {"faxno", "会社:FAX番号"},
            {"ginkou", "会社:銀行名"},
            {"siten", "会社:支店名"},
            {"meigi", "会社:名義カナ"},
            {"syurui", "会社:口座種別"},
            {"kouzabangou", "会社:口座番号"},
        },
      numberKeys[] = {
          {"denno1", "日報番号"},
          {"denno2", "入金番号"},
          {"denno3", "請求書"},
          {"kessan", "期開始月"},
          {"zei", "消費税（％）"},
          {"gyou", "明細行数(30以上)"},
          {"preview", "印刷プレビュー"},
          {"tankahasuu", "単価端数（少数桁）"},
          {"ndensap", "入庫伝票保存時自動伝票する"},
          {"sdensap", "出庫伝票保存時自動伝票する"},
          {"mhdensap", "名変伝票保存時自動伝票する"},
          {"hutanchk", "請求書保存年数（＆期開始月）"},
          {"hirakata", "検索時ひらがな・カタカナ区別"},
          {"editblock", "編集可能期間"},
          {"aimai", "あいまい検索"},
      };
    for (const auto &k : textKeys) {
        t->SetCtlStr(QString::fromUtf8(k.key).toUpper(), QStringLiteral("v"));
        // value(0) answers an empty C30Row when nothing was stored, so a missing row shows up as a
        // wrong description instead of an index out of range.
        EXPECT_EQ(versions(t.dm(), QString::fromUtf8(k.key)).value(0).hint,
                  QString::fromUtf8(k.hint))
            << k.key;
    }
    for (const auto &k : numberKeys) {
        t->SetCtlNum(QString::fromUtf8(k.key), 1);
        const QList<C30Row> rows = versions(t.dm(), QString::fromUtf8(k.key));
        // The checks below use rows[0], so an empty list has to end the test first.
        ASSERT_FALSE(rows.isEmpty()) << k.key;
        EXPECT_EQ(rows[0].hint, QString::fromUtf8(k.hint)) << k.key;
    }
}

// Separates values that count as missing from those that count as set. -99, a Null number and an
// empty text give the caller's default, while 0 is a real value and is returned even when the
// default is 1.
TEST(ControlSettings, MarkersAndEmptyValuesReadAsTheDefault) {
    TestDataModule t;
    const struct {
        const char *name;
        std::function<void(TDM &)> store;
        std::function<void(TDM &)> read;
        int versionsAfter;
    } cases[] = {
        {"a stored -99 is the default", [](TDM &dm) { dm.SetCtlNum(QStringLiteral("gyou"), -99); },
         [](TDM &dm) { EXPECT_EQ(dm.GetCtlNum(QStringLiteral("gyou"), 30), 30); }, 1},
        {"a stored 0 is 0", [](TDM &dm) { dm.SetCtlNum(QStringLiteral("preview"), 0); },
         [](TDM &dm) { EXPECT_EQ(dm.GetCtlNum(QStringLiteral("preview"), 1), 0); }, 1},
        {"a stored empty text is the default and stays",
         [](TDM &dm) { dm.SetCtlStr(QStringLiteral("syurui"), QString()); },
         [](TDM &dm) {
             // The default is answered although the key exists with an empty text. The row itself
             // must stay empty, which the last line of the test checks.
             EXPECT_EQ(dm.GetCtlStr(QStringLiteral("syurui"), QStringLiteral("(普)")),
                       QStringLiteral("(普)"));
         },
         1},
        {"a Null number is the default",
         [](TDM &dm) {
             // Inserted by hand so that C30_NUM is left out and stays Null, with the row present
             // under its key.
             dm.FDConnection1.executeImmediate(
                 QStringLiteral("INSERT INTO C30 (C30_KEY, C30_KBN) VALUES ('simebi', '2')"));
         },
         [](TDM &dm) { EXPECT_EQ(dm.GetCtlNum(QStringLiteral("simebi"), 31), 31); }, 1},
    };
    // Each case is read twice, so a first read that wrote its default back would show in the
    // second read or in the count.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.store(t.dm());
        c.read(t.dm());
        c.read(t.dm());
        // The count covers the keys of all four cases in the shared database. Each case adds one
        // row, so the case at index 0 must leave 1 row and the case at index 3 must leave 4; a
        // larger count means a read stored something.
        EXPECT_EQ(
            rowCount(t.dm(), QStringLiteral("C30_KEY IN ('gyou','preview','syurui','simebi')")),
            int(&c - cases) + 1)
            << "a read of an existing key stores nothing";
    }
    EXPECT_EQ(versions(t.dm(), QStringLiteral("syurui")).value(0).str, QString());
}

// Unlike the text and number reads, a memo read of a missing key gives the default and leaves the
// table as it was.
TEST(ControlSettings, MemoReadsNeverStore) {
    TestDataModule t;
    EXPECT_EQ(t->GetCtlMem(QStringLiteral("Notes"), QStringLiteral("なし")),
              QStringLiteral("なし"));
    EXPECT_TRUE(versions(t.dm(), QStringLiteral("notes")).isEmpty());
    t->SetCtlSNM(QStringLiteral("notes"), QStringLiteral("s"), 1, QStringLiteral("メモ本文"));
    EXPECT_EQ(t->GetCtlMem(QStringLiteral("NOTES"), QStringLiteral("なし")),
              QStringLiteral("メモ本文"));
    // The new live version is written without a memo. The earlier memo stays with the version in
    // history and is not carried over, so the next read falls back to the default.
    t->SetCtlStr(QStringLiteral("notes"), QStringLiteral("s"));
    EXPECT_EQ(t->GetCtlMem(QStringLiteral("notes"), QStringLiteral("なし")),
              QStringLiteral("なし"));
}

TEST(ControlSettings, ReadFailuresAreReportedAndAnswerTheDefault) {
    // Without the live view every read fails; the table is still there to store defaults in.
    TestDataModule t(
        [](db::Connection &c) { c.executeImmediate(QStringLiteral("DROP VIEW C30V")); });
    // Created after the module, so it records what the reads below show and nothing from opening
    // the database.
    ScopedRecordingSink sink;
    const QString errorSql = t.folder().file(QStringLiteral("Error.SQL"));

    EXPECT_EQ(t->GetCtlStr(QStringLiteral("Company"), QStringLiteral("既定")),
              QStringLiteral("既定"));
    EXPECT_TRUE(QFile::exists(errorSql));
    // A failed read is handled like a missing key: the default is returned and also written to
    // C30, which needs the table but not the view.
    EXPECT_EQ(versions(t.dm(), QStringLiteral("company")).size(), 1) << "the default is stored";
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("zei"), 10), 10);
    EXPECT_EQ(versions(t.dm(), QStringLiteral("zei")).size(), 1);
    EXPECT_TRUE(sink->shown.isEmpty()) << "text and number reads show nothing";

    // Removes the file left by the earlier reads, so that finding it again proves the memo read
    // wrote its own report.
    QFile::remove(errorSql);
    EXPECT_EQ(t->GetCtlMem(QStringLiteral("Memo"), QStringLiteral("既定")), QStringLiteral("既定"));
    EXPECT_TRUE(QFile::exists(errorSql));
    // The memo read is the one that tells the user. The size must be exactly 1 before shown[0] is
    // used, and the message below names the key in lower case.
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_EQ(sink->shown[0].text, QStringLiteral("C30マスタ(メモ)の取得に失敗しました[Key=memo]"));
    EXPECT_TRUE(versions(t.dm(), QStringLiteral("memo")).isEmpty());
}

// A write takes two steps, the history shift and then the insert. When the insert fails the shift
// is kept, so the old value is in history and the key has no live row for a while.
TEST(ControlSettings, AFailedInsertIsShownAndTheNextReadStoresTheDefaultAgain) {
    TestDataModule t;
    ScopedRecordingSink sink;
    // A valid first write gives the second one a version to shift. It must show no message,
    // because the sink is expected to hold exactly one afterwards.
    t->SetCtlStr(QStringLiteral("Company"), QStringLiteral("旧社名"));
    // "①" is outside the database's character set.
    t->SetCtlStr(QStringLiteral("Company"), QStringLiteral("①交通"));
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].text,
              QStringLiteral("コントロールマスタの更新に失敗しました[Key=company]"));
    EXPECT_TRUE(QFile::exists(t.folder().file(QStringLiteral("Error.SQL"))));
    // The history shift stood: no live row until the next read stores the default.
    EXPECT_EQ(rowCount(t.dm(), QStringLiteral("C30_KEY = 'company' AND C30_HISTORY = 0")), 0);
    // With no live row the key reads as missing, so the default is returned and stored at history
    // 0, not the old name that is still at history 1.
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("company"), QStringLiteral("フェルンクロフト")),
              QStringLiteral("フェルンクロフト"));
    const QList<C30Row> rows = versions(t.dm(), QStringLiteral("company"));
    // Two rows: the new default and the old name. The rejected text left nothing behind.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].str, QStringLiteral("フェルンクロフト"));
    EXPECT_EQ(rows[1].str, QStringLiteral("旧社名"));
}

// An insert failure is shown to the user, but a failure of the history shift before it is thrown
// to the caller as DbError.
TEST(ControlSettings, AFailedHistoryShiftReachesTheCaller) {
    TestDataModule t([](db::Connection &c) {
        // The view, trigger and procedures go first because Firebird refuses to drop a table that
        // other objects still depend on.
        for (const char *drop :
             {"DROP VIEW C30V", "DROP TRIGGER C30_COUNTER_KEY", "DROP PROCEDURE INCICD",
              "DROP PROCEDURE INCICD_N", "DROP TABLE C30"})
            c.executeImmediate(QString::fromUtf8(drop));
    });
    EXPECT_THROW(t->SetCtlNum(QStringLiteral("zei"), 10), db::DbError);
    // Reads still answer the default without raising.
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("zei"), 10), 10);
    // Neither the read nor the storing of the default has a table to work on here, and both
    // failures must stay inside the getter.
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("company"), QStringLiteral("x")), QStringLiteral("x"));
}

// Setting writes join a transaction that is already open on FDTransaction1 instead of committing
// on their own.
TEST(ControlSettings, WritesInsideTheSaveTransactionAreUndoneByItsRollback) {
    TestDataModule t;
    t->SetCtlNum(QStringLiteral("zei"), 8);
    t->FDTransaction1.start();
    t->SetCtlNum(QStringLiteral("zei"), 10);
    // The read sees the uncommitted 10, so it runs in the same transaction as the write.
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("zei"), 0), 10);
    t->FDTransaction1.rollback();
    // The rollback has to undo both steps of the write: the new row with 10 disappears and the 8
    // moves from history 1 back to 0. That leaves a single version.
    EXPECT_EQ(t->GetCtlNum(QStringLiteral("zei"), 0), 8);
    EXPECT_EQ(versions(t.dm(), QStringLiteral("zei")).size(), 1);
}

TEST(ControlSettings, LongUserNamesAreCutToTheRegisterColumn) {
    TestDataModule t;
    // 45 characters in all, so the cut at 32 falls inside the run of u and the host part is lost
    // entirely.
    t->MyNameIs = QString(40, u'u') + QStringLiteral("@host");
    t->SetCtlStr(QStringLiteral("company"), QStringLiteral("x"));
    const QList<C30Row> rows = versions(t.dm(), QStringLiteral("company"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].registerName, QString(32, u'u'));
}

// GetGetsuji returns the stored text and fills year and month separately. A part that cannot be
// read falls back to today's: "2023xx" gives 2023 with the current month, "2022" has no month
// part, and "abcdef" takes both from today.
TEST(ControlSettings, MonthSettingSplitsIntoYearAndMonth) {
    const QDate today = QDate::currentDate();
    const struct {
        const char *name;
        const char *stored; // nullptr: missing
        const char *text;   // nullptr: this month
        int year;           // 0: this year
        int month;          // 0: this month
    } cases[] = {
        {"stored", "202403", "202403", 2024, 3},
        {"missing", nullptr, nullptr, 0, 0},
        {"not a number", "abcdef", "abcdef", 0, 0},
        {"month not a number", "2023xx", "2023xx", 2023, 0},
        {"short", "2022", "2022", 2022, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new database per case, since the "missing" case needs one where getuji was never
        // written.
        TestDataModule t;
        if (c.stored)
            t->SetCtlStr(QStringLiteral("getuji"), QString::fromUtf8(c.stored));
        // -1 is no valid year or month, so a parameter that the call leaves untouched fails the
        // checks.
        int year = -1;
        int month = -1;
        const QString text = t->GetGetsuji(year, month);
        EXPECT_EQ(text,
                  c.text ? QString::fromUtf8(c.text) : today.toString(QStringLiteral("yyyyMM")));
        EXPECT_EQ(year, c.year ? c.year : today.year());
        EXPECT_EQ(month, c.month ? c.month : today.month());
        // One version in every case: the missing key was stored by the read itself, and a stored
        // one gets no second version, even when its text is not a month.
        EXPECT_EQ(versions(t.dm(), QStringLiteral("getuji")).size(), 1);
    }
}

// Every key the program keeps in C30 is in the registry once, with its kind, its default and its
// note; a first read through the registry stores that default with that note and kind.
TEST(ControlSettings, TheRegistryHoldsEveryKeyAndAFirstReadStoresItsDefault) {
    TestDataModule t;
    // The month setting's default is this month; a run across the end of a month may see either.
    auto thisMonth = [] { return QDate::currentDate().toString(QStringLiteral("yyyyMM")); };
    // Taken before the first read. Together with the month taken after it, this gives the two
    // defaults that are accepted for getuji.
    const QString monthBefore = thisMonth();
    const struct {
        const ctl::TextKey &key;
        const char *name;
        const char *defaultValue; // nullptr: this month
        const char *hint;
    } textKeys[] = {
        {ctl::Company, "company", "フェルンクロフト", "会社名"},
        {ctl::PostNo, "postno", "", "会社:郵便番号"},
        {ctl::Address, "address", "", "会社:住所"},
        {ctl::TelNo, "telno", "", "会社:電話番号"},
        {ctl::FaxNo, "faxno", "", "会社:FAX番号"},
        {ctl::Ginkou, "ginkou", "", "会社:銀行名"},
        {ctl::Siten, "siten", "", "会社:支店名"},
        {ctl::Syurui, "syurui", "(普)", "会社:口座種別"},
        {ctl::Kouzabangou, "kouzabangou", "", "会社:口座番号"},
        {ctl::Meigi, "meigi", "", "会社:名義カナ"},
        {ctl::Tourokubango, "tourokubango", "", ""},
        {ctl::Tenka, "tenka", "4", "0:切り捨て、4:四捨五入、9:切り上げ"},
        {ctl::Getuji, "getuji", nullptr, "当月（月次の翌月）"},
    };
    const struct {
        const ctl::NumberKey &key;
        const char *name;
        double defaultValue;
        const char *hint;
    } numberKeys[] = {
        {ctl::Simebi, "simebi", 31, ""},
        {ctl::Zei, "zei", 10, "消費税（％）"},
        {ctl::Gyou, "gyou", 30, "明細行数(30以上)"},
        {ctl::Preview, "preview", 1, "印刷プレビュー"},
        {ctl::EditBlock, "editblock", 2, "編集可能期間"},
        {ctl::SeikyuHoji, "seikyuhoji", 12, ""},
        {ctl::AutoBackup, "autobackup", 0, ""},
        {ctl::BackupSedai, "backupsedai", 5, ""},
    };
    // Both kinds: the key is stored under `name`, which the registry knows in any case with this
    // kind and note, and the first read left one row of that kind and note holding its answer.
    auto expectKnownAndStored = [&t](const QString &registered, const char *name, ctl::Kind kind,
                                     const char *hint, const QVariant &answer) {
        // The checks in here are EXPECT and not ASSERT, because the lambda returns a value and
        // gtest's ASSERT macros can only be used where the function returns void.
        EXPECT_EQ(registered, QString::fromUtf8(name));
        // Looks the key up in upper case to show that Find ignores case.
        const std::optional<ctl::Entry> entry = ctl::Find(QString::fromUtf8(name).toUpper());
        EXPECT_TRUE(entry.has_value());
        // value_or gives an empty entry when the key is unknown, so the remaining checks fail with
        // readable values instead of reading an empty optional.
        EXPECT_EQ(entry.value_or(ctl::Entry{}).kind, kind);
        EXPECT_EQ(entry.value_or(ctl::Entry{}).hint, QString::fromUtf8(hint));
        const QList<C30Row> rows = versions(t.dm(), QString::fromUtf8(name));
        EXPECT_EQ(rows.size(), 1);
        const C30Row row = rows.value(0);
        // The numeric value of ctl::Kind is what C30_KBN holds as text, so renumbering the enum
        // would no longer match rows already stored.
        EXPECT_EQ(row.kbn, QString::number(int(kind)));
        EXPECT_EQ(row.hint, QString::fromUtf8(hint));
        // The kind decides which column carries the answer: the text column for Text, the number
        // column for Number.
        EXPECT_EQ(kind == ctl::Kind::Text ? QVariant(row.str) : QVariant(row.num.toDouble()),
                  answer);
        return entry.value_or(ctl::Entry{});
    };
    for (const auto &k : textKeys) {
        SCOPED_TRACE(k.name);
        // This read has to come before expectKnownAndStored, since it is what creates the row that
        // the lambda looks for.
        const QString answer = t->Setting(k.key);
        const ctl::Entry entry =
            expectKnownAndStored(k.key.key(), k.name, ctl::Kind::Text, k.hint, answer);
        const QStringList defaults = k.defaultValue ? QStringList{QString::fromUtf8(k.defaultValue)}
                                                    : QStringList{monthBefore, thisMonth()};
        EXPECT_TRUE(defaults.contains(answer)) << answer.toStdString();
        EXPECT_TRUE(defaults.contains(entry.defaultText)) << entry.defaultText.toStdString();
    }
    for (const auto &k : numberKeys) {
        SCOPED_TRACE(k.name);
        const double answer = t->Setting(k.key);
        const ctl::Entry entry =
            expectKnownAndStored(k.key.key(), k.name, ctl::Kind::Number, k.hint, answer);
        EXPECT_EQ(answer, k.defaultValue);
        EXPECT_EQ(entry.defaultNumber, k.defaultValue);
    }
    // An unregistered key gives an empty optional, though settings can still be stored under it,
    // as the memo test does with "notes".
    EXPECT_FALSE(ctl::Find(QStringLiteral("notes")).has_value());
}

TEST(Counters, EachCallGivesTheNextNumber) {
    TestDataModule t;
    EXPECT_EQ(t->IncICD(QStringLiteral("07")), 1);
    EXPECT_EQ(t->IncICD(QStringLiteral("07")), 2);
    EXPECT_EQ(t->IncICD(QStringLiteral("08")), 1) << "each key counts for itself";
    EXPECT_EQ(t->IncICD(QStringLiteral("07")), 3);
    // A counter is one row found by C30_KBN and raised in place, so three draws leave no history
    // versions behind.
    EXPECT_EQ(rowCount(t.dm(), QStringLiteral("C30_KBN = '07'")), 1);
}

TEST(Counters, InsideTheSaveTransactionWithoutWaitingForItself) {
    TestDataModule t;
    // The draws have to run inside this open transaction. A separate one would have to wait for
    // the counter row that the first draw has changed and not yet committed.
    db::TransactionGuard save(t->FDTransaction1);
    EXPECT_EQ(t->IncICD(QStringLiteral("09")), 1);
    EXPECT_EQ(t->IncICD(QStringLiteral("09")), 2);
    save.commit();
    // 3 shows that the commit kept both draws.
    EXPECT_EQ(t->IncICD(QStringLiteral("09")), 3);
}

TEST(Counters, SettingsRowsDoNotCollideWithCounters) {
    TestDataModule t;
    t->SetCtlStr(QStringLiteral("company"), QStringLiteral("x")); // C30_KBN 1
    // The counter key "1" equals the kind of the text setting stored above. The counter must still
    // start at 1 and must not take the setting's row for its own.
    EXPECT_EQ(t->IncICD(QStringLiteral("1")), 1);
    EXPECT_EQ(t->IncICD(QStringLiteral("1")), 2);
    EXPECT_EQ(t->GetCtlStr(QStringLiteral("company"), QStringLiteral("y")), QStringLiteral("x"));
}

TEST(Counters, SeveralNumbersAtOnceFollowOneAnother) {
    TestDataModule t;
    // INCICD_N returns the first number of the run it reserves. The statement is prepared once and
    // run again with new parameters for each step.
    db::Statement draw(t->FDConnection1, QStringLiteral("SELECT ICD FROM INCICD_N(:KEY, :N)"));
    // The steps build on each other. For "07", drawing 3 takes 1 to 3 and the next draw gives 4;
    // -2 and Null each draw a single number, 6 and 7. For "08", 2 takes 1 and 2, 1000 takes 3 to
    // 1002, and the next draw gives 1003.
    const struct {
        const char *key;
        // A Value and not an int, so that a step can pass Null.
        Value n;
        int first;
    } steps[] = {
        {"07", 3, 1},  {"07", 1, 4},       {"07", 0, 5}, // 0 shows the next number...
        {"07", 1, 5},                                    // ...without drawing it
        {"07", -2, 6}, {"07", Value(), 7},               // never backwards, never lost
        {"08", 0, 1},  {"08", 2, 1},       {"08", 1000, 3}, {"08", 1, 1003},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(
            QStringLiteral("%1 x %2").arg(QLatin1String(s.key), s.n.toString()).toStdString());
        draw.setParam(QStringLiteral("KEY"), QString::fromLatin1(s.key));
        draw.setParam(QStringLiteral("N"), s.n);
        EXPECT_EQ(draw.open().value(0, 0).toInt(), s.first);
    }
    EXPECT_EQ(t->IncICD(QStringLiteral("07")), 8) << "one at a time goes on after them";
}
