// The start-up sequence: one copy per user, the data module, the update module, the main menu
// and the settings dialog, then the message loop until the menu closes.
#include "Common.h"
#include "CtrlMst.h"
#include "DataModule.h"
#include "DatabaseFileDialog.h"
#include "DatedUpgrades.h"
#include "DbConnect.h"
#include "DialogMessageSink.h"
#include "ErrorReport.h"
#include "Errors.h"
#include "KeychainCredentials.h"
#include "MessageSink.h"
#include "SingleInstance.h"
#include "SysUpdate.h"
#include "menu.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The refusal of a second start is the one box with a caption of its own and an OK button.
class DoubleStartSink final : public vornex::MessageSink {
public:
    bool show(vornex::MessageKind, const QString &text) override {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("二重起動エラー"), text,
                        QMessageBox::Ok);
        box.exec();
        return true;
    }
};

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
    // The program ends when the menu closes, not when the last visible window does (the menu
    // hides itself while most screens are open).
    QApplication::setQuitOnLastWindowClosed(false);
    vornex::setMessageSink(std::make_shared<vornex::DialogMessageSink>());

    // Before anything touches the action log: a second start must leave the running copy's
    // log alone.
    vornex::SingleInstance instance(QStringLiteral("FerncroftVornex"));
    {
        auto previous = vornex::setMessageSink(std::make_shared<DoubleStartSink>());
        const bool first = vornex::CheckSingleInstance(instance);
        vornex::setMessageSink(previous);
        if (!first)
            return 0;
    }

    vornex::setCredentialStore(std::make_shared<vornex::KeychainCredentialStore>());
    vornex::setErrorReportHandler([](const QString &text, const QString &path) {
        return vornex::SendErrorReport(text, path);
    });
    // "START" before the data module, whose own lines (a failed connection) belong to this run.
    vornex::WriteActionLog(QStringLiteral("START"));

    // The program's update module, before the database is opened: an install cut off since the
    // last run is finished or undone first, so the program never runs on half its files. Its
    // downloads stay in the user's cache folder.
    vornex::TSUM sum{vornex::TSUMOptions{}};
    if (sum.UpdateFinishedAtStart) {
        vornex::ShowInfo(QStringLiteral("中断していたアップデートを完了しました。\n"
                                        "プログラムを終了しますので、もう一度起動してください。"));
        vornex::WriteActionLog(QStringLiteral("END"));
        return 0;
    }

    // The data module outlives every window and writes vornex.ini last. Without vornex.ini it
    // opens the database beside the executable; when none can be opened it offers that file in
    // the save dialog and creates it.
    vornex::TDMOptions options;
    const auto chooser = std::make_shared<vornex::DatabaseFileDialog>();
    options.chooser = chooser;
    vornex::TDM dm(std::move(options));
    vornex::ScopedDM installDM(dm);
    // The office's server not reachable: the clerk reads why and tries again, corrects this PC's
    // connection or ends; never a local database in the server's place.
    if (dm.ServerUnreachable && !vornex::ConnectToServerAtStart(dm)) {
        vornex::WriteActionLog(QStringLiteral("END"));
        return 1;
    }
    // A database just chosen in the first-start dialog with its demo-data box ticked.
    if (chooser->demoRequested() && dm.FDConnection1.isConnected())
        vornex::FillWithDemoData();
    if (dm.TerminateRequested) {
        std::fputs(
            "Vornex: データベースに接続できないため終了します。No database could be opened.\n",
            stderr);
        // The clerk reads why (the file is missing, another program holds it, the server does
        // not answer) before the program goes.
        vornex::ShowError(QStringLiteral("データベースに接続できないため終了します。\n") +
                          dm.ConnectFailure);
        vornex::WriteActionLogQuietly(QStringLiteral("データベースに接続できないため終了"));
        vornex::WriteActionLog(QStringLiteral("END"));
        return 1;
    }
    // A server's database older than the program: only its owner on the server PC upgrades it.
    if (!vornex::CheckDatedUpgradesAllowed(dm)) {
        vornex::WriteActionLog(QStringLiteral("END"));
        return 1;
    }
    // A program folder that cannot be written (a read-only share or disk): the work on the
    // database goes on, but the settings, the action log and the error reports are not kept.
    if (!vornex::programFolderWritable())
        vornex::ShowWarning(
            QStringLiteral("プログラムのフォルダー「%1」に書き込めません。\n"
                           "設定(vornex.ini)、操作ログ、エラー情報(Error.SQL)は保存されません。"
                           "フォルダーの書き込みの権限とディスクの空きを確かめてください。")
                .arg(QDir::toNativeSeparators(vornex::programDir())));

    int rc = 0;
    {
        vornex::ScopedSUM installSUM(sum);
        auto menu = std::make_unique<vornex::TMenuForm>();
        auto settings = std::make_unique<vornex::TCtrlMstForm>();
        vornex::TCtrlMstForm *dialog = settings.get();
        menu->setSettingsDialog(dialog,
                                [dialog](bool enabled) { dialog->setBackEnabled(enabled); });
        QObject::connect(&instance, &vornex::SingleInstance::raiseRequested, menu.get(),
                         &vornex::TMenuForm::BringToFront);
        QObject::connect(menu.get(), &QDialog::finished, &app, &QCoreApplication::quit);
        menu->show();
        rc = app.exec();
        // Every window's "[end]" line before "END".
        menu.reset();
        settings.reset();
    }
    // The last line of a run that ended normally; it deletes the log, so the next start knows.
    vornex::WriteActionLog(QStringLiteral("END"));
    try {
        dm.shutdown();
    } catch (const vornex::VornexError &e) {
        vornex::ShowError(e.message());
    }
    return rc;
}
