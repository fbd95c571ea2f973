// The five master records on real embedded databases: what their setters keep of what they are
// given, the versions a save and a delete leave, reading a version back, the names of codes,
// the action-log lines, and a character the database cannot store.
#include "DM_Busyo.h"
#include "DM_Hacyakuchi.h"
#include "DM_Musen.h"
#include "DM_Tokuisaki.h"
#include "DM_Untensya.h"
#include "JapaneseText.h"
#include "MasterRecordsSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vornex;
using namespace vornex::test;

namespace {

// A count of zero or less gives a null QString, because the loop never runs. The plain "漢"
// literals further down become QString on the way in, which Qt reads as UTF-8.
QString repeated(const QString &text, int times) {
    QString result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// --- Setters -----------------------------------------------------------------------------------

// One record of each master, to give values to.
struct Masters {
    // The text given to each constructor is the name of the table that record works on. The tests
    // declare their TestDataModule before their Masters, so the records are destroyed first and
    // the data module outlives them.
    TTokuisakiRec m10{QStringLiteral("M10")};
    TBusyoRec m20{QStringLiteral("M20")};
    TUntensyaRec m30{QStringLiteral("M30")};
    THacyakuchiRec m40{QStringLiteral("M40")};
    TMusenRec m50{QStringLiteral("M50")};
};

// One row of a setter table: `given` goes in through `set` and `kept` must come out. std::function
// lets one array hold lambdas for different records and fields, since each lambda has a type of
// its own. `field` is just the label printed when the row fails.
struct TextSetterCase {
    const char *field;
    std::function<QString(Masters &, const QString &)> set; // sets and answers what is held
    QString given;
    QString kept;
};

// Token pasting builds the setter's name: SETTER(m10, CODES) calls m.m10.setCODES(v) and then
// answers m.m10.CODES(). Going back through the getter makes the case compare what the record
// holds and not the argument.
#define SETTER(rec, prop)                                                                          \
    [](Masters &m, const QString &v) {                                                             \
        m.rec.set##prop(v);                                                                        \
        return m.rec.prop();                                                                       \
    }

// The rows together fix the order of the steps. Blanks around the text go first, so " 7 " counts
// as digits. Text of plain digits loses surplus leading zeros and is filled to the width, so
// "0000012" becomes "0012", while "123456" is cut from the right to "1234". Other text is not
// filled. The width counts bytes: the radio number has three, "あ" takes two, and a second
// character would need four, so one is kept.
TEST(MasterSetters, CodesAreZeroFilledOrTrimmedThenCut) {
    TestDataModule t;
    Masters m;
    const TextSetterCase cases[] = {
        {"customer 7", SETTER(m10, CODES), QStringLiteral("7"), QStringLiteral("0007")},
        {"department 7", SETTER(m20, CODES), QStringLiteral("7"), QStringLiteral("07")},
        {"driver 7", SETTER(m30, CODES), QStringLiteral("7"), QStringLiteral("0007")},
        {"driver's department 3", SETTER(m30, M20_CODE), QStringLiteral("3"), QStringLiteral("03")},
        {"place 12", SETTER(m40, CODES), QStringLiteral("12"), QStringLiteral("0012")},
        {"radio number 5", SETTER(m50, MUSEN), QStringLiteral("5"), QStringLiteral("005")},
        {"vehicle's department 1", SETTER(m50, BUSYO), QStringLiteral("1"), QStringLiteral("01")},
        {"letters and a blank", SETTER(m10, CODES), QStringLiteral("A12 "), QStringLiteral("A12")},
        {"too many digits", SETTER(m10, CODES), QStringLiteral("123456"), QStringLiteral("1234")},
        {"department, too many", SETTER(m20, CODES), QStringLiteral("123"), QStringLiteral("12")},
        {"minus one is text", SETTER(m10, CODES), QStringLiteral("-1"), QStringLiteral("-1")},
        {"plus sign is text", SETTER(m10, CODES), QStringLiteral("+7"), QStringLiteral("+7")},
        {"blanks around digits", SETTER(m10, CODES), QStringLiteral(" 7 "), QStringLiteral("0007")},
        {"leading zeros", SETTER(m10, CODES), QStringLiteral("0000012"), QStringLiteral("0012")},
        {"zero", SETTER(m20, CODES), QStringLiteral("0"), QStringLiteral("00")},
        {"beyond any integer", SETTER(m10, CODES), QStringLiteral("98765432109876543210"),
         QStringLiteral("9876")},
        {"empty", SETTER(m10, CODES), QString(), QString()},
        {"blanks only", SETTER(m10, CODES), QStringLiteral("   "), QString()},
        {"full-width digits are text", SETTER(m10, CODES), QStringLiteral("１２３"),
         QStringLiteral("１２")},
        {"double-byte cut at the limit", SETTER(m50, MUSEN), QStringLiteral("あいう"),
         QStringLiteral("あ")},
        {"decimal is text", SETTER(m10, CODES), QStringLiteral("1.5"), QStringLiteral("1.5")},
    };
    // All rows share one Masters, so a setter has to replace what an earlier row left in the same
    // field. EXPECT lets the remaining rows run after a failure, and the trace says which row it
    // was.
    for (const TextSetterCase &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.set(m, c.given), c.kept);
    }
}

// Unlike the codes, these texts are neither trimmed nor zero-filled; they are just cut to a number
// of Shift-JIS bytes. The customer name holds 40: "a" and 19 kanji take 1 + 38 = 39, and a
// twentieth would need bytes 40 and 41, so it is dropped whole instead of being split.
TEST(MasterSetters, TextsKeepTheirFirstBytes) {
    TestDataModule t;
    Masters m;
    // 25 two-byte characters are 50 bytes, more than any of the four name fields tested with it
    // keeps (20, 6, 5 and 20 characters), so each of those rows really cuts.
    const QString zen25 = repeated(QStringLiteral("漢"), 25);
    const TextSetterCase cases[] = {
        {"customer name, 25 full-width", SETTER(m10, NAMES), zen25, repeated("漢", 20)},
        {"department name, full-width", SETTER(m20, NAMES), zen25, repeated("漢", 6)},
        {"driver name", SETTER(m30, NAMES), zen25, repeated("漢", 5)},
        {"place name", SETTER(m40, NAMES), zen25, repeated("漢", 20)},
        {"customer kana, half-width katakana one byte each", SETTER(m10, KANAS),
         repeated(QStringLiteral("ｱ"), 25), repeated(QStringLiteral("ｱ"), 20)},
        {"cut inside a double-byte character leaves it out", SETTER(m10, NAMES),
         QStringLiteral("a") + zen25, QStringLiteral("a") + repeated("漢", 19)},
        {"postcode", SETTER(m10, POSTNO), QStringLiteral("1234567890"), QStringLiteral("1234567")},
        {"address 1", SETTER(m10, ADD1), repeated(QStringLiteral("x"), 50),
         repeated(QStringLiteral("x"), 40)},
        {"address 2", SETTER(m10, ADD2), repeated(QStringLiteral("y"), 41),
         repeated(QStringLiteral("y"), 40)},
        {"telephone", SETTER(m10, TELS), repeated(QStringLiteral("9"), 21),
         repeated(QStringLiteral("9"), 20)},
        {"district is not zero-filled", SETTER(m10, CHIKU), QStringLiteral("7"),
         QStringLiteral("7")},
        {"district cut", SETTER(m10, CHIKU), QStringLiteral("12345"), QStringLiteral("1234")},
        {"vehicle number is not zero-filled", SETTER(m50, SYARYOU), QStringLiteral("12"),
         QStringLiteral("12")},
        {"vehicle number cut", SETTER(m50, SYARYOU), QStringLiteral("品川500"),
         QStringLiteral("品川")},
        {"department kana", SETTER(m20, KANAS), repeated(QStringLiteral("ｶ"), 30),
         repeated(QStringLiteral("ｶ"), 20)},
        {"blanks are kept", SETTER(m40, KANAS), QStringLiteral(" ｱ "), QStringLiteral(" ｱ ")},
        {"outside Shift-JIS is kept, to be refused by name when saved", SETTER(m10, NAMES),
         QStringLiteral("寿司🍣"), QStringLiteral("寿司🍣")},
    };
    for (const TextSetterCase &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.set(m, c.given), c.kept);
    }
}

