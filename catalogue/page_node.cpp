// The names of the page kinds.
#include "catalogue/page_node.h"

namespace {

// Maps page types to fixed names and back by scanning one table, so both directions agree as long
// as types and names stay unique in it.
struct PageTypeName {
    PageType type;
    const char* name;
};

constexpr PageTypeName NAMES[] = {
    {PageType::None, ""},
    {PageType::LocalFile, "local_file"},
    {PageType::RootZip, "root_zip"},
    {PageType::Root7z, "root_7z"},
    {PageType::RootRar, "root_rar"},
    {PageType::Cli7z, "cli_7z"},
    {PageType::NestedPlaceholder, "root_rar_nested"},
    {PageType::ZipData, "zip_data"},
    {PageType::RarData, "rar_data"},
    {PageType::SevenZData, "7z_data"},
    {PageType::TextPage, "text_page"},
};

}  // namespace

QString page_type_name(PageType type)
{
    for (const PageTypeName& entry : NAMES)
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    // Reached only by a type without a row; its null string would read back as None.
    return QString();
}

PageType page_type_from_name(const QString& name)
{
    for (const PageTypeName& entry : NAMES)
        if (name == QLatin1String(entry.name))
            return entry.type;
    return PageType::None;
}
