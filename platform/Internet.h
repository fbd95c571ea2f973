#pragma once

#include <optional>

namespace vornex {

// The operating system's view of the internet connection, without contacting any server.
// When not connected and show is true, the clerk is told that the function is unavailable.
// A machine without a reachability backend counts as connected.
bool IsInternetConnected(bool show);

// Replaces the operating system's answer, for tests of what the clerk sees when offline;
// std::nullopt asks the system again.
void setInternetStateOverride(std::optional<bool> connected);

} // namespace vornex
