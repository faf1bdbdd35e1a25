// Tests of the middle list's rules without a window: families, names left out, parent paths, sorting.
#include <QTemporaryDir>
#include <QtTest>

#include "browser/file_listing.h"
#include "catalogue/page_extensions.h"
#include "support/browser_fixtures.h"

namespace {

// Reduces entries to their names in the order given, so a sort result can be compared as one
// string list and a failure points at the first name out of place.
QStringList names_of(const QList<MiddleListEntry>& entries)
{
    QStringList names;
    for (const MiddleListEntry& e : entries)
        names.append(e.name);
    return names;
}

// The folders of the fixture in the order the file system returned them.
QStringList folders_in_listing_order(const QList<MiddleListEntry>& listed)
{
    QStringList folders;
    for (const MiddleListEntry& e : listed)
        if (e.is_dir)
            folders.append(e.name);
    return folders;
}

// Takes the list by value, so the caller's copy keeps its order; the data functions go on using
// the ascending list after passing it here.
QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs each "_data" slot before its
// namesake, which then runs once per row. The listing, sorting and routing tests each build the
// same fixture in their own subfolder, list it, and check the result against fixed names.
class TestBrowserListing : public QObject {
    Q_OBJECT

private slots:
    void suffix_rule_data();
    void suffix_rule();
    void parent_folder_data();
    void parent_folder();
    void listing_keeps_families_and_skips_the_rest();
    void sort_axes_data();
    void sort_axes();
    void date_ties_keep_listing_order();
    void open_routes();

private:
    // Shared by all the tests, hence the separate subfolders "listing", "sort", "dates" and
    // "routes". The directory and its contents are removed when the test object is destroyed.
    QTemporaryDir tmp;
};

void TestBrowserListing::suffix_rule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("kind");  // -1: no family
    QTest::newRow("archive upper case") << "Book.CBZ" << ".cbz" << int(EntryKind::Archive);
    QTest::newRow("epub") << "a.epub" << ".epub" << int(EntryKind::Archive);
    QTest::newRow("last dot counts") << "x.tar.7z" << ".7z" << int(EntryKind::Archive);
    QTest::newRow("video") << "v.WebM" << ".webm" << int(EntryKind::Video);
    QTest::newRow("text") << "n.md" << ".md" << int(EntryKind::Text);
    QTest::newRow("image") << "p.TIFF" << ".tiff" << int(EntryKind::Image);
    // The suffix and the family are separate answers: ".pdf" is still returned as a suffix
    // although no family claims it.
    QTest::newRow("unknown") << "doc.pdf" << ".pdf" << -1;
    QTest::newRow("no dot") << "noext" << "" << -1;
    // A dot at the very start or the very end yields no suffix, so ".jpg" is not taken for an
    // image.
    QTest::newRow("dot first") << ".jpg" << "" << -1;
    QTest::newRow("dot last") << "trailing." << "" << -1;
}

void TestBrowserListing::suffix_rule()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QFETCH(int, kind);
    QCOMPARE(name_extension(name), suffix);
    const std::optional<EntryKind> got = file_kind_for_name(name);
    // Folds the empty optional into -1, so that one int column can hold both a family and "none".
    QCOMPARE(got ? int(*got) : -1, kind);
}

void TestBrowserListing::parent_folder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("parent");
    QTest::newRow("root") << "/" << "";
    QTest::newRow("top level") << "/Books" << "/";
    QTest::newRow("nested") << "/Books/Sub" << "/Books";
    // A trailing separator must not count as a level of its own: "/Books/Sub/" gives "/Books", not
    // "/Books/Sub".
    QTest::newRow("trailing separator") << "/Books/Sub/" << "/Books";
    QTest::newRow("relative single") << "Books" << "";
}

void TestBrowserListing::parent_folder()
{
    QFETCH(QString, folder);
    QFETCH(QString, parent);
    QCOMPARE(parent_folder_path(folder), parent);
}

