// Tests of text decoding, paging and the text-page records of a file.
#include "catalogue/text_pages.h"

#include <QtTest>

namespace {
// Checks how text becomes pages: decoding bytes, recognising text files by name, splitting text
// into pages and building one page record per piece. The first three are tables of input and
// expected result, while the record tests compare against the paging function itself. The helpers
// here build strings of a known length, because most paging rows sit exactly on a limit or one
// character past it. The tests share no state.
QString line(qsizetype n, QChar c = QLatin1Char('a')) { return QString(n, c); }
// Each smiley is one character but two UTF-16 units, so smileys(400) has a size() of 800. That
// shows which of the two the paging counts.
QString smileys(int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringView(u"\U0001F600").toString();
    return s;
}
}  // namespace

// Each slot ending in _data fills the table for the slot of the same name, which Qt runs once per
// row.
class TestTextPages : public QObject {
    Q_OBJECT

private slots:
    void paginate_data();
    void paginate();
    void decode_data();
    void decode();
    void file_kind_data();
    void file_kind();
    void page_nodes_for_a_file();
    void no_page_nodes();
};

// The expected pages follow from a few rules: lines are trimmed and blank ones dropped, the rest
// are joined by an empty line, and a new page begins when the next line would pass max_chars.
void TestTextPages::paginate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max_chars");
    QTest::addColumn<QStringList>("expected");

    const QString nl = QStringLiteral("\n");
    const QString sep = QStringLiteral("\n\n");
    // No text gives no pages, not one empty page.
    QTest::newRow("empty") << QString() << 800 << QStringList{};
    QTest::newRow("white space only") << QStringLiteral("  \t\n\n \r\n\t") << 800 << QStringList{};
    QTest::newRow("exactly the limit") << line(800) << 800 << QStringList{line(800)};
    // The limit decides when a new page starts; it does not cut a line. At 800 a line is broken
    // only beyond 1600 characters.
    QTest::newRow("long line stays whole") << line(1600) << 800 << QStringList{line(1600)};
    // Past the hard bound a line is broken: at the limit when it has no white space,
    // after a space in the second half of the piece when it has one, never inside an
    // astral character; the last short piece joins the next line as any paragraph would.
    QTest::newRow("unbroken line past the bound")
        << line(3500) + nl + line(10, 'b') << 800 << QStringList{line(1600), line(1600), line(300) + sep + line(10, 'b')};
    // 1200 + 1 + 1000 = 2201 characters are over 1600. The space lies between 800 and 1600, so the
    // cut comes after it and trimming removes it.
    QTest::newRow("long line breaks at a space")
        << line(1200) + QStringLiteral(" ") + line(1000, 'b') << 800 << QStringList{line(1200), line(1000, 'b')};
    // The space at index 100 is too early, so the piece is filled up to 1600: 100 + 1 + 1499. That
    // leaves 2000 - 1499 = 501.
    QTest::newRow("space in the first half does not count")
        << line(100) + QStringLiteral(" ") + line(2000, 'b') << 800
        << QStringList{line(100) + QStringLiteral(" ") + line(1499, 'b'), line(501, 'b')};
    // The cut falls after 1600 characters, which is 3200 UTF-16 units.
    QTest::newRow("astral characters are broken whole")
        << smileys(1700) << 800 << QStringList{smileys(1600), smileys(100)};
    // So 1600 is not a fixed bound: it must never be lower than the limit itself.
    QTest::newRow("the bound follows a larger limit") << line(3000) << 3000 << QStringList{line(3000)};
    // 400 + 400 is exactly 800. The page string is 802 long because the separator is not counted.
    QTest::newRow("400 + 400 share a page") << line(400) + nl + line(400, 'b') << 800
                                            << QStringList{line(400) + sep + line(400, 'b')};
    QTest::newRow("400 + 401 split") << line(400) + nl + line(401, 'b') << 800
                                     << QStringList{line(400), line(401, 'b')};
    // Neither 10 + 1000 nor 1000 + 10 fits into 800, so the short lines cannot join the long one.
    QTest::newRow("long line alone in the middle")
        << line(10) + nl + line(1000, 'b') + nl + line(10, 'c') << 800
        << QStringList{line(10), line(1000, 'b'), line(10, 'c')};
    QTest::newRow("CRLF and blank lines") << QStringLiteral("a\r\n\r\nb") << 800 << QStringList{"a\n\nb"};
    // The CR at the end is trimmed as white space, the one inside the line is kept.
    QTest::newRow("lone CR is not a line break") << QStringLiteral("a\rb\r") << 800 << QStringList{"a\rb"};
    // Unicode spaces are trimmed like ASCII ones, and so is a line separator at the end of a line.
    QTest::newRow("ideographic indent")
        << QStringView(u"\u3000\u3000本文\u3000\n\u00A0x\u2028\n\u2003y\u205F").toString() << 800
        << QStringList{QStringView(u"本文\n\nx\n\ny").toString()};
    // A line holding only this character is therefore not blank and stays as a paragraph.
    QTest::newRow("zero-width space is not white space")
        << QStringView(u"\u200B\n \u200B ").toString() << 800 << QStringList{QStringView(u"\u200B\n\n\u200B").toString()};
    QTest::newRow("BOM stays") << QStringView(u"\uFEFFabc\n  def").toString() << 800
                               << QStringList{QStringView(u"\uFEFFabc\n\ndef").toString()};
    // 800 characters, though 1200 UTF-16 units: counting units would split this page.
    QTest::newRow("astral characters count once")
        << smileys(400) + nl + line(400) << 800 << QStringList{smileys(400) + sep + line(400)};
    QTest::newRow("astral characters over the limit")
        << smileys(401) + nl + line(400) << 800 << QStringList{smileys(401), line(400)};
    QTest::newRow("separators do not count") << QStringLiteral("ab\ncd\nef") << 4
                                             << QStringList{"ab\n\ncd", "ef"};
}

