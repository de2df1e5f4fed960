/*
 * Opens the folder chooser for the update package, starting in the Downloads folder when Qt
 * reports one that exists.
 */
#include "ui/package_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace ui {

QString PackageChooserStart() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // An empty Downloads path or a missing folder falls back to home.
    if (!downloads.isEmpty() && QDir(downloads).exists()) return downloads;
    return QDir::homePath();
}

QString ChoosePackageFolder(bool japanese) {
    return QFileDialog::getExistingDirectory(nullptr,
                                             QString::fromUtf8(kChoosePackageTitle.In(japanese)),
                                             PackageChooserStart(), QFileDialog::ShowDirsOnly);
}

}  // namespace ui
