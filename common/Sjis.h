#pragma once

#include <QByteArray>
#include <QString>

namespace vornex {

// Shift-JIS as Windows writes it (code page 932, ICU's "ibm-943_P15A-2003"). A character the
// code page cannot hold becomes '?', as Windows' own conversion does; lossy is set when that
// happened.
QByteArray toSjis(const QString &text, bool *lossy = nullptr);
QString fromSjis(const QByteArray &bytes);

// True when the byte opens a double-byte character of code page 932.
constexpr bool isSjisLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace vornex
