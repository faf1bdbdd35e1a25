// The page record of an open book and the page list it lives in.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The whole bytes of an archive nested in a book. Every page expanded from the same
// placeholder holds the same buffer; its address is the buffer's identity in pool
// keys and temporary-file records.
using SharedBytes = std::shared_ptr<const QByteArray>;

// What a page record is and where its bytes come from. Each kind has a fixed name
// (page_type_name), the form in which a kind is stored or shown.
enum class PageType {
    None,               // ""; no kind: a record that names nothing
    LocalFile,          // "local_file": a loose file
    RootZip,            // "root_zip": a member of the book file, read as ZIP
    Root7z,             // "root_7z": a member of the book file, read as 7z
    RootRar,            // "root_rar": a member of the book file, read as RAR
    Cli7z,              // "cli_7z": a member of the book file, read by the 7z command line
    NestedPlaceholder,  // "root_rar_nested": an unopened nested ZIP, RAR or 7z archive
    ZipData,            // "zip_data": a member of a nested ZIP held in memory
    RarData,            // "rar_data": a member of a nested RAR held in memory
    SevenZData,         // "7z_data": a member of a nested 7z held in memory
    TextPage,           // "text_page": one page cut from a text file
};

// The fixed name of a kind, and the kind of a name (None for any other name).
QString page_type_name(PageType type);
PageType page_type_from_name(const QString& name);

// One page (image, video or text page) or a placeholder for a nested archive that has
// not been opened yet. Fields a type does not use stay empty, and empty reads as absent.
// Records are values: a copy taken by another thread stays usable whatever the GUI
// thread does to the list afterwards.
struct PageNode {
    QString display_name;
    PageType type = PageType::None;
    QString file_path;
    QString internal_path;
    QStringList hierarchy;
    QByteArray cached_bytes;
    QString sub_ext;
    bool is_unextracted = false;
    SharedBytes raw_bytes_source;
    QString page_text;
    bool is_markdown = false;
    bool is_temp_file = false;
    QString temp_file_path;
    // Placeholder only: the page type of the book archive as the scanner read it
    // (RootZip, Root7z, RootRar), so the nested member is read by the format the book
    // really has, whatever its name says; None when not known.
    PageType container_type = PageType::None;
    // Placeholder only: the nested member's size as the book archive declares it; -1 when
    // it declares none.
    qint64 member_size = -1;

    bool has_raw_bytes() const { return raw_bytes_source && !raw_bytes_source->isEmpty(); }
};

using PageList = QList<PageNode>;
