#pragma once

// TFrTblBase: the base of the pages of the settings dialog. A page is a frame placed in the
// dialog's page panel, hidden until its tab is chosen, with two operations: clear (load the
// values from where they are kept) and save (store them). Both do nothing here.

#include <QFrame>

namespace vornex {

class TFrTblBase : public QFrame {
    Q_OBJECT
public:
    explicit TFrTblBase(QWidget *parent = nullptr);

    // Loads the page's values. Requires an installed data module (DM) in the pages that read
    // settings.
    virtual void clear() {}
    // Stores the page's values. The dialog calls it inside its transaction on
    // DM->FDTransaction1; database errors and file errors reach the caller.
    virtual void save() {}
};

} // namespace vornex
