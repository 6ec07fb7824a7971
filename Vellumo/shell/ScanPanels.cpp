/*
 * Asks the user for a folder, an application or a decision on protected data, and hands the answer
 * back as a plain value. Builders make a dialog without running it; the asking functions parent it
 * to the active window, block in exec() and turn the outcome into an optional path or an index.
 * Both choosers share one path through the folder panel, differing only in the confirm label. No
 * state is kept between calls, as each dialog is destroyed when its function returns.
 */
#include "ScanPanels.h"

#include "DisplayText.h"
#include "FolderPanel.h"
#include "Permissions.h"
#include "PlainTextLabels.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// An empty optional means the panel was not accepted, so callers must check it before using the
// path.
std::optional<QString> chooseDirectory(const QString &acceptLabel)
{
    const std::unique_ptr<FolderPanel> panel = ScanPanels::folderPanel(acceptLabel, QApplication::activeWindow());
    if (panel->exec() != QDialog::Accepted)
        return std::nullopt;
    return panel->chosenFolder();
}

} // namespace

namespace ScanPanels {

std::unique_ptr<FolderPanel> folderPanel(const QString &acceptLabel, QWidget *parent)
{
    return std::make_unique<FolderPanel>(acceptLabel, QDir::homePath(), parent);
}

std::optional<QString> chooseFolder() { return chooseDirectory(QCoreApplication::translate("ScanPanels", "Analyze folder")); }

std::optional<QString> chooseApplication() { return chooseDirectory(QCoreApplication::translate("ScanPanels", "Inspect application")); }

std::unique_ptr<QMessageBox> protectedDataPrompt(const InstalledApplication &application, QWidget *parent)
{
    const QString name = DisplayText::isolated(application.name);
    auto alert = std::make_unique<QMessageBox>(parent);
    alert->setWindowTitle(QStringLiteral("Vellumo"));
    alert->setIconPixmap(QFileIconProvider().icon(QFileInfo(application.path)).pixmap(64, 64));
    alert->setText(QCoreApplication::translate("ScanPanels", "Allow access to %1’s data?").arg(name));
    // One arg() call fills both %1 places, since QString::arg replaces each occurrence of the
    // lowest-numbered marker.
    alert->setInformativeText(
        QCoreApplication::translate("ScanPanels",
                                    "%1 keeps some of its data in a folder macOS protects. To measure it, Vellumo needs your "
                                    "permission.\n\nNext, macOS will ask whether Vellumo can “access data from other apps”. "
                                    "That’s macOS’s standard wording: Vellumo only reads the size of %1’s files, and nothing "
                                    "leaves your Mac.\n\nTo stop macOS asking, turn on Full Disk Access for Vellumo instead.")
            .arg(name));
    QPushButton *continueButton =
        alert->addButton(QCoreApplication::translate("ScanPanels", "Continue"), QMessageBox::AcceptRole);
    alert->addButton(QCoreApplication::translate("ScanPanels", "Skip Protected Data"), QMessageBox::ActionRole);
    // A desktop that cannot open the settings page gets no button that would only close the question.
    if (UrlOpener::canOpen(Permissions::fullDiskAccessSettingsURL()))
        alert->addButton(QCoreApplication::translate("ScanPanels", "Open Full Disk Access"), QMessageBox::HelpRole);
    alert->setDefaultButton(continueButton);
    // The name is outside text, in the text and the informative text alike.
    alert->setTextFormat(Qt::PlainText);
    // Comes after setInformativeText, because QMessageBox creates the label for that text only
    // when it is set.
    PlainTextLabels::apply(alert.get());
    return alert;
}

int askProtectedData(const InstalledApplication &application)
{
    const std::unique_ptr<QMessageBox> alert = protectedDataPrompt(application, QApplication::activeWindow());
    const QList<QAbstractButton *> buttons = alert->buttons();
    alert->exec();
    // Position here is the return value, and the strings must match the button labels in
    // protectedDataPrompt, context included. "Skip Protected Data" gives 1 whether or not the
    // third button was added.
    const QStringList answers = {QCoreApplication::translate("ScanPanels", "Continue"),
                                 QCoreApplication::translate("ScanPanels", "Skip Protected Data"),
                                 QCoreApplication::translate("ScanPanels", "Open Full Disk Access")};
    QAbstractButton *clicked = alert->clickedButton();
    // No clicked button gives -1, and so does a label missing from the list, because indexOf
    // returns -1 for it.
    return clicked ? int(answers.indexOf(clicked->text())) : -1;
}

} // namespace ScanPanels
