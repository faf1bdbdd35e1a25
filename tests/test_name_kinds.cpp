// Tests of the name classifier (extension rule and kinds), the page-kind names, and the
// readers of names that must all follow the one rule.
#include <QTest>

#include "browser/file_listing.h"
#include "catalogue/archive_load_worker.h"
#include "catalogue/archive_tools.h"
#include "catalogue/page_extensions.h"
#include "catalogue/page_kinds.h"
#include "catalogue/page_node.h"
#include "catalogue/text_pages.h"

// Holds the name classifier to one table and then asks the other readers of names to agree with it
// on the same rows. A name is reduced to its extension, the extension to a kind, and the file
// list, text cutter, 7z listing, format detection and page predicates must each draw the same
// conclusion. Further tests pin the extension lookup, the list of page extensions and the text
// names of page types in both directions. The two enums are declared as meta-types because the
// tables store them in typed columns.
Q_DECLARE_METATYPE(NameKind)
Q_DECLARE_METATYPE(PageType)

class TestNameKinds : public QObject {
    Q_OBJECT

private slots:
    void names_data();
    void names();
    // Sharing the table means that a row added for the classifier also tests the readers.
    void readers_of_names_agree_data() { names_data(); }
    void readers_of_names_agree();
    void extension_kinds_data();
    void extension_kinds();
    void page_extensions_are_the_page_kinds();
    void page_type_names_data();
    void page_type_names();
};

// The extension runs from the last dot of the last path part, in lower case, with both slash and
// backslash ending a folder. A dot that opens the name does not start an extension, and neither
// does one with nothing after it.
void TestNameKinds::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<NameKind>("kind");
    QTest::newRow("image, upper case, in folders") << "a/b/Scan.JPG" << ".jpg" << NameKind::Image;
    QTest::newRow("image jpeg") << "p.jpeg" << ".jpeg" << NameKind::Image;
    QTest::newRow("image tiff") << "p.TIFF" << ".tiff" << NameKind::Image;
    QTest::newRow("image avif") << "x.avif" << ".avif" << NameKind::Image;
    QTest::newRow("video") << "v.WebM" << ".webm" << NameKind::Video;
    QTest::newRow("video mkv") << "clip.mkv" << ".mkv" << NameKind::Video;
    QTest::newRow("plain text") << "/books/notes.txt" << ".txt" << NameKind::PlainText;
    QTest::newRow("markdown") << "/books/README.MD" << ".md" << NameKind::Markdown;
    QTest::newRow("zip") << "a.zip" << ".zip" << NameKind::Zip;
    QTest::newRow("cbz") << "Book.CBZ" << ".cbz" << NameKind::Zip;
    QTest::newRow("rar") << "a.RAR" << ".rar" << NameKind::Rar;
    QTest::newRow("cbr") << "book2.cbr" << ".cbr" << NameKind::Rar;
    QTest::newRow("7z") << "inner.7z" << ".7z" << NameKind::SevenZip;
    QTest::newRow("cb7") << "book3.cb7" << ".cb7" << NameKind::SevenZip;
    QTest::newRow("epub") << "novel.epub" << ".epub" << NameKind::Epub;
    QTest::newRow("unknown") << "doc.pdf" << ".pdf" << NameKind::Other;
    QTest::newRow("last dot counts") << "x.tar.7z" << ".7z" << NameKind::SevenZip;
    QTest::newRow("last extension counts") << "/b/a.txt.md" << ".md" << NameKind::Markdown;
    QTest::newRow("no extension") << "folder" << "" << NameKind::Other;
    QTest::newRow("empty") << "" << "" << NameKind::Other;
    QTest::newRow("only a dot") << "." << "" << NameKind::Other;
    QTest::newRow("dot-file") << ".jpg" << "" << NameKind::Other;
    QTest::newRow("dot-file named like a book") << ".cbz" << "" << NameKind::Other;
    QTest::newRow("dot-file in a folder") << "/b/.txt" << "" << NameKind::Other;
    QTest::newRow("dot-file with an extension") << ".cover.png" << ".png" << NameKind::Image;
    QTest::newRow("leading dots then extension") << "..x.png" << ".png" << NameKind::Image;
    // The last dot is at position 1, not at the start, so this counts as an extension, unlike the
    // single-dot name .jpg.
    QTest::newRow("two leading dots") << "..png" << ".png" << NameKind::Image;
    QTest::newRow("trailing dot") << "page.jpg." << "" << NameKind::Other;
    // The only dot lies before the slash; searching the whole path would wrongly give .0/page.
    QTest::newRow("dot in folder name") << "v1.0/page" << "" << NameKind::Other;
    QTest::newRow("extension-like folder") << "/b/x.md/file" << "" << NameKind::Other;
    QTest::newRow("dot in folder, extension in name") << "/books/v1.2/p.png" << ".png" << NameKind::Image;
    QTest::newRow("backslash folder") << "dir.x\\page" << "" << NameKind::Other;
    QTest::newRow("backslash folder, extension in name") << "dir\\Page.PNG" << ".png" << NameKind::Image;
    QTest::newRow("dot-file after a backslash") << "dir\\.txt" << "" << NameKind::Other;
    // Display names are not file names. The part after the slash still has a dot, so all that
    // follows it becomes an extension no kind knows, and the row is Other.
    QTest::newRow("placeholder display name") << "Book.zip / inner.cbz [Nested Archive]" << ".cbz [nested archive]"
                                              << NameKind::Other;
    // The slash in 1/3 cuts the name, leaving a last part of 3] with no dot at all.
    QTest::newRow("text page display name") << "notes.txt [Page 1/3]" << "" << NameKind::Other;
}

