#include "Sjis.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <utility>

namespace vornex {

namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter() {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open("ibm-943_P15A-2003", &status));
    if (U_FAILURE(status) || !conv)
        return nullptr;
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &status);
    return conv;
}

// One converter per thread: ICU converters keep state and are not shareable.
UConverter *converter() {
    thread_local Converter conv = openConverter();
    return conv.get();
}

struct LossFlag {
    bool lost = false;
};

void substituteAndNote(const void *context, UConverterFromUnicodeArgs *args, const UChar *codeUnits,
                       int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                       UErrorCode *err) {
    if (reason <= UCNV_IRREGULAR)
        static_cast<LossFlag *>(const_cast<void *>(context))->lost = true;
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, err);
}

// Characters that the JIS mapping (used by Linux input methods and by Firebird's SJIS_0208)
// gives other code points than code page 932 does. Windows maps them to the same bytes by its
// best fit; so do we, so that a wave dash typed here is two bytes, not a '?'.
QString withCodePage932Forms(const QString &text) {
    static constexpr std::pair<char16_t, char16_t> kForms[] = {
        {u'\u301C', u'\uFF5E'}, // wave dash -> full-width tilde
        {u'\u2016', u'\u2225'}, // double vertical line -> parallel to
        {u'\u2212', u'\uFF0D'}, // minus sign -> full-width hyphen-minus
        {u'\u00A2', u'\uFFE0'}, // cent sign
        {u'\u00A3', u'\uFFE1'}, // pound sign
        {u'\u00AC', u'\uFFE2'}, // not sign
        {u'\u2014', u'\u2015'}, // em dash -> horizontal bar
    };
    QString out = text;
    for (QChar &c : out) {
        for (const auto &[from, to] : kForms) {
            if (c.unicode() == from) {
                c = QChar(to);
                break;
            }
        }
    }
    return out;
}

} // namespace

QByteArray toSjis(const QString &original, bool *lossy) {
    if (lossy)
        *lossy = false;
    if (original.isEmpty())
        return {};
    const QString text = withCodePage932Forms(original);
    UConverter *conv = converter();
    if (!conv)
        return text.toLatin1();
    ucnv_resetFromUnicode(conv);
    LossFlag flag;
    UErrorCode status = U_ZERO_ERROR;
    UConverterFromUCallback oldAction = nullptr;
    const void *oldContext = nullptr;
    ucnv_setFromUCallBack(conv, substituteAndNote, &flag, &oldAction, &oldContext, &status);
    QByteArray out(text.size() * 2 + 8, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    int32_t n =
        ucnv_fromUChars(conv, out.data(), out.size(), reinterpret_cast<const UChar *>(text.utf16()),
                        text.size(), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n + 1);
        status = U_ZERO_ERROR;
        n = ucnv_fromUChars(conv, out.data(), out.size(),
                            reinterpret_cast<const UChar *>(text.utf16()), text.size(), &status);
    }
    UErrorCode ignored = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, oldAction, oldContext, nullptr, nullptr, &ignored);
    if (U_FAILURE(status))
        return {};
    out.resize(n);
    if (lossy)
        *lossy = flag.lost;
    return out;
}

QString fromSjis(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return {};
    UConverter *conv = converter();
    if (!conv)
        return QString::fromLatin1(bytes);
    ucnv_resetToUnicode(conv);
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), out.size(),
                              bytes.constData(), bytes.size(), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n + 1);
        status = U_ZERO_ERROR;
        n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), out.size(),
                          bytes.constData(), bytes.size(), &status);
    }
    if (U_FAILURE(status))
        return {};
    out.resize(n);
    return out;
}

} // namespace vornex
