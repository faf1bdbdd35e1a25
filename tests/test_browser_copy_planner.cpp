// Tests of the copy-and-move planner on real folders: same place, folders into themselves,
// collisions and their answers, missing items, same-named items, names like a drive's, roots,
// re-pointed paths and spellings carried by a move.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "browser/copy_planner.h"
#include "support/file_tree_fixtures.h"

// Builds a small file tree in a temporary folder, asks plan_copy_or_move() what a drop would do
// there, and compares the returned plan with rows written as short texts. The planner asks about
// collisions through a callback, which here gives scripted answers and notes each question.
// describe() writes the steps with paths relative to the fixture, so the rows do not depend on
// where the folder lies. Further tests check the new paths a move gives to an open item, and how
// moved_spelling() carries other spellings of a path along.
Q_DECLARE_METATYPE(FileTree)

namespace {

// A key ending in "/" is a folder, a value starting with "->" is a link, and any other value is
// the file's content. "D" holds items that collide with those in "src", "s1", "s2", "k" and "n",
// while "E" is an empty destination. Adding an item to "D" can turn a plain step of some row into
// a collision.
const FileTree SAMPLE = {
    {"D/", {}},          {"D/a.txt", "old a"},   {"D/b.txt", "old b"}, {"D/c/", {}},
    {"D/c/inside", "x"}, {"D/Case/", {}},        {"src/a.txt", "new a"}, {"src/b.txt", "new b"},
    {"src/c/", {}},      {"src/c/n", "n"},       {"src/new.txt", "n"},   {"src/case/", {}},
    {"A/", {}},          {"A/B/", {}},           {"A/B/f", "f"},         {"X/", {}},
    {"X/Q/", {}},        {"X/Q/Q/", {}},         {"X/Q/Q/f", "f"},       {"s1/x.txt", "1"},
    {"s2/x.txt", "2"},   {"s1/F/", {}},          {"s2/F/", {}},          {"E/", {}},
    {"D/F/", {}},        {"D/v:", "old v"},      {"k/c", "file c"},      {"n/1:", "1"},
    {"n/v:/", {}},       {"n/v:/in", "in"},      {"n/a\\b", "ab"},     {"Lsrc", "->src"},
    {"ln/src", "->../src"},
};

// "action src -> dest", with " (replace)" when the step replaces an existing item; paths relative.
QStringList describe(const CopyPlan& plan, const QString& root)
{
    QStringList lines;
    for (const PlannedOp& step : plan.ops) {
        const FileOp& op = step.op;
        // A replaced item is always the step's own destination.
        const QString replaced = op.pre_remove.isEmpty() ? QString()
                                 : op.pre_remove == op.dest ? QStringLiteral(" (replace)")
                                                            : QStringLiteral(" (replaces another path!)");
        // Cuts off the root and its slash: with root "/tmp/t", "/tmp/t/src/a.txt" becomes
        // "src/a.txt". This works by length alone, so both paths must begin with exactly this
        // root.
        lines.append(op.action + QLatin1Char(' ') + op.src.mid(root.size() + 1) + QStringLiteral(" -> ") +
                     op.dest.mid(root.size() + 1) + replaced);
    }
    return lines;
}

}  // namespace

class TestBrowserCopyPlanner : public QObject {
    Q_OBJECT
private slots:
    void plans_each_drop_data();
    void plans_each_drop();
    void a_root_is_skipped_like_a_missing_path();
    void nothing_is_planned_without_a_destination_folder();
    void open_paths_are_re_pointed_per_move_step_data();
    void open_paths_are_re_pointed_per_move_step();
    void spellings_inside_a_moved_item_follow_it_data();
    void spellings_inside_a_moved_item_follow_it();
};