void TestTextPages::paginate() {
    QFETCH(QString, text);
    QFETCH(int, max_chars);
    QFETCH(QStringList, expected);
    QCOMPARE(paginate_text(text, max_chars), expected);
    // Text is blank exactly when it gives no pages, so the two functions must agree on what white
    // space is.
    QCOMPARE(is_blank_text(text), expected.isEmpty());
}

void TestTextPages::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // One sequence of each length, from one byte to four.
    QTest::newRow("valid") << QByteArray("h\xc3\xa9 \xe6\xbc\xab \xf0\x9f\x98\x80")
                           << QStringView(u"h\u00E9 \u6F2B \U0001F600").toString();
    QTest::newRow("BOM kept") << QByteArray("\xef\xbb\xbf" "a") << QStringView(u"\uFEFFa").toString();
    // The literal is split because a hex escape takes in every hex digit after it: "\xffb" would
    // be one escape.
    QTest::newRow("invalid byte") << QByteArray("a\xff" "b") << QStringLiteral("ab");
    // The third byte is missing. Only the two bytes of the broken sequence go; the "a" that ended
    // it is kept.
    QTest::newRow("cut sequence keeps next byte") << QByteArray("\xe6\xbc" "a") << QStringLiteral("a");
    QTest::newRow("cut sequence then valid one")
        << QByteArray("\xf0\x9f\x98\xe6\xbc\xab") << QStringView(u"\u6F2B").toString();
    // These bytes would spell "/" in two bytes instead of one, which UTF-8 forbids.
    QTest::newRow("overlong 2-byte") << QByteArray("\xc0\xaf" "x") << QStringLiteral("x");
    QTest::newRow("overlong 3-byte") << QByteArray("\xe0\x80\xaf") << QString();
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80" "z") << QStringLiteral("z");
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString();
    QTest::newRow("stray continuations") << QByteArray("\x80\x80x") << QStringLiteral("x");
    QTest::newRow("cut at the end") << QByteArray("a\xf0\x9f\x98") << QStringLiteral("a");
    // The size is given because the literal holds a NUL, where QByteArray would otherwise stop.
    // The lead byte is dropped and the NUL stays.
    QTest::newRow("NUL kept") << QByteArray("\xc2\x00", 2) << QString(QChar(0));
}

void TestTextPages::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(decode_utf8_dropping_invalid(bytes), expected);
}

void TestTextPages::file_kind_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("txt") << "/books/notes.txt" << int(TextFileKind::Plain);
    QTest::newRow("upper-case TXT") << "/books/a.TXT" << int(TextFileKind::Plain);
    QTest::newRow("upper-case MD") << "/books/README.MD" << int(TextFileKind::Markdown);
    QTest::newRow("last extension counts") << "/b/a.txt.md" << int(TextFileKind::Markdown);
    // The only dot starts the name, so nothing counts as an extension.
    QTest::newRow("dot file has no extension") << "/b/.txt" << int(TextFileKind::NotText);
    QTest::newRow("folder name does not count") << "/b/x.md/file" << int(TextFileKind::NotText);
    QTest::newRow("archive") << "/b/book.zip" << int(TextFileKind::NotText);
    QTest::newRow("no extension") << "/b/md" << int(TextFileKind::NotText);
    QTest::newRow("empty") << "" << int(TextFileKind::NotText);
}

void TestTextPages::file_kind() {
    QFETCH(QString, path);
    QFETCH(int, kind);
    QCOMPARE(int(text_file_kind(path)), kind);
}

// No two of the three 500-character lines fit on one page at the default limit, so each gets its
// own record.
void TestTextPages::page_nodes_for_a_file() {
    const QString text = line(500) + "\n" + line(500, 'b') + "\n\n" + line(500, 'c');
    const PageList nodes = make_text_page_nodes(QStringLiteral("/books/notes.txt"), text);
    QCOMPARE(nodes.size(), 3);
    const QStringList pages = paginate_text(text);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(nodes[i].display_name, QStringLiteral("notes.txt [Page %1/3]").arg(i + 1));
        QCOMPARE(nodes[i].type, PageType::TextPage);
        QCOMPARE(nodes[i].file_path, QStringLiteral("/books/notes.txt"));
        QCOMPARE(nodes[i].page_text, pages[i]);
        QVERIFY(!nodes[i].is_markdown);
        QVERIFY(nodes[i].internal_path.isEmpty());
        QVERIFY(nodes[i].cached_bytes.isEmpty());
    }

    // The "%1" in the name must come out untouched. Filling the title with chained arg() calls
    // could put a page number there instead.
    const PageList md = make_text_page_nodes(QStringLiteral("/b/50%1 README.MD"), QStringLiteral("# Title"));
    QCOMPARE(md.size(), 1);
    QCOMPARE(md[0].display_name, QStringLiteral("50%1 README.MD [Page 1/1]"));
    QCOMPARE(md[0].page_text, QStringLiteral("# Title"));
    QVERIFY(md[0].is_markdown);
}

void TestTextPages::no_page_nodes() {
    QVERIFY(make_text_page_nodes(QStringLiteral("/b/empty.txt"), QString()).isEmpty());
    QVERIFY(make_text_page_nodes(QStringLiteral("/b/blank.md"), QStringView(u" \n\t\u3000\r\n").toString()).isEmpty());
    // The name decides first: text that is not blank still gives no records when the file is not a
    // text file.
    QVERIFY(make_text_page_nodes(QStringLiteral("/b/book.zip"), QStringLiteral("text")).isEmpty());
}

// Nothing here needs a widget, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestTextPages)
#include "test_text_pages.moc"
