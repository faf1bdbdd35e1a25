// Tests of the UI text table, its lookups and the combo refill.
#include "app/translations.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

// Checks the table of UI texts, the two lookups that read it and the function that refills a combo
// box from it. The table is an ordered list of languages, each with an ordered list of keys whose
// entry is either one text or a list of items. The first tests check its shape, the next ones read
// single texts and items through ui_text() and tr_list(), and the last ones pass such lists to
// update_combo(). Selections are kept by position across a change of language, which is why lists
// must have the same length in every language.
class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void languages_in_fixed_order();
    void every_language_has_the_same_keys();
    void text_lookup_data();
    void text_lookup();
    void list_items_data();
    void list_items();
    void list_counts_agree_across_languages();
    void update_combo_keeps_selection_silently();
    void update_combo_edge_cases();
};

// The order is part of the contract: language_names() and the table itself must both give this
// sequence.
void TestTranslations::languages_in_fixed_order() {
    const QStringList expected{QStringLiteral("日本語"), QStringLiteral("English"), QStringLiteral("Français"),
                               QStringLiteral("Español"), QStringLiteral("Deutsch")};
    QCOMPARE(language_names(), expected);
    // Checked before the loop, since at() must not be called with an index past the end.
    QCOMPARE(TRANSLATIONS().size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(TRANSLATIONS().at(i).first, expected.at(i));
}

// The first language serves as the reference for all others, so a key added to one language has to
// be added to every one, at the same place.
void TestTranslations::every_language_has_the_same_keys() {
    QStringList reference;
    for (const auto& entry : TRANSLATIONS().first().second)
        reference.append(entry.first);
    // This number has to change with every key added or removed.
    QCOMPARE(reference.size(), 52);
    // A set drops duplicates, so an equal size proves that no key occurs twice. The other
    // languages are covered by the comparison with the reference.
    QCOMPARE(QSet<QString>(reference.begin(), reference.end()).size(), 52);
    for (const auto& language : TRANSLATIONS()) {
        QStringList keys;
        for (const auto& entry : language.second) {
            keys.append(entry.first);
            const bool list_key = QStringList{"themes", "views", "zooms", "sorts", "intervals"}.contains(entry.first);
            // Works both ways: a list key must hold a list, and every other key must hold a text.
            // A new list key therefore has to be added to the names above.
            QCOMPARE(entry.second.is_list, list_key);
            // An empty text could not be told from a missing key, because ui_text() returns an
            // empty string for that too.
            if (!list_key)
                QVERIFY2(!entry.second.text.isEmpty(), qPrintable(language.first + " " + entry.first));
        }
        // Compares the order as well as the names.
        QCOMPARE(keys, reference);
    }
}

void TestTranslations::text_lookup_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Emoji are spelled as escapes so that a lost variation selector shows.
    QTest::newRow("settings en") << "English" << "btn_settings" << QStringView(u"\u2699\uFE0F Settings").toString();
    QTest::newRow("settings ja") << "日本語" << "btn_settings" << QStringView(u"\u2699\uFE0F \u8A2D\u5B9A").toString();
    QTest::newRow("stop de") << "Deutsch" << "btn_slideshow_stop" << QStringView(u"\u23F8\uFE0F Stopp").toString();
    QTest::newRow("play de") << "Deutsch" << "btn_slideshow_play" << QStringView(u"\U0001F3AC Abspielen").toString();
    QTest::newRow("direction l fr") << "Français" << "btn_direction_l"
                                    << QStringView(u"\U0001F310 De gauche \u00E0 droite").toString();
    QTest::newRow("file mode on fr") << "Français" << "btn_file_mode_on"
                                     << QStringView(u"\U0001F5C2\uFE0F Mode fichier : ON").toString();
    QTest::newRow("file mode on de") << "Deutsch" << "btn_file_mode_on"
                                     << QStringView(u"\U0001F5C2\uFE0F Dateimodus: EIN").toString();
    // The line break belongs to the text and must come through the lookup.
    QTest::newRow("shortcut ja, two lines")
        << "日本語" << "shortcut_label"
        << QStringView(u"\u2328\uFE0F スクショ・ショートカットキー設定:\n(※Macでは[Control]キーと組み合わせて登録・表示されます)").toString();
    QTest::newRow("shortcut en, two lines") << "English" << "shortcut_label"
                                            << QStringView(u"\u2328\uFE0F Shortcut Keys:\n(*On Mac, registered/displayed with [Control] key)").toString();
    // Texts need not have the same number of lines in every language: this one has no second line.
    QTest::newRow("shortcut es, one line") << "Español" << "shortcut_label"
                                           << QStringView(u"\u2328\uFE0F Atajos de teclado:").toString();
    // The lookup returns the {} placeholder as it stands and fills in nothing.
    QTest::newRow("collision ja") << "日本語" << "file_mode_collision_msg"
                                  << QStringLiteral("「{}」は移動先に既に存在します。上書きしますか？");
    QTest::newRow("collision en") << "English" << "file_mode_collision_msg"
                                  << QStringLiteral("\"{}\" already exists at the destination. Overwrite?");
    // The quotation marks around the placeholder are part of each language's text, here with the
    // spaces that French puts inside them.
    QTest::newRow("collision fr") << "Français" << "file_mode_collision_msg"
                                  << QStringView(u"\u00AB {} \u00BB existe d\u00E9j\u00E0 \u00E0 la destination. Remplacer ?").toString();
    QTest::newRow("collision es") << "Español" << "file_mode_collision_msg"
                                  << QStringView(u"\"{}\" ya existe en el destino. \u00BFSobrescribir?").toString();
    QTest::newRow("collision de") << "Deutsch" << "file_mode_collision_msg"
                                  << QStringView(u"\u201E{}\u201C existiert bereits im Zielordner. \u00DCberschreiben?").toString();
    QTest::newRow("same-drop collision en")
        << "English" << "file_mode_same_drop_msg"
        << QStringLiteral("Another item named \"{}\" in this drop is copied to the destination first. Replace that copy with this one?");
    QTest::newRow("folder by file de") << "Deutsch" << "file_mode_collision_folder_by_file"
                                       << QStringLiteral("Ein Ordner wird durch eine Datei ersetzt.");
    QTest::newRow("collision title") << "English" << "file_mode_collision_title"
                                     << QStringView(u"\u26A0\uFE0F Overwrite Confirmation").toString();
    QTest::newRow("save success es") << "Español" << "save_success"
                                     << QStringView(u"\u00A1Configuraci\u00F3n guardada y aplicada!").toString();
    QTest::newRow("remove qa en") << "English" << "menu_remove_qa"
                                  << QStringView(u"\u274C Remove from Quick Access").toString();
    QTest::newRow("list title ja") << "日本語" << "list_title" << QStringView(u"\U0001F4C4 コンテンツ").toString();
    // From here on the lookup must fail. An empty expected text marks such a row for
    // text_lookup().
    QTest::newRow("unknown key") << "English" << "no_such_key" << QString();
    QTest::newRow("unknown language") << "Klingon" << "btn_settings" << QString();
    // Language names are compared with case, so "english" finds nothing.
    QTest::newRow("language name is exact") << "english" << "btn_settings" << QString();
    // The key exists, but its entry is a list, so asking for a text fails like an unknown key.
    QTest::newRow("list key is not a text") << "English" << "themes" << QString();
}

