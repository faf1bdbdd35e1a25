// The external 7z command line, the RAR tool choice and demand, and the extraction path guard.
#include "catalogue/archive_tools.h"
#include "catalogue/page_extensions.h"

#include "platform/program_facilities.h"
#include "platform/child_process.h"
#include "platform/rar_reader.h"
#include "platform/ui_language.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// The exit status of the 7z tool is not examined: whatever it wrote is the result.
std::optional<QByteArray> run_captured(const QString& program, const QStringList& args, int timeout_ms)
{
    // No result from the child process becomes nullopt, which callers turn into empty data, while
    // a run that ended with an error status still yields the bytes it wrote.
    const std::optional<ChildResult> result = run_child_process(program, args, timeout_ms);
    if (!result)
        return std::nullopt;
    return result->output;
}

}  // namespace

QString find_7z_exe()
{
    // Debian's 7zip package installs the executable as "7zz"; "7z" is preferred when present.
    for (const QString& name : {QStringLiteral("7z"), QStringLiteral("7zz")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
#ifdef Q_OS_WIN
    // These fixed places are tried, in this order, only after the search path has offered neither
    // name.
    for (const QString& candidate : {QStringLiteral("C:\\Program Files\\7-Zip\\7z.exe"),
                                    QStringLiteral("C:\\Program Files (x86)\\7-Zip\\7z.exe"),
                                    QDir(CURRENT_DIR).filePath(QStringLiteral("7z.exe"))}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
#else
    // QDir takes an empty path as the working directory, so without the emptiness test below a
    // file named 7z lying there would be picked up.
    const QString local = QDir(CURRENT_DIR).filePath(QStringLiteral("7z"));
    if (!CURRENT_DIR.isEmpty() && QFileInfo::exists(local))
        return local;
#endif
    return QString();
}

QStringList list_files_with_7z_exe(const QString& archive_path, const QSet<QString>& valid_extensions,
                                   int timeout_ms)
{
    const QString exe = find_7z_exe();
    if (exe.isEmpty())
        return {};
    // A member's block is a few hundred bytes; a listing past the bound is no book's, and
    // the child writing it is stopped there rather than read into memory whole.
    constexpr qint64 listing_output_limit = qint64(64) << 20;
    // "-slt" prints one "Key = value" line per property, the form page_paths_from_7z_listing
    // reads. "-ba" drops the heading, whose own "Path =" line would otherwise be read as a member.
    // "--" ends the switches, so a book name starting with "-" stays a name.
    const auto output = run_child_process(
        exe, {QStringLiteral("l"), QStringLiteral("-ba"), QStringLiteral("-slt"), QStringLiteral("--"), archive_path},
        timeout_ms, nullptr, listing_output_limit);
    if (!output)
        return {};
    // Bytes that are not valid UTF-8 decode to the replacement character, which is then removed,
    // so a damaged name costs only those characters and the other members are still listed.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(output->output);
    text.remove(QChar::ReplacementCharacter);
    return page_paths_from_7z_listing(text, valid_extensions);
}

// A member's block runs from one "Path =" line to the next, so it can be judged only when the
// following one begins or the text ends. For "Path = ch1\01.jpg" followed by "Folder = -", the
// result is "ch1/01.jpg" when that extension is wanted.
QStringList page_paths_from_7z_listing(const QString& text, const QSet<QString>& valid_extensions)
{
    QStringList paths;
    QString path;
    bool open = false;
    bool folder = false;
    // Closes the block being read. Before the first "Path =" line open is false, so nothing is
    // added; clearing both flags keeps one member's folder mark from reaching the next.
    const auto finish = [&] {
        if (open && !folder && valid_extensions.contains(name_extension(path)))
            paths.append(path);
        open = folder = false;
    };
    // The CR LF pair stands first in the pattern, so it counts as one line break and not as two
    // with an empty line between.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Path ="))) {
            finish();
            // Cutting at the first "=" keeps later ones in the name: "Path = a=b.png" gives
            // "a=b.png".
            path = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            open = true;
        } else if (open && trimmed.startsWith(QLatin1String("Folder ="))) {
            // The 8 is the length of "Folder =", as the 12 below is that of "Attributes =". The
            // flag is only ever raised within a block, so either line is enough to mark a folder,
            // whichever comes first.
            folder = folder || trimmed.mid(8).trimmed() == QLatin1String("+");
        } else if (open && trimmed.startsWith(QLatin1String("Attributes ="))) {
            // Windows attribute letters come first; "D" marks a folder.
            folder = folder || trimmed.mid(12).trimmed().startsWith(QLatin1Char('D'));
        }
    }
    // The last member has no "Path =" line after it to close its block.
    finish();
    return paths;
}

QByteArray extract_file_with_7z_exe(const QString& archive_path, const QString& internal_path, int timeout_ms)
{
    // "-so" sends the member to standard output, so the captured output is its content and no file
    // is written; "-y" answers any question the tool would otherwise wait on until the time-out.
    const QString exe = find_7z_exe();
    if (exe.isEmpty())
        return {};
    // "-spd" keeps wildcard characters in a member name literal; "--" keeps either path
    // from being read as a switch.
    const auto output = run_captured(exe,
                                     {QStringLiteral("e"), QStringLiteral("-so"), QStringLiteral("-y"),
                                      QStringLiteral("-spd"), QStringLiteral("--"), archive_path, internal_path},
                                     timeout_ms);
    // A member of zero length gives the same empty array as a failure, so the caller cannot tell
    // them apart.
    return output.value_or(QByteArray());
}

namespace {

// Absolute, "." and ".." folded, symbolic links followed for the parts that exist.
QString real_path(const QString& path)
{
    // ".." is folded in the text before any link is looked at, so "link/../a" means "a" beside the
    // link, not beside the link's target.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    bool existing = true;
    for (const QString& part : parts) {
        QString next = current.endsWith(QLatin1Char('/')) ? current + part : current + QLatin1Char('/') + part;
        // Each existing prefix is replaced by its canonical form before the next part is added.
        // With /books/link pointing to /data, /books/link/new/1.jpg becomes /data/new/1.jpg even
        // when "new" does not exist yet. From the first missing part on, the rest is appended as
        // written.
        if (existing) {
            const QFileInfo info(next);
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty()) {
                current = canonical;
                continue;
            }
            existing = false;
        }
        current = next;
    }
    return QDir::cleanPath(current);
}

QStringList path_components(const QString& path)
{
    QString p = QDir::fromNativeSeparators(path);
#ifdef Q_OS_WIN
    // The drive (or share) is the first component, so another drive shares no prefix.
    return p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
#else
    QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The root counts as a component of its own: "/a/b" gives "/", "a", "b".
    parts.prepend(QStringLiteral("/"));
    return parts;
#endif
}

}  // namespace