// Each row is one drop on the sample tree. Rows that expect no question give no answers, and their
// empty "asked" list proves that none was put.
void TestBrowserCopyPlanner::plans_each_drop_data()
{
    QTest::addColumn<QStringList>("drops");    // relative to the fixture; "gone" does not exist
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("is_move");
    QTest::addColumn<QStringList>("answers");  // given to the collision questions in turn
    // The names asked about, with " (same drop)" for an item whose name an earlier item of the
    // drop takes, and " (folder by file)" or " (file by folder)" when the kinds differ.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("skipped");    // the folder-into-itself warning's names
    QTest::addColumn<QStringList>("not_moved");  // left out of a move for a same-drop name

    const QStringList none;
    // A copy names its step after the kind of item, "copy2" for a file and "copytree" for a
    // folder; a move uses "move" for both.
    QTest::newRow("copy a file and a folder") << QStringList{"src/new.txt", "src/case"} << "E" << false << none << none
                                              << QStringList{"copy2 src/new.txt -> E/new.txt", "copytree src/case -> E/case"}
                                              << none << none;
    QTest::newRow("move") << QStringList{"src/new.txt", "src/case"} << "E" << true << none << none
                          << QStringList{"move src/new.txt -> E/new.txt", "move src/case -> E/case"} << none << none;
    // An item dropped on the folder it is already in gives no step, no question and no warning.
    QTest::newRow("same place") << QStringList{"D/a.txt"} << "D" << true << none << none << none << none << none;
    // Cleaned up, "D/../D/./a.txt" is "D/a.txt", so this is the same place again and not a
    // collision of the file with itself.
    QTest::newRow("same place through a spelling with dots") << QStringList{"D/../D/./a.txt"} << "D" << false << none
                                                             << none << none << none << none;
    QTest::newRow("folder into itself") << QStringList{"A"} << "A" << true << none << none << none << QStringList{"A"} << none;
    // "A" contains the destination and "A/B" is the destination, so both are refused, while the
    // file dropped with them is still planned.
    QTest::newRow("folder into its descendant, one warning naming each")
        << QStringList{"A", "A/B", "src/new.txt"} << "A/B" << false << none << none
        << QStringList{"copy2 src/new.txt -> A/B/new.txt"} << QStringList{"A", "B"} << none;
    // The target would be "X/Q", the folder that holds the source "X/Q/Q". Replacing it would
    // delete the source first, so it is refused under the same warning and no question is asked.
    QTest::newRow("destination that holds the source") << QStringList{"X/Q/Q"} << "X" << true << none << none << none
                                                       << QStringList{"Q"} << none;
    // The one answer, given for "a.txt", also covers "b.txt" and "c". "new.txt" meets nothing in
    // "D", so its step replaces nothing.
    QTest::newRow("overwrite all answers the rest")
        << QStringList{"src/a.txt", "src/b.txt", "src/c", "src/new.txt"} << "D" << false << QStringList{"overwrite_all"}
        << QStringList{"a.txt"}
        << QStringList{"copy2 src/a.txt -> D/a.txt (replace)", "copy2 src/b.txt -> D/b.txt (replace)",
                       "copytree src/c -> D/c (replace)", "copy2 src/new.txt -> D/new.txt"}
        << none << none;
    QTest::newRow("skip all leaves out the colliding, not the rest")
        << QStringList{"src/a.txt", "src/b.txt", "src/c", "src/new.txt"} << "D" << true << QStringList{"skip_all"}
        << QStringList{"a.txt"} << QStringList{"move src/new.txt -> D/new.txt"} << none << none;
    // Single answers do not carry over: three collisions bring three questions, and the second
    // answer lets "b.txt" alone through.
    QTest::newRow("one answer each; skip asks again next time")
        << QStringList{"src/a.txt", "src/b.txt", "src/c"} << "D" << false << QStringList{"skip", "overwrite", "skip"}
        << QStringList{"a.txt", "b.txt", "c"} << QStringList{"copy2 src/b.txt -> D/b.txt (replace)"} << none << none;
    QTest::newRow("a missing item is passed over") << QStringList{"gone", "src/new.txt"} << "E" << false << none << none
                                                   << QStringList{"copy2 src/new.txt -> E/new.txt"} << none << none;
    // Two items of one drop with the same name: the second meets what the first puts there, which
    // did not exist before. A move never replaces it; a copy asks its own question.
    QTest::newRow("same-named folders in a move: the second is left out unasked")
        << QStringList{"s1/F", "s2/F"} << "E" << true << none << none << QStringList{"move s1/F -> E/F"} << none
        << QStringList{"s2/F"};
    // The question is about the "F" already in "D". The second "F" would then meet the one just
    // moved in, whose original is gone, so it is left out without asking.
    QTest::newRow("same-named in a move after replacing an existing item")
        << QStringList{"s1/F", "s2/F"} << "D" << true << QStringList{"overwrite"} << QStringList{"F"}
        << QStringList{"move s1/F -> D/F (replace)"} << none << QStringList{"s2/F"};
    QTest::newRow("same-named files in a copy, skipped") << QStringList{"s1/x.txt", "s2/x.txt"} << "E" << false
                                                         << QStringList{"skip"} << QStringList{"x.txt (same drop)"}
                                                         << QStringList{"copy2 s1/x.txt -> E/x.txt"} << none << none;
    // "E/x.txt" does not exist while planning, yet the second step replaces it, because the first
    // step will have put it there. The steps therefore depend on being run in order.
    QTest::newRow("same-named files in a copy, the second replaces the first copy")
        << QStringList{"s1/x.txt", "s2/x.txt"} << "E" << false << QStringList{"overwrite"}
        << QStringList{"x.txt (same drop)"}
        << QStringList{"copy2 s1/x.txt -> E/x.txt", "copy2 s2/x.txt -> E/x.txt (replace)"} << none << none;
    // "x.txt" from "s1" is new in "D", so it needs no answer; the one from "s2" collides with that
    // copy and asks despite the earlier "overwrite all". That answer still holds afterwards for
    // "b.txt".
    QTest::newRow("overwrite all does not answer the same-drop question")
        << QStringList{"src/a.txt", "s1/x.txt", "s2/x.txt", "src/b.txt"} << "D" << false
        << QStringList{"overwrite_all", "skip"} << QStringList{"a.txt", "x.txt (same drop)"}
        << QStringList{"copy2 src/a.txt -> D/a.txt (replace)", "copy2 s1/x.txt -> D/x.txt",
                       "copy2 src/b.txt -> D/b.txt (replace)"}
        << none << none;
    // Here "skip all" answers a same-drop question, so it leaves out that single item; "a.txt" and
    // "b.txt" are each asked about afterwards.
    QTest::newRow("a same-drop answer is not a batch answer")
        << QStringList{"s1/x.txt", "s2/x.txt", "src/a.txt", "src/b.txt"} << "D" << false
        << QStringList{"skip_all", "skip", "overwrite"} << QStringList{"x.txt (same drop)", "a.txt", "b.txt"}
        << QStringList{"copy2 s1/x.txt -> D/x.txt", "copy2 src/b.txt -> D/b.txt (replace)"} << none << none;
    // "ln/src" is a link to "src". Items are told apart without following the link in the last
    // part of the path, so the link and the folder count as two items with one name.
    QTest::newRow("a link named like the folder it leaves is another item")
        << QStringList{"ln/src", "src"} << "E" << true << none << none << QStringList{"move ln/src -> E/src"} << none
        << QStringList{"src"};
    // One item dropped twice, also through another spelling, is handled once and asked about once.
    QTest::newRow("the same item twice") << QStringList{"src/a.txt", "src/a.txt"} << "D" << true
                                         << QStringList{"overwrite"} << QStringList{"a.txt"}
                                         << QStringList{"move src/a.txt -> D/a.txt (replace)"} << none << none;
    // Links in the parent folders are followed, so "Lsrc/new.txt" is "src/new.txt" again and is
    // dropped silently instead of raising a same-drop question.
    QTest::newRow("the same item through a link to its folder")
        << QStringList{"src/new.txt", "Lsrc/new.txt"} << "E" << false << none << none
        << QStringList{"copy2 src/new.txt -> E/new.txt"} << none << none;
    // Replacing one kind by the other is said in the question.
    QTest::newRow("a file replaces a folder") << QStringList{"k/c"} << "D" << true << QStringList{"overwrite"}
                                              << QStringList{"c (folder by file)"}
                                              << QStringList{"move k/c -> D/c (replace)"} << none << none;
    // "n/v:" is a folder and "D/v:" a file; the answer is to skip, so no step follows.
    QTest::newRow("a folder replaces a file") << QStringList{"n/v:"} << "D" << false << QStringList{"skip"}
                                              << QStringList{"v: (file by folder)"} << none << none << none;
    // Only "/" is a root and only "/" separates here: these are ordinary names.
    QTest::newRow("names like a drive or with a backslash")
        << QStringList{"n/1:", "n/v:", "n/a\\b"} << "E" << true << none << none
        << QStringList{"move n/1: -> E/1:", "move n/v: -> E/v:", "move n/a\\b -> E/a\\b"} << none << none;
    // Letter case tells entries apart here.
    QTest::newRow("case differs: no collision") << QStringList{"src/case"} << "D" << false << none << none
                                                << QStringList{"copytree src/case -> D/case"} << none << none;
}