// Runs each lookup with and without a fallback. The expected text also says which case the row is:
// empty means not found.
void TestTranslations::text_lookup() {
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(ui_text(lang, key), expected);
    if (expected.isEmpty()) {
        // A failed lookup gives the caller's fallback, or an empty string when none was passed.
        QCOMPARE(ui_text(lang, key, QStringLiteral("fallback")), QStringLiteral("fallback"));
    } else {
        // A text that is found wins over the fallback.
        QCOMPARE(ui_text(lang, key, QStringLiteral("fallback")), expected);
        // The reverse of the "themes" row: a text key read as a list gives no items.
        QVERIFY(tr_list(lang, key).isEmpty());
    }
}

// Samples that tie a position to its meaning. Code that uses only the index of a combo item
// depends on these positions, so an item moved in one language would change what the choice does.
void TestTranslations::list_items_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    // Position 2 is half a second in English, and the next row expects the same place in German.
    QTest::newRow("0.5 sec en") << "English" << "intervals" << 2 << "0.5 sec";
    QTest::newRow("0.5 Sek de") << "Deutsch" << "intervals" << 2 << "0.5 Sek";
    QTest::newRow("0.3 ja") << "日本語" << "intervals" << 1 << QStringLiteral("0.3秒");
    QTest::newRow("1 seg es") << "Español" << "intervals" << 3 << "1 seg";
    // Position 16 is the last of the 17 intervals.
    QTest::newRow("10 min fr") << "Français" << "intervals" << 16 << "10 min (600s)";
    QTest::newRow("1 Min de") << "Deutsch" << "intervals" << 12 << "1 Min (60s)";
    QTest::newRow("sepia fr") << "Français" << "themes" << 2 << QStringLiteral("Sépia");
    QTest::newRow("white de") << "Deutsch" << "themes" << 1 << QStringLiteral("Weiß");
    QTest::newRow("fit width en") << "English" << "views" << 1 << "Fit to Width";
    QTest::newRow("4x ja") << "日本語" << "zooms" << 2 << QStringLiteral("4.0倍");
    QTest::newRow("type de") << "Deutsch" << "sorts" << 3 << "Typ";
    QTest::newRow("date es") << "Español" << "sorts" << 1 << QStringLiteral("Fecha modif.");
}

