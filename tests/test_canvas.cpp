// The page canvas widget: fitting, the press-and-hold magnifier and clicks on the halves.
#include <QtTest>

#include "app/folvane.h"
#include "display/manga_canvas_view.h"
#include "support/display_fixtures.h"

// Drives the page canvas of a shown window with direct calls and simulated mouse events, then
// reads back its transform, its scene and the window's page index. Before each test or data row
// init() builds a new window of 1200 by 900, gives it five pages and shows page 2, so there is a
// page to turn to on both sides. w and c point into the window that env owns and are valid only
// between init() and cleanup().
class CanvasTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { prepare_test_process(); }
    void init();
    void cleanup() { env.reset(); }
    void fit_modes_and_empty_pair();
    void magnifier_opens_pans_and_closes_without_turning();
    void clicks_turn_by_half_data();
    void clicks_turn_by_half();

private:
    std::unique_ptr<DisplayTestWindow> env;
    std::unique_ptr<QTemporaryDir> files;
    Folvane* w = nullptr;
    MangaCanvasView* c = nullptr;
};

void CanvasTest::init()
{
    env = std::make_unique<DisplayTestWindow>();
    w = env->window.get();
    c = w->manga_display;
    w->resize(1200, 900);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The tests select entries 1 and 2 of both boxes, so each box needs at least three.
    if (w->combo_view_mode->count() < 3)
        w->combo_view_mode->addItems({QStringLiteral("s"), QStringLiteral("w"), QStringLiteral("h")});
    if (w->combo_zoom->count() < 3)
        w->combo_zoom->addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    files = std::make_unique<QTemporaryDir>();
    PageList pages;
    for (int i = 0; i < 5; ++i)
        pages.append(local_page(write_image(files->path(), QStringLiteral("%1.png").arg(i), QSize(1600, 2400), Qt::red)));
    w->set_page_list(pages);
    // Writing the index draws nothing by itself; update_view() brings page 2 to the canvas.
    w->current_index = 2;
    w->update_view(true);
}

void CanvasTest::fit_modes_and_empty_pair()
{
    QPixmap page(1600, 1000);
    page.fill(Qt::blue);
    w->combo_view_mode->setCurrentIndex(1);  // re-shows the current page in width mode
    // Two pages 1600 wide lie side by side in a scene 3200 wide, so a canvas 1200 wide would give
    // a scale of 0.375.
    c->update_canvas(page, page, true, false);
    QCOMPARE(c->sceneRect(), QRectF(0, 0, 3200, 1000));
    QCOMPARE(c->transform().m11(), double(c->width()) / 3200.0);
    w->combo_view_mode->setCurrentIndex(2);
    c->update_canvas(page, page, true, false);
    QCOMPARE(c->transform().m22(), double(c->height()) / 1000.0);

    const QTransform before = c->transform();
    // An empty pair clears the pictures but leaves the last fit and scene rectangle in place.
    c->update_canvas(QPixmap(), QPixmap(), true, false);
    QCOMPARE(c->transform(), before);
    QCOMPARE(c->sceneRect(), QRectF(0, 0, 3200, 1000));
    QVERIFY(c->left_item->pixmap().isNull());
    QVERIFY(!c->right_item->isVisible());
}

void CanvasTest::magnifier_opens_pans_and_closes_without_turning()
{
    w->combo_zoom->setCurrentIndex(2);
    const QTransform fitted = c->transform();
    const QPoint press(200, 150);
    // Taken before the press changes the transform: this scene point has to stay under the cursor
    // while magnifying.
    const QPointF anchor = c->mapToScene(press);
    QTest::mousePress(c->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    QVERIFY(c->is_left_pressing);
    QTRY_VERIFY(c->zoom_activated);
    // The zoom is an absolute scale of 4, not four times the fitted one.
    QCOMPARE(c->transform().m11(), 4.0);
    QCOMPARE(c->transform().map(anchor), QPointF(press));

    QTest::mouseMove(c->viewport(), press + QPoint(10, 0));
    // This move reports the left button as held. It ends where the one before it did, so the
    // picture shifts by 10 pixels in all, not 20.
    QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(10, 0)), c->viewport()->mapToGlobal(QPointF(press + QPoint(10, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c->viewport(), &move);
    QCOMPARE(c->transform().map(anchor), QPointF(press + QPoint(10, 0)));

    // New pictures while magnifying keep the magnifier's transform.
    const QTransform zoomed = c->transform();
    w->current_index = 3;
    w->update_view(true);
    QCOMPARE(c->transform(), zoomed);

    // The release ends the magnifier and must not count as a click, so the index stays at the 3
    // set above.
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, Qt::NoModifier, press + QPoint(10, 0));
    QVERIFY(!c->zoom_activated);
    QCOMPARE(c->transform(), fitted);
    QCOMPARE(w->current_index, 3);
}

void CanvasTest::clicks_turn_by_half_data()
{
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<bool>("left_half");
    QTest::addColumn<int>("expected");
    // Rows start at page 2, so 3 is a turn forward and 1 a turn back.
    QTest::newRow("rtl left half forward") << true << true << 3;
    QTest::newRow("rtl right half back") << true << false << 1;
    QTest::newRow("ltr right half forward") << false << false << 3;
    QTest::newRow("ltr left half back") << false << true << 1;
}

void CanvasTest::clicks_turn_by_half()
{
    QFETCH(bool, rtl);
    QFETCH(bool, left_half);
    QFETCH(int, expected);
    w->is_right_to_left = rtl;
    const int x = left_half ? 10 : c->viewport()->width() - 10;
    QTest::mouseClick(c->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 50));
    QCOMPARE(w->current_index, expected);
}

QTEST_MAIN(CanvasTest)
#include "test_canvas.moc"