void TestNameKinds::names()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(NameKind, kind);
    QCOMPARE(name_extension(name), extension);
    QCOMPARE(name_kind(name), kind);
}

// Every place that reads a kind from a name (the file list, the text cutter, the 7z
// command-line listing, the book-format fallback, the page predicates) gives what the
// table gives, edge cases included.
void TestNameKinds::readers_of_names_agree()
{
    QFETCH(QString, name);
    QFETCH(NameKind, kind);

    const std::optional<EntryKind> listed = file_kind_for_name(name);
    const bool archive_row = kind == NameKind::Zip || kind == NameKind::Rar || kind == NameKind::SevenZip ||
                             kind == NameKind::Epub;
    // An unlisted name gives an empty optional, which compares unequal to every entry kind, so the
    // four checks below are all false for Other.
    QCOMPARE(listed.has_value(), kind != NameKind::Other);
    QCOMPARE(listed == EntryKind::Archive, archive_row);
    QCOMPARE(listed == EntryKind::Video, kind == NameKind::Video);
    QCOMPARE(listed == EntryKind::Image, kind == NameKind::Image);
    QCOMPARE(listed == EntryKind::Text, is_text_kind(kind));

    const TextFileKind text = text_file_kind(name);
    QCOMPARE(text == TextFileKind::Plain, kind == NameKind::PlainText);
    QCOMPARE(text == TextFileKind::Markdown, kind == NameKind::Markdown);

    // Builds a listing with a single file record, so the result holds one path if the name passes
    // the extension filter and none if it does not.
    const QStringList from_listing =
        page_paths_from_7z_listing(QStringLiteral("Path = ") + name + QStringLiteral("\nFolder = -\n"),
                                   page_extensions());
    QCOMPARE(from_listing.size() == 1, is_page_kind(kind));

    // Empty data leaves the name as the only evidence. An epub name must not be reported as Zip
    // here, since its kind is Epub.
    const ArchiveFormat format = detect_archive_format(QByteArray(), name);
    QCOMPARE(format == ArchiveFormat::Zip, kind == NameKind::Zip);
    QCOMPARE(format == ArchiveFormat::Rar, kind == NameKind::Rar);
    QCOMPARE(format == ArchiveFormat::SevenZip, kind == NameKind::SevenZip);

    QCOMPARE(is_video_name(name), kind == NameKind::Video);
    // The two predicates read different fields: a loose file is judged by file_path, an archive
    // member by internal_path, and the page type has to match the case.
    PageNode loose;
    loose.type = PageType::LocalFile;
    loose.file_path = name;
    QCOMPARE(is_loose_text_file(loose), is_text_kind(kind));
    PageNode member;
    member.type = PageType::RootZip;
    member.internal_path = name;
    QCOMPARE(is_text_member(member), is_text_kind(kind));
}

