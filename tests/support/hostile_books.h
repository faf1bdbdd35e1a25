// Hostile and damaged books made byte by byte: members declaring sizes they do not hold,
// an inflation bomb, pictures declaring huge dimensions, RAR names and modes that listings
// trip over. Shared by the tests and the fuzzing seed maker.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One member of a hand-made ZIP. `stored` is the member's data as it lies in the archive
// (raw deflate when `deflated`); the sizes and CRC the directory declares default to the
// true ones. A declared size of 0xFFFFFFFF or more is written as a ZIP64 extra field.
struct ZipPiece {
    QString name;
    QByteArray stored;
    bool deflated = false;
    quint64 declared_size = 0;  // uncompressed size in the directory
    quint32 crc = 0;
};

// A ZIP of the pieces, local headers then the central directory.
QByteArray hand_made_zip(const QList<ZipPiece>& pieces);
// A stored piece holding data, its sizes and CRC true.
ZipPiece stored_piece(const QString& name, const QByteArray& data);

// Raw deflate data that inflates to `zeros` zero bytes, made from one compressed block
// repeated, so a bomb of gigabytes costs the maker no more than its compressed size.
QByteArray deflated_zeros(qint64 zeros);

// A ZIP with a good page "p1.png" and "p2.jpg", whose directory declares `declared` bytes
// (through ZIP64) while the member holds a small deflated picture.
QByteArray zip_declaring_huge_member(quint64 declared);
// A ZIP with a good page "p1.png" and "bomb.jpg", declared as 705 bytes, that inflates to
// `inflated` bytes.
QByteArray zip_inflation_bomb(qint64 inflated);

// A ZIP with a good page "p1.png" and `count` members "z1.jpg"... of `each` zero bytes,
// deflated, their sizes and CRCs true: every one inflates exactly as it declares.
QByteArray zip_of_zero_members(int count, qint64 each);

// A baseline JPEG whose frame header declares width x height, over a few lines of real
// data (the rest is missing).
QByteArray jpeg_declaring(int width, int height);

// A 7z archive (uncompressed header) with one stored member "p1.jpg" whose unpacked size
// reads `declared`; empty when the archive cannot be made.
QByteArray seven_zip_declaring(quint64 declared);


// A 7z archive whose header declares `files` files, every one empty (no data, no name):
// bit fields of empty streams and empty files. With `compressed_header` the header is
// LZMA-packed behind an encoded header, so even 100 million files take a few kilobytes;
// otherwise it lies as written (a quarter byte per file). A packed header's coder declares
// `dictionary` bytes of dictionary when that is not 0 (the data decodes all the same).
QByteArray seven_zip_declaring_files(quint64 files, bool compressed_header, quint32 dictionary = 0);
