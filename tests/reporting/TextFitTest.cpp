#include "TextFit.h"

#include <gtest/gtest.h>

using namespace vornex::reporting;

namespace {

// Widths are given in full-width characters of the test font.
double charsWide(double n) {
    return n * textWidth(reportFont(QStringLiteral("IPAexGothic"), 9, false, false),
                         QStringLiteral("あ"));
}

struct WrapCase {
    const char *text;
    double widthInChars;
    std::vector<const char *> lines;
};

class WrapCases : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapCases, BreaksAsJapaneseTypesettingDoes) {
    const WrapCase &c = GetParam();
    const QFont font = reportFont(QStringLiteral("IPAexGothic"), 9, false, false);
    QStringList expected;
    for (const char *line : c.lines)
        expected << QString::fromUtf8(line);
    EXPECT_EQ(wrapText(font, QString::fromUtf8(c.text), charsWide(c.widthInChars) + 0.01), expected)
        << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinsoku, WrapCases,
    testing::Values(WrapCase{"あいうえおかきくけこ", 4, {"あいうえ", "おかきく", "けこ"}},
                    // 。 may not open a line: the character before it goes down with it
                    WrapCase{"あいう。えお", 3, {"あい", "う。え", "お"}},
                    // 」 may not open a line, 「 may not close one
                    WrapCase{"あいう「えお」か", 3, {"あいう", "「え", "お」か"}},
                    WrapCase{"あい「うえお", 3, {"あい", "「うえ", "お"}},
                    // small kana and the long vowel mark stay with the preceding character
                    WrapCase{"タクシーチケット", 3, {"タク", "シーチ", "ケット"}},
                    WrapCase{"きょうはいい", 2, {"きょ", "うは", "いい"}},
                    // line breaks of the text always break; empty lines stay
                    WrapCase{"一行目\r\n\n二行目", 10, {"一行目", "", "二行目"}},
                    // a number with separators is not cut while it fits a line of its own
                    WrapCase{"合計1,234,567円", 6, {"合計", "1,234,567円"}},
                    // other words break at spaces, which are dropped at the break
                    WrapCase{"Taxi fare receipt", 5, {"Taxi fare", "receipt"}},
                    WrapCase{"", 5, {""}}));

TEST(TextFit, AWordLongerThanTheLineIsCutWhereTheWidthEnds) {
    const QFont font = reportFont(QStringLiteral("IPAexGothic"), 9, false, false);
    const QString word = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ");
    const QStringList lines = wrapText(font, word, charsWide(6));
    ASSERT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QString()), word);
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_LE(textWidth(font, lines[i]), charsWide(6) + 1e-6);
        // Full lines: one more letter would not have fitted.
        if (i + 1 < lines.size()) {
            EXPECT_GT(textWidth(font, lines[i] + lines[i + 1].front()), charsWide(6));
        }
    }
}

TEST(TextFit, ShrinksASingleLineToTheBoxWidth) {
    const QString text = QStringLiteral("とても長い得意先名称株式会社");
    const FittedText fit = fitText(text, QStringLiteral("IPAexGothic"), 12, false, false,
                                   charsWide(7), 10, false, true, 1.0);
    EXPECT_LT(fit.points, 12);
    EXPECT_GT(fit.points, 3);
    ASSERT_EQ(fit.lines.size(), 1);
    EXPECT_LE(textWidth(reportFont(QStringLiteral("IPAexGothic"), fit.points, false, false), text),
              charsWide(7) + 1e-6);
}

TEST(TextFit, ShrinksWrappedTextUntilItsLinesFitTheHeight) {
    const QString text =
        QStringLiteral("往路は首都高速経由、帰路は一般道。途中で二か所に立ち寄り。");
    const FittedText fit = fitText(text, QStringLiteral("IPAexGothic"), 9, false, false,
                                   charsWide(8), 8, true, true, 1.0);
    EXPECT_LT(fit.points, 9);
    EXPECT_LE(fit.height, 8 + 1e-6);
    EXPECT_EQ(fit.lines.join(QString()), text);
}

TEST(TextFit, StopsAtThreePointsForTextThatCanNeverFit) {
    const FittedText fit =
        fitText(QStringLiteral("長").repeated(5000), QStringLiteral("IPAexGothic"), 9, false, false,
                10, 2, true, true, 1.0);
    EXPECT_DOUBLE_EQ(fit.points, 3);
}

TEST(TextFit, MeasuresTheSameWidthForTheSameText) {
    const QFont font = reportFont(QStringLiteral("IPAexMincho"), 10.5, true, false);
    const double once = textWidth(font, QStringLiteral("御請求書"));
    EXPECT_GT(once, 0);
    EXPECT_DOUBLE_EQ(textWidth(font, QStringLiteral("御請求書")), once);
    EXPECT_NEAR(textWidth(font, QStringLiteral("御請求書")),
                4 * textWidth(font, QStringLiteral("御")), 1e-9);
}

} // namespace
