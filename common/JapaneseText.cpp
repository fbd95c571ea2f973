#include "JapaneseText.h"

#include "Sjis.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <mutex>
#include <string_view>
#include <utility>

extern "C" {
#include <libkakasi.h>
}

namespace vornex {

namespace {

// Half-width katakana U+FF61..U+FF9F and their full-width forms, in code order. The two marks
// at the end are the spacing ゛ and ゜: newer Windows maps a lone mark to the combining U+3099
// and U+309A, which Shift-JIS cannot hold, so a record field would get '?' instead.
constexpr char16_t kHalfKanaFirst = 0xFF61;
constexpr char16_t kHalfKanaLast = 0xFF9F;
constexpr char16_t kHalfVoicedMark = 0xFF9E;
constexpr char16_t kHalfSemiVoicedMark = 0xFF9F;
constexpr std::u16string_view kFullOfHalfKana =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(kFullOfHalfKana.size() == std::size_t(kHalfKanaLast - kHalfKanaFirst + 1));

// Half-width hangul and the compatibility jamo they stand for, as runs of consecutive codes.
struct HangulRun {
    char16_t half;
    char16_t full;
    char16_t count;
};
constexpr HangulRun kHangulRuns[] = {
    {0xFFA0, 0x3164, 1},  // filler
    {0xFFA1, 0x3131, 30}, // consonants
    {0xFFC2, 0x314F, 6},  {0xFFCA, 0x3155, 6}, {0xFFD2, 0x315B, 6}, {0xFFDA, 0x3161, 3}, // vowels
};

char16_t fullOfHalfHangul(char16_t c) {
    for (const HangulRun &run : kHangulRuns)
        if (c >= run.half && c < run.half + run.count)
            return char16_t(run.full + (c - run.half));
    return 0;
}

char16_t halfOfFullHangul(char16_t c) {
    for (const HangulRun &run : kHangulRuns)
        if (c >= run.full && c < run.full + run.count)
            return char16_t(run.half + (c - run.full));
    return 0;
}

// The one character a half-width kana, or ヰ ヱ ヽ, becomes when the half-width voiced mark
// follows it; 0 when the mark does not fold into it.
char16_t voicedOf(char16_t c, char16_t fullBase) {
    if ((c >= u'ｶ' && c <= u'ﾄ') || (c >= u'ﾊ' && c <= u'ﾎ') || c == u'ヽ')
        return char16_t(fullBase + 1);
    switch (c) {
    case u'ｳ':
        return u'ヴ';
    case u'ﾜ':
        return u'ヷ';
    case u'ｦ':
        return u'ヺ';
    case u'ヰ':
        return u'ヸ';
    case u'ヱ':
        return u'ヹ';
    default:
        return 0;
    }
}

// Signs of Latin-1 (and the won sign) that have full-width forms.
char16_t fullOfSign(char16_t c) {
    switch (c) {
    case 0x00A2:
        return 0xFFE0; // ¢
    case 0x00A3:
        return 0xFFE1; // £
    case 0x00AC:
        return 0xFFE2; // ¬
    case 0x00AF:
        return 0xFFE3; // ¯
    case 0x00A6:
        return 0xFFE4; // ¦
    case 0x00A5:
        return 0xFFE5; // ¥
    case 0x20A9:
        return 0xFFE6; // ₩
    default:
        return 0;
    }
}

// Single half-width form of each full-width katakana U+30A1..U+30FE; 0 where there is none.
constexpr char16_t kFullKanaFirst = 0x30A1;
constexpr char16_t kFullKanaLast = 0x30FE;
using HalfKanaTable = std::array<char16_t, kFullKanaLast - kFullKanaFirst + 1>;

const HalfKanaTable &halfKanaTable() {
    static const HalfKanaTable table = [] {
        HalfKanaTable t{};
        for (std::size_t i = 0; i < kFullOfHalfKana.size(); ++i) {
            const char16_t full = kFullOfHalfKana[i];
            if (full >= kFullKanaFirst && full <= kFullKanaLast)
                t[full - kFullKanaFirst] = char16_t(kHalfKanaFirst + i);
        }
        return t;
    }();
    return table;
}

char16_t halfOfFullKana(char16_t c) {
    if (c < kFullKanaFirst || c > kFullKanaLast)
        return 0;
    return halfKanaTable()[c - kFullKanaFirst];
}

// Windows' full-width mapping gives its answer in a buffer of this many characters, including
// the terminating NUL.
constexpr qsizetype kFullWidthBufferSize = 1024;

// KAKASI keeps its options, dictionaries and buffers in globals.
std::mutex &kakasiMutex() {
    static std::mutex m;
    return m;
}

QString &dictionaryDirSetting() {
    static QString dir;
    return dir;
}

QString defaultDictionaryDir() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:/kakasi/share/kakasi");
#else
    return QStringLiteral("/usr/share/kakasi");
#endif
}

QString dictionaryDirLocked() {
    const QString &dir = dictionaryDirSetting();
    return dir.isEmpty() ? defaultDictionaryDir() : dir;
}

// KAKASI ends the process when it cannot open a dictionary, so it is only called when both open.
bool dictionaryUsable(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

void setEnvironmentIfChanged(const char *name, const QByteArray &value) {
    if (qgetenv(name) != value)
        qputenv(name, value);
}

} // namespace

QString CodeToName(const CodeNameEntry *table, int lastIndex, int code) {
    if (!table)
        return {};
    for (int i = 0; i <= lastIndex; ++i)
        if (table[i].code == code)
            return table[i].name;
    return {};
}

int NameToCode(const CodeNameEntry *table, int lastIndex, const QString &name) {
    if (!table)
        return kNoCode;
    for (int i = 0; i <= lastIndex; ++i)
        if (table[i].name == name)
            return table[i].code;
    return kNoCode;
}

QString ToFullWidth(const QString &text) {
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        const char16_t next = i + 1 < size ? text.at(i + 1).unicode() : char16_t(0);
        if (c == u' ') {
            out += QChar(0x3000);
        } else if (c > u' ' && c <= u'~' && c != u'\\') {
            out += QChar(char16_t(c + 0xFEE0));
        } else if (const char16_t sign = fullOfSign(c)) {
            out += QChar(sign);
        } else if ((c >= kHalfKanaFirst && c <= kHalfKanaLast) || c == u'ヰ' || c == u'ヱ' ||
                   c == u'ヽ') {
            const char16_t base = c >= kHalfKanaFirst ? kFullOfHalfKana[c - kHalfKanaFirst] : c;
            if (next == kHalfVoicedMark && voicedOf(c, base)) {
                out += QChar(voicedOf(c, base));
                ++i;
            } else if (next == kHalfSemiVoicedMark && c >= u'ﾊ' && c <= u'ﾎ') {
                out += QChar(char16_t(base + 2));
                ++i;
            } else {
                out += QChar(base);
            }
        } else if (const char16_t jamo = fullOfHalfHangul(c)) {
            out += QChar(jamo);
        } else {
            out += QChar(c);
        }
    }
    if (out.size() >= kFullWidthBufferSize)
        return {};
    return out;
}

