#include "DatabaseFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vornex {

std::optional<QString> DatabaseFileDialog::chooseDatabaseFile(const QString &proposedPath) {
    QFileDialog dialog(nullptr, QStringLiteral("データベースファイルの選択"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("fdb (*.fdb)"));
    dialog.setDefaultSuffix(QStringLiteral("fdb"));
    const QFileInfo proposed(proposedPath);
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace vornex
