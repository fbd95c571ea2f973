#include "SysUpdate.h"

namespace vornex {

TSUM *SUM = nullptr;

bool TSUM::UpdateChk() {
    return false;
}

void TSUM::RunUpdate() {}

} // namespace vornex