void TestBrowserCopyPlanner::plans_each_drop()
{
    QFETCH(QStringList, drops);
    QFETCH(QString, dest);
    QFETCH(bool, is_move);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, ops);
    QFETCH(QStringList, skipped);
    QFETCH(QStringList, not_moved);

    QTemporaryDir dir;
    // Resolved first, as the temporary folder may itself be reached through a link and the paths
    // in the plan are cut by the length of this root.
    const QString root = QDir(dir.path()).canonicalPath();
    QVERIFY(write_file_tree(root, SAMPLE));
    // Taken before planning, to prove at the end that the tree was not touched.
    const FileTree before = read_file_tree(root);
    QStringList paths;
    for (const QString& d : drops)
        paths.append(root + QLatin1Char('/') + d);

    QStringList questions;
    const CopyPlan plan = plan_copy_or_move(paths, root + QLatin1Char('/') + dest, is_move, {}, {},
                                            [&](const Collision& collision) {
                                                // The number of questions so far picks the answer.
                                                // Past the end of the list value() gives an empty
                                                // string, which falls through to Skip below.
                                                const QString answer = answers.value(questions.size());
                                                QString asked_about = collision.name;
                                                if (collision.kind == Collision::Kind::SameDrop)
                                                    asked_about += QStringLiteral(" (same drop)");
                                                // The note names the existing item first: "folder by
                                                // file" means that a file would replace a folder.
                                                if (collision.src_is_dir != collision.dest_is_dir)
                                                    asked_about += collision.dest_is_dir ? QStringLiteral(" (folder by file)")
                                                                                         : QStringLiteral(" (file by folder)");
                                                questions.append(asked_about);
                                                if (answer == QLatin1String("overwrite_all"))
                                                    return CollisionChoice::OverwriteAll;
                                                if (answer == QLatin1String("skip_all"))
                                                    return CollisionChoice::SkipAll;
                                                if (answer == QLatin1String("overwrite"))
                                                    return CollisionChoice::Overwrite;
                                                return CollisionChoice::Skip;
                                            });
    // Compared before the steps, since a missing or extra question shifts the later answers and
    // would change the steps too.
    QCOMPARE(questions, asked);
    QCOMPARE(describe(plan, root), ops);
    QCOMPARE(plan.skipped_recursive, skipped);
    QStringList left_out;
    // This list holds full source paths, unlike skipped_recursive, which holds bare names, so the
    // root is cut off here.
    for (const QString& src : plan.skipped_same_drop)
        left_out.append(src.mid(root.size() + 1));
    QCOMPARE(left_out, not_moved);
    // Planning only looks.
    QCOMPARE(read_file_tree(root), before);
}

