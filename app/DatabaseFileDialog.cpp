/*
 * Asks the user for a database file in a Qt save dialog with an extra check box, and fills an
 * empty database with generated data behind a progress window. Neither part calls the other: the
 * dialog keeps the state of the box in demoRequested_, and FillWithDemoData works on its own
 * arguments and the connected database. Errors of the two caught types end as a message and a
 * false result.
 */
#include "DatabaseFileDialog.h"

#include "Common.h"
#include "DemoData.h"
#include "Errors.h"
#include "Queries.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QProgressDialog>

#include <exception>

namespace vornex {

QString DatabaseFileDialog::demoCaption() {
    return QStringLiteral("デモデータ入りで作成する（お試し用：今月分のサンプルデータ）");
}

std::optional<QString> DatabaseFileDialog::chooseDatabaseFile(const QString &proposedPath) {
    // Cleared before the dialog opens, so a cancelled choice does not keep the tick of an earlier
    // one.
    demoRequested_ = false;
    QFileDialog dialog(nullptr, QStringLiteral("データベースファイルの選択"));
    // Qt's own dialog, so that the demo-data box can sit below the file list.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("fdb (*.fdb)"));
    dialog.setDefaultSuffix(QStringLiteral("fdb"));
    const QFileInfo proposed(proposedPath);
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
    auto *demo = new QCheckBox(demoCaption(), &dialog);
    demo->setObjectName(QStringLiteral("DemoDataBox"));
    // rowCount() is the first free row, and a column span of -1 stretches the box to the grid's
    // right edge.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(demo, grid->rowCount(), 0, 1, -1);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    demoRequested_ = demo->isChecked();
    return files.first();
}

bool FillWithDemoData(QWidget *parent, int vehicles) {
    try {
        if (!query::HoldsNoCompanyData()) {
            ShowInfo(QStringLiteral("データが既にあるため、デモデータは作成しません"));
            return false;
        }
        QProgressDialog progress(QStringLiteral("デモデータを作成しています..."), QString(), 0, 100,
                                 parent);
        progress.setWindowTitle(QStringLiteral("デモデータ"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.setValue(0);
        demo::DemoPlan plan;
        plan.vehicles = vehicles;
        demo::GenerateDemoData(plan, [&progress](int done, int total) {
            // Multiplied in 64 bits so that a large count cannot overflow int; 3 of 8 gives 300 /
            // 8 = 37. A total of 0 counts as finished and avoids a division by zero.
            progress.setValue(total > 0 ? int(qint64(done) * 100 / total) : 100);
            QApplication::processEvents();
        });
        progress.setValue(100);
        WriteActionLogQuietly(QStringLiteral("デモデータ作成"));
        return true;
    } catch (const VornexError &e) {
        ShowError(QStringLiteral("デモデータを作成できませんでした\r\n") + e.message());
        return false;
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("デモデータを作成できませんでした\r\n") +
                  QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace vornex