QString ToHalfWidthAlnum(const QString &text) {
    QString out = text;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        if (c >= 0xFF10 && c <= 0xFF5A)
            ch = QChar(char16_t(c - 0xFEE0));
        else if (c == 0x3000)
            ch = QChar(u' ');
    }
    return out;
}

QString ToHalfWidthInput(const QString &text) {
    QString out = text;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        if (c >= 0xFF01 && c <= 0xFF5E)
            ch = QChar(char16_t(c - 0xFEE0));
        else if (c == 0x3000)
            ch = QChar(u' ');
        else if (c == 0x30FC || c == 0xFF70 || (c >= 0x2010 && c <= 0x2015) || c == 0x2212)
            ch = QChar(u'-');
    }
    return out;
}

QString HiraganaToKatakana(const QString &text) {
    QString out = text;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        if (c >= 0x3041 && c <= 0x3093)
            ch = QChar(char16_t(c + 0x60));
    }
    return out;
}

QString ToHalfWidthKatakana(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x30A1 || c > 0x31FF) {
            out += ch;
        } else if (const char16_t half = halfOfFullKana(c)) {
            out += QChar(half);
        } else if (const char16_t jamo = halfOfFullHangul(c)) {
            out += QChar(jamo);
        } else if (QChar::decompositionTag(c) == QChar::Canonical) {
            // ガ = カ + U+3099, パ = ハ + U+309A, ヸ = ヰ + U+3099 ...: the base in half width
            // where it has one, then the half-width mark.
            const QString parts = QChar::decomposition(c);
            const char16_t mark = parts.size() == 2 ? parts.at(1).unicode() : char16_t(0);
            if (mark != 0x3099 && mark != 0x309A) {
                out += ch;
                continue;
            }
            const char16_t base = parts.at(0).unicode();
            const char16_t halfBase = halfOfFullKana(base);
            out += QChar(halfBase ? halfBase : base);
            out += QChar(mark == 0x3099 ? kHalfVoicedMark : kHalfSemiVoicedMark);
        } else {
            out += ch;
        }
    }
    return out;
}

