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

// One page (image, video or text page) or a placeholder for a nested archive that has
// not been opened yet. Fields a type does not use stay empty, and empty reads as absent.
// Records are values: a copy taken by another thread stays usable whatever the GUI
// thread does to the list afterwards.
struct PageNode {
    QString display_name;
    QString type;  // one of the ten PageType strings below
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
    // ("root_zip", "root_7z", "root_rar"), so the nested member is read by the format the
    // book really has, whatever its name says.
    QString container_type;
    // Placeholder only: the nested member's size as the book archive declares it; -1 when
    // it declares none.
    qint64 member_size = -1;

    bool has_raw_bytes() const { return raw_bytes_source && !raw_bytes_source->isEmpty(); }
};

namespace PageType {
inline const QString LocalFile = QStringLiteral("local_file");
inline const QString RootZip = QStringLiteral("root_zip");
inline const QString Root7z = QStringLiteral("root_7z");
inline const QString RootRar = QStringLiteral("root_rar");
inline const QString Cli7z = QStringLiteral("cli_7z");
inline const QString RootRarNested = QStringLiteral("root_rar_nested");
inline const QString ZipData = QStringLiteral("zip_data");
inline const QString RarData = QStringLiteral("rar_data");
inline const QString SevenZData = QStringLiteral("7z_data");
inline const QString TextPage = QStringLiteral("text_page");
}  // namespace PageType

using PageList = QList<PageNode>;
