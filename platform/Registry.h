#pragma once

// The update state of the current user: the values "updatepath" and "lastupdate" under the
// key FERNCROFT/VORNEX of the user's settings store (on Linux the file
// ~/.config/FERNCROFT/VORNEX.conf through QSettings). Tests move the store with
// QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder).

#include <QString>

namespace vornex {

// The read routines write `defaultValue` first when the value is missing and then read it.
QString RegistryReadString(const QString &name, const QString &defaultValue);
int RegistryReadInteger(const QString &name, int defaultValue);
bool RegistryReadBoolean(const QString &name, bool defaultValue);

// Write the value and answer whether the store took it.
bool RegistryWriteString(const QString &name, const QString &value);
bool RegistryWriteInteger(const QString &name, int value);
bool RegistryWriteBoolean(const QString &name, bool value);

} // namespace vornex
