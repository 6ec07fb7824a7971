// Builds a large folder tree for the scanner benchmark: the same tree for the same seed and
// entry count. Mixed depths (one deep branch, many shallow folders), mixed names (numbers,
// spaces, accents, other scripts, hidden files, a few names that are not UTF-8), sizes from
// empty to a few megabytes (allocated without writing data), some hard links (also across
// folders) and symbolic links.
//
//   vellumo-make-tree PATH [--entries N] [--seed S] [--threads T]
//   vellumo-make-tree PATH --flat [--entries N]   N empty files in one folder
//   vellumo-make-tree PATH --deep N               a chain of N nested folders, a file at the bottom
//
// PATH must not exist or be an empty folder. Prints what it made.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// splitmix64: fixed output on every platform and library, unlike the standard distributions.
struct Random {
    // The whole generator is this one number, so the same seed replays the same draws. Adding,
    // dropping or reordering a single draw changes everything planned after it.
    uint64_t state;
    uint64_t next()
    {
        // Only this addition is kept; the steps below scramble a copy. The constant is odd, so the
        // state visits all 2^64 values before it repeats.
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0. The slight bias of the remainder doesn't matter for
    // ranges this small.
    uint64_t below(uint64_t n) { return next() % n; }
    // The top 53 bits fit a double exactly and give a value from 0 up to but not including 1, so p
    // = 0 never hits and p = 1 always does.
    bool chance(double p) { return double(next() >> 11) / double(1ULL << 53) < p; }
};

// The length and order of these tables are part of the result: a new entry changes the tree that a
// given seed makes.
const char *const kWords[] = {
    "report", "Notes", "photo", "Budget", "draft", "archive", "Project", "backup", "invoice", "music",
    "video", "Screenshot", "data", "cache", "build", "Library", "src", "test", "assets", "Documents",
    "Über", "café", "naïve", "Ärger", "résumé", "日本語", "Ελληνικά", "русский", "São Paulo", "Zürich",
};
const char *const kExtensions[] = {
    ".txt", ".pdf", ".JPG", ".png", ".mov", ".mp3", ".zip", ".dmg", ".log", ".json", ".md", ".cpp", ".h", "",
};
const char *const kFolderNames[] = {
    "node_modules", ".git", "Library", "Caches", "build", "src", "Photos", "Downloads", "Projects", "tmp",
};

std::string word(Random &r) { return kWords[r.below(std::size(kWords))]; }
std::string extension(Random &r) { return kExtensions[r.below(std::size(kExtensions))]; }

std::string fileName(Random &r)
{
    // Cases 0 to 6 get a tenth each and the default the other three tenths. The default has only
    // 30 * 14 = 420 possible names, so repeats are common and the caller must make names unique.
    switch (r.below(10)) {
    case 0:
        return "file" + std::to_string(r.below(200)) + extension(r);
    case 1: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "IMG_%04u.JPG", unsigned(r.below(10000)));
        return buf;
    }
    case 2:
        return word(r) + " " + std::to_string(r.below(100)) + extension(r);
    case 3:
        return "." + word(r) + "rc";
    case 4:
        return word(r) + "-" + word(r) + extension(r);
    case 5:
        return std::to_string(2000 + r.below(30)) + "-" + std::to_string(1 + r.below(12)) + " " + word(r) + extension(r);
    case 6:
        return word(r) + "_v" + std::to_string(r.below(20)) + "." + std::to_string(r.below(10)) + extension(r);
    default:
        return word(r) + extension(r);
    }
}

std::string folderName(Random &r)
{
    // A quarter fixed names, a quarter numbered words, half plain words.
    switch (r.below(4)) {
    case 0:
        return kFolderNames[r.below(std::size(kFolderNames))];
    case 1:
        return word(r) + " " + std::to_string(r.below(50));
    default:
        return word(r);
    }
}

// Allocated sizes: mostly small, a long thin tail; about 6 KB a file on average.
int64_t fileSize(Random &r)
{
    // In ten-thousandths: 30% empty, 58% up to 4 KB, 11% up to 32 KB, 0.95% up to 256 KB and 0.05%
    // up to about 4.25 MB. The four non-empty bands add roughly 1.2, 2.0, 1.4 and 1.2 KB to the
    // average, so the rare large files weigh as much as the many small ones.
    const uint64_t roll = r.below(10000);
    if (roll < 3000)
        return 0;
    if (roll < 8800)
        return 1 + int64_t(r.below(4096));
    if (roll < 9900)
        return 4096 + int64_t(r.below(28 * 1024));
    if (roll < 9995)
        return 32 * 1024 + int64_t(r.below(224 * 1024));
    return 256 * 1024 + int64_t(r.below(4 * 1024 * 1024));
}

enum class Kind : uint8_t { File, HardLink, SymLink };

struct Folder {
    int32_t parent;
    // Built from the parent's path when the folder is planned, so a parent always has a lower
    // index than its children.
    std::string path;
};

struct Item {
    Kind kind;
    // Index into the folder list; 0 is the root.
    int32_t folder;
    int64_t size; // File: bytes; HardLink: index of the file linked to
    std::string name;
};

