// Writes the fuzzing seeds: the hostile books of the tests and a few sound inputs, one
// folder per harness under the folder given.
#include "support/archive_fixtures.h"
#include "support/catalogue_fixtures.h"
#include "support/hostile_books.h"
#include "support/rar4_writer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds each seed in memory and writes it to a folder named after its harness, creating that
// folder when needed. The output root must be set from the command line before the first seed is
// written, since every path starts with it. The count of files written decides the exit code at
// the end.
QString out_root;
int written = 0;

void seed(const char* harness, const QString& name, const QByteArray& bytes)
{
    // A builder that failed returns no bytes, so its seed is left out and not counted.
    if (bytes.isEmpty())
        return;
    const QString folder = out_root + QLatin1Char('/') + QLatin1String(harness);
    QDir().mkpath(folder);
    if (write_file_bytes(folder + QLatin1Char('/') + name, bytes))
        ++written;
}

QByteArray made_with_libarchive(const QString& format, const QString& options, const QList<FixtureMember>& members)
{
    // The folder is deleted when this function returns, so the archive is read back into memory
    // before that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a"));
    return write_archive_with_libarchive(path, format, options, members) ? read_file_bytes(path) : QByteArray();
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when the application object is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    out_root = QString::fromLocal8Bit(argv[1]);

    const QList<FixtureMember> pages = picture_members({"p1.png", "d/p2.png"});

    // The same picture as in plain.rar, but with a Unix host and octal permission bits in its
    // attributes.
    Rar4Member unix_mode{QStringLiteral("p1.png"), page_picture(1)};
    unix_mode.host_os = 3;
    unix_mode.attributes = 0644;
    seed("fuzz_unrar_library", "plain.rar", write_rar4_archive({{"p1.png", page_picture(1)}, {"d", {}, true}}));
    seed("fuzz_unrar_library", "unix_mode.rar", write_rar4_archive({unix_mode}));
    // The second name holds a line break followed by text shaped like a "Name:" line of the
    // technical listing.
    seed("fuzz_unrar_library", "line_break.rar",
         write_rar4_archive({{"a.png", page_picture(1)}, {"b.png\n        Name: ../../etc/passwd.jpg", page_picture(2)}}));

    const QByteArray block = "        Name: a.jpg\n        Type: File\n        Size: 5\n\n";
    seed("fuzz_rar_listing", "plain.txt", "\nArchive: x.rar\n\n" + block + "        Name: d\n        Type: Directory\n\n");
    // Blank lines split the second member's record, so a forged name and stray "Type:" lines stand
    // apart from it.
    seed("fuzz_rar_listing", "forged.txt",
         block + "        Name: b\n\n        Name: ../../etc/passwd.jpg\n        Type: File\n\n\n        Type: File\n\n");

    seed("fuzz_zip_reader", "plain.zip", made_with_libarchive("zip", "zip:compression=deflate", pages));
    seed("fuzz_zip_reader", "stored.zip", made_with_libarchive("zip", "zip:compression=store", pages));
    // The declared sizes here and in the next seed are 2^40 and 2^61 bytes, far beyond what the
    // file holds.
    seed("fuzz_zip_reader", "zip64_2e40.zip", zip_declaring_huge_member(quint64(1) << 40));
    seed("fuzz_zip_reader", "zip64_2e61.zip", zip_declaring_huge_member(quint64(1) << 61));
    seed("fuzz_zip_reader", "bomb.zip", zip_inflation_bomb(qint64(8) << 20));
    seed("fuzz_zip_reader", "huge_jpeg.zip", hand_made_zip({stored_piece("p1.jpg", jpeg_declaring(16000, 16000))}));

    seed("fuzz_7z_reader", "plain.7z", made_with_libarchive("7zip", QString(), pages));
    seed("fuzz_7z_reader", "stored.7z", made_with_libarchive("7zip", "7zip:compression=store", pages));
    seed("fuzz_7z_reader", "declares_2e40.7z", seven_zip_declaring(quint64(1) << 40));
    // Headers as written, plain and packed, that the header check walks to their file count.
    seed("fuzz_7z_reader", "files_1000_plain.7z", seven_zip_declaring_files(1000, false));
    seed("fuzz_7z_reader", "files_1000_packed.7z", seven_zip_declaring_files(1000, true));
    seed("fuzz_7z_reader", "files_20m_packed.7z", seven_zip_declaring_files(20000000, true));
    // A folder whose name ends like a picture's, with a real picture inside it.
    seed("fuzz_7z_reader", "folder_d_jpg.7z",
         made_with_libarchive("7zip", QString(), {{"d.jpg/", {}, true}, {"d.jpg/inner.png", page_picture(1)}}));

    seed("fuzz_json", "history.json", "{\"/books/a.cbz\": 3, \"/books/\\u00e9.zip\": 12}");
    seed("fuzz_json", "groups.json", "{\"Main\": [\"/books\", \"/comics\"], \"Empty\": []}");
    // 500 arrays nested in one another, to exercise the parser's depth handling.
    seed("fuzz_json", "deep.json", QByteArray(500, '[') + QByteArray(500, ']'));

    // The harness takes the first byte as its selector: 0 means plain text with theme 0. It is
    // built as a QByteArray because a literal starting with a zero byte would convert to an empty
    // one.
    seed("fuzz_text_pages", "plain.txt", QByteArray(1, '\0') + "Line one\nLine two\n\n  Line three  \n" + QByteArray(900, 'x'));
    // Selector 1 has its low bit set, so the rest is read as markdown with theme 0.
    seed("fuzz_text_pages", "markdown.md", "\x01# Title\n\n*one* **two** `three`\n\n- a\n- b\n");
    // Selector 2 means plain text with theme (2 >> 1) % 3 = 1. Each of the 50 spaces becomes a
    // tag, giving 50 nested elements around one word.
    seed("fuzz_text_pages", "markup.txt", "\x02" + QByteArray(50, ' ').replace(' ', "<div>") + "deep" +
                                              QByteArray(50, ' ').replace(' ', "</div>"));

    // The header declares 256 million pixels; the next seed declares only 256.
    seed("fuzz_jpeg", "declares_16000.jpg", jpeg_declaring(16000, 16000));
    seed("fuzz_jpeg", "small.jpg", jpeg_declaring(16, 16));
    seed("fuzz_jpeg", "noise.jpg", noisy_jpeg(24, 16, 7));

    std::printf("%d seeds written under %s\n", written, argv[1]);
    // One written seed is enough for success; 1 means none was written, and 2 above means no
    // folder was given.
    return written > 0 ? 0 : 1;
}
