// Tests of the per-book page history in an INI settings store.
#include "app/page_history.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// Used where a test reads or writes the stored text itself, past the history functions, so that it
// can plant broken text or compare the exact characters.
const QString KEY = QString::fromLatin1(BOOK_PAGE_HISTORY_KEY);
}

class TestPageHistory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void written_text_is_exact_and_survives_reopening();
    void ignored_saves();
    void load_data();
    void load();
    void unreadable_history_is_never_overwritten_data();
    void unreadable_history_is_never_overwritten();
    void save_keeps_members_it_does_not_understand();
    void map_value_from_store();
    void renamed_members_keep_place_and_value();
    void kept_history_of_50000_books();

private:
    // Declared before the settings because members are destroyed in reverse order, so the settings
    // object, which writes pending changes when it goes, still has its directory.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QSettings> settings_;
    QString ini_path() const { return dir_->filePath(QStringLiteral("settings.ini")); }
};

// QtTest calls this before each test function and before each data row, so every row starts with
// an empty store in a directory of its own.
void TestPageHistory::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    settings_ = std::make_unique<QSettings>(ini_path(), QSettings::IniFormat);
}

void TestPageHistory::cleanup() {
    // The settings go first: their destructor writes unsaved changes to the INI file, and that
    // file lies in the directory removed by the next step.
    settings_.reset();
    dir_.reset();
}

void TestPageHistory::written_text_is_exact_and_survives_reopening() {
    const QString manga = QStringLiteral("/books/漫画/😀.zip");
    const QString plain = QStringLiteral("/books/plain, with comma=and; \"quotes\"");
    save_book_page_history(*settings_, manga, 12);
    save_book_page_history(*settings_, plain, 3);
    // The third save meets a name already held, so 12 becomes 5 in the first place of the object
    // instead of a second member being added at the end.
    save_book_page_history(*settings_, manga, 5);

    const QString expected = QStringLiteral(
        R"({"/books/\u6f2b\u753b/\ud83d\ude00.zip": 5, "/books/plain, with comma=and; \"quotes\"": 3})");
    QCOMPARE(settings_->value(KEY).toString(), expected);
    settings_->sync();
    QCOMPARE(settings_->status(), QSettings::NoError);

    QSettings reopened(ini_path(), QSettings::IniFormat);
    // An INI value with bare commas is read back as a list of strings. The type check shows that
    // the text, which has commas both between members and inside a name, returns as one string.
    QCOMPARE(reopened.value(KEY).typeId(), int(QMetaType::QString));
    QCOMPARE(reopened.value(KEY).toString(), expected);
    QCOMPARE(load_book_page_history(reopened, manga), 5);
    QCOMPARE(load_book_page_history(reopened, plain), 3);
    // No normalisation: another spelling of the same folder is another book.
    QCOMPARE(load_book_page_history(reopened, QStringLiteral("/books//漫画/😀.zip")), 0);
}

// An empty path or a negative page must not even create the key. Page 0 is a real page and is
// stored, although loading gives the same 0 for a book that has no entry.
void TestPageHistory::ignored_saves() {
    save_book_page_history(*settings_, QString(), 4);
    save_book_page_history(*settings_, QStringLiteral("/b"), -1);
    QVERIFY(!settings_->contains(KEY));

    save_book_page_history(*settings_, QStringLiteral("/b"), 0);
    QCOMPARE(settings_->value(KEY).toString(), QStringLiteral(R"({"/b": 0})"));
    QCOMPARE(load_book_page_history(*settings_, QString()), 0);
}

// Each row plants a text and names the page expected for one path. Whatever cannot be read as a
// page from 0 up to the int maximum gives 0: 99999999999 exceeds 2147483647 and -3 is below zero,
// while " 8 " and 8.9 both give 8.
void TestPageHistory::load_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");

    QTest::newRow("found") << R"({"/a": 7, "/b": 12})" << "/b" << 12;
    QTest::newRow("no member") << R"({"/a": 7})" << "/c" << 0;
    QTest::newRow("empty object") << "{}" << "/a" << 0;
    // The closing brace is missing, so the text is rejected as a whole: the member "/a": 7 gives 0
    // although it stands complete before the break.
    QTest::newRow("does not parse") << R"({"/a": 7)" << "/a" << 0;
    QTest::newRow("array") << R"([["/a", 7]])" << "/a" << 0;
    QTest::newRow("escaped name") << R"({"/\u6f2b\u753b": 9})" << QStringLiteral("/漫画") << 9;
    QTest::newRow("numeric text") << R"({"/a": " 8 "})" << "/a" << 8;
    QTest::newRow("fraction truncated") << R"({"/a": 8.9})" << "/a" << 8;
    QTest::newRow("text not a number") << R"({"/a": "eight"})" << "/a" << 0;
    QTest::newRow("null") << R"({"/a": null})" << "/a" << 0;
    QTest::newRow("nested object") << R"({"/a": {"p": 1}})" << "/a" << 0;
    QTest::newRow("negative") << R"({"/a": -3})" << "/a" << 0;
    QTest::newRow("beyond int") << R"({"/a": 99999999999})" << "/a" << 0;
    // A value that is no number costs only its own member; the one after it still loads.
    QTest::newRow("bad neighbour") << R"({"/x": "bad", "/a": 4})" << "/a" << 4;
}