// A root has no name of its own, so there is nothing to call it in the destination. It has to drop
// out without a step, a warning or a question, however it is spelled.
void TestBrowserCopyPlanner::a_root_is_skipped_like_a_missing_path()
{
    QTemporaryDir dir;
    int questions = 0;
    for (const QString& root : {QStringLiteral("/"), QStringLiteral("//"), QStringLiteral("/./")}) {
        const CopyPlan plan = plan_copy_or_move({root}, dir.path(), true, {}, {}, [&](const Collision&) {
            ++questions;
            return CollisionChoice::Overwrite;
        });
        QVERIFY2(plan.ops.isEmpty() && plan.skipped_recursive.isEmpty(), qPrintable(root));
    }
    QCOMPARE(questions, 0);
    // Trailing slashes are ignored when the name is taken.
    QCOMPARE(item_name_of(QStringLiteral("/a/b//")), QStringLiteral("b"));
#ifdef Q_OS_WIN
    // On Windows a drive root has no name, and a backslash separates parts.
    QCOMPARE(item_name_of(QStringLiteral("C:\\")), QString());
    QCOMPARE(item_name_of(QStringLiteral("C:\\a\\b")), QStringLiteral("b"));
#else
    // Elsewhere a colon and a backslash are ordinary characters, so even "C:\" is a plain name
    // below "/m".
    QCOMPARE(item_name_of(QStringLiteral("/m/v:")), QStringLiteral("v:"));
    QCOMPARE(item_name_of(QStringLiteral("/m/C:\\")), QStringLiteral("C:\\"));
    QCOMPARE(item_name_of(QStringLiteral("/m/a\\b")), QStringLiteral("a\\b"));
#endif
}

