// PageBytesReader: dispatch by page type.
#include "pipeline/page_bytes.h"

#include <QFile>

QByteArray PageBytesReader::extract_bytes_from_node(const PageNode& node)
{
    if (!node.cached_bytes.isEmpty())
        return node.cached_bytes;
    if (node.type == PageType::LocalFile) {
        QFile f(node.file_path);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return {};
}

void PageBytesReader::clear_archive_handle_pool() {}