void setKanaReadingDictionaryDir(const QString &dir) {
    const std::lock_guard lock(kakasiMutex());
    dictionaryDirSetting() = dir;
}

QString kanaReadingDictionaryDir() {
    const std::lock_guard lock(kakasiMutex());
    return dictionaryDirLocked();
}

QString ToHalfWidthKana(const QString &text) {
    return ToHalfWidthKatakana(HiraganaToKatakana(ToHalfWidthAlnum(text)));
}

QString ToKanaReading(const QString &text) {
    const std::lock_guard lock(kakasiMutex());
    const QString dir = dictionaryDirLocked();
    const QString kanwa = dir + QStringLiteral("/kanwadict");
    const QString itaiji = dir + QStringLiteral("/itaijidict");
    if (!dictionaryUsable(kanwa) || !dictionaryUsable(itaiji))
        return {};
    if (text.isEmpty())
        return {};

    // KAKASI reads these each time its options are set (the variant dictionary once per
    // process). They are written only when they change, as other threads may read the
    // environment.
    setEnvironmentIfChanged("KANWADICTPATH", QFile::encodeName(kanwa));
    setEnvironmentIfChanged("ITAIJIDICTPATH", QFile::encodeName(itaiji));

    // Kanji to katakana, Shift-JIS in and out whatever the locale says.
    char arg0[] = "kakasi";
    char arg1[] = "-isjis";
    char arg2[] = "-osjis";
    char arg3[] = "-JK";
    char *argv[] = {arg0, arg1, arg2, arg3};
    kakasi_close_kanwadict();
    if (kakasi_getopt_argv(int(std::size(argv)), argv) != 0) {
        kakasi_close_kanwadict();
        return {};
    }
    QByteArray input = toSjis(text);
    char *result = kakasi_do(input.data());
    QByteArray reading;
    if (result) {
        reading = QByteArray(result);
        kakasi_free(result);
    }
    // Nothing else uses the dictionary between readings; do not keep the file open.
    kakasi_close_kanwadict();
    if (reading.isEmpty())
        return {};
    return ToHalfWidthKana(fromSjis(reading));
}

