// File-system names as strings without loss: the codec between a path's bytes and QString.
#include "platform/fs_names.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>

#include <dirent.h>
#include <memory>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Carries file names between raw bytes and QString so that names that are not valid UTF-8 survive
// the round trip. Decoding turns each byte that begins no valid sequence into a lone low
// surrogate, 0xDC00 plus the byte, and encoding turns it back. The stat, open, canonical path and
// folder functions encode paths for the system call and decode the names it returns. Display
// names, URLs built from paths and child arguments get special handling only when a path holds
// such escapes. For child arguments that means symbolic links, kept in one process-wide table
// under a mutex.
constexpr char16_t ESCAPE_BASE = 0xDC00;

bool is_escape(char16_t c)
{
    // Bytes below 0x80 always decode as ASCII, so only 0xDC80 to 0xDCFF can stand for a byte.
    return c >= ESCAPE_BASE + 0x80 && c <= ESCAPE_BASE + 0xFF;
}

// The length of the valid UTF-8 sequence at bytes[i] and its code point; 0 when the byte
// there does not begin one.
int valid_sequence(const unsigned char* bytes, qsizetype n, qsizetype i, char32_t* cp)
{
    const unsigned char c = bytes[i];
    int extra = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        value = c & 0x1F;
        least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        value = c & 0x0F;
        least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        value = c & 0x07;
        least = 0x10000;
    } else {
        // Reached by stray continuation bytes, by 0xC0 and 0xC1, which could only begin overlong
        // forms, and by 0xF5 and up, which would pass U+10FFFF.
        return 0;
    }
    // Checks that the whole sequence fits before the loop reads ahead; a name cut off in
    // mid-character fails here.
    if (extra > n - i - 1)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = bytes[i + k];
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        value = (value << 6) | (cc & 0x3F);
    }
    // Refusing surrogates keeps the escapes unambiguous: ED B2 80 would decode to 0xDC80, the
    // escape for byte 0x80, so its three bytes are escaped one by one instead.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    *cp = value;
    return extra + 1;
}

