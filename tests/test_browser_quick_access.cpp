// Tests of the quick-access group rules without a window: stored text, seeding, top-up, rename.
#include <QtTest>

#include "browser/quick_access.h"

namespace {

// The backslashes are doubled, so this holds the escapes as literal text rather than the Japanese
// characters they stand for. The stored text keeps non-ASCII characters in this lower-case form,
// and the space at the end belongs to the name, before the number.
const QString NUMBERED = QStringLiteral("\\u30af\\u30a4\\u30c3\\u30af\\u30a2\\u30af\\u30bb\\u30b9 ");

// Calls set() once per pair in the order given. That order matters, because the tests compare the
// result with groups whose order is part of what is checked.
QuickAccessGroups groups_of(std::initializer_list<std::pair<const char*, QStringList>> members)
{
    QuickAccessGroups groups;
    for (const auto& [name, paths] : members)
        groups.set(QString::fromUtf8(name), paths);
    return groups;
}

}  // namespace

class TestBrowserQuickAccess : public QObject {
    Q_OBJECT

private slots:
    void first_start_text_is_byte_exact();
    void top_up_appends_missing_numbered_names();
    void unusable_text_counts_as_no_groups_data();
    void unusable_text_counts_as_no_groups();
    void foreign_members_are_left_out();
    void fifteen_or_more_groups_are_kept();
    void rename_keeps_place_and_refuses_a_taken_name();
    void add_and_remove_paths();
};

void TestBrowserQuickAccess::first_start_text_is_byte_exact()
{
    const QuickAccessGroups seeded = seeded_quick_access_groups({}, QStringLiteral("/home/ユーザー\\x"));
    QString expected = QStringLiteral("{\"Home (\\u30db\\u30fc\\u30e0)\": [\"/home/\\u30e6\\u30fc\\u30b6\\u30fc\\\\x\"]");
    // The home group takes the first of the 15 places, so the numbered names start at 2 and the
    // number equals the place.
    for (int n = 2; n <= 15; ++n)
        expected += QStringLiteral(", \"") + NUMBERED + QString::number(n) + QStringLiteral("\": []");
    expected += QLatin1Char('}');
    // Compared as text and not as parsed JSON, so the space after each comma and colon counts too.
    QCOMPARE(quick_access_groups_text(seeded), expected);
    // The text reads back as the same groups, in the same order.
    QCOMPARE(parse_quick_access_groups(expected), seeded);
}

