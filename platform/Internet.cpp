#include "Internet.h"

#include "Common.h"

#include <QNetworkInformation>

namespace vornex {

bool IsInternetConnected(bool show) {
    bool connected = true;
    if (QNetworkInformation::instance() ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        const auto reach = QNetworkInformation::instance()->reachability();
        connected = reach == QNetworkInformation::Reachability::Online ||
                    reach == QNetworkInformation::Reachability::Unknown;
    }
    if (!connected && show)
        ShowError(QStringLiteral(
            "インターネットに接続されていません!!\r\nこの機能はご利用いただけません"));
    return connected;
}

} // namespace vornex
