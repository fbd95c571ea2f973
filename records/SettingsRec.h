#pragma once

// The company's named settings in the control store (C30) as the settings dialog edits them:
// every live row whose key is a plain name (the counters "icd:07" and the per-driver keys
// "kinmushift:0007", which other windows write all day, are not the dialog's). A save of the
// dialog checks them together, as one record (TTblRec::EnsureUnchanged): a setting another PC
// saved after the dialog read them refuses the save.
//
// Not for use from several threads; DM must be installed for the whole life of the record.

#include "TblRec.h"

namespace vornex {

class TSettingsRec : public TTblRec {
public:
    TSettingsRec();

    // Notes the settings as stored now as the version read: the dialog calls it once its pages
    // have read their values (a read stores a missing key's default first). Database errors
    // reach the caller.
    void NoteShown();

protected:
    QList<LiveKeyPart> LiveKey() const override;
};

} // namespace vornex