void TestBrowserCopyPlanner::nothing_is_planned_without_a_destination_folder()
{
    QTemporaryDir dir;
    QVERIFY(write_file_tree(dir.path(), SAMPLE));
    // The source exists, so in the later calls an empty plan can come only from the destination.
    const QStringList paths{dir.filePath(QStringLiteral("src/new.txt"))};
    int questions = 0;
    const auto never = [&](const Collision&) {
        ++questions;
        return CollisionChoice::Skip;
    };
    // The four calls pass no items, no destination, a file as the destination, and a folder that
    // does not exist.
    QVERIFY(plan_copy_or_move({}, dir.filePath(QStringLiteral("E")), false, {}, {}, never).ops.isEmpty());
    QVERIFY(plan_copy_or_move(paths, {}, false, {}, {}, never).ops.isEmpty());
    QVERIFY(plan_copy_or_move(paths, dir.filePath(QStringLiteral("D/a.txt")), false, {}, {}, never).ops.isEmpty());
    QVERIFY(plan_copy_or_move(paths, dir.filePath(QStringLiteral("nowhere")), false, {}, {}, never).ops.isEmpty());
    // The callback counts its calls, so this shows that the planner gave up before looking for
    // collisions.
    QCOMPARE(questions, 0);
}

// The rows move a file or the folder "Books" into "E" while some path is open, and say where that
// path should lead afterwards.
void TestBrowserCopyPlanner::open_paths_are_re_pointed_per_move_step_data()
{
    QTest::addColumn<QString>("moved");   // relative
    QTest::addColumn<QString>("open");    // relative, or through the link "L"
    QTest::addColumn<QString>("after");   // relative; empty = not re-pointed
    QTest::newRow("the open item itself") << "Books/Vol 1.cbz" << "Books/Vol 1.cbz" << "E/Vol 1.cbz";
    // The part below the moved folder is kept: "Books/Series/Vol 1.cbz" minus "Books" leaves
    // "Series/Vol 1.cbz", which is put after "E/Books".
    QTest::newRow("inside the moved folder, spelling kept") << "Books" << "Books/Series/Vol 1.cbz"
                                                            << "E/Books/Series/Vol 1.cbz";
    // "L" links to "Books", so the open file is inside the moved folder although its path does not
    // say so. The new path goes by the real folder, without the link.
    QTest::newRow("reached through a link") << "Books" << "L/Series/Vol 1.cbz" << "E/Books/Series/Vol 1.cbz";
    // "Books2" starts with the text "Books" but is not inside it; a match has to end at a
    // separator.
    QTest::newRow("a sibling with a longer name") << "Books" << "Books2/Vol 1.cbz" << "";
    QTest::newRow("another case is another folder") << "Books" << "books/Vol 1.cbz" << "";
}

