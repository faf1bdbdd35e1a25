// The program folder and the optional facilities.
#include "platform/program_facilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString CURRENT_DIR = program_folder();

#ifdef QUILLORY_HAVE_AVIF
bool HAS_AVIF_DECODER = true;
#else
bool HAS_AVIF_DECODER = false;
#endif
// libarchive reads 7z; the flag stays a switch so the command-line fallbacks can be reached.
bool HAS_7Z_READER = true;

QString program_folder()
{
#if defined(Q_OS_LINUX)
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.canonicalFilePath();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
#endif
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QString();
}

void init_program_constants()
{
    if (CURRENT_DIR.isEmpty())
        CURRENT_DIR = program_folder();
}
