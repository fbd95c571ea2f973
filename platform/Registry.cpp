/*
 * Reads and writes the user's settings through QSettings. The typed functions go through readValue
 * and writeValue, which each open the same store anew, so no settings object is kept between
 * calls. Reading has a side effect: a missing value is stored with its default.
 */
#include "Registry.h"

#include <QSettings>

namespace vornex {

namespace {

QVariant readValue(const QString &name, const QVariant &defaultValue) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("FERNCROFT"),
                       QStringLiteral("VORNEX"));
    if (!settings.contains(name)) {
        settings.setValue(name, defaultValue);
        settings.sync();
    }
    return settings.value(name, defaultValue);
}

bool writeValue(const QString &name, const QVariant &value) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("FERNCROFT"),
                       QStringLiteral("VORNEX"));
    settings.setValue(name, value);
    // Written out now so that status() reflects the write itself; setValue alone only queues the
    // change.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

QString RegistryReadString(const QString &name, const QString &defaultValue) {
    return readValue(name, defaultValue).toString();
}

int RegistryReadInteger(const QString &name, int defaultValue) {
    bool ok = false;
    const int value = readValue(name, defaultValue).toInt(&ok);
    // Text that is no integer yields the default but stays in the store unchanged.
    return ok ? value : defaultValue;
}

bool RegistryReadBoolean(const QString &name, bool defaultValue) {
    const QVariant value = readValue(name, defaultValue);
    // The ini form keeps "true"/"false"; a number written by hand counts as in the registry.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    // "2" counts as true and "0" as false; "yes" or empty text gives defaultValue.
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

bool RegistryWriteString(const QString &name, const QString &value) {
    return writeValue(name, value);
}

bool RegistryWriteInteger(const QString &name, int value) {
    return writeValue(name, value);
}

bool RegistryWriteBoolean(const QString &name, bool value) {
    return writeValue(name, value);
}

} // namespace vornex
