#include "ScanPanels.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

std::optional<QString> chooseDirectory(const QString &acceptLabel)
{
    QFileDialog panel(QApplication::activeWindow());
    // Our own panel: its confirm button can carry the action's name.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, acceptLabel);
    panel.setDirectory(QDir::homePath());
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace

namespace ScanPanels {

std::optional<QString> chooseFolder() { return chooseDirectory(QCoreApplication::translate("ScanPanels", "Analyze folder")); }

std::optional<QString> chooseApplication() { return chooseDirectory(QCoreApplication::translate("ScanPanels", "Inspect application")); }

int askProtectedData(const InstalledApplication &application)
{
    const QString name = application.name;
    QMessageBox alert(QApplication::activeWindow());
    alert.setWindowTitle(QStringLiteral("Vellumo"));
    // The name is outside text.
    alert.setTextFormat(Qt::PlainText);
    alert.setIconPixmap(QFileIconProvider().icon(QFileInfo(application.path)).pixmap(64, 64));
    alert.setText(QCoreApplication::translate("ScanPanels", "Allow access to ") + name + QCoreApplication::translate("ScanPanels", "’s data?"));
    alert.setInformativeText(
        name + QCoreApplication::translate("ScanPanels", " keeps some of its data in a folder macOS protects. To measure it, Vellumo needs your permission.")
        + QStringLiteral("\n\n")
        + QStringLiteral("Next, macOS will ask whether Vellumo can “access data from other apps”. That’s macOS’s standard "
                         "wording: Vellumo only reads the size of ")
        + name + QCoreApplication::translate("ScanPanels", "’s files, and nothing leaves your Mac.") + QCoreApplication::translate("ScanPanels", "\n\n")
        + QCoreApplication::translate("ScanPanels", "To stop macOS asking, turn on Full Disk Access for Vellumo instead."));
    QPushButton *buttons[] = {
        alert.addButton(QCoreApplication::translate("ScanPanels", "Continue"), QMessageBox::AcceptRole),
        alert.addButton(QCoreApplication::translate("ScanPanels", "Skip Protected Data"), QMessageBox::ActionRole),
        alert.addButton(QCoreApplication::translate("ScanPanels", "Open Full Disk Access"), QMessageBox::HelpRole),
    };
    alert.setDefaultButton(buttons[0]);
    alert.exec();
    for (int i = 0; i < 3; ++i)
        if (alert.clickedButton() == buttons[i])
            return i;
    return -1;
}

} // namespace ScanPanels
