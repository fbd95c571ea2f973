// The program block: checks that there is a screen to show windows on, starts the action log,
// creates the data module (which connects to the database, or asks for a database file and
// creates it) and shows the main window.
#include "Common.h"
#include "DataModule.h"
#include "DatabaseFileDialog.h"
#include "ErrorReport.h"
#include "Errors.h"
#include "KeychainCredentials.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QTranslator>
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
    // Qt's own dialogs (the file dialog of the first start, message-box buttons) in Japanese,
    // whatever the machine's language: the clerks read Japanese.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QTranslator qtTranslation;
    if (qtTranslation.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslation);
    QApplication::setApplicationName(vornex::GetVersionInfoText(9));
    QApplication::setApplicationVersion(vornex::GetVersionInfoText(3));
    QApplication::setFont(QFont(QStringLiteral("IPAexGothic"), 10));

    vornex::setCredentialStore(std::make_shared<vornex::KeychainCredentialStore>());
    vornex::setErrorReportHandler(
        [](const QString &text, const QString &path) { vornex::SendErrorReport(text, path); });
    vornex::WriteActionLog(QStringLiteral("START"));
    vornex::WriteActionLog(QStringLiteral("プログラム起動"));

    // The data module outlives every window and writes vornex.ini last. Without vornex.ini it
    // opens the database beside the executable; when none can be opened it offers that file in
    // the save dialog and creates it.
    vornex::TDMOptions options;
    options.chooser = std::make_shared<vornex::DatabaseFileDialog>();
    vornex::TDM dm(std::move(options));
    vornex::ScopedDM installDM(dm);
    if (dm.TerminateRequested) {
        std::fputs(
            "Vornex: データベースに接続できないため終了します。No database could be opened.\n",
            stderr);
        vornex::WriteActionLog(QStringLiteral("データベースに接続できないため終了"));
        vornex::WriteActionLog(QStringLiteral("END"));
        return 1;
    }

    // Until the main menu takes its place, a plain window that says what is running.
    QMainWindow window;
    window.setWindowTitle(vornex::GetVersionInfoText(9));
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *title = new QLabel(vornex::GetVersionInfoText(9), central);
    title->setStyleSheet(QStringLiteral("font-size: 28pt; font-weight: bold;"));
    auto *version = new QLabel(QStringLiteral("Ver.") + vornex::GetVersionInfoText(3), central);
    auto *notice = new QLabel(vornex::GetLegalNotice(), central);
    auto *database = new QLabel(dm.FDConnection1.isConnected()
                                    ? QStringLiteral("データベース: ") + dm.DatabaseParam()
                                    : QStringLiteral("データベースに接続されていません"),
                                central);
    database->setObjectName(QStringLiteral("DatabaseLabel"));
    database->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addStretch();
    for (QLabel *label : {title, version, notice, database}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch();
    window.setCentralWidget(central);
    window.resize(744, 511);
    window.show();

    const int rc = app.exec();
    vornex::WriteActionLog(QStringLiteral("プログラム終了"));
    vornex::WriteActionLog(QStringLiteral("END"));
    try {
        dm.shutdown();
    } catch (const vornex::VornexError &e) {
        vornex::ShowError(e.message());
    }
    return rc;
}
