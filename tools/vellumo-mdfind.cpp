// vellumo-mdfind: the app's indexed search on Linux. It takes the arguments the app gives
// mdfind and prints the absolute paths found. Name queries are answered from plocate's index
// when plocate and its database are there, and by walking the folder otherwise; size queries
// always by a walk on all cores (the index holds no sizes, and examining each path it lists is
// slower than walking). Like an index, it leaves out hidden items and the system's runtime file
// systems.
//
//   vellumo-mdfind [-0] [-onlyin DIR]... QUERY
//   QUERY:  kMDItemFSName == "PATTERN"[cd]   (* and ? are wildcards, \ escapes)
//           kMDItemFSSize OP BYTES           (OP: == != > >= < <=)
//
// Exit status: 0 when it printed all it found; 3 (Spotlight::kIncompleteExit) when it did, but
// its walk could not open some folder, so the answer may miss items; 1 when it failed; 2 on a
// usage error. The output is the same in the first two cases.
//
// Environment: VELLUMO_MDFIND_MODE (auto, index or walk), VELLUMO_MDFIND_DB (the plocate
// database), VELLUMO_MDFIND_PLOCATE (the plocate executable). The names in the index that are
// not ASCII are kept in $XDG_CACHE_HOME/vellumo until the index changes.

#include "FileContents.h"
#include "NameSearch.h"
#include "ParallelWalk.h"
#include "Paths.h"
#include "PlatformProfile.h"
#include "Spotlight.h"
#include "TextOrder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

struct UsageError {
    std::string message;
};

[[noreturn]] void usage(const std::string &message)
{
    throw UsageError{message};
}

// Query ------------------------------------------------------------------------------

constexpr char32_t kAnyRun = 0xFFFFFFFF; // *
constexpr char32_t kAnyOne = 0xFFFFFFFE; // ?

struct Query {
    enum class Kind { name, size } kind = Kind::name;
    // Name: the pattern's code points (folded as the modifiers say) and wildcards.
    std::vector<char32_t> pattern;
    bool ignoreCase = false;
    bool ignoreDiacritics = false;
    // Size.
    QString op;
    qint64 bytes = 0;
};

QString foldText(const QString &text, bool ignoreCase, bool ignoreDiacritics)
{
    if (ignoreCase && ignoreDiacritics)
        return TextOrder::folded(text);
    QString out;
    if (ignoreDiacritics) {
        for (QChar c : text.normalized(QString::NormalizationForm_KD)) {
            const auto cat = c.category();
            if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_SpacingCombining && cat != QChar::Mark_Enclosing)
                out.append(c);
        }
    } else {
        out = text.normalized(QString::NormalizationForm_C);
    }
    return ignoreCase ? out.toCaseFolded() : out;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

