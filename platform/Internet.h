#pragma once

namespace vornex {

// The operating system's view of the internet connection, without contacting any server.
// When not connected and show is true, the clerk is told that the function is unavailable.
// A machine without a reachability backend counts as connected.
bool IsInternetConnected(bool show);

} // namespace vornex