void TestNameKinds::extension_kinds_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<NameKind>("kind");
    QTest::newRow("lower case") << ".cb7" << NameKind::SevenZip;
    QTest::newRow("upper case") << ".CB7" << NameKind::SevenZip;
    QTest::newRow("zip") << ".cbz" << NameKind::Zip;
    QTest::newRow("rar") << ".rar" << NameKind::Rar;
    // The lookup takes an extension with its dot and nothing else; a bare cbz or a whole file name
    // is Other, so callers must cut the extension out first.
    QTest::newRow("without its dot") << "cbz" << NameKind::Other;
    QTest::newRow("empty") << "" << NameKind::Other;
    QTest::newRow("a whole name") << "a.cbz" << NameKind::Other;
}

void TestNameKinds::extension_kinds()
{
    QFETCH(QString, extension);
    QFETCH(NameKind, kind);
    QCOMPARE(extension_kind(extension), kind);
    // The separate 7z check must agree with the lookup, upper case included.
    QCOMPARE(is_7z_sub_ext(extension), kind == NameKind::SevenZip);
}

void TestNameKinds::page_extensions_are_the_page_kinds()
{
    // Entries must be lower case with a leading dot, the form name_extension gives, or a plain
    // contains lookup would miss them.
    for (const QString& ext : page_extensions()) {
        QVERIFY2(ext == ext.toLower() && ext.startsWith(QLatin1Char('.')), qPrintable(ext));
        QVERIFY2(is_page_kind(extension_kind(ext)), qPrintable(ext));
    }
    // The loop above cannot notice a missing extension, so the required ones are named here.
    for (const char* ext : {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".avif", ".tiff", ".mp4", ".m4v",
                            ".mov", ".avi", ".webm", ".mkv", ".txt", ".md"})
        QVERIFY2(page_extensions().contains(QLatin1String(ext)), ext);
    // Archives are containers of pages, not pages themselves, and must stay off the list.
    for (const char* ext : {".zip", ".cbz", ".rar", ".cbr", ".7z", ".cb7", ".epub", ".pdf"})
        QVERIFY2(!page_extensions().contains(QLatin1String(ext)), ext);
}

void TestNameKinds::page_type_names_data()
{
    QTest::addColumn<PageType>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << PageType::None << "";
    QTest::newRow("local file") << PageType::LocalFile << "local_file";
    QTest::newRow("root zip") << PageType::RootZip << "root_zip";
    QTest::newRow("root 7z") << PageType::Root7z << "root_7z";
    QTest::newRow("root rar") << PageType::RootRar << "root_rar";
    QTest::newRow("7z command line") << PageType::Cli7z << "cli_7z";
    // The text differs from the enum name here, so it cannot be derived from it and must be kept
    // as a pair.
    QTest::newRow("nested placeholder") << PageType::NestedPlaceholder << "root_rar_nested";
    QTest::newRow("zip data") << PageType::ZipData << "zip_data";
    QTest::newRow("rar data") << PageType::RarData << "rar_data";
    QTest::newRow("7z data") << PageType::SevenZData << "7z_data";
    QTest::newRow("text page") << PageType::TextPage << "text_page";
}

void TestNameKinds::page_type_names()
{
    QFETCH(PageType, type);
    QFETCH(QString, name);
    QCOMPARE(page_type_name(type), name);
    QCOMPARE(page_type_from_name(name), type);
    // An unknown name must fall back to None. For root_zip this tries ROOT_ZIPx; for the empty
    // name of None it tries a lone x.
    QCOMPARE(page_type_from_name(name.toUpper() + QLatin1Char('x')), PageType::None);
}

QTEST_APPLESS_MAIN(TestNameKinds)
#include "test_name_kinds.moc"
