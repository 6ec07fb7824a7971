#include "ReviewSheets.h"

#include "DetailedExplanations.h"
#include "RemovalReviewSheet.h"
#include "ShellServices.h"
#include "UninstallSheet.h"

namespace ReviewSheets {

void install(ShellServices &services)
{
    // The language model's availability is probed from the start, so a review never waits for it.
    DetailedExplanations::sharedModel();
    services.makeReviewSheet = [](AppModel &model, QWidget *parent) -> QWidget * { return new RemovalReviewSheet(model, parent); };
    services.makeUninstallSheet = [](AppModel &model, QWidget *parent) -> QWidget * { return new UninstallSheet(model, parent); };
}

} // namespace ReviewSheets
