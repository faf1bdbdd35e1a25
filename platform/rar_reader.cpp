// RAR reader: the RAR tool's "lt", "lb" and "p -inul" command lines, run with argument lists.
#include "platform/rar_reader.h"

#include "platform/child_process.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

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

std::optional<QByteArray> run_tool(const QStringList& args, int timeout_ms, const std::atomic<bool>* cancel)
{
    const QString tool = resolved_tool();
    if (tool.isEmpty())
        return std::nullopt;
    const std::optional<ChildResult> result = run_child_process(tool, args, timeout_ms, cancel);
    if (!result || !result->normal_exit || result->exit_code != 0)
        return std::nullopt;
    return result->output;
}

}  // namespace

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
    if (!QFileInfo(path).isFile())
        return false;
    archive_path_ = QFileInfo(path).absoluteFilePath();
    if (!list(cancel)) {
        close();
        return false;
    }
    return true;
}

bool RarReader::open_bytes(SharedArchiveBytes bytes, const std::atomic<bool>* cancel)
{
    close();
    if (!bytes || bytes->isEmpty())
        return false;
    copy_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quillory_rar_XXXXXX.rar"));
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
    members_.clear();
}

bool RarReader::list(const std::atomic<bool>* cancel)
{
    const auto output = run_tool({QStringLiteral("lt"), QStringLiteral("--"), archive_path_},
                                 RAR_TOOL_LIST_TIMEOUT_MS, cancel);
    if (!output)
        return false;
    const QList<QByteArray> lines = output->split('\n');
    ArchiveMember current;
    bool have = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Name: ")) {
            if (have)
                members_.append(current);
            current = ArchiveMember();
            const qsizetype at = line.indexOf("Name: ") + 6;
            current.raw_name = line.mid(at);
            current.name = QString::fromUtf8(current.raw_name);
            current.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            have = true;
        } else if (have && trimmed.startsWith("Type: ")) {
            current.is_dir = trimmed.mid(6).trimmed() == "Directory";
        } else if (have && trimmed.startsWith("Size: ")) {
            bool ok = false;
            const qint64 size = trimmed.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                current.size = size;
        }
    }
    if (have)
        members_.append(current);
    return true;
}

std::optional<QStringList> RarReader::bare_names(const std::atomic<bool>* cancel) const
{
    if (archive_path_.isEmpty())
        return std::nullopt;
    const auto output = run_tool({QStringLiteral("lb"), QStringLiteral("--"), archive_path_},
                                 RAR_TOOL_LIST_TIMEOUT_MS, cancel);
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

std::optional<QByteArray> RarReader::read(const QString& name, const std::atomic<bool>* cancel)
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
    if (!found || found->is_dir)
        return std::nullopt;
    const auto output = run_tool({QStringLiteral("p"), QStringLiteral("-inul"), QStringLiteral("--"),
                                  archive_path_, QString::fromUtf8(found->raw_name)},
                                 RAR_TOOL_READ_TIMEOUT_MS, cancel);
    if (!output || (found->size >= 0 && output->size() != found->size))
        return std::nullopt;
    return output;
}