bool allocate(int fd, int64_t size)
{
    // posix_fallocate refuses a length of 0, so empty files must not reach it.
    if (size == 0)
        return true;
    // It returns its error instead of setting errno. Any error leads to the writing below, which
    // sets errno itself if, say, the disk is full.
    if (posix_fallocate(fd, 0, size) == 0)
        return true;
    // A file system without preallocation: write the data instead.
    static const std::vector<char> zeros(1 << 16, 0);
    // A write may take less than asked, so progress follows n. 100,000 bytes normally go out as
    // 65,536 and then 34,464.
    for (int64_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, zeros.data(), size_t(std::min<int64_t>(size - done, int64_t(zeros.size()))));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: vellumo-make-tree PATH [--entries N] [--seed S] [--threads T]\n"
                         "       vellumo-make-tree PATH --flat [--entries N]\n"
                         "       vellumo-make-tree PATH --deep N\n");
    return 2;
}

// N empty files in root, made by T threads.
int makeFlat(const std::string &root, long long entries, unsigned threads)
{
    // Set by the first thread that fails and read by the others before each file, so they stop
    // early.
    std::atomic<bool> failed{false};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            char name[64];
            // Each thread steps by the thread count from its own number: of four, thread 1 makes
            // files 1, 5, 9 and so on. No index is shared, so no lock is needed.
            for (long long i = t; i < entries && !failed; i += threads) {
                std::snprintf(name, sizeof name, "/file %lld.txt", i);
                const std::string path = root + name;
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0) {
                    // exchange returns the old value, so only the first failure is printed.
                    if (!failed.exchange(true))
                        std::fprintf(stderr, "vellumo-make-tree: %s: %s\n", path.c_str(), std::strerror(errno));
                    return;
                }
                ::close(fd);
            }
        });
    }
    for (auto &t : pool)
        t.join();
    if (failed)
        return 1;
    std::printf("made %s: entries=%lld in one folder\n", root.c_str(), entries);
    return 0;
}

