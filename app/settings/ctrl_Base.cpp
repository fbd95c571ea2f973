/*
 * Gives each settings page no frame border and starts it hidden.
 */
#include "ctrl_Base.h"

namespace vornex {

TFrTblBase::TFrTblBase(QWidget *parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    hide();
}

} // namespace vornex
