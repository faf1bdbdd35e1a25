// The page cache without a window: which entry fits a layout, bounded stores, spreads from
// the pool, what an edit of the list drops, and failures per book.
#include <QtTest>

#include <algorithm>

#include "pipeline/page_cache.h"

namespace {

PixmapCacheEntry entry_of(const QColor& colour, bool spread = false, bool shift = false)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(colour);
    return PixmapCacheEntry{pixmap, QPixmap(), spread, shift};
}

QPixmap picture_of(const QColor& colour)
{
    return entry_of(colour).left;
}

QList<int> sorted(QList<int> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

class PageCacheTest : public QObject {
    Q_OBJECT
private slots:
    void usable_entry_fits_its_layout_data();
    void usable_entry_fits_its_layout();
    void push_evicts_oldest_and_restore_keeps_place();
    void store_replaces_in_place_or_pushes_bounded();
    void spread_from_pool_needs_every_side();
    void edit_drops_pictures_and_failures_from_edit();
    void failures_belong_to_one_book();
    void caches_and_decodes_share_one_budget();
};

void PageCacheTest::usable_entry_fits_its_layout_data()
{
    QTest::addColumn<bool>("stored_spread");
    QTest::addColumn<bool>("stored_shift");
    QTest::addColumn<bool>("spread");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("usable");
    for (int stored = 0; stored < 4; ++stored)
        for (int asked = 0; asked < 4; ++asked)
            QTest::addRow("stored %d%d, asked %d%d", stored / 2, stored % 2, asked / 2, asked % 2)
                << (stored / 2 == 1) << (stored % 2 == 1) << (asked / 2 == 1) << (asked % 2 == 1) << (stored == asked);
}

void PageCacheTest::usable_entry_fits_its_layout()
{
    QFETCH(bool, stored_spread);
    QFETCH(bool, stored_shift);
    QFETCH(bool, spread);
    QFETCH(bool, shift);
    QFETCH(bool, usable);
    PageCache cache;
    cache.shown.insert(3, entry_of(Qt::red, stored_spread, stored_shift));
    const std::optional<PixmapCacheEntry> entry = cache.usable_entry(3, spread, shift);
    QCOMPARE(entry.has_value(), usable);
    if (entry)
        QCOMPARE(entry->left.cacheKey(), cache.shown.value(3)->left.cacheKey());
    QVERIFY(!cache.usable_entry(4, stored_spread, stored_shift));
}

void PageCacheTest::push_evicts_oldest_and_restore_keeps_place()
{
    PageCache cache;
    for (int k = 0; k < 15; ++k)
        cache.push(k, entry_of(Qt::red));
    cache.push(100, entry_of(Qt::blue));
    QCOMPARE(cache.shown.size(), 15);
    QCOMPARE(cache.shown.keys().first(), 1);
    QCOMPARE(cache.shown.keys().last(), 100);

    cache.shown.insert(1, entry_of(Qt::green));  // re-store: 1 stays oldest
    cache.push(101, entry_of(Qt::blue));
    QVERIFY(!cache.shown.contains(1));
    QCOMPARE(cache.shown.keys().first(), 2);

    for (int k = 200; k < 205; ++k)
        cache.shown.insert(k, entry_of(Qt::red));
    QCOMPARE(cache.shown.size(), 20);
    cache.push(300, entry_of(Qt::red));
    QCOMPARE(cache.shown.size(), 15);
    QCOMPARE(cache.shown.keys().first(), 8);
}

void PageCacheTest::store_replaces_in_place_or_pushes_bounded()
{
    PageCache cache;
    cache.shown_limit = 3;
    for (int k = 0; k < 3; ++k)
        cache.store(k, entry_of(Qt::red));
    // A held key is replaced where it is: nothing is evicted, the order stays.
    cache.store(0, entry_of(Qt::blue));
    QCOMPARE(cache.shown.keys(), (QList<int>{0, 1, 2}));
    QCOMPARE(cache.shown.value(0)->left.toImage().pixelColor(0, 0), QColor(Qt::blue));
    // A new key goes through the bound.
    cache.store(7, entry_of(Qt::green));
    QCOMPARE(cache.shown.keys(), (QList<int>{1, 2, 7}));
}

void PageCacheTest::spread_from_pool_needs_every_side()
{
    PageCache cache;
    cache.pool.insert(5, picture_of(Qt::red));
    QVERIFY(!cache.entry_from_pool(VisiblePages{5, 4}, true, false));
    QVERIFY(!cache.entry_from_pool(VisiblePages{4, 5}, true, false));

    cache.pool.insert(4, picture_of(Qt::green));
    const std::optional<PixmapCacheEntry> pair = cache.entry_from_pool(VisiblePages{5, 4}, true, true);
    QVERIFY(pair);
    QCOMPARE(pair->left.cacheKey(), cache.pool.value(5).cacheKey());
    QCOMPARE(pair->right.cacheKey(), cache.pool.value(4).cacheKey());
    QVERIFY(pair->spread && pair->shift);

    // A page alone on its spread needs only its own picture.
    const std::optional<PixmapCacheEntry> alone = cache.entry_from_pool(VisiblePages{std::nullopt, 4}, true, false);
    QVERIFY(alone && alone->left.isNull() && !alone->right.isNull());
}

void PageCacheTest::edit_drops_pictures_and_failures_from_edit()
{
    PageCache cache;
    const quint64 book = 3;
    for (int k = 6; k <= 12; ++k) {
        cache.shown.insert(k, entry_of(Qt::red));
        cache.pool.insert(k, QPixmap(2, 2));
        cache.mark_failed(k, book);
    }
    cache.drop_from(10);
    // Key 9 can hold the pair (9, 10), so it goes; index 9 itself has not moved.
    QCOMPARE(cache.shown.keys(), (QList<int>{6, 7, 8}));
    QCOMPARE(sorted(cache.pool.keys()), (QList<int>{6, 7, 8, 9}));
    for (int k = 6; k <= 12; ++k)
        QCOMPARE(cache.has_failed(k, book), k < 10);

    // A new book or direction drops every picture but not the failures of this book.
    cache.clear_pictures();
    QVERIFY(cache.shown.isEmpty() && cache.pool.isEmpty());
    QVERIFY(cache.has_failed(6, book));
}

void PageCacheTest::failures_belong_to_one_book()
{
    PageCache cache;
    QVERIFY(!cache.has_failed(2, 0));
    cache.mark_failed(2, 1);
    cache.mark_failed(5, 1);
    QVERIFY(cache.has_failed(2, 1) && cache.has_failed(5, 1));
    QVERIFY(!cache.has_failed(3, 1));
    // The same index of the next book has not failed.
    QVERIFY(!cache.has_failed(2, 2));
    // A failure of the next book forgets those of the one before.
    cache.mark_failed(7, 2);
    QVERIFY(cache.has_failed(7, 2));
    QVERIFY(!cache.has_failed(2, 2) && !cache.has_failed(5, 2));
    QVERIFY(!cache.has_failed(2, 1));
}

// The view cache and the pool hold a picture once however many entries share it, and what
// the preloader has in flight leaves them less room.
void PageCacheTest::caches_and_decodes_share_one_budget()
{
    const qint64 one = picture_bytes(picture_of(Qt::red));
    auto budget = std::make_shared<PictureBudget>(3 * one);
    PageCache cache(budget);
    for (int i = 0; i < 3; ++i) {
        const QPixmap picture = picture_of(QColor(i, 0, 0));
        cache.pool_page(i, picture, 0);
        cache.push(i, PixmapCacheEntry{picture, QPixmap(), false, false});
    }
    QCOMPARE(cache.held_bytes(), 3 * one);
    QCOMPARE(budget->cached(), 3 * one);
    QCOMPARE(sorted(cache.pool.keys()), (QList<int>{0, 1, 2}));

    // A decode in flight: the next picture pooled makes room by dropping the view entries,
    // oldest first (the pool still holds their pictures), then the pooled pages farthest
    // from the reader.
    QVERIFY(budget->try_reserve(0));
    QVERIFY(!budget->try_reserve(one));
    budget->set_cached(2 * one);
    QVERIFY(budget->try_reserve(one));
    cache.pool_page(3, picture_of(Qt::blue), 1);
    QCOMPARE(cache.held_bytes(), 2 * one);
    QCOMPARE(sorted(cache.pool.keys()), (QList<int>{1, 3}));
    QVERIFY(cache.shown.isEmpty());
    budget->release(one);

    // Room for a picture of its own: everything but the kept page goes, and a picture
    // larger than the budget still stays alone.
    QVERIFY(!cache.make_room(4 * one, 3, std::nullopt, 3));
    QCOMPARE(cache.pool.keys(), QList<int>{3});
    QVERIFY(cache.shown.isEmpty());
    QCOMPARE(budget->cached(), one);
    cache.clear_pictures();
    QCOMPARE(budget->cached(), 0);
}

QTEST_MAIN(PageCacheTest)
#include "test_page_cache.moc"