void append_utf8(QByteArray* out, char32_t cp)
{
    if (cp < 0x80) {
        out->append(char(cp));
    } else if (cp < 0x800) {
        out->append(char(0xC0 | (cp >> 6)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->append(char(0xE0 | (cp >> 12)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    } else {
        out->append(char(0xF0 | (cp >> 18)));
        out->append(char(0x80 | ((cp >> 12) & 0x3F)));
        out->append(char(0x80 | ((cp >> 6) & 0x3F)));
        out->append(char(0x80 | (cp & 0x3F)));
    }
}

// The index of the first escaped byte in path at or after from (which starts a character);
// -1 when there is none.
qsizetype next_escape(const QString& path, qsizetype from)
{
    const qsizetype n = path.size();
    for (qsizetype i = from; i < n; ++i) {
        const char16_t c = path.at(i).unicode();
        // A real pair is skipped whole, because its low half can look like an escape: U+1F480 is
        // D83D DC80.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode()))
            ++i;
        else if (is_escape(c))
            return i;
    }
    return -1;
}

}  // namespace

QString fs_path_from_bytes(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    // Enough for any input, as no sequence gives more UTF-16 units than it has bytes.
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int length = valid_sequence(data, n, i, &cp);
        if (length == 0) {
            // Only this one byte is escaped, for example 0xFF as 0xDCFF, and decoding resumes at
            // the next, so valid text after it is kept.
            out.append(QChar(char16_t(ESCAPE_BASE + data[i])));
            ++i;
            continue;
        }
        if (cp > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += length;
    }
    return out;
}

QByteArray fs_path_bytes(const QString& path)
{
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = path.at(i).unicode();
        // Pairs must be tested before escapes, or the low half of a real character would be
        // written as a single byte.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            append_utf8(&out, QChar::surrogateToUcs4(c, path.at(i + 1).unicode()));
            ++i;
        } else if (is_escape(c)) {
            out.append(char(c - ESCAPE_BASE));
        } else {
            // Any other lone surrogate cannot come from a listing; it keeps its three-byte
            // form, which no valid UTF-8 name spells either.
            append_utf8(&out, c);
        }
    }
    return out;
}

bool fs_path_has_escapes(const QString& path)
{
    return next_escape(path, 0) >= 0;
}

QString fs_display_name(const QString& path)
{
    qsizetype at = next_escape(path, 0);
    if (at < 0)
        return path;
    QString out = path;
    // One unit replaces one unit, so the positions stay valid. The result no longer leads back to
    // the file and is for showing only.
    for (; at >= 0; at = next_escape(out, at + 1))
        out[at] = QChar::ReplacementCharacter;
    return out;
}

QString fs_path_from_url(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    // The fully encoded path is pure ASCII, so the Latin-1 step loses nothing and %FF reaches the
    // decoder as the raw byte 0xFF.
    const QString path =
        fs_path_from_bytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    const QString host = url.host();
    if (host.isEmpty())
        return path;
    // As QUrl::toLocalFile: a host names a network share.
    return QStringLiteral("//") + host + (path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           path;
}

QUrl fs_url_for_path(const QString& path)
{
    if (!fs_path_has_escapes(path))
        return QUrl::fromLocalFile(path);
    // Percent-encodes the raw bytes, leaving the slashes, so an escaped 0xFF becomes %FF and
    // fs_path_from_url() restores it.
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + fs_path_bytes(path).toPercentEncoding("/"));
}

bool fs_stat(const QString& path, struct stat* st)
{
    return !path.isEmpty() && ::stat(fs_path_bytes(path).constData(), st) == 0;
}

bool fs_lstat(const QString& path, struct stat* st)
{
    // Looks at a link itself, so a dangling link succeeds here while fs_exists() says false.
    return !path.isEmpty() && ::lstat(fs_path_bytes(path).constData(), st) == 0;
}

bool fs_exists(const QString& path)
{
    struct stat st;
    return fs_stat(path, &st);
}

bool fs_is_dir(const QString& path)
{
    struct stat st;
    return fs_stat(path, &st) && S_ISDIR(st.st_mode);
}

bool fs_is_file(const QString& path)
{
    struct stat st;
    return fs_stat(path, &st) && S_ISREG(st.st_mode);
}

QString fs_canonical_path(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // With a null buffer realpath allocates the result, which must be freed here. It fails for a
    // path that does not exist, giving an empty string.
    char* real = ::realpath(fs_path_bytes(path).constData(), nullptr);
    if (!real)
        return QString();
    const QString out = fs_path_from_bytes(QByteArray(real));
    std::free(real);
    return out;
}

bool fs_open_read(QFile& file, const QString& path, QIODevice::OpenMode mode)
{
    if (path.isEmpty())
        return false;
    const int fd = ::open(fs_path_bytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // As QFile::open by name: a folder is not a file to read.
    struct stat st;
    // The test order matters: the QFile takes over the descriptor only when its open succeeds, so
    // on every failure here it is still ours to close.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        !file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QStringList> fs_folder_names(const QString& folder)
{
    DIR* dir = ::opendir(fs_path_bytes(folder).constData());
    // A folder that cannot be opened gives nothing, which callers can tell from the empty list of
    // an empty folder.
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        // Skips just "." and ".."; other names that begin with a dot are kept.
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        names.append(fs_path_from_bytes(QByteArray(raw)));
    }
    ::closedir(dir);
    return names;
}

namespace {

struct ChildLinks {
    // Guards the other fields; fs_child_argument() holds it from the lookup until the new link is
    // recorded.
    QMutex lock;
    std::unique_ptr<QTemporaryDir> folder;
    QHash<QByteArray, QString> by_target;
    int next = 0;
};

ChildLinks& child_links()
{
    static ChildLinks links;
    return links;
}

// The extension of a name when it is plain ASCII letters and digits, with its dot.
QString ascii_extension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder name. The length counts the dot, so at most
    // 15 characters may follow it.
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/')) || path.size() - dot > 16)
        return QString();
    for (qsizetype i = dot + 1; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return QString();
    }
    return path.mid(dot);
}

}  // namespace

QString fs_child_argument(const QString& argument)
{
    if (!fs_path_has_escapes(argument))
        return argument;
    QByteArray target = fs_path_bytes(argument);
    // A relative link target is resolved from the link's own folder, so the current directory is
    // put in front.
    if (!target.startsWith('/'))
        target = QFile::encodeName(QDir::currentPath()) + '/' + target;
    ChildLinks& links = child_links();
    QMutexLocker locker(&links.lock);
    if (const auto it = links.by_target.constFind(target); it != links.by_target.constEnd()) {
        struct stat st;
        // A recorded link is reused only while it still exists as a link; otherwise a new one is
        // made and replaces the entry.
        if (::lstat(QFile::encodeName(*it).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return *it;
    }
    if (!links.folder) {
        // Mode 0700: nobody else can swap a link for one of their own.
        links.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillory-XXXXXX"));
        if (!links.folder->isValid()) {
            // Dropping the unusable folder lets the next call try again.
            links.folder.reset();
            return QString();
        }
    }
    // The counter moves on even when the link cannot be made, so a number is not used twice. The
    // extension is kept for programs that go by it.
    const QString link = links.folder->path() + QStringLiteral("/name-%1").arg(links.next++) + ascii_extension(argument);
    if (::symlink(target.constData(), QFile::encodeName(link).constData()) != 0)
        return QString();
    links.by_target.insert(target, link);
    return link;
}

QStringList fs_child_arguments(const QStringList& arguments)
{
    QStringList out;
    out.reserve(arguments.size());
    // Gives one result per argument, so positions hold; an argument whose link could not be made
    // becomes an empty string.
    for (const QString& argument : arguments)
        out.append(fs_child_argument(argument));
    return out;
}
