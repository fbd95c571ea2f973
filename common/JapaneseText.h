#pragma once

// Japanese text routines: full-width and half-width conversions, hiragana to katakana, kana
// readings of names through KAKASI, removal of corporate-form words from company names, byte-safe
// truncation of Shift-JIS text, and the small code/name tables behind drop-down lists.
// All of them work on QString; Shift-JIS appears only where bytes are counted (LeftBytes) and
// inside ToKanaReading. Apart from the dictionary folder of ToKanaReading none keeps state.

#include <QString>

namespace vornex {

// One entry of a code/name table (payment kinds and the like). The name is at most 15 bytes in
// Shift-JIS. Tables are plain arrays; callers pass the array and its last index.
struct CodeNameEntry {
    int code;
    QString name;
};

// What NameToCode answers for a name that is not in the table.
inline constexpr int kNoCode = -1;

// Selects the first item whose text equals `text` (exact, case-sensitive) and answers its index.
// When no item matches, answers 0 and leaves the selection as it was, so 0 alone does not tell
// a match on the first item from a miss. `List` is anything with count(), itemText(int) and
// setCurrentIndex(int), such as QComboBox; the template keeps widgets out of this module.
template <typename List> int SelectComboItem(List &list, const QString &text) {
    const int count = static_cast<int>(list.count());
    for (int i = 0; i < count; ++i) {
        if (list.itemText(i) == text) {
            list.setCurrentIndex(i);
            return i;
        }
    }
    return 0;
}

// The name of the first entry among table[0..lastIndex] whose code is `code`; empty when none
// (or when the table is null or lastIndex is negative).
QString CodeToName(const CodeNameEntry *table, int lastIndex, int code);

// The code of the first entry among table[0..lastIndex] whose name is `name`; kNoCode when none.
// Callers pass names taken from the same table (the items of a list filled from it).
int NameToCode(const CodeNameEntry *table, int lastIndex, const QString &name);

// The full-width form, as Windows maps strings to full width under a Japanese locale: ASCII
// "!".."~" except the backslash to U+FF01..U+FF5E, space to the ideographic space U+3000,
// ¢ £ ¥ ¦ ¬ ¯ ₩ to their full-width signs, half-width katakana to katakana with a following
// half-width voiced or semi-voiced mark folded in (ｶﾞ → ガ, ﾊﾟ → パ, ｳﾞ → ヴ), half-width hangul to
// compatibility jamo. A mark that folds into nothing becomes the spacing ゛ or ゜. Everything
// else is unchanged. A result of 1,024 characters or more answers an empty text (the fixed
// buffer of the Windows call, 1,024 characters with the terminating NUL).
QString ToFullWidth(const QString &text);

// U+FF10..U+FF5A (full-width digits, signs between, letters) to ASCII, then the ideographic
// space to an ASCII space. Other characters, including the full-width signs U+FF01..U+FF0F and
// U+FF5B..U+FF5E, are unchanged.
QString ToHalfWidthAlnum(const QString &text);

// What a box for codes, numbers, amounts, dates, times or postcodes keeps of a text committed by
// an input method or pasted: full-width digits, letters and signs (U+FF01..U+FF5E) to their ASCII
// forms, the ideographic space to a space, and the long-vowel mark and the dash and minus forms
// (ー ｰ ‐ ‑ ‒ – — ― − －) to "-", so that "１００ー０００１" reads "100-0001". Every other
// character is unchanged; the box refuses what is still not ASCII.
QString ToHalfWidthInput(const QString &text);

// Hiragana U+3041..U+3093 (ぁ to ん) to the katakana of the same sound; others unchanged.
QString HiraganaToKatakana(const QString &text);

// Characters U+30A1..U+31FF to half width, one by one, as Windows maps them: a voiced or
// semi-voiced katakana becomes two characters (ガ → ｶﾞ, パ → ﾊﾟ), ー becomes U+FF70, ・ U+FF65,
// compatibility jamo become half-width hangul. Characters without a half-width form (ヵ ヶ ヮ
// ヰ ヱ ヽ) stay; ヸ ヹ ヾ keep their full-width base and get a half-width voiced mark. Characters
// outside that range are unchanged.
QString ToHalfWidthKatakana(const QString &text);

// A kana box's text: ToHalfWidthAlnum, then HiraganaToKatakana, then ToHalfWidthKatakana
// ("やまだ" and "ヤマダ" → "ﾔﾏﾀﾞ"). Half-width katakana and ASCII stay as they are.
QString ToHalfWidthKana(const QString &text);

// The reading of a Japanese name in half-width katakana through KAKASI (kanji to katakana, then
// ToHalfWidthAlnum, HiraganaToKatakana and ToHalfWidthKatakana): "山田交通" → "ﾔﾏﾀﾞｺｳﾂｳ".
// Characters Shift-JIS cannot hold reach KAKASI as '?'. Answers an empty text when either
// dictionary file ("kanwadict", "itaijidict") is missing from the dictionary folder, instead of
// letting KAKASI end the process, and when KAKASI answers nothing. Thread-safe: KAKASI's global
// state is used under a lock. Sets KANWADICTPATH and ITAIJIDICTPATH of this process, which is
// how KAKASI is told where its dictionaries are.
QString ToKanaReading(const QString &text);

// The folder ToKanaReading takes the dictionaries from. An empty text (the start value) means
// the platform's folder: /usr/share/kakasi, on Windows c:\kakasi\share\kakasi.
void setKanaReadingDictionaryDir(const QString &dir);
QString kanaReadingDictionaryDir();

// A company name without spaces (ideographic and ASCII) and corporate-form words: removes
// "株式会社", "(株)", "有限会社" and the rest of the legal forms, shortens "営業所", "出張所",
// "連合会" to "(営)", "(出)", "(連)", then removes organisation words such as "協同組合".
// Every replacement applies to the whole text in a fixed order, so an earlier one can leave only
// part of a longer word for the later ones ("一般社団法人山田会" → "一般山田会"). Parentheses are
// the ASCII ones: "（株）" stays, and ToHalfWidthAlnum does not convert full-width parentheses.
QString StripCorporateForm(const QString &text);

// The leading characters whose Shift-JIS form (code page 932) fits in n bytes, never ending
// inside a double-byte character (half-width katakana take one byte). n <= 0 answers an empty
// text. The characters come back as given: one the code page cannot hold (an emoji, "𠮷") counts
// as two bytes and stays, so that saving it fails with a message naming it rather than storing
// a '?'.
QString LeftBytes(const QString &text, int n);

} // namespace vornex
