// Fixture makers for archive tests: ZIP and 7z through libarchive's writer or the 7z tool,
// noisy JPEG pages, stub executables.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct FixtureMember {
    QString name;
    QByteArray data;
    bool is_dir = false;
};

// format: "zip" or "7zip"; options: libarchive writer options such as
// "zip:compression=store", "zip:hdrcharset=CP932", "zip:encryption=zipcrypt"; passphrase,
// when not empty, encrypts the members.
bool write_archive_with_libarchive(const QString& path, const QString& format, const QString& options,
                                   const QList<FixtureMember>& members, const QString& passphrase = QString());

QByteArray read_file_bytes(const QString& path);
bool write_file_bytes(const QString& path, const QByteArray& bytes);

// The 7z executable on the search path ("7z", else "7zz"), or empty.
QString seven_zip_tool();
// Runs the 7z tool in working_dir with args; true when it ends with status 0.
bool run_seven_zip(const QStringList& args, const QString& working_dir);
// Writes the members as files under folder (then archived by run_seven_zip).
bool write_tree(const QString& folder, const QList<FixtureMember>& members);

// A JPEG of random noise (about w*h*1.1 bytes at quality 90); seed makes it distinct.
QByteArray noisy_jpeg(int width, int height, quint32 seed);

// Writes an executable shell script at path.
bool write_script(const QString& path, const QString& body);

QString sha256_hex(const QByteArray& data);