Query parseQuery(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipSpaces = [&] {
        while (i < n && isSpace(text.at(i)))
            ++i;
    };
    skipSpaces();
    const qsizetype attributeStart = i;
    while (i < n && (text.at(i).isLetterOrNumber() || text.at(i) == QLatin1Char('_')))
        ++i;
    const QString attribute = text.mid(attributeStart, i - attributeStart);
    skipSpaces();
    const qsizetype opStart = i;
    while (i < n && QStringLiteral("=!<>").contains(text.at(i)))
        ++i;
    const QString op = text.mid(opStart, i - opStart);
    skipSpaces();

    Query q;
    if (attribute == QLatin1String("kMDItemFSName")) {
        if (op != QLatin1String("=="))
            usage("unsupported comparison for kMDItemFSName: " + op.toStdString());
        if (i >= n || text.at(i) != QLatin1Char('"'))
            usage("kMDItemFSName needs a quoted pattern");
        ++i;
        // Literal runs are folded whole once the modifiers are known.
        std::vector<std::pair<bool, QString>> parts; // (is wildcard, text)
        bool closed = false;
        while (i < n) {
            const QChar c = text.at(i++);
            if (c == QLatin1Char('"')) {
                closed = true;
                break;
            }
            if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
                parts.emplace_back(true, QString(c));
                continue;
            }
            QChar literal = c;
            if (c == QLatin1Char('\\')) {
                if (i >= n)
                    break;
                literal = text.at(i++);
            }
            if (parts.empty() || parts.back().first)
                parts.emplace_back(false, QString());
            parts.back().second.append(literal);
        }
        if (!closed)
            usage("unterminated pattern");
        while (i < n && text.at(i).isLetter()) {
            const QChar m = text.at(i++);
            if (m == QLatin1Char('c'))
                q.ignoreCase = true;
            else if (m == QLatin1Char('d'))
                q.ignoreDiacritics = true;
            else
                usage("unsupported modifier: " + QString(m).toStdString());
        }
        for (const auto &[wildcard, part] : parts) {
            if (wildcard) {
                q.pattern.push_back(part == QLatin1String("*") ? kAnyRun : kAnyOne);
            } else {
                for (char32_t u : foldText(part, q.ignoreCase, q.ignoreDiacritics).toUcs4())
                    q.pattern.push_back(u);
            }
        }
        q.kind = Query::Kind::name;
    } else if (attribute == QLatin1String("kMDItemFSSize")) {
        static const QStringList ops = {"==", "!=", ">", ">=", "<", "<="};
        if (!ops.contains(op))
            usage("unsupported comparison for kMDItemFSSize: " + op.toStdString());
        const qsizetype numberStart = i;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
            ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 0x80)
            ++i;
        bool ok = false;
        q.bytes = text.mid(numberStart, i - numberStart).toLongLong(&ok);
        if (!ok)
            usage("kMDItemFSSize needs a whole number of bytes");
        q.op = op;
        q.kind = Query::Kind::size;
    } else {
        usage("unsupported query: " + text.left(200).toStdString());
    }
    skipSpaces();
    if (i != n)
        usage("unexpected text after the query: " + text.mid(i, 200).toStdString());
    return q;
}