// Both paths are resolved by real_path and then compared component by component. A plain text
// prefix would accept /tmp/book2 for the base /tmp/book. With that base, "../x.jpg" resolves to
// /tmp/x.jpg, differs at the third component and is refused. A member path that folds to the base
// itself counts as inside, and *error is left untouched on success.
std::optional<QString> safe_join_extract_path(const QString& base_dir, const QString& internal_path, QString* error)
{
    const QString base_real = real_path(base_dir);
    // An absolute member path is taken as it stands and not put under base_dir, so it passes only
    // if it already points inside.
    const QString joined = QDir::isAbsolutePath(internal_path) ? internal_path
                                                               : base_dir + QLatin1Char('/') + internal_path;
    const QString candidate = real_path(joined);
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    const QStringList base_parts = path_components(base_real);
    const QStringList candidate_parts = path_components(candidate);
    // The size test also keeps the index below in range for candidate_parts.
    bool inside = candidate_parts.size() >= base_parts.size();
    for (qsizetype i = 0; inside && i < base_parts.size(); ++i)
        inside = base_parts.at(i).compare(candidate_parts.at(i), cs) == 0;
    if (!inside) {
        if (error)
            *error = QStringLiteral("Unsafe archive entry path detected: '%1'").arg(internal_path);
        return std::nullopt;
    }
    return QDir::toNativeSeparators(candidate);
}

