/*
 * Fills two of the shell's hooks with functions that each return a new sheet built on the caller's
 * model and parent widget.
 */
#include "ReviewSheets.h"

#include "RemovalReviewSheet.h"
#include "ShellServices.h"
#include "UninstallSheet.h"

namespace ReviewSheets {

void install(ShellServices &services)
{
    services.makeReviewSheet = [](AppModel &model, QWidget *parent) -> QWidget * { return new RemovalReviewSheet(model, parent); };
    services.makeUninstallSheet = [](AppModel &model, QWidget *parent) -> QWidget * { return new UninstallSheet(model, parent); };
}

} // namespace ReviewSheets
