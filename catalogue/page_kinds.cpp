// Page kinds by record type and name.
#include "catalogue/page_kinds.h"

#include "catalogue/page_extensions.h"

// Sorts page records into kinds by combining the record type with the extension of the name that
// fits it: display name, file path or member name.
bool is_video_name(const QString& display_name)
{
    return name_kind(display_name) == NameKind::Video;
}

bool is_loose_text_file(const PageNode& node)
{
    // A cut page keeps the path of its text file, so without the type test it would be cut again.
    return is_text_kind(name_kind(node.file_path)) && node.type != PageType::TextPage;
}

bool is_text_member(const PageNode& node)
{
    // Loose files are left to is_loose_text_file; the other two types are not uncut members.
    if (node.type == PageType::LocalFile || node.type == PageType::TextPage || node.type == PageType::NestedPlaceholder)
        return false;
    return is_text_kind(name_kind(text_member_name(node)));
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
    return node.type == PageType::NestedPlaceholder && node.is_unextracted;
}

bool is_7z_sub_ext(const QString& sub_ext)
{
    return extension_kind(sub_ext) == NameKind::SevenZip;
}

bool is_gui_only_page(const PageNode& node)
{
    return node.type == PageType::TextPage || is_unexpanded_text_file(node) || is_unopened_placeholder(node)
        || is_video_name(node.display_name);
}
