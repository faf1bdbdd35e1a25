// Visible pairs with their cache keys, the ordered cache map, its byte bounds and the canvas arithmetic.
#include <QtTest>

#include "display/canvas_geometry.h"
#include "display/page_layout.h"
#include "pipeline/pixmap_cache.h"

// Checks the rules that decide which pages are visible, how cached pictures are evicted, and how
// pages are placed, scaled, magnified and clicked. Most tests are tables: a function ending in
// _data declares typed columns and fills rows, then Qt Test calls the function of the same name
// once per row, where QFETCH reads the columns by name. Values must be streamed in the order the
// columns were added. The tests share no state; each builds its own inputs.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
// Marks an empty side in the tables. It can't be -1, because the "single -1" row expects -1 itself
// as the left page.
constexpr int none = -99;
std::optional<int> side(int v)
{
    if (v == none)
        return std::nullopt;
    return v;
}
}  // namespace

class DisplayRulesTest : public QObject {
    Q_OBJECT
private slots:
    void visible_pairs_and_keys_data();
    void visible_pairs_and_keys();
    void ordered_map_keeps_first_insertion_order();
    void picture_caches_are_bounded_by_bytes();
    void spread_placement_data();
    void spread_placement();
    void fit_scales_data();
    void fit_scales();
    void magnifier_keeps_press_point_and_pans_pixel_for_pixel();
    void click_halves_data();
    void click_halves();
};

void DisplayRulesTest::visible_pairs_and_keys_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("key");

    // The 6-page table in all four spread layouts.
    const int rtl_plain[6][2] = {{1, 0}, {1, 0}, {3, 2}, {3, 2}, {5, 4}, {5, 4}};
    // With the shift, page 0 stands alone and the pairs become 1-2 and 3-4, which leaves page 5
    // alone too. In right-to-left order the lower page is on the right.
    const int rtl_shift[6][2] = {{none, 0}, {2, 1}, {2, 1}, {4, 3}, {4, 3}, {none, 5}};
    // A key is the lower page of its pair, so both indexes of a spread share one cache entry:
    // shifted, indexes 1 and 2 both give 1.
    const int plain_keys[6] = {0, 0, 2, 2, 4, 4};
    const int shift_keys[6] = {0, 1, 1, 3, 3, 5};
    for (int i = 0; i < 6; ++i) {
        QTest::addRow("6p rtl %d", i) << 6 << i << true << false << true << rtl_plain[i][0] << rtl_plain[i][1] << plain_keys[i];
        // Left-to-right swaps the two columns but keeps the key: index 2 shows 3|2 in one
        // direction and 2|3 in the other, with key 2 for both.
        QTest::addRow("6p ltr %d", i) << 6 << i << true << false << false << rtl_plain[i][1] << rtl_plain[i][0] << plain_keys[i];
        QTest::addRow("6p shift rtl %d", i) << 6 << i << true << true << true << rtl_shift[i][0] << rtl_shift[i][1] << shift_keys[i];
        QTest::addRow("6p shift ltr %d", i) << 6 << i << true << true << false << rtl_shift[i][1] << rtl_shift[i][0] << shift_keys[i];
    }
    // Page 4 would pair with 5, which a 5-page book lacks. The empty side is the one read second,
    // so it is on the left here and on the right in the next row.
    QTest::newRow("5p last alone rtl") << 5 << 4 << true << false << true << none << 4 << 4;
    QTest::newRow("5p last alone ltr") << 5 << 4 << true << false << false << 4 << none << 4;
    // Single mode passes the index through without a range check, and puts it on the left even in
    // right-to-left order.
    QTest::newRow("single past end") << 5 << 9 << false << true << true << 9 << none << 9;
    QTest::newRow("single -1") << 5 << -1 << false << false << true << -1 << none << -1;
    QTest::newRow("spread shift -1 rtl") << 6 << -1 << true << true << true << 0 << none << 0;
    // The key of -1 is -2, so pairing rounds down rather than towards zero. Pages -2 and -1 are
    // both out of range, which leaves both sides empty.
    QTest::newRow("spread -1 rtl") << 6 << -1 << true << false << true << none << none << -2;
    QTest::newRow("spread past end") << 6 << 6 << true << false << true << none << none << 6;
    QTest::newRow("empty book") << 0 << 0 << true << false << true << none << none << 0;
}

void DisplayRulesTest::visible_pairs_and_keys()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(bool, spread);
    QFETCH(bool, shift);
    QFETCH(bool, rtl);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, key);
    const VisiblePages pair = visible_pages(index, count, spread, shift, rtl);
    QCOMPARE(pair.left, side(left));
    QCOMPARE(pair.right, side(right));
    // The key is computed without the page count or the reading direction, so an index past the
    // end still gets one: 6 in a 6-page book gives 6.
    QCOMPARE(pixmap_cache_key(index, spread, shift), key);
}