void TestBrowserListing::listing_keeps_families_and_skips_the_rest()
{
    const QString folder = make_listing_fixture(tmp.path() + QStringLiteral("/listing"));
    QList<MiddleListEntry> entries = list_folder_entries(folder);
    // The file system's order is not fixed, so the entries are sorted before being compared with a
    // fixed list.
    sort_middle_entries(entries, SortAxis::Name, false);
    // Dot entries, both Thumbs.db spellings, the unknown suffixes and the dangling link are
    // gone; the dangling link does not end the listing.
    QCOMPARE(names_of(entries), listing_fixture_names_by_name());

    QStringList rows;
    for (const MiddleListEntry& e : entries) {
        rows.append(middle_row_text(e));
        // The path is the listed folder plus the name, even for "link_to_sub", whose link is not
        // resolved to its target.
        QCOMPARE(e.path, folder + QLatin1Char('/') + e.name);
        // This holds for folders too: "vol1.zip" is a folder, yet its ext is ".zip". The rows
        // below show that it still gets the folder sign.
        QCOMPARE(e.ext, name_extension(e.name));
        if (e.is_dir)
            QCOMPARE(e.size, 0);
    }
    const QStringList expected{
        QStringLiteral("📦 book2.CBR"),  QStringLiteral("📦 book3.cb7"),   QStringLiteral("📦 book.cbz"),
        QStringLiteral("🎬 clip.mp4"),   QStringLiteral("📁 link_to_sub"), QStringLiteral("📄 notes.txt"),
        QStringLiteral("📦 novel.epub"), QStringLiteral("🖼️ page2.jpg"),   QStringLiteral("🖼️ Page10.jpg"),
        QStringLiteral("🖼️ page11.png"), QStringLiteral("📄 readme.md"),   QStringLiteral("📁 sub"),
        QStringLiteral("📁 vol1.zip")};
    QCOMPARE(rows, expected);
    // Spells out the code points because U+FE0F is invisible in the literals above and easily lost
    // in editing. The trailing space belongs to the sign.
    QCOMPARE(row_sign(EntryKind::Image), QString::fromUtf16(u"\U0001F5BC\uFE0F "));

    // An unreadable or missing folder lists nothing.
    QVERIFY(list_folder_entries(folder + QStringLiteral("/missing")).isEmpty());
}

void TestBrowserListing::sort_axes_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected");  // "<folders>" stands for the folders in listing order

    const QStringList by_name = listing_fixture_names_by_name();
    QTest::newRow("name ascending") << int(SortAxis::Name) << false << by_name;
    QTest::newRow("name descending") << int(SortAxis::Name) << true << reversed(by_name);

    // Families come in the order folder, archive, video, text, image, and by name within each.
    // Names ignore case and compare numbers by value, so "page2.jpg" precedes "Page10.jpg".
    // Descending reverses the whole list, names included.
    const QStringList type_ascending{
        "link_to_sub", "sub", "vol1.zip", "book2.CBR", "book3.cb7", "book.cbz", "novel.epub", "clip.mp4",
        "notes.txt", "readme.md", "page2.jpg", "Page10.jpg", "page11.png"};
    QTest::newRow("type ascending") << int(SortAxis::Type) << false << type_ascending;
    QTest::newRow("type descending") << int(SortAxis::Type) << true << reversed(type_ascending);

    const QStringList files_by_size{"book.cbz", "book2.CBR", "book3.cb7", "novel.epub", "clip.mp4",
                                    "notes.txt", "readme.md", "page2.jpg", "Page10.jpg", "page11.png"};
    QTest::newRow("size ascending") << int(SortAxis::Size) << false << (QStringList{"<folders>"} + files_by_size);
    // Folders all have size 0 and tie, so descending moves them to the end but does not reverse
    // them among themselves. That is why the placeholder is added after the reversal.
    QTest::newRow("size descending") << int(SortAxis::Size) << true << (reversed(files_by_size) + QStringList{"<folders>"});

    // An index that matches no axis, here 7, falls back to sorting by name.
    QTest::newRow("unknown index is name") << 7 << false << by_name;
}