// A chain of levels folders named "d", relative to each other (the path soon passes PATH_MAX).
int makeDeep(const std::string &root, long long levels)
{
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (long long i = 0; fd >= 0 && i < levels; ++i) {
        if (::mkdirat(fd, "d", 0755) != 0) {
            std::fprintf(stderr, "vellumo-make-tree: level %lld: %s\n", i, std::strerror(errno));
            return 1;
        }
        // The child is opened through its parent, so the parent can be closed only afterwards. At
        // most two folders are open at once, however long the chain.
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // If the open failed, this is -1: the loop ends, no file is made and the error is reported
        // below.
        fd = next;
    }
    const int file = fd >= 0 ? ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
    const bool ok = file >= 0 && ::write(file, "bottom\n", 7) == 7;
    if (file >= 0)
        ::close(file);
    if (fd >= 0)
        ::close(fd);
    if (!ok) {
        std::fprintf(stderr, "vellumo-make-tree: %s\n", std::strerror(errno));
        return 1;
    }
    // The extra entry is the file at the bottom.
    std::printf("made %s: entries=%lld in a chain %lld folders deep\n", root.c_str(), levels + 1, levels);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string root;
    long long entries = 1000000;
    uint64_t seed = 20240601;
    // hardware_concurrency may return 0 when the count is unknown.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool flat = false;
    long long deep = 0;
    // An option that lacks its value, an unknown option or a second path falls through to the
    // usage text.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--flat")
            flat = true;
        else if (arg == "--deep" && i + 1 < argc)
            deep = std::atoll(argv[++i]);
        else if (arg == "--entries" && i + 1 < argc)
            entries = std::atoll(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--threads" && i + 1 < argc)
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
        else if (!arg.empty() && arg[0] != '-' && root.empty())
            root = arg;
        else
            return usage();
    }
    // atoll gives 0 for text without a number, so "--entries abc" ends here too.
    if (root.empty() || entries < 1)
        return usage();
    // Paths are joined with a slash of their own; a lone "/" is kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();

    if (::mkdir(root.c_str(), 0755) != 0) {
        if (errno != EEXIST) {
            std::fprintf(stderr, "vellumo-make-tree: mkdir %s: %s\n", root.c_str(), std::strerror(errno));
            return 1;
        }
        // If the path is a plain file, opendir fails, empty stays false and the run is refused.
        DIR *d = ::opendir(root.c_str());
        bool empty = d != nullptr;
        while (d && empty) {
            const dirent *e = ::readdir(d);
            if (!e)
                break;
            empty = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
        }
        if (d)
            ::closedir(d);
        if (!empty) {
            std::fprintf(stderr, "vellumo-make-tree: %s exists and is not an empty folder\n", root.c_str());
            return 1;
        }
    }

    // With both options given, --flat wins; --deep 0 builds the mixed tree.
    if (flat)
        return makeFlat(root, entries, threads);
    if (deep > 0)
        return makeDeep(root, deep);

    // The plan: which folder each entry goes in, its kind, name and size.
    Random r{seed};
    // Folder 0 is the root, which isn't counted as an entry. The plan is drawn on one thread, so
    // the thread count can't change the tree.
    std::vector<Folder> folders{{-1, root}};
    std::vector<Item> items;
    std::vector<int64_t> files; // indices into items of plain files, for hard links
    std::unordered_set<std::string> taken;
    items.reserve(size_t(entries));
    long long made = 0;
    // Keys are the folder index, a slash and the name, so the same name may occur in different
    // folders. A second "photo.png" in one folder becomes "photo.png 2", then "photo.png 3".
    auto unique = [&](int32_t folder, const std::string &wanted) {
        std::string name = wanted;
        for (int n = 2; !taken.insert(std::to_string(folder) + '/' + name).second; ++n)
            name = wanted + " " + std::to_string(n);
        return name;
    };
    auto addFolder = [&](int32_t parent, const std::string &wanted) {
        const std::string name = unique(parent, wanted);
        folders.push_back({parent, folders[size_t(parent)].path + "/" + name});
        ++made;
        return int32_t(folders.size() - 1);
    };
    // One deep branch, so depths range from 1 to well past 30.
    int32_t branch = 0;
    // These levels count as entries: with --entries 10 the tree is ten nested folders and no
    // files.
    for (int level = 1; level <= 32 && made < entries; ++level)
        branch = addFolder(branch, "level " + std::to_string(level));
    while (made < entries) {
        // Mostly near the folders made last (so folders fill up and nest), sometimes anywhere.
        const int32_t count = int32_t(folders.size());
        // With 33 folders the near choice falls on 25 to 32. The min keeps the index from going
        // below 0 while there are fewer than eight.
        const int32_t parent = r.chance(0.6) ? count - 1 - int32_t(r.below(uint64_t(std::min(count, 8))))
                                             : int32_t(r.below(uint64_t(count)));
        if (r.chance(0.07)) {
            addFolder(parent, folderName(r));
            continue;
        }
        Item item{Kind::File, parent, 0, {}};
        // A hard link needs an earlier plain file. Until one exists the test stops before chance,
        // which then uses up no draw.
        if (!files.empty() && r.chance(0.01)) {
            item.kind = Kind::HardLink;
            // The list holds plain files only, so a link never points at another link.
            item.size = files[r.below(files.size())];
        } else if (r.chance(0.005)) {
            item.kind = Kind::SymLink;
        } else {
            item.size = fileSize(r);
        }
        std::string name = fileName(r);
        if (r.chance(0.0005))
            name += "\xff\xfe"; // not UTF-8
        item.name = unique(parent, name);
        // Taken before the push, so the size is the index this item is about to get.
        if (item.kind == Kind::File)
            files.push_back(int64_t(items.size()));
        items.push_back(std::move(item));
        ++made;
    }
    taken = {};

    const auto started = std::chrono::steady_clock::now();
    // In index order and on one thread, so each parent exists before its children. The root at 0
    // is already there.
    for (size_t i = 1; i < folders.size(); ++i) {
        if (::mkdir(folders[i].path.c_str(), 0755) != 0) {
            std::fprintf(stderr, "vellumo-make-tree: mkdir %s: %s\n", folders[i].path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::atomic<bool> failed{false};
    std::atomic<int64_t> allocated{0};
    auto pathOf = [&](const Item &item) { return folders[size_t(item.folder)].path + "/" + item.name; };
    // Files first, in parallel; then the links, which need their targets.
    for (const Kind pass : {Kind::File, Kind::HardLink}) {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                for (size_t i = t; i < items.size() && !failed; i += threads) {
                    const Item &item = items[i];
                    const std::string path = pathOf(item);
                    bool ok = true;
                    if (pass == Kind::File && item.kind == Kind::File) {
                        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                        ok = fd >= 0 && allocate(fd, item.size);
                        struct stat st;
                        // st_blocks counts units of 512 bytes, so the total is the space really
                        // taken, which can differ from the planned sizes.
                        if (ok && ::fstat(fd, &st) == 0)
                            allocated += int64_t(st.st_blocks) * 512;
                        if (fd >= 0)
                            ::close(fd);
                    } else if (pass == Kind::HardLink && item.kind == Kind::HardLink) {
                        ok = ::link(pathOf(items[size_t(item.size)]).c_str(), path.c_str()) == 0;
                    } else if (pass == Kind::HardLink && item.kind == Kind::SymLink) {
                        // The text is stored as it is; symlink doesn't check that the target
                        // exists.
                        ok = ::symlink("../somewhere/else", path.c_str()) == 0;
                    }
                    // Items that belong to the other pass leave ok true and are passed over.
                    if (!ok && !failed.exchange(true))
                        std::fprintf(stderr, "vellumo-make-tree: %s: %s\n", path.c_str(), std::strerror(errno));
                }
            });
        }
        for (auto &t : pool)
            t.join();
        if (failed)
            return 1;
    }
    // Covers making the folders, files and links, but not the planning.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("made %s: entries=%lld folders=%zu items=%zu allocated=%lld seconds=%.1f\n", root.c_str(), made,
                folders.size() - 1, items.size(), static_cast<long long>(allocated.load()), seconds);
    return 0;
}
