// The program block: checks that there is a screen to show windows on, starts the action log
// and shows the main window.
#include "Common.h"
#include "ErrorReport.h"
#include "KeychainCredentials.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv) {
    if (!haveDisplay()) {
        std::fputs("Vornex: 画面(ディスプレイ)がありません。No display to show the windows on.\n"
                   "Start it on a virtual display:  xvfb-run -a vornex\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(vornex::GetVersionInfoText(9));
    QApplication::setApplicationVersion(vornex::GetVersionInfoText(3));
    QApplication::setFont(QFont(QStringLiteral("IPAexGothic"), 10));

    vornex::setCredentialStore(std::make_shared<vornex::KeychainCredentialStore>());
    vornex::setErrorReportHandler(
        [](const QString &text, const QString &path) { vornex::SendErrorReport(text, path); });
    vornex::WriteActionLog(QStringLiteral("START"));
    vornex::WriteActionLog(QStringLiteral("プログラム起動"));

    QMainWindow window;
    window.setWindowTitle(vornex::GetVersionInfoText(9));
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(
        new QLabel(QStringLiteral("%1  Ver.%2")
                       .arg(vornex::GetVersionInfoText(9), vornex::GetVersionInfoText(3)),
                   central));
    layout->addWidget(new QLabel(vornex::GetLegalNotice(), central));
    window.setCentralWidget(central);
    window.resize(744, 511);
    window.show();

    const int rc = app.exec();
    vornex::WriteActionLog(QStringLiteral("プログラム終了"));
    vornex::WriteActionLog(QStringLiteral("END"));
    return rc;
}
