#include "JapaneseText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace vornex;

namespace {

QString u8(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QString nfkc(const QString &s) {
    return s.normalized(QString::NormalizationForm_KC);
}

struct Case {
    const char *in;
    const char *out;
};

// Runs f over a table of UTF-8 input/output pairs.
template <typename F> void expectAll(F f, std::initializer_list<Case> cases) {
    for (const Case &c : cases)
        EXPECT_EQ(f(u8(c.in)), u8(c.out)) << "input: " << c.in;
}

} // namespace

TEST(CodeNameTable, LooksUpWithinTheLastIndexAndTakesTheFirstMatch) {
    const CodeNameEntry table[] = {
        {1, u8("現金")}, {3, u8("振込")}, {5, u8("値引き")}, {3, u8("重複")}, {9, u8("範囲外")},
    };
    const int last = 3; // the entry with code 9 lies beyond the last index
    EXPECT_EQ(CodeToName(table, last, 1), u8("現金"));
    EXPECT_EQ(CodeToName(table, last, 3), u8("振込"));
    EXPECT_EQ(CodeToName(table, last, 2), QString());
    EXPECT_EQ(CodeToName(table, last, 9), QString());
    EXPECT_EQ(CodeToName(table, -1, 1), QString());
    EXPECT_EQ(CodeToName(nullptr, 3, 1), QString());

    EXPECT_EQ(NameToCode(table, last, u8("値引き")), 5);
    EXPECT_EQ(NameToCode(table, last, u8("重複")), 3);
    EXPECT_EQ(NameToCode(table, last, QString()), kNoCode);
    EXPECT_EQ(NameToCode(table, last, u8("範囲外")), kNoCode);
}

namespace {

// The three members SelectComboItem uses, as QComboBox has them.
struct FakeList {
    QStringList items;
    int current = -1;
    int count() const { return int(items.size()); }
    QString itemText(int i) const { return items.at(i); }
    void setCurrentIndex(int i) { current = i; }
};

} // namespace

TEST(SelectComboItem, SelectsTheFirstExactMatchAndLeavesTheSelectionOnAMiss) {
    FakeList list{{QString(), u8("現金"), u8("Cash"), u8("現金")}, 2};
    EXPECT_EQ(SelectComboItem(list, u8("現金")), 1);
    EXPECT_EQ(list.current, 1);
    EXPECT_EQ(SelectComboItem(list, u8("cash")), 0); // case-sensitive
    EXPECT_EQ(list.current, 1);
    EXPECT_EQ(SelectComboItem(list, QString()), 0); // the empty entry
    EXPECT_EQ(list.current, 0);
}

TEST(ToHalfWidthAlnum, ConvertsFullWidthDigitsToSmallZAndTheIdeographicSpace) {
    expectAll(ToHalfWidthAlnum, {
                                    {"ＡＢ１２　ｘ", "AB12 x"},
                                    {"０９：＠［ｚ", "09:@[z"},
                                    {"！（）／｛～", "！（）／｛～"}, // outside U+FF10..U+FF5A
                                    {"タクシー ﾀｸｼｰ", "タクシー ﾀｸｼｰ"},
                                    {"", ""},
                                });
}

TEST(HiraganaToKatakana, ShiftsSmallAToN) {
    expectAll(HiraganaToKatakana, {
                                      {"たくしー", "タクシー"},
                                      {"ぁがぱゃっん", "ァガパャッン"},
                                      {"ゔゝ山田ａ", "ゔゝ山田ａ"}, // ゔ is past ん
                                  });
}

TEST(ToHalfWidthKatakana, MapsKatakanaLikeWindows) {
    expectAll(
        ToHalfWidthKatakana,
        {
            {"タクシー", "ﾀｸｼｰ"},
            {"ガパヴヷヺ", "ｶﾞﾊﾟｳﾞﾜﾞｦﾞ"},
            {"ァッ・", "ｧｯ･"},
            {"ヵヶヮヰヱヽ", "ヵヶヮヰヱヽ"}, // no half-width form
            {"ヸヾ", "ヰﾞヽﾞ"},
            {"\u3131\u314F\u3163", "\uFFA1\uFFC2\uFFDC"}, // compatibility jamo, in U+3100..U+31FF
            {"たくしー山田ＡＢ", "たくしｰ山田ＡＢ"},
        });
}

TEST(ToHalfWidthKatakana, IsTheInverseOfTheUnicodeHalfWidthForms) {
    // Every half-width kana and hangul letter comes back from its full-width form.
    for (char16_t h = 0xFF65; h <= 0xFFDC; ++h) {
        if (h == 0xFF9E || h == 0xFF9F)
            continue; // the marks map from ゛゜, outside the converted range
        if (QChar::decompositionTag(h) != QChar::Narrow)
            continue; // unassigned
        const QString half(QChar{h});
        const QString full = QChar::decomposition(h);
        EXPECT_EQ(ToHalfWidthKatakana(full), half) << std::hex << int(h);
    }
    // Whatever a katakana becomes reads as the same katakana again.
    for (char16_t c = 0x30A1; c <= 0x30FE; ++c) {
        const QString full(QChar{c});
        EXPECT_EQ(nfkc(ToHalfWidthKatakana(full)), full) << std::hex << int(c);
    }
}

TEST(ToFullWidth, MapsLikeWindowsFullWidth) {
    expectAll(ToFullWidth, {
                               {"abc XYZ 0189", "ａｂｃ　ＸＹＺ　０１８９"},
                               {"!\"#'-~", "！＂＃＇－～"},
                               {"\\", "\\"}, // Windows leaves the backslash
                               {"¥¢", "￥￠"},
                               {"ｶﾞｷﾞﾊﾟﾋﾟﾌﾞｳﾞﾜﾞｦﾞ", "ガギパピブヴヷヺ"},
                               {"ﾀｸｼｰ｡｢ｱ｣､･", "タクシー。「ア」、・"},
                               {"ｱﾞﾅﾟﾞ", "ア゛ナ゜゛"}, // marks that fold into nothing
                               {"ヰﾞヽﾞ", "ヸヾ"},
                               {"\uFFA1\uFFC2", "\u3131\u314F"},
                               {"山田　タクシー", "山田　タクシー"},
                               {"", ""},
                           });
}

TEST(ToFullWidth, MatchesTheUnicodeHalfWidthForms) {
    for (char16_t h = 0xFF61; h <= 0xFF9D; ++h) {
        const QString half(QChar{h});
        EXPECT_EQ(ToFullWidth(half), nfkc(half)) << std::hex << int(h);
        for (const char16_t mark : {char16_t(0xFF9E), char16_t(0xFF9F)}) {
            const QString pair = half + QChar(mark);
            const QString composed = nfkc(pair);
            // Pairs Unicode composes into one letter fold; the others keep a spacing mark.
            const QString expected = composed.size() == 1
                                         ? composed
                                         : nfkc(half) + QChar(mark == 0xFF9E ? 0x309B : 0x309C);
            EXPECT_EQ(ToFullWidth(pair), expected) << std::hex << int(h) << ' ' << int(mark);
        }
    }
    for (char16_t h = 0xFFA0; h <= 0xFFDC; ++h) {
        if (QChar::decompositionTag(h) != QChar::Narrow)
            continue; // unassigned
        EXPECT_EQ(ToFullWidth(QString(QChar{h})), QChar::decomposition(h)) << std::hex << int(h);
    }
    for (char16_t c = u'!'; c <= u'~'; ++c) {
        if (c == u'\\')
            continue;
        const QString ascii(QChar{c});
        EXPECT_NE(ToFullWidth(ascii), ascii) << char(c);
        EXPECT_EQ(nfkc(ToFullWidth(ascii)), ascii) << char(c);
    }
}

TEST(ToFullWidth, AnswersEmptyWhenTheResultNeedsTheWholeBuffer) {
    EXPECT_EQ(ToFullWidth(QString(1023, u'a')), QString(1023, QChar(0xFF41)));
    EXPECT_EQ(ToFullWidth(QString(1024, u'a')), QString());
    EXPECT_EQ(ToFullWidth(QString(1024, u'山')), QString());
    // 1,024 characters in, 1,023 out: ｶﾞ folds into one letter.
    EXPECT_EQ(ToFullWidth(u8("ｶﾞ") + QString(1022, u'a')).size(), 1023);
}

TEST(StripCorporateForm, AppliesTheReplacementsInTheirOrder) {
    expectAll(StripCorporateForm,
              {
                  {"株式会社 山田交通", "山田交通"},
                  {"株式会社　山田 交通", "山田交通"},
                  {"(株)山田㈱交通(有)㈲", "山田交通"},
                  {"一般社団法人山田会", "一般山田会"}, // 社団法人 goes first
                  {"医療法人社団山田会", "社団山田会"}, // 医療法人 goes first
                  {"特定非営利活動法人山田会", "山田会"},
                  {"山田交通営業所", "山田交通(営)"},
                  {"山田交通出張所", "山田交通(出)"},
                  {"山田農業協同組合連合会", "山田農業(連)"}, // (連) before 協同組合 goes
                  {"国民健康保険団体連合会", "国民健康保険団体(連)"},
                  {"山田交通労働組合", "山田交通"},
                  {"（株）山田", "（株）山田"}, // full-width parentheses are not the word
                  {"", ""},
              });
}

TEST(LeftBytes, CutsTheShiftJisFormAtWholeCharacters) {
    const struct {
        const char *in;
        int bytes;
        const char *out;
    } cases[] = {
        {"あいう", 3, "あ"},
        {"あいう", 4, "あい"},
        {"あいう", 1, ""},
        {"ｱｲｳ", 2, "ｱｲ"},
        {"aあb", 2, "a"},
        {"aあb", 3, "aあ"},
        {"ゃa", 2, "ゃ"}, // ゃ is 82 E1: its trail byte
                          // has a lead-byte value
        {"ゃゃ", 3, "ゃ"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"abc", -5, ""},
        {"", 4, ""},
        {"山田😀", 6, "山田😀"}, // kept, to be refused by name when saved
        {"山田😀", 5, "山田"},
        {"a〜b", 3, "a〜"}, // the JIS wave dash is two bytes, as on Windows
    };
    for (const auto &c : cases)
        EXPECT_EQ(LeftBytes(u8(c.in), c.bytes), u8(c.out)) << c.in << " " << c.bytes;
}

namespace {

const QString kSystemDictionaryDir = QStringLiteral("/usr/share/kakasi");

bool systemDictionariesInstalled() {
    return QFileInfo::exists(kSystemDictionaryDir + QStringLiteral("/kanwadict")) &&
           QFileInfo::exists(kSystemDictionaryDir + QStringLiteral("/itaijidict"));
}

// Points ToKanaReading at a folder for one test and back at the default afterwards.
class DictionaryDirGuard {
public:
    explicit DictionaryDirGuard(const QString &dir) { setKanaReadingDictionaryDir(dir); }
    ~DictionaryDirGuard() { setKanaReadingDictionaryDir(QString()); }
    DictionaryDirGuard(const DictionaryDirGuard &) = delete;
    DictionaryDirGuard &operator=(const DictionaryDirGuard &) = delete;
};

// KAKASI ends the process with exit(), status 0 for the variant dictionary, when it cannot open
// a dictionary. Such an end during a reading must fail the run rather than pass for a clean end.
std::atomic<bool> readingInProgress{false};

QString guardedReading(const QString &text) {
    static const bool registered = [] {
        std::atexit([] {
            if (readingInProgress) {
                std::fputs("ToKanaReading ended the process\n", stderr);
                std::_Exit(3);
            }
        });
        return true;
    }();
    (void)registered;
    readingInProgress = true;
    QString reading = ToKanaReading(text);
    readingInProgress = false;
    return reading;
}

} // namespace

TEST(ToKanaReading, ReadsNamesInHalfWidthKatakana) {
    if (!systemDictionariesInstalled())
        GTEST_SKIP() << "kakasi-dic is not installed";
    EXPECT_EQ(kanaReadingDictionaryDir(), kSystemDictionaryDir);
    expectAll(ToKanaReading, {
                                 {"山田交通", "ﾔﾏﾀﾞｺｳﾂｳ"},
                                 {"やまだ", "ﾔﾏﾀﾞ"},
                                 {"東京タクシー", "ﾄｳｷｮｳﾀｸｼｰ"},
                                 {"ＡＢＣ交通", "ABCｺｳﾂｳ"},
                                 {"山田交通(営)", "ﾔﾏﾀﾞｺｳﾂｳ(ｴｲ)"},
                                 {"", ""},
                             });
}

TEST(ToKanaReading, AnswersEmptyWithoutADictionaryInsteadOfEndingTheProcess) {
    if (!systemDictionariesInstalled())
        GTEST_SKIP() << "kakasi-dic is not installed";
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    {
        const DictionaryDirGuard guard(empty.path());
        EXPECT_EQ(guardedReading(u8("山田交通")), QString());
    }
    // Only the kanji dictionary: KAKASI would open the variant dictionary at the first kanji.
    QTemporaryDir kanwaOnly;
    ASSERT_TRUE(QFile::link(kSystemDictionaryDir + QStringLiteral("/kanwadict"),
                            kanwaOnly.filePath(QStringLiteral("kanwadict"))));
    {
        const DictionaryDirGuard guard(kanwaOnly.path());
        EXPECT_EQ(guardedReading(u8("山田交通")), QString());
    }
    // Both present in a folder of our choosing.
    ASSERT_TRUE(QFile::link(kSystemDictionaryDir + QStringLiteral("/itaijidict"),
                            kanwaOnly.filePath(QStringLiteral("itaijidict"))));
    {
        const DictionaryDirGuard guard(kanwaOnly.path());
        EXPECT_EQ(guardedReading(u8("山田交通")), u8("ﾔﾏﾀﾞｺｳﾂｳ"));
    }
    EXPECT_EQ(guardedReading(u8("交通")), u8("ｺｳﾂｳ"));
}

TEST(ToKanaReading, GivesEveryThreadItsOwnReading) {
    if (!systemDictionariesInstalled())
        GTEST_SKIP() << "kakasi-dic is not installed";
    const QString names[] = {u8("山田交通"), u8("東京"), u8("鈴木")};
    const QString readings[] = {u8("ﾔﾏﾀﾞｺｳﾂｳ"), u8("ﾄｳｷｮｳ"), u8("ｽｽﾞｷ")};
    std::vector<std::vector<QString>> results(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                results[t].push_back(ToKanaReading(names[t]));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 3; ++t)
        for (const QString &r : results[t])
            EXPECT_EQ(r, readings[t]);
}