void TestBrowserCopyPlanner::open_paths_are_re_pointed_per_move_step()
{
    QFETCH(QString, moved);
    QFETCH(QString, open);
    QFETCH(QString, after);
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QVERIFY(write_file_tree(root, {{"Books/Vol 1.cbz", "z"}, {"Books/Series/Vol 1.cbz", "z"}, {"Books2/Vol 1.cbz", "z"},
                                   {"books/Vol 1.cbz", "z"}, {"E/", {}}, {"L", "->" + (root + "/Books").toUtf8()}}));
    const QString open_path = root + QLatin1Char('/') + open;
    // Passes the open path and the folder it lies in; their new places come back in target_after
    // and middle_after of the step.
    const CopyPlan plan = plan_copy_or_move({root + QLatin1Char('/') + moved}, root + QStringLiteral("/E"), true,
                                            open_path, QFileInfo(open_path).absolutePath(),
                                            [](const Collision&) { return CollisionChoice::Skip; });
    QCOMPARE(plan.ops.size(), 1);
    const std::optional<QString> target = plan.ops.first().target_after;
    // A missing value and an empty expectation both become an empty string here, so "not
    // re-pointed" compares equal.
    QCOMPARE(target.value_or(QString()), after.isEmpty() ? QString() : root + QLatin1Char('/') + after);
    // Checked for moves of the folder alone: when just the file is moved, the folder it was in
    // stays where it is.
    if (!after.isEmpty() && moved == QLatin1String("Books"))
        QCOMPARE(plan.ops.first().middle_after.value_or(QString()), QFileInfo(root + QLatin1Char('/') + after).absolutePath());
    // Copies never re-point.
    const CopyPlan copy = plan_copy_or_move({root + QLatin1Char('/') + moved}, root + QStringLiteral("/E"), false,
                                            open_path, {}, [](const Collision&) { return CollisionChoice::Skip; });
    QVERIFY(!copy.ops.first().target_after.has_value());
}

// The item is dropped as "via/Books", whose real path is "real/Books", and the rows spell paths in
// either way. Some of the files named do not exist in the fixture, which does not matter because
// the text alone is compared.
void TestBrowserCopyPlanner::spellings_inside_a_moved_item_follow_it_data()
{
    QTest::addColumn<QString>("spelled");  // relative; "via" is a link to the folder "real"
    QTest::addColumn<QString>("after");    // relative; empty = not carried
    // Matches the path as it was dropped, link included.
    QTest::newRow("as dropped") << "via/Books/Vol 1.cbz" << "E/Books/Vol 1.cbz";
    // Matches the real path of the moved item, so a spelling that avoids the link is carried as
    // well.
    QTest::newRow("by the real folder, deeper") << "real/Books/S/V.cbz" << "E/Books/S/V.cbz";
    QTest::newRow("the item itself") << "real/Books" << "E/Books";
    // "real/Books2" shares the leading text but is a different folder, so it gets no new path.
    QTest::newRow("a sibling with a longer name") << "real/Books2/V.cbz" << "";
    QTest::newRow("another case") << "via/books/V.cbz" << "";
}

// Judged by spelling alone: the old paths are gone once the move has happened.
void TestBrowserCopyPlanner::spellings_inside_a_moved_item_follow_it()
{
    QFETCH(QString, spelled);
    QFETCH(QString, after);
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QVERIFY(write_file_tree(root, {{"real/Books/Vol 1.cbz", "z"}, {"E/", {}}, {"via", "->real"}}));
    const QString dropped = root + QStringLiteral("/via/Books");
    const auto skip = [](const Collision&) { return CollisionChoice::Skip; };
    const CopyPlan plan = plan_copy_or_move({dropped}, root + QStringLiteral("/E"), true, {}, {}, skip);
    QCOMPARE(plan.ops.size(), 1);
    // The link in the parent folder is resolved in this field, which gives the step a second
    // spelling to compare with.
    QCOMPARE(plan.ops.first().src_real_entry, root + QStringLiteral("/real/Books"));
    // The planner moves nothing, so the move is done by hand. From here on "Books" can no longer
    // be looked up at its old place, as in real use after the step has run.
    QVERIFY(QDir().rename(dropped, root + QStringLiteral("/E/Books")));
    const QString path = root + QLatin1Char('/') + spelled;
    // No value stands for a path that is not carried, and becomes the empty string that the row
    // expects.
    QCOMPARE(moved_spelling(path, plan.ops.first()).value_or(QString()),
             after.isEmpty() ? QString() : root + QLatin1Char('/') + after);
    // A copy leaves every path where it was.
    const CopyPlan copy = plan_copy_or_move({root + QStringLiteral("/E/Books")}, root, false, {}, {}, skip);
    // "Books" has left "real" and the root holds no item of that name, so copying it there gives
    // one step and no collision.
    QCOMPARE(copy.ops.size(), 1);
    QVERIFY(!moved_spelling(root + QStringLiteral("/E/Books/Vol 1.cbz"), copy.ops.first()));
}

// Nothing here opens a window, so the tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestBrowserCopyPlanner)
#include "test_browser_copy_planner.moc"