void TestPageHistory::load() {
    QFETCH(QString, stored);
    QFETCH(QString, path);
    QFETCH(int, expected);
    settings_->setValue(KEY, stored);
    QCOMPARE(load_book_page_history(*settings_, path), expected);
}

// Texts that either do not parse or parse to something other than an object. The "string" row is
// valid JSON, but it is a string that merely contains an empty object.
void TestPageHistory::unreadable_history_is_never_overwritten_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("does not parse") << R"({"/a": 7, )";
    QTest::newRow("array") << R"(["/a"])";
    QTest::newRow("string") << R"("{}")";
    QTest::newRow("number") << "12";
    QTest::newRow("empty text") << "";
    // 200,000 nested arrays could exhaust the stack of a parser that recurses once per level. Such
    // a text counts as unreadable, so even the plain "/a": 1 in front of it loads as 0.
    QTest::newRow("nests 200,000 deep") << QStringLiteral(R"({"/a": 1, "/b": )") + QString(200000, u'[')
                                                + QString(200000, u']') + QStringLiteral("}");
}

void TestPageHistory::unreadable_history_is_never_overwritten() {
    QFETCH(QString, stored);
    settings_->setValue(KEY, stored);
    save_book_page_history(*settings_, QStringLiteral("/a"), 3);
    // Compared character for character, because a save that started afresh with {"/a": 3} would
    // lose every page the damaged text still holds.
    QCOMPARE(settings_->value(KEY).toString(), stored);
    QCOMPARE(load_book_page_history(*settings_, QStringLiteral("/a")), 0);
}

// A save rewrites the whole text, so values that are not pages have to pass through unchanged: the
// nested list, the null in it and 1.5. "/new" is appended, while "/s" changes from text to 6 in
// its old place.
void TestPageHistory::save_keeps_members_it_does_not_understand() {
    settings_->setValue(KEY, QStringLiteral(R"({"/s": "x", "/l": [1, {"k": null}], "/f": 1.5, "/n": 2})"));
    save_book_page_history(*settings_, QStringLiteral("/new"), 0);
    save_book_page_history(*settings_, QStringLiteral("/s"), 6);
    QCOMPARE(settings_->value(KEY).toString(),
             QStringLiteral(R"({"/s": 6, "/l": [1, {"k": null}], "/f": 1.5, "/n": 2, "/new": 0})"));
}

// The store can also hold a map instead of JSON text. Loading reads the page from it, and the next
// save replaces the map with text that carries its members over.
void TestPageHistory::map_value_from_store() {
    QVariantMap map;
    map.insert(QStringLiteral("/m"), 11);
    settings_->setValue(KEY, map);
    QCOMPARE(load_book_page_history(*settings_, QStringLiteral("/m")), 11);
    save_book_page_history(*settings_, QStringLiteral("/z"), 2);
    QCOMPARE(settings_->value(KEY).toString(), QStringLiteral(R"({"/m": 11, "/z": 2})"));
}

