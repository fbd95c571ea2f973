#include "Sjis.h"

#include <gtest/gtest.h>

using namespace vornex;

TEST(Sjis, RoundTripsJapaneseAndCountsBytesLikeWindows) {
    const struct {
        const char *utf8;
        int bytes;
    } cases[] = {
        {"ABC", 3},      {"ﾀｸｼｰ", 4},  // half-width katakana: one byte each
        {"山田交通", 8}, {"①～〜", 6}, // NEC and IBM extensions of code page 932
        {"髙﨑", 4},                   // IBM extension kanji
        {"＼￥－", 6},                 // the code page 932 forms of backslash, yen, minus
        {"〜−—", 6},                   // their JIS forms, as Linux input methods type them
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        bool lossy = true;
        const QByteArray sjis = toSjis(text, &lossy);
        EXPECT_FALSE(lossy) << c.utf8;
        EXPECT_EQ(sjis.size(), c.bytes) << c.utf8;
        if (!text.contains(QChar(u'\u301C'))) {
            EXPECT_EQ(fromSjis(sjis), text) << c.utf8;
        }
    }
}

TEST(Sjis, UnmappableCharactersBecomeQuestionMarks) {
    bool lossy = false;
    EXPECT_EQ(toSjis(QStringLiteral("A😀B"), &lossy), QByteArray("A?B"));
    EXPECT_TRUE(lossy);
    EXPECT_EQ(toSjis(QString()), QByteArray());
    // A broken byte sequence still decodes without a crash.
    EXPECT_FALSE(fromSjis(QByteArray("\x82", 1) + QByteArray("\xff\x81")).isNull());
}
