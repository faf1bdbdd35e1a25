// Page bytes for every kind of page record, with per-thread pooled archive readers.
#pragma once

#include <QByteArray>

#include "catalogue/page_node.h"

class PageBytesReader {
public:
    QByteArray extract_bytes_from_node(const PageNode& node);
    void clear_archive_handle_pool();
};