void TestPageHistory::renamed_members_keep_place_and_value() {
    // "/a2.cbz" begins with the same letters as the folder "/a" but lies outside it. "/E/a/x.cbz"
    // already has the name that "/a/x.cbz" is about to get, so the two collide.
    settings_->setValue(KEY, QStringLiteral(R"({"/a/x.cbz": 4, "/E/a/old.cbz": 9, "/b.cbz": 2, "/a/y/z.cbz": 7, "/a2.cbz": 1, "/E/a/x.cbz": 3})"));
    PageHistory history;
    // Pending when the rename comes: it is carried too.
    history.record(*settings_, QStringLiteral("/a/x.cbz"), 5);
    // Gives the new name, or nothing for a name that stays as it is. The slash in the prefix test
    // keeps "/a2.cbz" out, while the folder's own name is matched separately.
    const auto moved = [](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("/a") || name.startsWith(QLatin1String("/a/")))
            return QStringLiteral("/E") + name;
        return std::nullopt;
    };
    history.rename(*settings_, moved);
    // The text is compared only after the flush, which writes out the recorded page 5 together
    // with the new names.
    history.flush(*settings_);
    // The member that was under the new name gives way; one already outside stays.
    QCOMPARE(settings_->value(KEY).toString(),
             QStringLiteral(R"({"/E/a/x.cbz": 5, "/E/a/old.cbz": 9, "/b.cbz": 2, "/E/a/y/z.cbz": 7, "/a2.cbz": 1})"));
    QCOMPARE(history.load(*settings_, QStringLiteral("/E/a/y/z.cbz")), 7);
    QCOMPARE(history.load(*settings_, QStringLiteral("/a/y/z.cbz")), 0);

    // Two spellings mapped to one name: the first in the history keeps it.
    settings_->setValue(KEY, QStringLiteral(R"({"/L/x.cbz": 6, "/r/x.cbz": 8})"));
    // Both members map to the same name: 6 comes first and stays, 8 is dropped, and the object
    // never holds a name twice.
    history.rename(*settings_, [](const QString&) -> std::optional<QString> { return QStringLiteral("/E/x.cbz"); });
    history.flush(*settings_);
    QCOMPARE(settings_->value(KEY).toString(), QStringLiteral(R"({"/E/x.cbz": 6})"));

    // Nothing mapped writes nothing; an unreadable text stays.
    settings_->setValue(KEY, QStringLiteral("[[["));
    history.rename(*settings_, moved);
    history.flush(*settings_);
    QCOMPARE(settings_->value(KEY).toString(), QStringLiteral("[[["));
}

// One kept history over a large store: every save writes the whole text, and a change
// made to the store behind its back is seen by the next call.
void TestPageHistory::kept_history_of_50000_books() {
    // Spelled exactly as a save would write it, including the escaped letter in the last name, so
    // that the expected text can be derived from this one by small edits.
    QString stored = QStringLiteral("{");
    for (int i = 0; i < 50000; ++i)
        stored += QStringLiteral("\"/library/book %1.cbz\": %2, ").arg(i).arg(i % 300);
    stored += QStringLiteral(R"("/library/\u00e9.cbz": 4})");
    settings_->setValue(KEY, stored);

    PageHistory history;
    QCOMPARE(history.load(*settings_, QStringLiteral("/library/book 49999.cbz")), 49999 % 300);
    QCOMPARE(history.load(*settings_, QStringLiteral("/library/é.cbz")), 4);
    history.save(*settings_, QStringLiteral("/library/book 7.cbz"), 123);
    history.save(*settings_, QStringLiteral("/new.cbz"), 5);
    QString expected = stored;
    // The pattern runs from the opening quote of the name to the comma after the value, so it
    // matches book 7 but not book 17 or book 70. The chop then removes the closing brace to make
    // room for the appended member.
    expected.replace(QStringLiteral("\"/library/book 7.cbz\": 7,"), QStringLiteral("\"/library/book 7.cbz\": 123,"));
    expected.chop(1);
    expected += QStringLiteral(R"(, "/new.cbz": 5})");
    QCOMPARE(settings_->value(KEY).toString(), expected);
    settings_->sync();
    QSettings reopened(ini_path(), QSettings::IniFormat);
    QCOMPARE(load_book_page_history(reopened, QStringLiteral("/library/book 7.cbz")), 123);
    QCOMPARE(load_book_page_history(reopened, QStringLiteral("/new.cbz")), 5);

    // Another writer replaces the text: the kept members follow it, not the old ones.
    settings_->setValue(KEY, QStringLiteral(R"({"/other.cbz": 9})"));
    // This history object saved page 5 for the book a moment ago. The replaced text no longer has
    // the book, so a 5 here would mean that kept members had been answered without looking at the
    // store.
    QCOMPARE(history.load(*settings_, QStringLiteral("/new.cbz")), 0);
    history.save(*settings_, QStringLiteral("/new.cbz"), 1);
    QCOMPARE(settings_->value(KEY).toString(), QStringLiteral(R"({"/other.cbz": 9, "/new.cbz": 1})"));
    // A text that became unreadable is never overwritten.
    settings_->setValue(KEY, QStringLiteral("[[["));
    history.save(*settings_, QStringLiteral("/new.cbz"), 2);
    QCOMPARE(settings_->value(KEY).toString(), QStringLiteral("[[["));
    QCOMPARE(history.load(*settings_, QStringLiteral("/new.cbz")), 0);
}

// Starts a QCoreApplication only, as settings and files need no display.
QTEST_GUILESS_MAIN(TestPageHistory)
#include "test_page_history.moc"