QString StripCorporateForm(const QString &text) {
    // Legal forms. The order matters: "医療法人" goes before "医療法人社団" and so leaves
    // "社団" of it, and "社団法人" goes before "一般社団法人" and leaves "一般".
    static const QString kLegalForms[] = {
        QStringLiteral("株式会社"),
        QStringLiteral("(株)"),
        QStringLiteral("㈱"),
        QStringLiteral("有限会社"),
        QStringLiteral("(有)"),
        QStringLiteral("㈲"),
        QStringLiteral("合名会社"),
        QStringLiteral("合資会社"),
        QStringLiteral("合同会社"),
        QStringLiteral("医療法人"),
        QStringLiteral("医療法人社団"),
        QStringLiteral("医療法人財団"),
        QStringLiteral("社会医療法人"),
        QStringLiteral("財団法人"),
        QStringLiteral("一般財団法人"),
        QStringLiteral("公益財団法人"),
        QStringLiteral("社団法人"),
        QStringLiteral("一般社団法人"),
        QStringLiteral("公益社団法人"),
        QStringLiteral("宗教法人"),
        QStringLiteral("学校法人"),
        QStringLiteral("社会福祉法人"),
        QStringLiteral("更生保護法人"),
        QStringLiteral("相互会社"),
        QStringLiteral("特定非営利活動法人"),
        QStringLiteral("独立行政法人"),
        QStringLiteral("地方独立行政法人"),
        QStringLiteral("弁護士法人"),
        QStringLiteral("有限責任中間法人"),
        QStringLiteral("無限責任中間法人"),
        QStringLiteral("行政書士法人"),
        QStringLiteral("司法書士法人"),
        QStringLiteral("税理士法人"),
        QStringLiteral("国立大学法人"),
        QStringLiteral("公立大学法人"),
        QStringLiteral("農事組合法人"),
        QStringLiteral("管理組合法人"),
        QStringLiteral("社会保険労務士法人"),
    };
    static const std::pair<QString, QString> kBranchWords[] = {
        {QStringLiteral("営業所"), QStringLiteral("(営)")},
        {QStringLiteral("出張所"), QStringLiteral("(出)")},
        {QStringLiteral("連合会"), QStringLiteral("(連)")},
    };
    // Organisation words. "連合会" is already "(連)" by now, so the longer words ending in it
    // only lose what a shorter word in this list matches.
    static const QString kOrganisationWords[] = {
        QStringLiteral("共済組合"),
        QStringLiteral("協同組合"),
        QStringLiteral("生命保険"),
        QStringLiteral("海上火災保険"),
        QStringLiteral("火災海上保険"),
        QStringLiteral("健康保険組合"),
        QStringLiteral("国民健康保険組合"),
        QStringLiteral("国民健康保険団体連合会"),
        QStringLiteral("社会保険診療報酬支払基金"),
        QStringLiteral("厚生年金基金"),
        QStringLiteral("従業員組合"),
        QStringLiteral("労働組合"),
        QStringLiteral("生活協同組合"),
        QStringLiteral("食糧販売協同組合"),
        QStringLiteral("国家公務員共済組合連合会"),
        QStringLiteral("農業協同組合連合会"),
        QStringLiteral("経済農業協同組合連合会"),
        QStringLiteral("共済農業協同組合連合会"),
        QStringLiteral("漁業協同組合"),
        QStringLiteral("漁業協同組合連合会"),
        QStringLiteral("公共職業安定所"),
        QStringLiteral("社会福祉協議会"),
        QStringLiteral("特別養護老人ホーム"),
        QStringLiteral("有限責任事業組合"),
    };

    QString out = text;
    out.remove(QChar(0x3000));
    out.remove(QChar(u' '));
    for (const QString &word : kLegalForms)
        out.remove(word);
    for (const auto &[word, shortForm] : kBranchWords)
        out.replace(word, shortForm);
    for (const QString &word : kOrganisationWords)
        out.remove(word);
    return out;
}

QString LeftBytes(const QString &text, int n) {
    if (n <= 0)
        return {};
    // Character by character, so that a character the code page cannot hold is kept as it is:
    // the database then refuses it with a message naming it, instead of a silent '?'.
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype length = (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
        bool lossy = false;
        const qsizetype width = toSjis(text.mid(end, length), &lossy).size();
        if (bytes + (lossy ? 2 : width) > n)
            break;
        bytes += lossy ? 2 : width;
        end += length;
    }
    return text.left(end);
}

} // namespace vornex
