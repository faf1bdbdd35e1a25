// Writes RAR 4 archives with stored (uncompressed) members, for fixtures.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct Rar4Member {
    QString name;        // "/" or "\" separated; stored with "\" as RAR 4 does
    QByteArray data;
    bool is_dir = false;
    QByteArray raw_name;  // when set, stored as is (legacy code page names) instead of name
    // Host system and attributes as stored; by default a Windows host with the folder or
    // archive attribute. A Unix host stores a mode (3, with its st_mode bits).
    int host_os = 2;
    std::optional<quint32> attributes;
};

// The bytes of a RAR 4 archive: marker block, archive header, one file header with its
// data per member, end block. Names outside ASCII are stored as Unicode names.
QByteArray write_rar4_archive(const QList<Rar4Member>& members);
bool write_rar4_file(const QString& path, const QList<Rar4Member>& members);

quint32 crc32_of(const QByteArray& data);