void TestBrowserQuickAccess::top_up_appends_missing_numbered_names()
{
    // Three groups leave 12 places to fill up to 15. No numbered name is taken, so the added ones
    // run from 1 to 12.
    const QuickAccessGroups abc = groups_of({{"A", {"/a"}}, {"B", {}}, {"C", {"/c1", "/c2"}}});
    const QuickAccessGroups topped = seeded_quick_access_groups(abc, QStringLiteral("/home/u"));
    QString expected = QStringLiteral("{\"A\": [\"/a\"], \"B\": [], \"C\": [\"/c1\", \"/c2\"]");
    for (int n = 1; n <= 12; ++n)
        expected += QStringLiteral(", \"") + NUMBERED + QString::number(n) + QStringLiteral("\": []");
    expected += QLatin1Char('}');
    QCOMPARE(quick_access_groups_text(topped), expected);

    // A numbered name already present is skipped; the home group is never added back.
    const QuickAccessGroups with_three = groups_of({{"Home (ホーム)", {}}, {"Comics", {}}, {"クイックアクセス 3", {}}});
    const QStringList names = seeded_quick_access_groups(with_three, QStringLiteral("/home/u")).keys();
    QStringList expected_names{"Home (ホーム)", "Comics", "クイックアクセス 3"};
    // Three groups exist, so 12 are added. Number 3 is taken and skipped, which pushes the last
    // number to 13 instead of 12.
    for (int n : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        expected_names.append(numbered_group_name(n));
    QCOMPARE(names, expected_names);
}

void TestBrowserQuickAccess::unusable_text_counts_as_no_groups_data()
{
    QTest::addColumn<QVariant>("stored");
    // An array is valid JSON but has no group names, so it counts as unusable just like the
    // cut-off text in the next row.
    QTest::newRow("array") << QVariant(QStringLiteral("[[\"/a\"], [\"/b\"]]"));
    QTest::newRow("broken") << QVariant(QStringLiteral("{\"A\": [\"/a\""));
    QTest::newRow("string") << QVariant(QStringLiteral("\"A\""));
    QTest::newRow("empty object") << QVariant(QStringLiteral("{}"));
    // An invalid QVariant is what QSettings returns for a key that was never written.
    QTest::newRow("absent") << QVariant();
}

void TestBrowserQuickAccess::unusable_text_counts_as_no_groups()
{
    QFETCH(QVariant, stored);
    const QuickAccessGroups groups = parse_quick_access_groups(stored);
    QVERIFY(groups.isEmpty());
    // Feeding the empty result into the seeding shows that unusable text ends in the same 15
    // groups as a first start.
    const QuickAccessGroups seeded = seeded_quick_access_groups(groups, QStringLiteral("/h"));
    QCOMPARE(seeded.size(), 15);
    QCOMPARE(seeded.keys().first(), HOME_GROUP_NAME);
    QCOMPARE(seeded.value(HOME_GROUP_NAME), QStringList{"/h"});
}

void TestBrowserQuickAccess::foreign_members_are_left_out()
{
    const QuickAccessGroups groups =
        parse_quick_access_groups(QStringLiteral("{\"Z\": [\"/z\", 3, \"/z\"], \"bad\": 7, \"A\": []}"));
    // The number 3 and the second "/z" are dropped from Z, and "bad" goes entirely because its
    // value is no list. A stays although it is empty, and Z stays ahead of A, so the order is that
    // of the text and not alphabetical.
    QCOMPARE(groups, groups_of({{"Z", {"/z"}}, {"A", {}}}));
}

void TestBrowserQuickAccess::fifteen_or_more_groups_are_kept()
{
    QuickAccessGroups many;
    // With 20 groups, nothing is added and nothing is cut back to 15.
    for (int i = 0; i < 20; ++i)
        many.set(QStringLiteral("G%1").arg(i), {});
    QCOMPARE(seeded_quick_access_groups(many, QStringLiteral("/h")), many);

    QuickAccessGroups all_numbered;
    // Exactly 15 groups is the limit at which the top-up stops. They are set from 15 down to 1, so
    // any sorting would show in the comparison.
    for (int n = 15; n >= 1; --n)
        all_numbered.set(numbered_group_name(n), {});
    QCOMPARE(seeded_quick_access_groups(all_numbered, QStringLiteral("/h")), all_numbered);
}

void TestBrowserQuickAccess::rename_keeps_place_and_refuses_a_taken_name()
{
    QuickAccessGroups groups = groups_of({{"A", {"/a"}}, {"B", {"/b"}}, {"C", {"/c"}}});
    // The new name is trimmed before it is used, and the group keeps both its paths and its middle
    // place.
    QCOMPARE(rename_quick_access_group(groups, QStringLiteral("B"), QStringLiteral("  Bee ")), GroupRename::Renamed);
    QCOMPARE(groups, groups_of({{"A", {"/a"}}, {"Bee", {"/b"}}, {"C", {"/c"}}}));

    const QuickAccessGroups before = groups;
    QCOMPARE(rename_quick_access_group(groups, QStringLiteral("Bee"), QStringLiteral("A")), GroupRename::NameTaken);
    QCOMPARE(groups, before);
    // A name that is blank once trimmed, the same name and an unknown group all give Unchanged.
    // The comparison with the earlier copy at the end shows that none of these calls altered the
    // groups.
    QCOMPARE(rename_quick_access_group(groups, QStringLiteral("Bee"), QStringLiteral("   ")), GroupRename::Unchanged);
    QCOMPARE(rename_quick_access_group(groups, QStringLiteral("Bee"), QStringLiteral("Bee")), GroupRename::Unchanged);
    QCOMPARE(rename_quick_access_group(groups, QStringLiteral("Nope"), QStringLiteral("D")), GroupRename::Unchanged);
    QCOMPARE(groups, before);
}

void TestBrowserQuickAccess::add_and_remove_paths()
{
    QuickAccessGroups groups = groups_of({{"A", {"/a"}}});
    // "/a" is already in the group, so this add must leave the list as it is.
    add_quick_access_path(groups, QStringLiteral("A"), QStringLiteral("/a"));
    add_quick_access_path(groups, QStringLiteral("A"), QStringLiteral("/b"));
    // Adding to an unknown group creates it after the existing ones.
    add_quick_access_path(groups, QStringLiteral("New"), QStringLiteral("/n"));
    QCOMPARE(groups, groups_of({{"A", {"/a", "/b"}}, {"New", {"/n"}}}));
    QVERIFY(quick_access_group_has_path(groups, QStringLiteral("A"), QStringLiteral("/b")));
    // Paths are matched as exact text, so a trailing slash makes a different path.
    QVERIFY(!quick_access_group_has_path(groups, QStringLiteral("A"), QStringLiteral("/b/")));
    QVERIFY(remove_quick_access_path(groups, QStringLiteral("A"), QStringLiteral("/a")));
    // The result tells whether something was removed: a second removal of the same path gives
    // false, as does an unknown group.
    QVERIFY(!remove_quick_access_path(groups, QStringLiteral("A"), QStringLiteral("/a")));
    QVERIFY(!remove_quick_access_path(groups, QStringLiteral("Missing"), QStringLiteral("/a")));
    QCOMPARE(groups.value(QStringLiteral("A")), QStringList{"/b"});
}

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBrowserQuickAccess)
#include "test_browser_quick_access.moc"
