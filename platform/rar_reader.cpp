// RAR reader: the RAR tool's "lt", "lb" and "p -inul" command lines, run with argument lists.
#include "platform/rar_reader.h"

#include "platform/child_process.h"
#include "platform/fs_names.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <cctype>

namespace {

QMutex tool_lock;
QString& tool_path_storage()
{
    static QString path = QStringLiteral("unrar");
    return path;
}

QString resolved_tool()
{
    const QString tool = rar_tool_path();
    if (tool.contains(QLatin1Char('/')) || QDir::isAbsolutePath(tool))
        return tool;
    // A bare name is looked up on the search path only, never in the working directory.
    return QStandardPaths::findExecutable(tool);
}

std::optional<QByteArray> run_tool(const QStringList& args, int timeout_ms, const std::atomic<bool>* cancel,
                                   qint64 max_output = CHILD_OUTPUT_LIMIT)
{
    const QString tool = resolved_tool();
    if (tool.isEmpty())
        return std::nullopt;
    const std::optional<ChildResult> result = run_child_process(tool, args, timeout_ms, cancel, max_output);
    if (!result || !result->normal_exit || result->exit_code != 0)
        return std::nullopt;
    return result->output;
}

// A listing is a few hundred bytes a member; more than this is no listing of a book.
constexpr qint64 RAR_LISTING_OUTPUT_LIMIT = qint64(64) << 20;

// "Key: value" after the indentation, the key made of letters, digits and spaces.
bool is_field_line(const QByteArray& trimmed)
{
    const qsizetype colon = trimmed.indexOf(": ");
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char c = trimmed.at(i);
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

QList<ArchiveMember> parse_rar_technical_listing(const QByteArray& output)
{
    QList<ArchiveMember> members;
    ArchiveMember current;
    QSet<QByteArray> keys;   // the fields the open block has had
    bool have = false;       // a block is open
    bool poisoned = false;   // it held a stray line: left out
    bool seen_name = false;
    bool last_closed_clean = false;  // the block closed last was kept
    const auto finish = [&] {
        last_closed_clean = false;
        // One member past the bound is kept, so the caller can tell the listing was cut.
        if (have && keys.contains("Type") && !poisoned && members.size() <= MAX_ARCHIVE_MEMBERS) {
            members.append(current);
            last_closed_clean = true;
        }
        have = poisoned = false;
        keys.clear();
    };
    qsizetype start = 0;
    while (start <= output.size()) {
        qsizetype end = output.indexOf('\n', start);
        if (end < 0)
            end = output.size();
        QByteArray line = output.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            if (have)
                finish();
            continue;
        }
        if (trimmed.startsWith("Name: ")) {
            // A name before the last one's type: a line break inside a name made one of
            // them, so neither is trusted.
            const bool stray = have && !keys.contains("Type");
            if (have) {
                poisoned = poisoned || stray;
                finish();
            }
            current = ArchiveMember();
            const qsizetype at = line.indexOf("Name: ") + 6;
            current.raw_name = line.mid(at);
            current.name = QString::fromUtf8(current.raw_name);
            current.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            have = seen_name = true;
            poisoned = stray;
            continue;
        }
        if (!have) {
            // Fields with no name above them are the rest of a broken name's block: the
            // block just kept was made by that name.
            if (seen_name && is_field_line(trimmed) && last_closed_clean) {
                members.removeLast();
                last_closed_clean = false;
            }
            continue;  // otherwise the listing's own header lines
        }
        if (!is_field_line(trimmed)) {
            poisoned = true;
            continue;
        }
        const QByteArray key = trimmed.left(trimmed.indexOf(": "));
        // Every block gives its type first and each field once.
        if ((keys.isEmpty() && key != "Type") || keys.contains(key))
            poisoned = true;
        keys.insert(key);
        if (key == "Type") {
            current.is_dir = trimmed.mid(6).trimmed() == "Directory";
        } else if (key == "Size") {
            bool ok = false;
            const qint64 size = trimmed.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                current.size = size;
        }
    }
    if (have)
        finish();
    return members;
}

void set_rar_tool_path(const QString& path)
{
    QMutexLocker locker(&tool_lock);
    tool_path_storage() = path;
}

QString rar_tool_path()
{
    QMutexLocker locker(&tool_lock);
    return tool_path_storage();
}

bool RarReader::open_file(const QString& path, const std::atomic<bool>* cancel)
{
    close();
    over_bounds_ = false;
    if (!fs_is_file(path))
        return false;
    archive_path_ = QFileInfo(path).absoluteFilePath();
    if (!list(cancel)) {
        close();
        return false;
    }
    return true;
}

bool RarReader::open_bytes(SharedArchiveBytes bytes, const std::atomic<bool>* cancel, const QString& folder)
{
    close();
    over_bounds_ = false;
    if (!bytes || bytes->isEmpty())
        return false;
    QString where = folder;
    if (where.isEmpty()) {
        own_folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillory-XXXXXX"));
        if (!own_folder_->isValid()) {
            close();
            return false;
        }
        where = own_folder_->path();
    }
    copy_ = std::make_unique<QTemporaryFile>(QDir(where).filePath(QStringLiteral("nested_rar_XXXXXX.rar")));
    if (!copy_->open() || copy_->write(*bytes) != bytes->size() || !copy_->flush()) {
        close();
        return false;
    }
    archive_path_ = copy_->fileName();
    if (!list(cancel)) {
        close();
        return false;
    }
    return true;
}

void RarReader::close()
{
    archive_path_.clear();
    copy_.reset();
    own_folder_.reset();
    members_.clear();
}

bool RarReader::list(const std::atomic<bool>* cancel)
{
    const auto output = run_tool({QStringLiteral("lt"), QStringLiteral("--"), archive_path_},
                                 RAR_TOOL_LIST_TIMEOUT_MS, cancel, RAR_LISTING_OUTPUT_LIMIT);
    if (!output)
        return false;
    members_ = parse_rar_technical_listing(*output);
    over_bounds_ = members_.size() > MAX_ARCHIVE_MEMBERS;
    return !over_bounds_;
}

std::optional<QStringList> RarReader::bare_names(const std::atomic<bool>* cancel) const
{
    if (archive_path_.isEmpty())
        return std::nullopt;
    const auto output = run_tool({QStringLiteral("lb"), QStringLiteral("--"), archive_path_},
                                 RAR_TOOL_LIST_TIMEOUT_MS, cancel, RAR_LISTING_OUTPUT_LIMIT);
    if (!output)
        return std::nullopt;
    QStringList names;
    for (QByteArray line : output->split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names.append(QString::fromUtf8(line));
    }
    return names;
}

std::optional<QByteArray> RarReader::read(const QString& name, const std::atomic<bool>* cancel,
                                          const MemberBound& bound)
{
    if (archive_path_.isEmpty())
        return std::nullopt;
    const ArchiveMember* found = nullptr;
    for (const ArchiveMember& m : std::as_const(members_)) {
        if (m.name == name) {
            found = &m;
            break;
        }
    }
    if (!found || found->is_dir || found->size > bound.max_bytes)
        return std::nullopt;
    const auto output = run_tool({QStringLiteral("p"), QStringLiteral("-inul"), QStringLiteral("--"),
                                  archive_path_, QString::fromUtf8(found->raw_name)},
                                 RAR_TOOL_READ_TIMEOUT_MS, cancel,
                                 std::min(member_byte_bound(found->size), bound.max_bytes));
    if (!output || (found->size >= 0 && output->size() != found->size))
        return std::nullopt;
    return output;
}