void TestTranslations::list_items() {
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(QString, expected);
    const QStringList items = tr_list(lang, key);
    // Checked before at(). A wrong language or key gives an empty list and so fails here instead
    // of reading past the end.
    QVERIFY(index < items.size());
    QCOMPARE(items.at(index), expected);
}

void TestTranslations::list_counts_agree_across_languages() {
    // The number of items each list must have in every language. A longer or shorter list would
    // make a remembered position point to another item or to none.
    const QList<QPair<QString, int>> counts{
        {"themes", 3}, {"views", 3}, {"zooms", 3}, {"sorts", 4}, {"intervals", 17}};
    for (const QString& lang : language_names()) {
        for (const auto& [key, count] : counts)
            QCOMPARE(tr_list(lang, key).size(), count);
    }
    // An unknown language, a text key and an unknown key all give an empty list, without any sign
    // of which it was.
    QVERIFY(tr_list(QStringLiteral("Klingon"), QStringLiteral("themes")).isEmpty());
    QVERIFY(tr_list(QStringLiteral("English"), QStringLiteral("btn_settings")).isEmpty());
    QVERIFY(tr_list(QStringLiteral("English"), QStringLiteral("no_such_key")).isEmpty());
}

// Follows a change of language: the items are replaced, the selected position stays, and listeners
// hear nothing.
void TestTranslations::update_combo_keeps_selection_silently() {
    QComboBox combo;
    update_combo(&combo, tr_list(QStringLiteral("日本語"), QStringLiteral("themes")));
    combo.setCurrentIndex(2);
    // Created after the selection above, so that it counts only what update_combo() sends.
    QSignalSpy spy(&combo, &QComboBox::currentIndexChanged);

    update_combo(&combo, tr_list(QStringLiteral("English"), QStringLiteral("themes")));
    // Clearing and refilling a QComboBox normally changes the current index and signals it.
    // Listeners would take that for a choice made by the user.
    QCOMPARE(spy.count(), 0);
    // Kept by position and not by text, as the Japanese item has no equal among the English ones.
    QCOMPARE(combo.currentIndex(), 2);
    QCOMPARE(combo.currentText(), QStringLiteral("Sepia"));
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(0), QStringLiteral("Dark"));
    // The signals must be working again afterwards, or later choices by the user would go
    // unnoticed.
    QVERIFY(!combo.signalsBlocked());
}

void TestTranslations::update_combo_edge_cases() {
    QComboBox combo;
    QSignalSpy spy(&combo, &QComboBox::currentIndexChanged);

    // An empty combo gets its first item current, and still says nothing.
    update_combo(&combo, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Position 0 and not -1, so a combo filled for the first time has a valid selection.
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(spy.count(), 0);

    // The empty list of an unknown language leaves everything as it was.
    combo.setCurrentIndex(2);
    // setCurrentIndex(2) has just sent a signal of its own, which must not count against the calls
    // below.
    spy.clear();
    update_combo(&combo, tr_list(QStringLiteral("Klingon"), QStringLiteral("themes")));
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.currentIndex(), 2);
    QCOMPARE(combo.itemText(0), QStringLiteral("a"));

    // A remembered index past the new list falls back to the first item.
    update_combo(&combo, {QStringLiteral("x"), QStringLiteral("y")});
    // Position 2 does not exist in a list of two, so the selection goes to 0.
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(combo.currentText(), QStringLiteral("x"));
    // Even here, where the position really moves from 2 to 0, no signal is sent. A caller that
    // depends on the selection has to read it again after the refill.
    QCOMPARE(spy.count(), 0);

    // Signals blocked by the caller stay blocked afterwards.
    combo.blockSignals(true);
    update_combo(&combo, {QStringLiteral("p"), QStringLiteral("q")});
    // The earlier blocking state is restored, not simply switched off.
    QVERIFY(combo.signalsBlocked());
    combo.blockSignals(false);

    // A null combo must be accepted. There is nothing to compare: the test passes if the call
    // returns.
    update_combo(nullptr, {QStringLiteral("a")});
}

// A QComboBox is a widget and needs a QApplication, which this macro creates.
QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
