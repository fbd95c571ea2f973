/*
 * Answers from the test override if one is set, otherwise from Qt's network information, and shows
 * the offline message on request.
 */
#include "Internet.h"

#include "Common.h"

#include <QNetworkInformation>

namespace vornex {

namespace {
std::optional<bool> &stateOverride() {
    static std::optional<bool> state;
    return state;
}
} // namespace

void setInternetStateOverride(std::optional<bool> connected) {
    stateOverride() = connected;
}

bool IsInternetConnected(bool show) {
    bool connected = true;
    if (stateOverride()) {
        connected = *stateOverride();
    } else if (QNetworkInformation::instance() || QNetworkInformation::loadBackendByFeatures(
                                                      QNetworkInformation::Feature::Reachability)) {
        // instance() is null until a backend is loaded; the condition above makes sure of that
        // first.
        const auto reach = QNetworkInformation::instance()->reachability();
        // Local, Site and Disconnected count as offline; Unknown passes, so an undecided backend
        // does not block the function.
        connected = reach == QNetworkInformation::Reachability::Online ||
                    reach == QNetworkInformation::Reachability::Unknown;
    }
    if (!connected && show)
        ShowError(QStringLiteral(
            "インターネットに接続されていません!!\r\nこの機能はご利用いただけません"));
    return connected;
}

} // namespace vornex