namespace {

#ifdef Q_OS_WIN
const QString UNRAR_UPPER_NAME = QStringLiteral("UnRAR.exe");
const QString UNRAR_LOWER_NAME = QStringLiteral("unrar.exe");
#else
// Where file names are case-sensitive these are two different files, so each lookup tries both,
// this spelling first.
const QString UNRAR_UPPER_NAME = QStringLiteral("UnRAR");
const QString UNRAR_LOWER_NAME = QStringLiteral("unrar");
#endif

}  // namespace

void choose_rar_tool_at_startup(const QString& program_dir)
{
    if (program_dir.isEmpty())
        return;
    const QDir dir(program_dir);
    for (const QString& name : {UNRAR_UPPER_NAME, UNRAR_LOWER_NAME}) {
        const QString candidate = dir.filePath(name);
        if (QFileInfo::exists(candidate)) {
            // This choice is not final: locate_unrar_tool sets the path again when it finds the
            // tool.
            set_rar_tool_path(candidate);
            return;
        }
    }
}

QString find_local_unrar_tool(const QString& program_dir)
{
    // As in choose_rar_tool_at_startup, an empty directory would otherwise mean the working
    // directory.
    if (program_dir.isEmpty())
        return QString();
    const QDir dir(program_dir);
    for (const QString& name : {UNRAR_UPPER_NAME, UNRAR_LOWER_NAME}) {
        const QFileInfo info(dir.filePath(name));
        // QFileInfo::isFile follows links, so a link to the tool counts as the tool.
        if (info.exists() && info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

UnrarMissingMessage unrar_missing_message(const QString& lang, const QString& folder)
{
    // The folder line is not passed through named below, so a folder whose path happens to contain
    // "unrar.exe" is shown unchanged.
    const QString folder_line = QStringLiteral("📂 ") + folder;
    // The texts name the file the program really looks for on this platform.
    const auto named = [](QString text) { return text.replace(QLatin1String("unrar.exe"), UNRAR_LOWER_NAME); };
    if (is_japanese_ui(lang)) {
        return {named(QStringLiteral("⚙️ unrar.exe が見つかりません")),
                QStringList{named(QStringLiteral("RAR/CBR形式ファイルを開くために必要な 'unrar.exe' が見つかりません。")),
                            QString(),
                            named(QStringLiteral("以下のアプリフォルダ（同階層）の中に 'unrar.exe' を配置してください：")),
                            folder_line, QString(),
                            named(QStringLiteral("※WinRAR等の公式サイトより unrar.exe を入手して配置してください。"))}
                    .join(QLatin1Char('\n'))};
    }
    // Every language that is_japanese_ui does not accept gets the English text.
    return {named(QStringLiteral("⚙️ unrar.exe Missing")),
            QStringList{named(QStringLiteral("The required executable 'unrar.exe' to open RAR/CBR files is missing.")),
                        QString(), named(QStringLiteral("Please place 'unrar.exe' into the following application folder:")),
                        folder_line, QString(),
                        named(QStringLiteral("You can obtain 'unrar.exe' from the official WinRAR website."))}
                .join(QLatin1Char('\n'))};
}

std::optional<UnrarMissingMessage> locate_unrar_tool(const QString& lang)
{
    // The program folder is the binary's real location; argv[0] is not trusted for it.
    const QString found = find_local_unrar_tool(CURRENT_DIR);
    if (!found.isEmpty()) {
        // The reader's tool is set before nullopt is returned, so the caller may go on to open the
        // book at once.
        set_rar_tool_path(found);
        return std::nullopt;
    }
    return unrar_missing_message(lang, QDir(CURRENT_DIR).absolutePath());
}
