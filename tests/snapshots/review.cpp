// The removal review sheet (Trash on and off) and the uninstall sheet with its running banner.
#include "RemovalReviewSheet.h"
#include "SnapshotSupport.h"
#include "UninstallSheet.h"

namespace {

DiskEntry item(const QString &path, qint64 bytes, bool folder = false)
{
    return DiskEntry(path, bytes, folder, false, std::nullopt, {}, false);
}

QList<DiskEntry> reviewItems()
{
    return {item(QStringLiteral("/home/ada/Videos/trip.mov"), 4'200'000'000),
            item(QStringLiteral("/home/ada/Downloads/image.iso"), 2'700'000'000),
            item(QStringLiteral("/home/ada/.cache/thumbnails"), 310'000'000, true),
            item(QStringLiteral("/home/ada/Projects/archive/2019/clients/northwind/deliverables/final/really-final/"
                                "presentation-with-a-very-long-name-v12-approved.key"),
                 48'000'000),
            item(QStringLiteral("/home/ada/Downloads/two\nlines \u202Egpj.exe"), 12'000)};
}

ApplicationArea area(const QString &path, const QString &title, ApplicationDataKind kind, qint64 bytes, bool inferred = false)
{
    return ApplicationArea{ApplicationLocation{path, title, kind, inferred}, item(path, bytes, true)};
}

} // namespace

VELLUMO_SNAPSHOTS(review)
{
    bool ok = true;
    AppModel &model = ctx.model;
    const Page page = model.page();
    const bool toTrash = model.removalMovesToTrash();
    model.setPending(reviewItems());
    for (const bool trash : {true, false}) {
        model.setRemovalMovesToTrash(trash);
        model.setPage(trash ? Page::explorer : Page::applications);
        RemovalReviewSheet sheet(model);
        ok = ctx.save(sheet, trash ? QStringLiteral("review-sheet-trash") : QStringLiteral("review-sheet-delete")) && ok;
    }
    model.setPending({});

    const QString bundle = QStringLiteral("/home/ada/Applications/Sketchbook.app");
    const InstalledApplication app{QStringLiteral("Sketchbook"), QStringLiteral("org.example.Sketchbook"), bundle};
    ApplicationReport report;
    report.application = app;
    report.areas = {area(bundle, QStringLiteral("Application"), ApplicationDataKind::bundle, 412'000'000),
                    area(QStringLiteral("/home/ada/Library/Caches/org.example.Sketchbook"), QStringLiteral("Caches"),
                         ApplicationDataKind::cache, 96'000'000),
                    area(QStringLiteral("/home/ada/Library/Application Support/Sketchbook/Brushes and Palettes/Imported/2024"),
                         QStringLiteral("Application Support"), ApplicationDataKind::support, 31'000'000, true),
                    area(QStringLiteral("/home/ada/Library/Preferences/org.example.Sketchbook.plist"), QStringLiteral("Preferences"),
                         ApplicationDataKind::settings, 8'000),
                    area(QStringLiteral("/usr/share/sketchbook"), QStringLiteral("Shared data"), ApplicationDataKind::support, 2'000'000)};
    model.setApplications({app});
    model.setApplicationReports({{bundle, report}});
    model.setApplicationID(bundle);
    model.setRemovalMovesToTrash(true);
    model.reviewUninstall();
    {
        UninstallSheet sheet(model);
        sheet.stopWatching();
        sheet.setRunning(true);
        sheet.resize(sheet.sizeHint());
        ok = ctx.save(sheet, QStringLiteral("uninstall-sheet-running")) && ok;
    }
    model.setShowUninstall(false);
    model.setUninstallSelection({});
    model.setApplicationID(QString());
    model.setApplicationReports({});
    model.setApplications({});
    model.setRemovalMovesToTrash(toTrash);
    model.setPage(page);
    return ok;
}
