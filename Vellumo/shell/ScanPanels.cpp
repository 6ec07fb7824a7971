#include "ScanPanels.h"

#include "PlainTextLabels.h"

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

std::optional<QString> chooseFolder() { return chooseDirectory(QStringLiteral("Analyze folder")); }

std::optional<QString> chooseApplication() { return chooseDirectory(QStringLiteral("Inspect application")); }

std::unique_ptr<QMessageBox> protectedDataPrompt(const InstalledApplication &application, QWidget *parent)
{
    const QString name = application.name;
    auto alert = std::make_unique<QMessageBox>(parent);
    alert->setWindowTitle(QStringLiteral("Vellumo"));
    alert->setIconPixmap(QFileIconProvider().icon(QFileInfo(application.path)).pixmap(64, 64));
    alert->setText(QStringLiteral("Allow access to ") + name + QStringLiteral("’s data?"));
    alert->setInformativeText(
        name + QStringLiteral(" keeps some of its data in a folder macOS protects. To measure it, Vellumo needs your permission.")
        + QStringLiteral("\n\n")
        + QStringLiteral("Next, macOS will ask whether Vellumo can “access data from other apps”. That’s macOS’s standard "
                         "wording: Vellumo only reads the size of ")
        + name + QStringLiteral("’s files, and nothing leaves your Mac.") + QStringLiteral("\n\n")
        + QStringLiteral("To stop macOS asking, turn on Full Disk Access for Vellumo instead."));
    QPushButton *continueButton = alert->addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Skip Protected Data"), QMessageBox::ActionRole);
    alert->addButton(QStringLiteral("Open Full Disk Access"), QMessageBox::HelpRole);
    alert->setDefaultButton(continueButton);
    // The name is outside text, in the text and the informative text alike.
    alert->setTextFormat(Qt::PlainText);
    PlainTextLabels::apply(alert.get());
    return alert;
}

int askProtectedData(const InstalledApplication &application)
{
    const std::unique_ptr<QMessageBox> alert = protectedDataPrompt(application, QApplication::activeWindow());
    const QList<QAbstractButton *> buttons = alert->buttons();
    alert->exec();
    const QStringList answers = {QStringLiteral("Continue"), QStringLiteral("Skip Protected Data"),
                                 QStringLiteral("Open Full Disk Access")};
    QAbstractButton *clicked = alert->clickedButton();
    return clicked ? int(answers.indexOf(clicked->text())) : -1;
}

} // namespace ScanPanels