// A day outside 1 to 31 becomes 31 on either side; it is not moved to the nearest end, so 0 gives
// 31 and not 1. The order of the rows helps: 0 comes right after 1 on the same record, so a setter
// that merely ignored a bad day would leave 1 and fail here.
TEST(MasterSetters, ClosingDayIsOneToThirtyOne) {
    TestDataModule t;
    TTokuisakiRec rec(QStringLiteral("M10"));
    const std::pair<int, int> cases[] = {{45, 31},
                                         {32, 31},
                                         {31, 31},
                                         {20, 20},
                                         {1, 1},
                                         {0, 31},
                                         {-5, 31},
                                         {std::numeric_limits<int>::max(), 31},
                                         {std::numeric_limits<int>::min(), 31}};
    for (const auto &[given, kept] : cases) {
        SCOPED_TRACE(given);
        rec.setSIME(given);
        EXPECT_EQ(rec.SIME(), kept);
    }
}

// The result counts ten-thousandths of a yen in 64 bits. 0.03125 yen is 312.5 units and goes to
// the even 312, 0.09375 is 937.5 and goes to the even 938, and -0.03125 mirrors the first. 1e14
// yen gives 1e18 units, which still fits below the limit of about 9.22e18.
TEST(MasterSetters, CurrencyFromYenRoundsTiesToEven) {
    // Only amounts whose ten-thousandths are exact halves in binary test the tie rule.
    const std::pair<double, std::int64_t> cases[] = {
        {0.03125, 312}, {0.09375, 938},       {-0.03125, -312}, {123.4567, 1234567},
        {0.1, 1000},    {-2000.5, -20005000}, {0, 0},           {1e14, 1000000000000000000},
    };
    for (const auto &[yen, units] : cases) {
        SCOPED_TRACE(yen);
        EXPECT_EQ(recfield::CurrencyFromYen(yen), units);
    }
    // 1e15 yen would be 1e19 units, past what a 64-bit integer holds, and infinity and NaN have no
    // integer at all. Converting such a double to an integer is undefined in C++, so the function
    // has to throw before it does so.
    for (const double bad : {1e15, -1e15, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(recfield::CurrencyFromYen(bad), VornexError);
    }
}

// --- Reading and writing, the same for every master --------------------------------------------

template <class R> void Save(R &rec) {
    // The guard ends the transaction when Save returns. A failed ASSERT returns before commit(),
    // so nothing of that write stays. It leaves just this function, though: the calling test runs
    // on, and its later checks then fail as well.
    db::TransactionGuard save(DM->FDTransaction1);
    ASSERT_TRUE(rec.RecWrite());
    save.commit();
}

// What the typed tests need to know of one master. `given` is what a user would type and `code` is
// what the key setter makes of it; reads must use `code`, because RecRead takes a code as it is.
// The four functions give the tests one spelling for accessors that differ between the records.
struct CustomerTraits {
    using Rec = TTokuisakiRec;
    static constexpr const char *table = "M10";
    // Heads the record's lines in the action log: the log test puts "得意先M_保存OK[0005]" together
    // from this and `code`.
    static constexpr const char *word = "得意先M";
    static constexpr const char *given = "5";
    static constexpr const char *code = "0005";
    static void setKey(Rec &r, const QString &v) { r.setCODES(v); }
    static QString key(const Rec &r) { return r.CODES(); }
    static void setName(Rec &r, const QString &v) { r.setNAMES(v); }
    static QString name(const Rec &r) { return r.NAMES(); }
};
// Department codes are two wide, so the same "5" is kept as "05" here.
struct DepartmentTraits {
    using Rec = TBusyoRec;
    static constexpr const char *table = "M20";
    static constexpr const char *word = "部署M";
    static constexpr const char *given = "5";
    static constexpr const char *code = "05";
    static void setKey(Rec &r, const QString &v) { r.setCODES(v); }
    static QString key(const Rec &r) { return r.CODES(); }
    static void setName(Rec &r, const QString &v) { r.setNAMES(v); }
    static QString name(const Rec &r) { return r.NAMES(); }
};
// Driver and place codes are four wide like the customer's, so "5" becomes "0005" for both; these
// traits differ from the customer's in record type, table and log word.
struct DriverTraits {
    using Rec = TUntensyaRec;
    static constexpr const char *table = "M30";
    static constexpr const char *word = "運転者M";
    static constexpr const char *given = "5";
    static constexpr const char *code = "0005";
    static void setKey(Rec &r, const QString &v) { r.setCODES(v); }
    static QString key(const Rec &r) { return r.CODES(); }
    static void setName(Rec &r, const QString &v) { r.setNAMES(v); }
    static QString name(const Rec &r) { return r.NAMES(); }
};
struct PlaceTraits {
    using Rec = THacyakuchiRec;
    static constexpr const char *table = "M40";
    static constexpr const char *word = "発着地M";
    static constexpr const char *given = "5";
    static constexpr const char *code = "0005";
    static void setKey(Rec &r, const QString &v) { r.setCODES(v); }
    static QString key(const Rec &r) { return r.CODES(); }
    static void setName(Rec &r, const QString &v) { r.setNAMES(v); }
    static QString name(const Rec &r) { return r.NAMES(); }
};
// The vehicle's name is its vehicle number.
struct VehicleTraits {
    using Rec = TMusenRec;
    static constexpr const char *table = "M50";
    static constexpr const char *word = "無線M";
    static constexpr const char *given = "5";
    // Radio numbers are three wide, so "5" is stored as "005".
    static constexpr const char *code = "005";
    // This key is reached through MUSEN and not CODES, one of the differences the traits hide from
    // the shared tests.
    static void setKey(Rec &r, const QString &v) { r.setMUSEN(v); }
    static QString key(const Rec &r) { return r.MUSEN(); }
    static void setName(Rec &r, const QString &v) { r.setSYARYOU(v); }
    static QString name(const Rec &r) { return r.SYARYOU(); }
};

// gtest makes a new fixture object for each test and each type, so every test starts with its own
// database and program folder and sees no versions saved by another. The typed tests are class
// templates derived from this one, which is why they reach these members through this->.
template <class T> class MasterRecord : public ::testing::Test {
protected:
    using Rec = typename T::Rec;
    QString table() const { return QString::fromUtf8(T::table); }
    QString code() const { return QString::fromUtf8(T::code); }
    QString word() const { return QString::fromUtf8(T::word); }

    // A new live version of the code with `name` and `note` as change note.
    void saveVersion(const QString &name, const QString &note = QStringLiteral("登録")) {
        Rec rec(table());
        // The result is ignored on purpose. For the first version there is no live row, so the
        // read fails and leaves an empty record; later it loads the live row, and the new version
        // builds on that. The read also writes a log line, which the log test counts.
        rec.RecRead(code(), 0);
        // Set after the read, because a failed read has emptied the key. The short `given` is
        // passed, not the finished code, so the setter's zero-filling is part of each save.
        T::setKey(rec, QString::fromUtf8(T::given));
        T::setName(rec, name);
        rec.setSYSINFO(note);
        Save(rec);
    }

    // (history, name) of every stored row of the code, by history number.
    QList<std::pair<int, QString>> versions() {
        const QString nameColumn = TMstTblRec::nameColumn(table());
        // This reads the table itself, because its V view shows just the live row. Table and
        // column names cannot be bound as parameters, so arg() puts them into the text, while the
        // code is bound as :c. The name column is asked for because it differs by master: the
        // vehicle keeps its number there.
        const DataSet rows = Query(QStringLiteral("SELECT %1_HISTORY, %2 FROM %1 WHERE %1_CODE = "
                                                  ":c ORDER BY %1_HISTORY")
                                       .arg(table(), nameColumn),
                                   {{QStringLiteral("c"), code()}});
        QList<std::pair<int, QString>> result;
        for (int r = 0; r < rows.rowCount(); ++r)
            result.append({rows.value(r, 0).toInt(), rows.value(r, 1).toString()});
        return result;
    }

    TestDataModule t;
};

using MasterKinds =
    ::testing::Types<CustomerTraits, DepartmentTraits, DriverTraits, PlaceTraits, VehicleTraits>;
// Each TYPED_TEST below runs once for each type in MasterKinds. A further master joins all of them
// by adding a traits struct to that list.
TYPED_TEST_SUITE(MasterRecord, MasterKinds);

// History 0 is the live row and higher numbers are older. Each save moves the existing rows up by
// one and then adds its own as 0, so after three saves v3 is 0, v2 is 1 and v1 is 2.
TYPED_TEST(MasterRecord, EverySaveIsANewLiveVersionAndOlderOnesAreKept) {
    this->saveVersion(QStringLiteral("v1"));
    this->saveVersion(QStringLiteral("v2"));
    this->saveVersion(QStringLiteral("v3"));
    using V = QList<std::pair<int, QString>>;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments; the preprocessor does not treat braces as grouping.
    EXPECT_EQ(this->versions(), (V{{0, "v3"}, {1, "v2"}, {2, "v1"}}));

    typename TypeParam::Rec rec(this->table());
    // The highest history number is one less than the number of versions: three rows, numbered 0
    // to 2. That is why reading version 3 further down must fail.
    EXPECT_EQ(rec.HistoryMax(this->code()), 2);
    ASSERT_TRUE(rec.RecRead(this->code(), 2));
    EXPECT_EQ(TypeParam::name(rec), QStringLiteral("v1"));
    EXPECT_EQ(rec.HISTORY_NO(), 2);
    ASSERT_TRUE(rec.RecRead(this->code(), 0));
    EXPECT_EQ(TypeParam::name(rec), QStringLiteral("v3"));
    EXPECT_EQ(TypeParam::key(rec), this->code());
    EXPECT_FALSE(rec.RecRead(this->code(), 3));
    // The failed read just above has emptied the record, so this name has to come from the stored
    // live version and not from the record's fields.
    EXPECT_EQ(rec.Code2Name(this->code()), QStringLiteral("v3"));
}

// A delete adds no row and removes none. It moves 0 to 1 and 1 to 2, which leaves no live row:
// reading version 0 and asking for the name find nothing, while v2 can still be read as version 1.
TYPED_TEST(MasterRecord, DeletingOnlyPushesIntoHistory) {
    this->saveVersion(QStringLiteral("v1"));
    this->saveVersion(QStringLiteral("v2"));
    typename TypeParam::Rec rec(this->table());
    {
        // The block ends the guard before the checks begin, so they look at what was committed and
        // no transaction is left open around them.
        db::TransactionGuard del(DM->FDTransaction1);
        rec.Rec_del(this->code());
        del.commit();
    }
    using V = QList<std::pair<int, QString>>;
    EXPECT_EQ(this->versions(), (V{{1, "v2"}, {2, "v1"}}));
    EXPECT_FALSE(rec.RecRead(this->code(), 0));
    EXPECT_EQ(rec.Code2Name(this->code()), QString());
    ASSERT_TRUE(rec.RecRead(this->code(), 1));
    EXPECT_EQ(TypeParam::name(rec), QStringLiteral("v2"));
}

// The four expected lines come from saveVersion's own read, which finds nothing yet, then its
// write, then the read that succeeds and the read of "9". The read with an empty code adds none.
// Any further RecRead inside saveVersion would change this list.
TYPED_TEST(MasterRecord, ReadingAndWritingLogOneLineEach) {
    ClearActionLog(this->t);
    this->saveVersion(QStringLiteral("v1"));
    typename TypeParam::Rec rec(this->table());
    EXPECT_FALSE(rec.RecRead(QString(), 0)); // no statement, no line
    EXPECT_TRUE(rec.RecRead(this->code(), 0));
    EXPECT_FALSE(rec.RecRead(QStringLiteral("9"), 0)); // as given: not zero-filled
    // Each line ends in CR LF, so splitting leaves an empty piece after the last one;
    // SkipEmptyParts drops it.
    const QStringList lines = ActionLog(this->t).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList texts;
    // The time stamp takes 10 characters for the date, a blank, 8 for the time and another blank,
    // 20 in all, so the text starts at index 20.
    for (const QString &line : lines)
        texts << line.mid(20); // after "yyyy-mm-dd hh:nn:ss "
    // The save reads the code first (saveVersion), then writes. The log routine trims the
    // leading blank the records give their lines.
    const QString w = this->word();
    const QString c = this->code();
    EXPECT_EQ(texts, (QStringList{w + "_読込ERROR[" + c + "]", w + "_保存OK[" + c + "]",
                                  w + "_読込OK[" + c + "]", w + "_読込ERROR[9]"}));
}

// The record first loads a stored row with a name and a note, so that there is something to clear.
// The failed read must not leave any of it behind, since a save afterwards would carry the old
// customer's or driver's data into a new code.
TYPED_TEST(MasterRecord, AFailedReadLeavesANewRecordByTheCurrentUser) {
    this->saveVersion(QStringLiteral("v1"), QStringLiteral("前の登録"));
    typename TypeParam::Rec rec(this->table());
    ASSERT_TRUE(rec.RecRead(this->code(), 0));
    // One second of slack, so that times kept without their milliseconds still compare as not
    // earlier than this.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_FALSE(rec.RecRead(QStringLiteral("0999"), 0));
    EXPECT_EQ(TypeParam::key(rec), QString());
    EXPECT_EQ(TypeParam::name(rec), QString());
    EXPECT_EQ(rec.SYSINFO(), QString());
    EXPECT_EQ(rec.HISTORY_NO(), 0);
    // MyNameIs may be longer than the field, so the expected text is cut by the same byte limit as
    // the record's. Creator and last writer have separate limits, hence the two constants.
    EXPECT_EQ(rec.CREATER(), LeftBytes(DM->MyNameIs, TTblRec::kCreaterBytes));
    EXPECT_EQ(rec.REGISTERS(), LeftBytes(DM->MyNameIs, TTblRec::kRegistersBytes));
    EXPECT_GE(rec.CREATES(), before);
    EXPECT_GE(rec.UPDATES(), before);
}

// Of the four system columns, creation time and creator are carried over from the version read,
// while the writer and the note are new. This holds because the record was read before it was
// written; the first version is inserted by hand so that its values differ visibly from the
// current user and time.
TYPED_TEST(MasterRecord, ARewrittenRecordKeepsItsCreationAndTheWriterIsTheCurrentUser) {
    const QString table = this->table();
    // A first version created by someone else, long ago.
    Exec(QStringLiteral("INSERT INTO %1 (%1_CODE, %2, %1_REGISTER, %1_SYSINFO, %1_CREATES, "
                        "%1_CREATER) VALUES (:c, 'old', 'someone@elsewhere', 'x', "
                        "TIMESTAMP '2020-01-02 03:04:05', 'creator@pc')")
             .arg(table, TMstTblRec::nameColumn(table)),
         {{QStringLiteral("c"), this->code()}});
    typename TypeParam::Rec rec(table);
    ASSERT_TRUE(rec.RecRead(this->code(), 0));
    EXPECT_EQ(rec.REGISTERS(), QStringLiteral("someone@elsewhere"));
    TypeParam::setName(rec, QStringLiteral("new"));
    rec.setSYSINFO(QStringLiteral("マスタで更新"));
    Save(rec);

    // The view must answer exactly one row although the table now holds two versions, the old one
    // having moved into history.
    const DataSet rows = Query(QStringLiteral("SELECT * FROM %1V WHERE %1_CODE = :c").arg(table),
                               {{QStringLiteral("c"), this->code()}});
    ASSERT_EQ(rows.rowCount(), 1);
    // Builds the full column name from table and field, for example M10_CREATES, so the same
    // checks work for each master.
    const auto col = [&](const char *field) {
        return rows.value(0, QString(table + QLatin1Char('_') + QLatin1String(field)));
    };
    // The database column has a byte limit of its own, separate from the one of the record's field
    // in the test before, so the expected text is cut by kRegisterColumnBytes.
    EXPECT_EQ(col("REGISTER").toString(), LeftBytes(DM->MyNameIs, TTblRec::kRegisterColumnBytes));
    EXPECT_EQ(col("SYSINFO").toString().trimmed(), QStringLiteral("マスタで更新"));
    EXPECT_EQ(col("CREATES").toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(col("CREATER").toString(), QStringLiteral("creator@pc"));
    EXPECT_EQ(col("HISTORY").toInt(), 0);
}

// One code is too long, two have characters outside the database's set and one is blank. All must
// be answered as not found. An exception would fail the test as well, so a lookup may not raise
// the errors that writing such text raises. The saved v1 shows that no live row is matched by
// mistake.
TYPED_TEST(MasterRecord, CodesNoColumnCanHoldFindNothing) {
    this->saveVersion(QStringLiteral("v1"));
    typename TypeParam::Rec rec(this->table());
    for (const QString &code : {QStringLiteral("123456789"), QStringLiteral("①"),
                                QStringLiteral("🍣"), QStringLiteral(" ")}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_FALSE(rec.RecRead(code, 0));
        EXPECT_EQ(rec.Code2Name(code), QString());
    }
}

TYPED_TEST(MasterRecord, NamesOfSeveralCodesComeInOneGoEvenBesideCodesThatCannotMatch) {
    this->saveVersion(QStringLiteral("v1"));
    typename TypeParam::Rec rec(this->table());
    const QHash<QString, QString> live{{this->code(), QStringLiteral("v1")}};
    // The code given twice yields one entry, and the blank one yields no entry at all, not one
    // with an empty name. Callers can therefore tell an unknown code by its missing key.
    EXPECT_EQ(rec.Code2Names({this->code(), this->code(), QStringLiteral(" ")}), live);
    EXPECT_EQ(rec.Code2Names({QStringLiteral("123456789"), this->code(), QStringLiteral("①")}),
              live)
        << "codes no column can hold are left out, the others still found";
    EXPECT_TRUE(rec.Code2Names({}).isEmpty());
}

// The characters are tried in turn against the same stored v1. Each turn can begin with a
// successful read because the turn before was rolled back completely; a history step left behind
// would make that read fail.
TYPED_TEST(MasterRecord, ACharacterTheDatabaseCannotStoreIsRefusedAndRolledBack) {
    this->saveVersion(QStringLiteral("v1"));
    for (const QString &name :
         {QStringLiteral("①"), QStringLiteral("髙"), QStringLiteral("㈱"), QStringLiteral("😀")}) {
        SCOPED_TRACE(name.toStdString());
        typename TypeParam::Rec rec(this->table());
        ASSERT_TRUE(rec.RecRead(this->code(), 0));
        TypeParam::setName(rec, name);
        ASSERT_EQ(TypeParam::name(rec), name); // kept by the setter; SJIS_0208 cannot hold it
        // The guard is declared inside the try block, so unwinding destroys it, and rolls back,
        // before the catch body runs. That is why the transaction must already be inactive at the
        // check below.
        try {
            db::TransactionGuard save(DM->FDTransaction1);
            rec.RecWrite();
            save.commit();
            ADD_FAILURE() << "the write went through";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.kind(), db::DbErrorKind::UnstorableCharacter);
            // Each name here is a single character, so finding it in the message means the user is
            // told exactly which character to replace.
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
        }
        EXPECT_FALSE(DM->FDTransaction1.isActive());
        using V = QList<std::pair<int, QString>>;
        EXPECT_EQ(this->versions(), (V{{0, "v1"}})); // the history step was rolled back too
        EXPECT_TRUE(ErrorSqlWritten(this->t));
    }
}

// --- The customer's own fields -----------------------------------------------------------------

TEST(CustomerRecord, EveryFieldTravelsToItsColumnAndBack) {
    TestDataModule t;
    TTokuisakiRec rec(QStringLiteral("M10"));
    rec.setCODES(QStringLiteral("12"));
    rec.setKANAS(QStringLiteral("ﾔﾏﾀﾞｺｳﾂｳ"));
    rec.setNAMES(QStringLiteral("山田交通株式会社"));
    rec.setPOSTNO(QStringLiteral("1000001"));
    rec.setADD1(QStringLiteral("東京都千代田区千代田一丁目"));
    rec.setADD2(QStringLiteral("山田ビル３階"));
    rec.setTELS(QStringLiteral("0312345678"));
    rec.setCHIKU(QStringLiteral("0003"));
    rec.setSIME(20);
    rec.setKURI(1234567); // 123.4567 yen
    rec.setSYSINFO(QStringLiteral("得意先マスタで登録"));
    Save(rec);

    // The code was set as "12" and is looked up as '0012', so this also shows that the filled form
    // is what reaches the column.
    const DataSet rows = Query(QStringLiteral("SELECT * FROM M10V WHERE M10_CODE = '0012'"));
    ASSERT_EQ(rows.rowCount(), 1);
    const std::pair<const char *, Value> columns[] = {
        {"M10_CODE", "0012"},
        {"M10_KANA", "ﾔﾏﾀﾞｺｳﾂｳ"},
        {"M10_NAME", "山田交通株式会社"},
        {"M10_POST", "1000001"},
        {"M10_ADD1", "東京都千代田区千代田一丁目"},
        {"M10_ADD2", "山田ビル３階"},
        {"M10_TEL", "0312345678"},
        {"M10_CHIKU", "0003"},
        {"M10_SIME", 20},
    };
    // Values are compared as text, so that the number in M10_SIME and the character columns can go
    // through one loop.
    for (const auto &[column, value] : columns) {
        SCOPED_TRACE(column);
        EXPECT_EQ(rows.value(0, QString::fromUtf8(column)).toString(), value.toString());
    }
    // The balance is kept apart from the loop, because text of a floating-point column may differ
    // in its last digits. The record holds 1234567 units, and the column holds them as 123.4567
    // yen.
    EXPECT_DOUBLE_EQ(rows.value(0, QStringLiteral("M10_KURI")).toDouble(), 123.4567);

    // A second record, so the values compared come from the database and cannot be those still
    // held by `rec`.
    TTokuisakiRec back(QStringLiteral("M10"));
    ASSERT_TRUE(back.RecRead(QStringLiteral("0012"), 0));
    EXPECT_EQ(back.CODES(), QStringLiteral("0012"));
    EXPECT_EQ(back.KANAS(), rec.KANAS());
    EXPECT_EQ(back.NAMES(), rec.NAMES());
    EXPECT_EQ(back.POSTNO(), rec.POSTNO());
    EXPECT_EQ(back.ADD1(), rec.ADD1());
    EXPECT_EQ(back.ADD2(), rec.ADD2());
    EXPECT_EQ(back.TELS(), rec.TELS());
    EXPECT_EQ(back.CHIKU(), rec.CHIKU());
    EXPECT_EQ(back.SIME(), 20);
    EXPECT_EQ(back.KURI(), 1234567);
    EXPECT_EQ(back.SYSINFO().trimmed(), QStringLiteral("得意先マスタで登録"));
}

// Rows written by other means (older program versions, repairs) are read through the setters.
TEST(CustomerRecord, StoredValuesAreReadThroughTheSetters) {
    TestDataModule t;
    struct Case {
        const char *label;
        // Held as Value and not as a number, so that a case can store NULL in the column.
        Value sime;
        Value kuri;
        int expectedSime;
        std::int64_t expectedKuri;
    };
    // Reading follows the same rules as setting: days 45, 0 and NULL all become 31, a NULL balance
    // becomes 0, and yen become ten-thousandths, so -5000.25 gives -50002500.
    const Case cases[] = {
        {"closing day above 31", 45, 0.0, 31, 0},
        {"no closing day", Value::null(), Value::null(), 31, 0},
        {"closing day 0", 0, 0.0, 31, 0},
        {"balance tie rounds to even (down)", 15, 0.03125, 15, 312},
        {"balance tie rounds to even (up)", 15, 0.09375, 15, 938},
        {"negative balance", 10, -5000.25, 10, -50002500},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Gives each case a row of its own: 1 becomes "0001", 2 becomes "0002". The zeros are
        // needed because the INSERT goes past the setter and RecRead does not fill them in.
        const QString code = QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0'));
        Exec(
            QStringLiteral("INSERT INTO M10 (M10_CODE, M10_NAME, M10_SIME, M10_KURI) VALUES (:c, "
                           ":n, :s, :k)"),
            {{"c", code}, {"n", repeated(QStringLiteral("漢"), 20)}, {"s", c.sime}, {"k", c.kuri}});
        TTokuisakiRec rec(QStringLiteral("M10"));
        ASSERT_TRUE(rec.RecRead(code, 0));
        EXPECT_EQ(rec.SIME(), c.expectedSime);
        EXPECT_EQ(rec.KURI(), c.expectedKuri);
    }
}

TEST(CustomerRecord, OtherMastersWriteTheirOwnColumns) {
    TestDataModule t;
    // The driver is saved under department 2 before that department exists, and the vehicle under
    // department 3, which is never written. Both saves must still succeed, so the order of the
    // saves does not matter.
    TUntensyaRec driver(QStringLiteral("M30"));
    driver.setCODES(QStringLiteral("31"));
    driver.setNAMES(QStringLiteral("佐藤一郎"));
    driver.setKANAS(QStringLiteral("ｻﾄｳｲﾁﾛｳ"));
    driver.setM20_CODE(QStringLiteral("2"));
    Save(driver);
    TMusenRec vehicle(QStringLiteral("M50"));
    vehicle.setMUSEN(QStringLiteral("7"));
    vehicle.setSYARYOU(QStringLiteral("1234"));
    vehicle.setBUSYO(QStringLiteral("3"));
    vehicle.setKANAS(QStringLiteral("ﾑｾﾝ"));
    Save(vehicle);
    THacyakuchiRec place(QStringLiteral("M40"));
    place.setCODES(QStringLiteral("40"));
    place.setKANAS(QStringLiteral("ﾄｳｷｮｳｴｷ"));
    place.setNAMES(QStringLiteral("東京駅"));
    Save(place);
    TBusyoRec department(QStringLiteral("M20"));
    department.setCODES(QStringLiteral("2"));
    department.setNAMES(QStringLiteral("営業部"));
    department.setKANAS(QStringLiteral("ｴｲｷﾞｮｳﾌﾞ"));
    Save(department);

    // Snapshot gives "column=value" pieces joined by "|", and section() takes the first four,
    // leaving out the later columns with users and times that change from run to run. value(0)
    // answers an empty text when there is no row, so a missing row fails the comparison without an
    // index error. The check relies on the view's column order.
    EXPECT_EQ(Snapshot("M30V", "M30_CODE").value(0).section(QLatin1Char('|'), 0, 3),
              QStringLiteral("M30_CODE=0031|M30_NAME=佐藤一郎|M30_KANA=ｻﾄｳｲﾁﾛｳ|M30_M20_CODE=02"));
    EXPECT_EQ(Snapshot("M50V", "M50_CODE").value(0).section(QLatin1Char('|'), 0, 3),
              QStringLiteral("M50_CODE=007|M50_SYARYOU=1234|M50_BUSYO=03|M50_KANA=ﾑｾﾝ"));
    EXPECT_EQ(Snapshot("M40V", "M40_CODE").value(0).section(QLatin1Char('|'), 0, 2),
              QStringLiteral("M40_CODE=0040|M40_KANA=ﾄｳｷｮｳｴｷ|M40_NAME=東京駅"));
    EXPECT_EQ(Snapshot("M20V", "M20_CODE").value(0).section(QLatin1Char('|'), 0, 2),
              QStringLiteral("M20_CODE=02|M20_NAME=営業部|M20_KANA=ｴｲｷﾞｮｳﾌﾞ"));

    TUntensyaRec driverBack(QStringLiteral("M30"));
    ASSERT_TRUE(driverBack.RecRead(QStringLiteral("0031"), 0));
    EXPECT_EQ(driverBack.M20_CODE(), QStringLiteral("02"));
    EXPECT_EQ(driverBack.KANAS(), QStringLiteral("ｻﾄｳｲﾁﾛｳ"));
    TMusenRec vehicleBack(QStringLiteral("M50"));
    ASSERT_TRUE(vehicleBack.RecRead(QStringLiteral("007"), 0));
    EXPECT_EQ(vehicleBack.BUSYO(), QStringLiteral("03"));
    EXPECT_EQ(vehicleBack.KANAS(), QStringLiteral("ﾑｾﾝ"));
    // For a vehicle the name of a code is its vehicle number, not its kana.
    EXPECT_EQ(vehicleBack.Code2Name(QStringLiteral("007")), QStringLiteral("1234"));
}

} // namespace
