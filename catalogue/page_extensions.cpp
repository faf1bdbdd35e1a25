// The page extensions by family.
#include "catalogue/page_extensions.h"

const QSet<QString>& image_page_extensions()
{
    static const QSet<QString> set{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                   QStringLiteral(".gif"),  QStringLiteral(".bmp"),  QStringLiteral(".webp"),
                                   QStringLiteral(".avif"), QStringLiteral(".tiff")};
    return set;
}

const QSet<QString>& video_page_extensions()
{
    static const QSet<QString> set{QStringLiteral(".mp4"), QStringLiteral(".m4v"),  QStringLiteral(".mov"),
                                   QStringLiteral(".avi"), QStringLiteral(".webm"), QStringLiteral(".mkv")};
    return set;
}

const QSet<QString>& text_page_extensions()
{
    static const QSet<QString> set{QStringLiteral(".txt"), QStringLiteral(".md")};
    return set;
}

const QSet<QString>& page_extensions()
{
    static const QSet<QString> set = image_page_extensions() + video_page_extensions() + text_page_extensions();
    return set;
}
