/*
 * Limits the C30 record to keys without a colon and takes their stored version as read.
 */
#include "SettingsRec.h"

namespace vornex {

TSettingsRec::TSettingsRec() : TTblRec(QStringLiteral("C30")) {}

void TSettingsRec::NoteShown() {
    setReadVersion(StoredVersion());
}

QList<LiveKeyPart> TSettingsRec::LiveKey() const {
    return {{QStringLiteral("_KEY"), Value(QStringLiteral(":")), QStringLiteral("NOT CONTAINING")}};
}

} // namespace vornex