void DisplayRulesTest::ordered_map_keeps_first_insertion_order()
{
    InsertionOrderedMap<int, QString> map;
    map.insert(4, QStringLiteral("a"));
    map.insert(2, QStringLiteral("b"));
    map.insert(9, QStringLiteral("c"));
    map.insert(4, QStringLiteral("A"));  // re-store keeps its place
    QVERIFY(map.value(2).has_value());   // reading does not reorder
    QCOMPARE(map.keys(), (QList<int>{4, 2, 9}));
    QCOMPARE(*map.value(4), QStringLiteral("A"));
    // Key 4 leaves first although it was written last, because overwriting didn't move it to the
    // end.
    QCOMPARE(map.pop_first(), 4);
    map.remove_if([](int k) { return k > 5; });
    QCOMPARE(map.keys(), (QList<int>{2}));
    // A copy must be independent: adding key 1 to it leaves the source with its single entry.
    InsertionOrderedMap<int, QString> copy = map;
    copy.insert(1, QStringLiteral("z"));
    QCOMPARE(copy.keys(), (QList<int>{2, 1}));
    QCOMPARE(map.size(), 1);
}

void DisplayRulesTest::picture_caches_are_bounded_by_bytes()
{
    const auto picture = [](int side) {
        QPixmap p(side, side);
        p.fill(Qt::red);
        return p;
    };
    // The size of one picture is measured, since pixmap depth can vary by platform, and the bounds
    // below are multiples of it.
    const qint64 one = picture_bytes(picture(100));
    QVERIFY(one >= 100 * 100 * 3);

    // The shown-pages cache: the oldest entries go once the bytes would pass the bound,
    // long before the count limit; the newest stays even when alone past it.
    InsertionOrderedMap<int, PixmapCacheEntry> cache;
    // A total equal to the bound is allowed. Key 3 would make four pictures against a bound of
    // three, so key 0 goes; keys 4 and 5 push out 1 and 2 in the same way.
    for (int key = 0; key < 6; ++key)
        push_bounded(cache, key, PixmapCacheEntry{picture(100), QPixmap(), false, false}, 15, 3 * one);
    QCOMPARE(cache.keys(), (QList<int>{3, 4, 5}));
    // Both pictures of an entry count. Three held plus two new make five, so 3 and 4 must go
    // before the total is back to three.
    push_bounded(cache, 8, PixmapCacheEntry{picture(100), picture(100), true, false}, 15, 3 * one);
    QCOMPARE(cache.keys(), (QList<int>{5, 8}));
    // A 400-pixel square has 16 times the pixels of a 100-pixel one, so it passes the bound alone
    // and evicts everything else.
    push_bounded(cache, 9, PixmapCacheEntry{picture(400), QPixmap(), false, false}, 15, 3 * one);
    QCOMPARE(cache.keys(), (QList<int>{9}));
    push_bounded(cache, 10, PixmapCacheEntry{picture(10), QPixmap(), false, false}, 1, 3 * one);
    QCOMPARE(cache.keys(), (QList<int>{10}));

    // The pool keeps the pictures nearest the current page and always the one just added.
    QHash<int, QPixmap> pool;
    for (int i : {0, 3, 4, 5, 6, 9})
        pool.insert(i, picture(100));
    // Page 9 is farthest from page 4 but was just added, so it takes one of three places. Page 4
    // takes the next, and of 3 and 5, equally near, the lower one stays.
    trim_picture_pool(pool, 4, 9, 3 * one);
    QList<int> kept = pool.keys();
    // QHash gives its keys in no fixed order, so they are sorted before comparing.
    std::sort(kept.begin(), kept.end());
    QCOMPARE(kept, (QList<int>{3, 4, 9}));
    pool.insert(1, picture(400));
    trim_picture_pool(pool, 4, 1, 3 * one);
    QCOMPARE(pool.keys(), QList<int>{1});
}

void DisplayRulesTest::spread_placement_data()
{
    QTest::addColumn<QSize>("left");
    QTest::addColumn<QSize>("right");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<QPointF>("right_pos");
    QTest::addColumn<QRectF>("scene");
    // The right page starts where the left one ends, at x = 700. The scene is 700 + 600 wide and
    // as high as the taller page.
    QTest::newRow("two pages") << QSize(700, 1000) << QSize(600, 800) << true << QPointF(700, 0) << QRectF(0, 0, 1300, 1000);
    // A default QSize is -1 x -1, so an absent page has to count as zero width, or the right page
    // would start at -1.
    QTest::newRow("left empty") << QSize() << QSize(600, 800) << true << QPointF(0, 0) << QRectF(0, 0, 600, 800);
    QTest::newRow("right empty") << QSize(700, 1000) << QSize() << true << QPointF(700, 0) << QRectF(0, 0, 700, 1000);
    QTest::newRow("single ignores right") << QSize(700, 1000) << QSize(600, 1200) << false << QPointF(0, 0) << QRectF(0, 0, 700, 1000);
}

