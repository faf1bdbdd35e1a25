// Page kinds by record type and name.
#include "catalogue/page_kinds.h"

#include <QFileInfo>

#include "catalogue/page_extensions.h"

bool is_video_name(const QString& display_name)
{
    const QString name = display_name.toLower();
    for (const QString& ext : video_page_extensions())
        if (name.endsWith(ext))
            return true;
    return false;
}

QString lower_extension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that only begins with a dot has no extension.
    if (dot <= 0)
        return QString();
    return name.mid(dot).toLower();
}

bool is_loose_text_file(const PageNode& node)
{
    const QString ext = lower_extension(node.file_path);
    return (ext == QLatin1String(".txt") || ext == QLatin1String(".md")) && node.type != PageType::TextPage;
}

bool is_text_member(const PageNode& node)
{
    if (node.type == PageType::LocalFile || node.type == PageType::TextPage || node.type == PageType::RootRarNested)
        return false;
    const QString ext = lower_extension(text_member_name(node));
    return ext == QLatin1String(".txt") || ext == QLatin1String(".md");
}

QString text_member_name(const PageNode& node)
{
    return node.internal_path.isEmpty() ? node.display_name : node.internal_path;
}

bool is_unexpanded_text_file(const PageNode& node)
{
    return is_loose_text_file(node) || is_text_member(node);
}

bool is_unopened_placeholder(const PageNode& node)
{
    return node.type == PageType::RootRarNested && node.is_unextracted;
}

bool is_7z_sub_ext(const QString& sub_ext)
{
    const QString ext = sub_ext.toLower();
    return ext == QLatin1String(".7z") || ext == QLatin1String(".cb7");
}

bool is_gui_only_page(const PageNode& node)
{
    return node.type == PageType::TextPage || is_unexpanded_text_file(node) || is_unopened_placeholder(node)
        || is_video_name(node.display_name);
}