// Whether the folded name matches the pattern (wildcards included), whole.
bool globMatch(const std::vector<char32_t> &p, const std::vector<char32_t> &s)
{
    size_t pi = 0, si = 0, starP = size_t(-1), starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == kAnyOne || p[pi] == s[si])) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == kAnyRun) {
            starP = pi++;
            starS = si;
        } else if (starP != size_t(-1)) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == kAnyRun)
        ++pi;
    return pi == p.size();
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool nameMatches(const Query &q, QByteArrayView name)
{
    std::vector<char32_t> folded;
    if (isAscii(name)) {
        folded.reserve(name.size());
        for (char c : name)
            folded.push_back(char32_t(q.ignoreCase && c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    } else {
        for (char32_t u : foldText(QString::fromUtf8(name), q.ignoreCase, q.ignoreDiacritics).toUcs4())
            folded.push_back(u);
    }
    return globMatch(q.pattern, folded);
}

bool sizeMatches(const Query &q, qint64 size)
{
    if (q.op == QLatin1String(">"))
        return size > q.bytes;
    if (q.op == QLatin1String(">="))
        return size >= q.bytes;
    if (q.op == QLatin1String("<"))
        return size < q.bytes;
    if (q.op == QLatin1String("<="))
        return size <= q.bytes;
    if (q.op == QLatin1String("!="))
        return size != q.bytes;
    return size == q.bytes;
}

// Output -----------------------------------------------------------------------------

class Output
{
public:
    explicit Output(char separator) : m_separator(separator) {}
    void write(QByteArrayView path)
    {
        if (std::fwrite(path.data(), 1, size_t(path.size()), stdout) != size_t(path.size())
            || std::fputc(m_separator, stdout) == EOF)
            m_failed = true;
    }
    bool finish() { return std::fflush(stdout) == 0 && !m_failed; }

private:
    char m_separator;
    bool m_failed = false;
};

// The search ------------------------------------------------------------------------

struct Search {
    Query query;
    QByteArray folder;         // as given, made absolute and standard
    QByteArray resolvedFolder; // with links resolved, as an index stores it
    QSet<QString> skipped;     // the runtime file systems, never reported
    QByteArrayList skippedBytes;
};

bool isHiddenBelow(QByteArrayView path, qsizetype folderLength)
{
    for (qsizetype i = folderLength; i + 1 < path.size(); ++i) {
        if (path[i] == '/' && path[i + 1] == '.')
            return true;
    }
    return false;
}

bool underSkipped(const Search &search, QByteArrayView path)
{
    return std::any_of(search.skippedBytes.begin(), search.skippedBytes.end(), [&](const QByteArray &s) {
        return path.startsWith(s) && (path.size() == s.size() || path[s.size()] == '/');
    });
}

// The walk of a name query, when no index answers.
class ToolWalk final : public NameSearch::TreeWalk
{
public:
    ToolWalk(const Search &search, Output &out) : m_search(search), m_out(out) { skipPaths(search.skipped); }

protected:
    Step visit(const Item &item) override
    {
        const QByteArrayView name = item.nameView();
        if (name.startsWith('.'))
            return Prune;
        if (skipped(item))
            return Prune;
        if (nameMatches(m_search.query, name))
            m_out.write(item.path());
        return Continue;
    }

private:
    const Search &m_search;
    Output &m_out;
};

// A size query: every regular file under the folder examined once, on all cores, each folder
// opened relative to its parent. The order of the paths is the walk's.
void sizeWalk(const Search &search, Output &out)
{
    std::mutex outMutex;
    ParallelWalk::run(search.folder, [&](const ParallelWalk::Item &item) {
        if (item.name[0] == '.')
            return false;
        if (item.type == DT_DIR)
            return !underSkipped(search, item.path());
        if (item.type != DT_REG)
            return false;
        struct stat st;
        if (item.stat(&st) && S_ISREG(st.st_mode) && sizeMatches(search.query, st.st_size)) {
            const QByteArray path = item.path();
            std::lock_guard lock(outMutex);
            out.write(path);
        }
        return false;
    });
}

// plocate's basename glob for the names the pattern can match that are all ASCII (those fold
// to their own lower case), answered through the index's trigrams; none when no ASCII name can
// match. Without wildcards it is a plain substring, a superset of the exact name; a name that
// holds one of plocate's glob characters makes it a glob, so it is then one with each of them
// escaped (plocate would read an unescaped "[1]" as a set of characters).
std::optional<QByteArray> asciiNameGlob(const Query &q)
{
    QByteArray glob;
    bool wildcards = false;
    bool escaped = false;
    for (char32_t u : q.pattern) {
        if (u == kAnyRun || u == kAnyOne) {
            glob += u == kAnyRun ? '*' : '?';
            wildcards = true;
            continue;
        }
        if (u >= 0x80 || u == 0)
            return std::nullopt;
        const char c = char(u);
        if (std::strchr("*?[]\\", c)) {
            glob += '\\';
            escaped = true;
        }
        glob += c;
    }
    if (wildcards)
        return glob;
    return escaped ? '*' + glob + '*' : glob;
}

enum class IndexAnswer { answered, unavailable };

QByteArray environmentOr(const char *name, const char *fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QByteArray(fallback) : value;
}

struct PlocateAnswer {
    QByteArrayList paths;
    QByteArray error; // set when the index could not be searched
};

PlocateAnswer runPlocate(const QByteArray &plocate, const QByteArrayList &arguments)
{
    PlocateAnswer answer;
    Spotlight::NulSplitter splitter;
    const auto take = [&](QByteArrayView piece) {
        answer.paths.append(piece.toByteArray());
        return true;
    };
    Spotlight::RunOptions options;
    options.captureStandardError = true;
    options.environment = {"LC_ALL=C"}; // bytes are bytes: ASCII case folding only
    options.newProcessGroup = false;      // ended with this tool
    try {
        const Spotlight::RunResult ran =
            Spotlight::run(plocate, arguments, [&](QByteArrayView chunk) { return splitter.feed(chunk, take); }, options);
        splitter.finish(take);
        // plocate exits with 1 both when nothing matched and when it failed; only a failure says why.
        const QByteArray said = ran.standardError.trimmed();
        if (ran.signal != 0 || (ran.exitCode != 0 && !said.isEmpty()))
            answer.error = said.isEmpty() ? QByteArray("plocate stopped unexpectedly") : said;
    } catch (const std::exception &e) {
        answer.error = plocate + ": " + e.what();
    }
    return answer;
}

// Every name in the index that is not ASCII: the one part of a name query that the trigrams
// cannot narrow, since only folding tells whether "Café" holds "cafe". Scanning for them reads
// the whole index, so the list is kept in the user's cache folder until the index changes.
class NonAsciiNames
{
public:
    NonAsciiNames(const QByteArray &plocate, const QByteArray &database, const struct stat &index)
        : m_plocate(plocate), m_database(database)
    {
        m_key = kMagic + database + ' ' + QByteArray::number(quint64(index.st_dev)) + ' '
            + QByteArray::number(quint64(index.st_ino)) + ' ' + QByteArray::number(qint64(index.st_size)) + ' '
            + QByteArray::number(qint64(index.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(index.st_mtim.tv_nsec))
            + '\n';
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        if (!cache.startsWith(QLatin1Char('/')))
            cache = QDir::homePath() + QStringLiteral("/.cache");
        m_folder = cache + QStringLiteral("/vellumo");
        m_file = m_folder + QStringLiteral("/mdfind-")
            + QString::fromLatin1(QCryptographicHash::hash(database, QCryptographicHash::Sha1).toHex().left(16));
    }

    static constexpr qint64 kMaxCacheBytes = 256 * 1024 * 1024;
    static constexpr char kMagic[] = "vellumo-mdfind names 1 ";

    PlocateAnswer load()
    {
        const FileContents::Owned cached = FileContents::readOwned(m_file, kMaxCacheBytes);
        if (cached.state == FileContents::Owned::State::usable && cached.contents.startsWith(m_key)) {
            PlocateAnswer answer;
            QByteArray rest = cached.contents.mid(m_key.size());
            if (rest.endsWith('\0'))
                rest.chop(1);
            if (!rest.isEmpty())
                answer.paths = rest.split('\0');
            return answer;
        }
        // Not a list of ours (perhaps what a link in its place leads to): kept aside, not written over.
        if (cached.state == FileContents::Owned::State::usable && !cached.contents.startsWith(kMagic))
            FileContents::setAside(m_file);
        PlocateAnswer scanned = runPlocate(m_plocate, {"-0", "-d", m_database, "-b", "--regex", "--", "[^\x01-\x7f]"});
        if (scanned.error.isEmpty())
            save(scanned.paths);
        return scanned;
    }

private:
    // Private to the user: these are names of their files. A failure only costs a later scan.
    void save(const QByteArrayList &paths) const
    {
        // A link or FIFO in the cache's place is replaced, never written through.
        if (!FileContents::ensureOwnedFolder(m_folder))
            return;
        QByteArray contents = m_key;
        for (const QByteArray &p : paths)
            contents += p + '\0';
        if (contents.size() <= kMaxCacheBytes)
            FileContents::writeOwned(m_file, contents);
    }

    QByteArray m_plocate;
    QByteArray m_database;
    QByteArray m_key;
    QString m_folder;
    QString m_file;
};

IndexAnswer searchIndex(const Search &search, Output &out, bool required)
{
    const QByteArray plocate = environmentOr("VELLUMO_MDFIND_PLOCATE", "/usr/bin/plocate");
    const QByteArray database = environmentOr("VELLUMO_MDFIND_DB", "/var/lib/plocate/plocate.db");
    struct stat index;
    // The index must be a regular file: plocate would wait forever on a FIFO.
    if (::access(plocate.constData(), X_OK) != 0 || ::stat(database.constData(), &index) != 0 || !S_ISREG(index.st_mode)) {
        if (required)
            std::fprintf(stderr, "vellumo-mdfind: no index (%s, %s)\n", plocate.constData(), database.constData());
        return IndexAnswer::unavailable;
    }

    // The ASCII names the index's trigrams find and, at the same time, the names that are not
    // ASCII.
    const Query &q = search.query;
    const QByteArrayList common = {"-0", "-d", database};
    std::vector<PlocateAnswer> answers;
    {
        const std::optional<QByteArray> glob = asciiNameGlob(q);
        answers.resize(glob ? 2 : 1);
        std::thread ascii;
        if (glob) {
            const QByteArrayList arguments =
                common + QByteArrayList{"-b"} + (q.ignoreCase ? QByteArrayList{"-i"} : QByteArrayList{})
                + QByteArrayList{"--", *glob};
            ascii = std::thread([&answers, plocate, arguments] { answers[1] = runPlocate(plocate, arguments); });
        }
        answers[0] = NonAsciiNames(plocate, database, index).load();
        if (ascii.joinable())
            ascii.join();
    }
    for (const PlocateAnswer &a : answers) {
        if (!a.error.isEmpty()) {
            if (required)
                std::fprintf(stderr, "vellumo-mdfind: the index could not be searched: %s\n", a.error.constData());
            return IndexAnswer::unavailable;
        }
    }

    QByteArrayList found;
    for (size_t i = 0; i < answers.size(); ++i) {
        const bool asciiQuery = i == 1;
        for (const QByteArray &piece : answers[i].paths) {
            // As found under the folder the caller named.
            QByteArray path;
            if (piece == search.resolvedFolder)
                continue;
            if (search.resolvedFolder == "/")
                path = search.folder == "/" ? piece : search.folder + piece;
            else if (piece.startsWith(search.resolvedFolder + '/'))
                path = search.folder + piece.sliced(search.resolvedFolder.size());
            else
                continue;
            if (isHiddenBelow(path, search.folder == "/" ? 0 : search.folder.size()) || underSkipped(search, path))
                continue;
            const QByteArrayView name = QByteArrayView(path).sliced(path.lastIndexOf('/') + 1);
            // The other query brings the names that are not ASCII.
            if ((asciiQuery && !isAscii(name)) || !nameMatches(q, name))
                continue;
            // Gone since the index was built. Any other failure (a path longer than PATH_MAX, a
            // folder on the way that cannot be searched) is left to the caller to read.
            struct stat item;
            if (::lstat(path.constData(), &item) != 0 && Spotlight::isGone(errno))
                continue;
            found.append(path);
        }
    }
    for (const QByteArray &path : found)
        out.write(path);
    return IndexAnswer::answered;
}

QByteArray absoluteFolder(const QByteArray &given)
{
    // The folder's own bytes, also when its name is not UTF-8.
    QString path = Paths::decoded(given);
    if (!path.startsWith(QLatin1Char('/')))
        path = Paths::appending(QDir::currentPath(), path);
    return Paths::encoded(Paths::standardized(path));
}

int runTool(int argc, char **argv)
{
    char separator = '\n';
    QByteArrayList folders;
    std::optional<QByteArray> queryText;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (queryText)
            usage("unexpected argument after the query: " + arg.toStdString());
        if (arg == "-0") {
            separator = '\0';
        } else if (arg == "-onlyin") {
            if (++i >= argc)
                usage("-onlyin needs a folder");
            folders.append(QByteArray(argv[i]));
        } else if (arg.startsWith('-')) {
            usage("unknown option: " + arg.toStdString());
        } else {
            queryText = arg;
        }
    }
    if (!queryText)
        usage("no query given");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(*queryText);
    if (decoder.hasError())
        usage("the query is not valid UTF-8");

    Search search;
    search.query = parseQuery(decoded);
    search.skipped = PlatformProfile::linux(QDir::homePath()).nameSearchSkippedRoots;
    for (const QString &s : search.skipped)
        search.skippedBytes.append(Paths::encoded(s));
    if (folders.isEmpty())
        folders.append("/");

    const QByteArray mode = environmentOr("VELLUMO_MDFIND_MODE", "auto");
    if (mode != "auto" && mode != "index" && mode != "walk")
        usage("VELLUMO_MDFIND_MODE must be auto, index or walk");

    Output out(separator);
    int status = 0;
    bool incomplete = false;
    for (const QByteArray &given : folders) {
        search.folder = absoluteFolder(given);
        struct stat st;
        const int error = ::stat(search.folder.constData(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
        if (error) {
            std::fprintf(stderr, "vellumo-mdfind: %s: %s\n", given.constData(), std::strerror(error));
            status = kFailure;
            continue;
        }
        search.resolvedFolder = Paths::encoded(Paths::resolvingSymlinks(Paths::decoded(search.folder)));
        if (search.query.kind == Query::Kind::size) {
            sizeWalk(search, out);
            continue;
        }
        if (mode != "walk" && searchIndex(search, out, mode == "index") == IndexAnswer::answered)
            continue;
        if (mode == "index") {
            status = kFailure;
            continue;
        }
        ToolWalk walk(search, out);
        walk.run(search.folder);
        if (walk.incomplete())
            incomplete = true;
    }
    if (!out.finish())
        return kFailure;
    return status == 0 && incomplete ? Spotlight::kIncompleteExit : status;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    try {
        return runTool(argc, argv);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "vellumo-mdfind: %s\nusage: vellumo-mdfind [-0] [-onlyin DIR]... QUERY\n",
                     e.message.c_str());
        return kUsageError;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vellumo-mdfind: %s\n", e.what());
        return kFailure;
    }
}