void DisplayRulesTest::spread_placement()
{
    QFETCH(QSize, left);
    QFETCH(QSize, right);
    QFETCH(bool, spread);
    QFETCH(QPointF, right_pos);
    QFETCH(QRectF, scene);
    const SpreadPlacement p = place_pages(left, right, spread);
    QCOMPARE(p.scene_rect, scene);
    // In single mode the right position has no meaning, so that column is not compared.
    if (spread)
        QCOMPARE(p.right_pos, right_pos);
}

void DisplayRulesTest::fit_scales_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QRectF>("scene");
    QTest::addColumn<double>("scale");  // -1: aspect-keeping fit
    // 800 / 1600 gives 0.5, while fitting the height would give 600 / 1000 = 0.6, so this row
    // tells the two modes apart.
    QTest::newRow("width") << 1 << QSize(800, 600) << QRectF(0, 0, 1600, 1000) << 0.5;
    QTest::newRow("height") << 2 << QSize(800, 600) << QRectF(0, 0, 1600, 1200) << 0.5;
    QTest::newRow("screen") << 0 << QSize(800, 600) << QRectF(0, 0, 1600, 1200) << -1.0;
    QTest::newRow("unknown index is screen") << 7 << QSize(800, 600) << QRectF(0, 0, 10, 10) << -1.0;
    // Width mode has no width to divide by here, so no scale is expected.
    QTest::newRow("empty scene") << 1 << QSize(800, 600) << QRectF() << -1.0;
}

void DisplayRulesTest::fit_scales()
{
    QFETCH(int, mode);
    QFETCH(QSize, widget);
    QFETCH(QRectF, scene);
    QFETCH(double, scale);
    const std::optional<double> f = fit_scale(view_mode_from_index(mode), widget, scene);
    if (scale < 0)
        QVERIFY(!f.has_value());
    else
        QCOMPARE(*f, scale);
}

void DisplayRulesTest::magnifier_keeps_press_point_and_pans_pixel_for_pixel()
{
    QCOMPARE(magnifier_factor(0), 2.0);
    QCOMPARE(magnifier_factor(1), 3.0);
    QCOMPARE(magnifier_factor(2), 4.0);
    QCOMPARE(magnifier_factor(-1), 2.0);
    const QPoint press(300, 200);
    // 300 / 0.25 = 1200 and 200 / 0.25 = 800.
    const QPointF anchor(1200, 800);  // scene point under the press at fit scale 0.25
    const QTransform t = magnifier_transform(press, 2.0, anchor);
    QCOMPARE(t.map(anchor), QPointF(press));
    // Absolute factor: 2.0 over a fit of 0.25 is eight times larger than the fitted page.
    QCOMPARE(t.m11(), 2.0);
    QCOMPARE(t.map(anchor + QPointF(10, 0)), QPointF(press) + QPointF(20, 0));
    // The pan is applied after scaling, in view pixels: at factor 4 the anchor moves by (10, -5),
    // not (40, -20).
    const QTransform panned = panned_transform(magnifier_transform(press, 4.0, anchor), QPoint(10, -5));
    QCOMPARE(panned.map(anchor), QPointF(press) + QPointF(10, -5));
}

void DisplayRulesTest::click_halves_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<bool>("next");
    QTest::newRow("rtl left half") << 100.0 << 801 << true << true;
    QTest::newRow("rtl right half") << 700.0 << 801 << true << false;
    // 801 / 2 is exactly 400.5, and the exact centre is not Next in either direction. Integer
    // division would give 400 and turn the left-to-right centre row into Next.
    QTest::newRow("rtl centre") << 400.5 << 801 << true << false;
    QTest::newRow("ltr right half") << 700.0 << 801 << false << true;
    QTest::newRow("ltr left half") << 100.0 << 801 << false << false;
    QTest::newRow("ltr centre") << 400.5 << 801 << false << false;
}

void DisplayRulesTest::click_halves()
{
    QFETCH(double, x);
    QFETCH(int, width);
    QFETCH(bool, rtl);
    QFETCH(bool, next);
    QCOMPARE(click_turn(x, width, rtl) == ClickTurn::Next, next);
}

// QPixmap needs a running GUI application, which this main creates before the tests run.
QTEST_MAIN(DisplayRulesTest)
#include "test_display_rules.moc"
