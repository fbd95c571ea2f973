// The postcode table: town names as addresses, the national data in both its forms, the table
// written and looked up, a missing or damaged table, and the table the build makes.

#include "Sjis.h"
#include "ZipNoKensaku.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vornex;

namespace {

QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

TEST(PostcodeTowns, NotesOfTheNationalDataAreLeftOutOfTheAddress) {
    const struct {
        const char *given;
        const char *address;
    } cases[] = {
        {"千代田", "千代田"},
        {"以下に掲載がない場合", ""},
        {"ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ", ""},
        {"小菅村の次に６６４番地以降がくる場合", ""},
        {"ｺｽｹﾞﾑﾗﾉﾂｷﾞﾆ664ﾊﾞﾝﾁｲｺｳｶﾞｸﾙﾊﾞｱｲ", ""},
        {"軽井沢町一円", ""},
        {"一円", "一円"}, // a town of that name
        {"大通西（１～１９丁目）", "大通西"},
        {"ｵｵﾄﾞｵﾘﾆｼ(1-19ﾁｮｳﾒ)", "ｵｵﾄﾞｵﾘﾆｼ"},
        {"藤野（次のビルを除く）", "藤野"},
        {"ＪＲタワー（１階）", "ＪＲタワー（１階）"},
        {"名駅ミッドランドスクエア（高層棟）１階", "名駅ミッドランドスクエア１階"},
        {"協和（８８－２、２７１－１０", "協和"}, // cut off in the data
    };
    for (const auto &c : cases)
        EXPECT_EQ(TownForAddress(u(c.given)), u(c.address)) << c.given;
}

TEST(PostcodeKenAll, SplitTownsAreJoinedAndNotesLeftOut) {
    const QByteArray csv = toSjis(u(
        "13101,\"100  "
        "\",\"1000000\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ\",\"東京都\",\"千代田区\","
        "\"以下に掲載がない場合\",0,0,0,0,0,0\r\n"
        "13101,\"100  "
        "\",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\","
        "0,0,0,0,0,0\r\n"
        "01224,\"066  \",\"0660005\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"ｷｮｳﾜ(88-2､271-10､343-2､404-1､427-\","
        "\"北海道\",\"千歳市\",\"協和（８８－２、２７１－１０、３４３－２、４０４－１、４２７－\","
        "1,0,0,0,0,0\r\n"
        "01224,\"066  \",\"0660005\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"3､431-12､443-6､608-2､641-8､814､842-\","
        "\"北海道\",\"千歳市\","
        "\"３、４３１－１２、４４３－６、６０８－２、６４１－８、８１４、８４２－\","
        "1,0,0,0,0,0\r\n"
        "01224,\"066  \",\"0660005\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"5､1137-3､1392､1657､1752ﾊﾞﾝﾁ)\","
        "\"北海道\",\"千歳市\",\"５、１１３７－３、１３９２、１６５７、１７５２番地）\","
        "1,0,0,0,0,0\r\n"
        "01224,\"066  \",\"0660006\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"ｷｮｳﾜ\",\"北海道\",\"千歳市\",\"協和\","
        "0,0,0,0,0,0\r\n"));

    const QList<PostcodeEntry> entries = ParseKenAll(csv);

    ASSERT_EQ(entries.size(), 4) << "the three lines of 0660005 are one town";
    const PostcodeEntry expected[] = {
        {1000000, "13", u("東京都"), u("千代田区"), "", u("ﾄｳｷｮｳﾄ"), u("ﾁﾖﾀﾞｸ"), ""},
        {1000001, "13", u("東京都"), u("千代田区"), u("千代田"), u("ﾄｳｷｮｳﾄ"), u("ﾁﾖﾀﾞｸ"),
         u("ﾁﾖﾀﾞ")},
        {660005, "01", u("北海道"), u("千歳市"), u("協和"), u("ﾎｯｶｲﾄﾞｳ"), u("ﾁﾄｾｼ"), u("ｷｮｳﾜ")},
        {660006, "01", u("北海道"), u("千歳市"), u("協和"), u("ﾎｯｶｲﾄﾞｳ"), u("ﾁﾄｾｼ"), u("ｷｮｳﾜ")},
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(entries[i], expected[i]) << i;
}

TEST(PostcodeKenAll, ALineOfAnotherLayoutIsNamedByItsNumber) {
    const QByteArray csv = toSjis(u("13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\","
                                    "\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0\r\n"
                                    "名前,住所\r\n"));
    try {
        ParseKenAll(csv);
        FAIL() << "no error";
    } catch (const PostcodeTableError &e) {
        EXPECT_EQ(e.message(), u("郵便番号データの2行目が読めません。"));
    }
}

TEST(PostcodeJpostal, EntriesCarryTheirPrefectureCodeAndBusinessStreetNumbers) {
    const QByteArray file =
        u("jQuery_jpostal_callback(\n"
          "[[\"_1000001\",\"東京都\",\"千代田区\",\"千代田\",\"\",\"\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\","
          "\"ﾁﾖﾀﾞ\"],"
          "[\"_0058543\",\"北海道\",\"札幌市南区\",\"真駒内\",\"１７番地（自衛隊札幌病院）\","
          "\"自衛隊札幌病院\",\"ﾎｯｶｲﾄﾞｳ\",\"ｻｯﾎﾟﾛｼﾐﾅﾐｸ\",\"ﾏｺﾏﾅｲ\"],"
          "[\"bad\",\"x\"]]\n);")
            .toUtf8();
    const QList<PostcodeEntry> entries = ParseJpostalFile(file);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], (PostcodeEntry{1000001, "13", u("東京都"), u("千代田区"), u("千代田"),
                                         u("ﾄｳｷｮｳﾄ"), u("ﾁﾖﾀﾞｸ"), u("ﾁﾖﾀﾞ")}));
    EXPECT_EQ(entries[1].prefcode, "01");
    EXPECT_EQ(entries[1].address3, u("真駒内１７番地"));
    EXPECT_THROW(ParseJpostalFile("<html>not found</html>"), PostcodeTableError);
}

class PostcodeTableTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath(kPostcodeTableFile);

    void write(const QList<PostcodeEntry> &entries) { WritePostcodeTable(file, entries); }
};

TEST_F(PostcodeTableTest, LooksUpWhatWasWrittenAndNothingElse) {
    write({{1000001, "13", u("東京都"), u("千代田区"), u("千代田"), u("ﾄｳｷｮｳﾄ"), u("ﾁﾖﾀﾞｸ"),
            u("ﾁﾖﾀﾞ")},
           {600000, "01", u("北海道"), u("札幌市中央区"), "", u("ﾎｯｶｲﾄﾞｳ"), u("ｻｯﾎﾟﾛｼ"), ""},
           // One postcode of two wards: just the prefecture.
           {40000, "01", u("北海道"), u("札幌市厚別区"), "", u("ﾎｯｶｲﾄﾞｳ"), u("ｱﾂﾍﾞﾂｸ"), ""},
           {40000, "01", u("北海道"), u("札幌市清田区"), "", u("ﾎｯｶｲﾄﾞｳ"), u("ｷﾖﾀｸ"), ""},
           // One postcode of two towns of a city: prefecture and city.
           {110951, "05", u("秋田県"), u("秋田市"), u("土崎港相染町"), u("ｱｷﾀｹﾝ"), u("ｱｷﾀｼ"),
            u("ﾂﾁｻﾞｷ")},
           {110951, "05", u("秋田県"), u("秋田市"), u("土崎港古川町"), u("ｱｷﾀｹﾝ"), u("ｱｷﾀｼ"),
            u("ﾌﾙｶﾜ")}});
    LocalPostcodeTable table(file);
    EXPECT_EQ(table.size(), 4);

    const struct {
        const char *asked;
        TPostNoAPI answer;
    } cases[] = {
        {"1000001",
         {u("東京都"), u("千代田区"), u("千代田"), u("ﾄｳｷｮｳﾄ"), u("ﾁﾖﾀﾞｸ"), u("ﾁﾖﾀﾞ"), "13",
          "1000001"}},
        {"100-0001",
         {u("東京都"), u("千代田区"), u("千代田"), u("ﾄｳｷｮｳﾄ"), u("ﾁﾖﾀﾞｸ"), u("ﾁﾖﾀﾞ"), "13",
          "1000001"}},
        {"0600000",
         {u("北海道"), u("札幌市中央区"), "", u("ﾎｯｶｲﾄﾞｳ"), u("ｻｯﾎﾟﾛｼ"), "", "01", "0600000"}},
        {"0040000", {u("北海道"), "", "", u("ﾎｯｶｲﾄﾞｳ"), "", "", "01", "0040000"}},
        {"0110951", {u("秋田県"), u("秋田市"), "", u("ｱｷﾀｹﾝ"), u("ｱｷﾀｼ"), "", "05", "0110951"}},
        {"1000002", {}}, // between two postcodes
        {"0000000", {}}, // before the first
        {"9999999", {}}, // after the last
        {"100000", {}},
        {"10000011", {}},
        {"１０００００１", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table.find(u(c.asked)), c.answer) << c.asked;
}

TEST_F(PostcodeTableTest, AMissingOrDamagedTableIsReportedAndLookedForAgain) {
    LocalPostcodeTable table(file);
    try {
        table.find(QStringLiteral("1000001"));
        FAIL() << "no error";
    } catch (const PostcodeTableError &e) {
        EXPECT_TRUE(e.message().startsWith(u("郵便番号データがありません。")))
            << e.message().toStdString();
    }

    write({{1000001, "13", u("東京都"), u("千代田区"), u("千代田"), "", "", ""},
           {1000002, "13", u("東京都"), u("千代田区"), u("皇居外苑"), "", "", ""}});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    QByteArray swapped = good; // the index out of order
    std::swap_ranges(swapped.begin() + 16, swapped.begin() + 24, swapped.begin() + 24);
    for (const QByteArray &bad :
         {good.left(good.size() - 3), QByteArray("PK\x03\x04 not ours"), QByteArray(), swapped}) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        LocalPostcodeTable damaged(file);
        try {
            damaged.find(QStringLiteral("1000001"));
            ADD_FAILURE() << "no error for " << bad.size() << " bytes";
        } catch (const PostcodeTableError &e) {
            EXPECT_TRUE(e.message().startsWith(u("郵便番号データが壊れています。")));
        }
    }

    // A table put in place later is found by the same look-up.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(good);
    f.close();
    EXPECT_EQ(table.find(QStringLiteral("1000002")).address3, u("皇居外苑"));
}

// The table the build made from the national data, beside the program.
TEST(PostcodeBuiltTable, KnowsTheCentreOfTokyo) {
    const QString path = QStringLiteral(VORNEX_POSTCODE_TABLE);
    if (!QFile::exists(path))
        GTEST_SKIP() << "no postcode table was built (scripts/setup.sh fetches its data)";
    LocalPostcodeTable table(path);
    EXPECT_GT(table.size(), 120000);
    const TPostNoAPI centre = table.find(QStringLiteral("1000001"));
    EXPECT_EQ(centre.address1 + u(" ") + centre.address2 + u(" ") + centre.address3,
              u("東京都 千代田区 千代田"));
    EXPECT_EQ(centre.kana3, u("ﾁﾖﾀﾞ"));
    EXPECT_EQ(centre.prefcode, QStringLiteral("13"));
    EXPECT_EQ(table.find(QStringLiteral("9999999")).zipcode, QString());
}

} // namespace