void TestBrowserListing::sort_axes()
{
    QFETCH(int, axis);
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);
    // Runs once per data row on the same path, so the fixture builder has to cope with a folder
    // that already exists.
    const QString folder = make_listing_fixture(tmp.path() + QStringLiteral("/sort"));
    const QList<MiddleListEntry> listed = list_folder_entries(folder);
    const qsizetype at = expected.indexOf(QStringLiteral("<folders>"));
    // Replaces the placeholder with the real folders, keeping their listing order. With ten files,
    // "at" is 0 for ascending and 10 for descending; rows without the placeholder give -1 and stay
    // as they are. Only this row's local copy of the list changes.
    if (at >= 0) {
        expected.removeAt(at);
        const QStringList folders = folders_in_listing_order(listed);
        for (qsizetype i = 0; i < folders.size(); ++i)
            expected.insert(at + i, folders.at(i));
    }
    QList<MiddleListEntry> entries = listed;
    sort_middle_entries(entries, sort_axis_from_index(axis), descending);
    QCOMPARE(names_of(entries), expected);
}

void TestBrowserListing::date_ties_keep_listing_order()
{
    const QString folder = make_listing_fixture(tmp.path() + QStringLiteral("/dates"));
    const QList<MiddleListEntry> listed = list_folder_entries(folder);
    // "link_to_sub" follows its link and so has the time of "sub": the two tie.
    QStringList tied;
    for (const MiddleListEntry& e : listed)
        if (e.name == QLatin1String("sub") || e.name == QLatin1String("link_to_sub"))
            tied.append(e.name);
    QCOMPARE(tied.size(), 2);

    QStringList ascending{"book2.CBR", "book3.cb7", "book.cbz", "clip.mp4", "notes.txt", "novel.epub",
                          "page2.jpg", "Page10.jpg", "page11.png", "readme.md", "vol1.zip"};
    // Index 10 is "vol1.zip". Inserting the second tied name first and then the first one at the
    // same index leaves them in listing order at 10 and 11, with "vol1.zip" pushed to 12.
    ascending.insert(10, tied.at(1));
    ascending.insert(10, tied.at(0));
    QList<MiddleListEntry> entries = listed;
    sort_middle_entries(entries, SortAxis::Date, false);
    QCOMPARE(names_of(entries), ascending);

    QStringList descending = reversed(ascending);
    // Reversal also flips the tied pair: "vol1.zip" is at 0, tied.at(1) at 1 and tied.at(0) at 2.
    // Swapping 1 and 2 restores listing order.
    const qsizetype first_tied = descending.indexOf(tied.at(1));
    descending.swapItemsAt(first_tied, first_tied + 1);  // the tie keeps listing order here too
    // Starts again from the unsorted listing, so the descending result does not depend on the
    // ascending sort before it.
    entries = listed;
    sort_middle_entries(entries, SortAxis::Date, true);
    QCOMPARE(names_of(entries), descending);
}

void TestBrowserListing::open_routes()
{
    const QString folder = make_listing_fixture(tmp.path() + QStringLiteral("/routes"));
    auto route = [&](const char* name) { return open_route_for(folder + QLatin1Char('/') + QString::fromLatin1(name)); };
    // Being a folder outranks the archive suffix: "vol1.zip" is opened as a folder, not as a book.
    QCOMPARE(route("vol1.zip"), OpenRoute::Folder);
    QCOMPARE(route("book2.CBR"), OpenRoute::Book);
    QCOMPARE(route("novel.epub"), OpenRoute::Book);
    QCOMPARE(route("Page10.jpg"), OpenRoute::Direct);
    QCOMPARE(route("clip.mp4"), OpenRoute::Direct);
    QCOMPARE(route("readme.md"), OpenRoute::Direct);
    QCOMPARE(route("doc.pdf"), OpenRoute::Nothing);
    // The suffix alone is not enough: the name looks like an image, but the link's target does not
    // exist, so there is nothing to open.
    QCOMPARE(route("dangling.jpg"), OpenRoute::Nothing);
    QCOMPARE(open_route_for(QString()), OpenRoute::Nothing);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBrowserListing)
#include "test_browser_listing.moc"
