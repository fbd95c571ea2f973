/*
 * Answers what is known about a control key from its name alone: its kind, default and note. Find
 * searches two tables of pointers to the key constants, after treating the per-driver shift keys
 * as one family by their prefix, and HintFor narrows its result to one kind.
 */
#include "ControlKeys.h"

#include <QDate>

namespace vornex::ctl {

namespace {

// Every key of ControlKeys.h, for the look-ups by name.
constexpr const TextKey *kTextKeys[] = {
    &Company, &PostNo,      &Address, &TelNo,        &FaxNo, &Ginkou, &Siten,
    &Syurui,  &Kouzabangou, &Meigi,   &Tourokubango, &Tenka, &Getuji,
};

// KinmuShift is left out on purpose of the look-up: Find serves it by prefix, so a bare
// "kinmushift" without a driver yields no entry. A new key has to be added to its table here, or
// its values are written without a note.
constexpr const NumberKey *kNumberKeys[] = {
    &Simebi,      &Zei,      &Gyou,     &Preview,  &EditBlock, &SeikyuHoji, &AutoBackup,
    &BackupSedai, &Denno1,   &Denno2,   &Denno3,   &Kessan,    &TankaHasuu, &NDenSap,
    &SDenSap,     &MHDenSap, &HutanChk, &Hirakata, &Aimai,
};

} // namespace

// A computed default wins over `defaultValue`, which is then not used.
QString TextKey::fallback() const {
    return computedDefault ? computedDefault() : QString::fromUtf16(defaultValue);
}

QString ThisMonth() {
    return QDate::currentDate().toString(QStringLiteral("yyyyMM"));
}

QString KinmuShiftKey(const QString &driver) {
    return QLatin1String(KinmuShift.name) + QLatin1Char(':') + driver.trimmed();
}

std::optional<Entry> Find(const QString &name) {
    const QString lower = name.toLower();
    // The per-driver keys of one family share its default and note.
    if (lower.startsWith(QLatin1String(KinmuShift.name) + QLatin1Char(':')))
        return Entry{Kind::Number, QString(), KinmuShift.defaultValue,
                     QString::fromUtf16(KinmuShift.hint)};
    for (const TextKey *key : kTextKeys)
        if (lower == QLatin1String(key->name))
            return Entry{Kind::Text, key->fallback(), 0, QString::fromUtf16(key->hint)};
    for (const NumberKey *key : kNumberKeys)
        if (lower == QLatin1String(key->name))
            return Entry{Kind::Number, QString(), key->defaultValue, QString::fromUtf16(key->hint)};
    return std::nullopt;
}

QString HintFor(const QString &name, Kind kind) {
    const std::optional<Entry> entry = Find(name);
    return entry && entry->kind == kind ? entry->hint : QString();
}

} // namespace vornex::ctl
