// Screenshot names, writer formats and the screenshot folder.
#include "display/capture_rules.h"

#include <QDir>
#include <QFileInfo>

// Builds screenshot file names from the open book and page, and settles which folder the picture
// goes to. The name functions only put text together; the folder functions form a chain in which
// the setting is made absolute, checked or created on disk, and replaced by the program folder
// when that fails. Clip export uses the same path resolution, so a change there moves clips as
// well.
QString screenshot_book_stem(const QString& target_path)
{
    if (target_path.isEmpty())
        return QStringLiteral("canvas");
    // A folder given with a trailing separator still names its own last component.
    const QString name = QFileInfo(QDir::cleanPath(target_path)).fileName();
    // Leading dots belong to the name (".hidden" has no extension), as with splitext.
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == QLatin1Char('.'))
        ++first;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "Vol.2" has its last dot at 3 and first at 0, giving "Vol"; ".hidden" has dot 0 and first 1
    // and stays whole. A name without a dot gives -1 and stays whole too.
    return dot > first ? name.left(dot) : name;
}

QString screenshot_file_name(const QString& prefix, const QString& target_path, int current_index,
                             const QString& format, const QDateTime& when)
{
    // The index is widened before 1 is added, so the largest int cannot overflow.
    return prefix + QLatin1Char('_') + screenshot_book_stem(target_path) + QStringLiteral("_page")
           + QString::number(qint64(current_index) + 1) + QLatin1Char('_')
           + when.toString(QStringLiteral("yyyyMMdd_hhmmsszzz")) + QLatin1Char('.') + format.toLower();
}

QByteArray screenshot_writer_format(const QString& format)
{
    if (format == QLatin1String("JPG"))
        return QByteArrayLiteral("JPEG");
    return format.toUtf8();
}

bool ensure_folder_exists(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // An existing folder is accepted before anything is created; a plain file of that name fails
    // this test and the one after mkpath.
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

QString resolve_screenshot_folder(const QString& setting, const QString& program_folder)
{
    // Passing the empty text on lets ensure_folder_exists refuse it, which leads
    // prepare_screenshot_folder to the program folder.
    if (setting.isEmpty())
        return setting;
    // absoluteFilePath returns an already absolute setting unchanged, so only relative ones land
    // inside program_folder.
    return QDir::cleanPath(QDir(program_folder).absoluteFilePath(setting));
}

QString prepare_screenshot_folder(const QString& folder, const QString& program_folder)
{
    const QString resolved = resolve_screenshot_folder(folder, program_folder);
    return ensure_folder_exists(resolved) ? resolved : program_folder;
}
