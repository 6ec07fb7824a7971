#pragma once

#include "ApplicationTypes.h"

#include <QString>

#include <memory>
#include <optional>

class FolderPanel;
class QMessageBox;
class QWidget;

// The dialogs the scan flows ask through (the model reaches them only through its hooks).
// Each is modal over the active window and runs its own event loop, so the app keeps drawing.
namespace ScanPanels {

// The folder panel on the home folder, its confirm button reading acceptLabel, built but not
// shown; the caller owns it.
std::unique_ptr<FolderPanel> folderPanel(const QString &acceptLabel, QWidget *parent = nullptr);
// A folder to analyse, from a folder-only panel whose confirm button reads "Analyze folder";
// none when the user cancels.
std::optional<QString> chooseFolder();
// An application bundle to inspect (a folder on this system), confirmed with "Inspect application".
std::optional<QString> chooseApplication();
// The protected-data question for an application: 0 "Continue", 1 "Skip Protected Data",
// 2 "Open Full Disk Access" (offered only where the desktop can open that settings page), -1
// when closed without an answer.
int askProtectedData(const InstalledApplication &application);
// That question's box, built but not shown (every label plain text); the caller owns it.
std::unique_ptr<QMessageBox> protectedDataPrompt(const InstalledApplication &application, QWidget *parent = nullptr);

} // namespace ScanPanels
