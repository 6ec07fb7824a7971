/*
 * Sorts files into kinds by name extension and gives each kind its title and symbol. One constant
 * table feeds it all: info() reads a row by the kind's number, while byExtension() and allCases()
 * derive a hash and a list from the rows on their first call and keep them. A path goes through
 * of(), which lowers its extension and looks it up; what the hash lacks becomes FileKind::other.
 */
#include "FileKind.h"

#include "Paths.h"

#include <QHash>
#include <QList>

namespace {

struct KindInfo {
    FileKind kind;
    const char *title;
    const char *symbol;
    QList<const char *> extensions;
};

// Rows stand in the order of the enum, because info() uses the kind's number as the index: images
// is 3, so it must be the fourth row. Extensions are in lower case, since of() lowers the path's
// before the lookup.
const KindInfo kKinds[] = {
    {FileKind::videos, "Videos", "film", {"mov", "mp4", "m4v", "avi", "mkv", "webm", "mts", "braw", "r3d"}},
    {FileKind::installers, "Installers & disk images", "shippingbox",
     {"dmg", "pkg", "mpkg", "iso", "xip", "ipsw", "exe", "msi"}},
    {FileKind::archives, "Archives", "archivebox", {"zip", "tar", "gz", "tgz", "bz2", "xz", "rar", "7z", "sit"}},
    {FileKind::images, "Photos & design", "photo",
     {"jpg", "jpeg", "png", "heic", "tif", "tiff", "psd", "psb", "raw", "cr2", "cr3", "nef", "arw", "dng", "sketch",
      "fig", "ai"}},
    {FileKind::audio, "Audio", "waveform", {"wav", "aif", "aiff", "mp3", "m4a", "flac", "caf", "logicx"}},
    {FileKind::virtualMachines, "Virtual machines", "desktopcomputer",
     {"vmdk", "vdi", "qcow2", "img", "hdd", "utm", "pvm", "vhd", "vhdx"}},
    {FileKind::documents, "Documents", "doc.richtext", {"pdf", "key", "pages", "numbers", "docx", "pptx", "xlsx", "epub"}},
    {FileKind::other, "Other files", "doc", {}},
};

const KindInfo &info(FileKind kind)
{
    return kKinds[static_cast<int>(kind)];
}

// Extension -> kind; an extension listed under two kinds belongs to the earlier one.
const QHash<QString, FileKind> &byExtension()
{
    static const QHash<QString, FileKind> table = [] {
        QHash<QString, FileKind> t;
        for (const KindInfo &k : kKinds) {
            for (const char *ext : k.extensions) {
                if (!t.contains(QLatin1String(ext)))
                    t.insert(QLatin1String(ext), k.kind);
            }
        }
        return t;
    }();
    return table;
}

} // namespace

namespace FileKinds {

const QList<FileKind> &allCases()
{
    static const QList<FileKind> cases = [] {
        QList<FileKind> out;
        for (const KindInfo &k : kKinds)
            out.append(k.kind);
        return out;
    }();
    return cases;
}

QString title(FileKind kind)
{
    return QString::fromUtf8(info(kind).title);
}

QString symbol(FileKind kind)
{
    return QLatin1String(info(kind).symbol);
}

std::optional<FileKind> fromTitle(const QString &text)
{
    // "Other files" is a row like the rest and gives FileKind::other; none means the text is no
    // title at all.
    for (const KindInfo &k : kKinds) {
        if (text == QString::fromUtf8(k.title))
            return k.kind;
    }
    return std::nullopt;
}

FileKind of(const QString &path)
{
    return byExtension().value(Paths::extension(path).toLower(), FileKind::other);
}

FileKind of(const QUrl &url)
{
    return of(url.path());
}

} // namespace FileKinds

size_t qHash(FileKind kind, size_t seed) noexcept
{
    // The argument is a QString, so this calls Qt's overload and not itself.
    return qHash(FileKinds::title(kind), seed);
}
