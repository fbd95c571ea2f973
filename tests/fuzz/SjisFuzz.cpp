// Shift-JIS decoding (ini files, scripts, CSV files and the postcode data without UTF-8 fall back
// to it) on any bytes, and the encoding of what it decodes.
#include "FuzzSupport.h"

#include "Sjis.h"

using namespace vornex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString text = fromSjis(bytes);
    FUZZ_CHECK(text.size() <= bytes.size());
    bool lossy = false;
    const QByteArray again = toSjis(text, &lossy);
    // What Shift-JIS held, Shift-JIS holds again: encoding what was decoded loses nothing but
    // the bytes that were not characters (each decoded as U+FFFD or U+001A).
    if (!lossy)
        FUZZ_CHECK(fromSjis(again) == text);
    return 0;
}
