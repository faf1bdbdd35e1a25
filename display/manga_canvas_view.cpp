// MangaCanvasView: scene set-up, page placement, fitting, the magnifier, pointer input and rectangle capture.
#include "display/manga_canvas_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "display/canvas_geometry.h"
#include "display/page_layout.h"

// Shows up to two page pixmaps in a scene scaled to the window, and turns left-button input into
// page turns, a magnifier or a rectangle capture. An ordinary press starts the zoom timer: a
// release before it fires turns a page, a later one closes the magnifier and fits the page again.
// In capture mode, press and drag set two corners, and the release grabs the viewport and then
// leaves the mode. Settings, page turns and saving go through the host.
MangaCanvasView::MangaCanvasView(QWidget* parent, CanvasHost* host) : QGraphicsView(parent), viewer(host)
{
    scene_ = new QGraphicsScene(this);
    setScene(scene_);
    zoom_timer = new QTimer(this);
    zoom_timer->setSingleShot(true);
    connect(zoom_timer, &QTimer::timeout, this, &MangaCanvasView::trigger_zoom);

    setBackgroundBrush(QBrush(Qt::black));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragMode(QGraphicsView::NoDrag);
    // With another anchor, the view could shift itself after setTransform() and move away from
    // where the magnifier and panning place it.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    left_item = new QGraphicsPixmapItem();
    right_item = new QGraphicsPixmapItem();
    // The scene takes ownership of both items and is itself a child of the view, so none of them
    // is deleted by hand.
    scene_->addItem(left_item);
    scene_->addItem(right_item);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void MangaCanvasView::update_canvas(const QPixmap& left_pixmap, const QPixmap& right_pixmap,
                                    bool spread_mode, bool)
{
    // Clearing comes before the early return, so pages from the previous call do not stay visible
    // when both new pixmaps are null.
    left_item->setPixmap(QPixmap());
    right_item->setPixmap(QPixmap());
    right_item->hide();
    if (left_pixmap.isNull() && right_pixmap.isNull())
        return;
    const SpreadPlacement placement = place_pages(left_pixmap.size(), right_pixmap.size(), spread_mode);
    left_item->setPixmap(left_pixmap);
    left_item->setPos(0, 0);
    if (spread_mode) {
        right_item->show();
        right_item->setPixmap(right_pixmap);
        right_item->setPos(placement.right_pos);
    }
    // The scene rectangle must be set before the fit, which reads it to work out the scale.
    scene_->setSceneRect(placement.scene_rect);
    fit_images_to_window();
}

void MangaCanvasView::fit_images_to_window()
{
    // A fit now would overwrite the magnifier's transform; the button release fits again once the
    // magnifier is closed.
    if (is_left_pressing && zoom_activated)
        return;
    const int mode_index = viewer ? viewer->canvas_view_mode_index() : 0;
    const QRectF rect = scene_->sceneRect();
    if (rect.isEmpty())
        return;
    const ViewMode mode = view_mode_from_index(mode_index);
    // A mode that yields no scale falls through to fitInView(), which keeps the whole scene
    // rectangle in view.
    if (const std::optional<double> f = fit_scale(mode, size(), rect)) {
        setTransform(QTransform::fromScale(*f, *f));
        return;
    }
    fitInView(rect, Qt::KeepAspectRatio);
}

void MangaCanvasView::trigger_zoom()
{
    // The release handler is what closes the magnifier, so it must not open once the button is up.
    if (!is_left_pressing)
        return;
    zoom_activated = true;
    const int zoom_index = viewer ? viewer->canvas_zoom_index() : 0;
    const double z = magnifier_factor(zoom_index);
    setCursor(Qt::OpenHandCursor);
    setTransform(magnifier_transform(zoom_window_fixed_pos, z, zoom_anchor_scene_pos));
    invalidateScene();
    viewport()->repaint();
}

void MangaCanvasView::reset_zoom_fit()
{
    // The fit leaves the transform alone when the scene rectangle is empty; the identity set here
    // then remains instead of the magnified view.
    setTransform(QTransform());
    fit_images_to_window();
    invalidateScene();
    viewport()->repaint();
}

void MangaCanvasView::enter_sniper_mode()
{
    sniper_mode = 1;
    // A flag left on would keep paintEvent() from drawing the selection.
    hide_overlay_for_stealth = false;
    setCursor(Qt::CrossCursor);
}

void MangaCanvasView::exit_sniper_mode()
{
    sniper_mode = 0;
    hide_overlay_for_stealth = false;
    unsetCursor();
    viewport()->update();
    if (viewer)
        viewer->canvas_capture_ended();
}

QRect MangaCanvasView::sniper_rect() const
{
    // Dragging up or left gives a negative size, which normalized() turns round. Both corner
    // pixels count, so a rightward drag from x 10 to x 14 is 5 wide and passes the minimum size.
    return QRect(sniper_start_pos, sniper_current_pos).normalized();
}

void MangaCanvasView::capture_selected_area()
{
    const QRect rect = sniper_rect();
    if (rect.width() < 5 || rect.height() < 5)
        return;
    // Viewport pixels: the picture as the canvas shows it there, at its current scale. The
    // whole viewport is rendered and cut, since rendering only the rectangle samples the
    // smoothly scaled page at other sub-pixel positions than the screen does.
    const QPixmap whole = viewport()->grab();
    const qreal ratio = whole.devicePixelRatio();
    // copy() works in device pixels while the selection is in logical ones. At ratio 1.5, a
    // selection at (10, 20) of 100 x 60 is cut at (15, 30) as 150 x 90.
    QPixmap pixmap = whole.copy(QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toRect());
    pixmap.setDevicePixelRatio(ratio);
    if (viewer)
        viewer->canvas_save_capture(pixmap);
}

// The canvas ignores keys so that they reach the window's own handling.
void MangaCanvasView::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void MangaCanvasView::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

void MangaCanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    if ((viewer && viewer->canvas_accepts_drop(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MangaCanvasView::dragMoveEvent(QDragMoveEvent* event)
{
    if ((viewer && viewer->canvas_accepts_drop(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// In file mode a drop goes into the folder the middle list shows; otherwise the window opens it.
void MangaCanvasView::dropEvent(QDropEvent* event)
{
    if (!(viewer && viewer->canvas_accepts_drop(event->mimeData()))) {
        event->ignore();
        return;
    }
    // The event is passed on without being accepted here, so accepting it is left to the host.
    viewer->canvas_drop(event);
}

void MangaCanvasView::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    if (!viewer || !viewer->canvas_has_pages()) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    viewer->canvas_user_action();
    // Capture is tested before the ordinary left press, so selecting a rectangle neither starts
    // the zoom timer nor marks the button as held for the magnifier.
    if (sniper_mode == 1 && event->button() == Qt::LeftButton) {
        sniper_start_pos = event->position().toPoint();
        sniper_current_pos = sniper_start_pos;
        viewport()->update();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        is_left_pressing = true;
        zoom_activated = false;
        drag_start_pos = event->position().toPoint();
        last_mouse_pos = drag_start_pos;
        zoom_window_fixed_pos = drag_start_pos;
        // This must be mapped under the fitted transform: trigger_zoom() needs the scene point
        // that lay under the cursor before the scale changed.
        zoom_anchor_scene_pos = mapToScene(drag_start_pos);
        zoom_timer->start(500);
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void MangaCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    const bool left_held = event->buttons() & Qt::LeftButton;
    if (sniper_mode == 1 && left_held) {
        sniper_current_pos = event->position().toPoint();
        viewport()->update();
        event->accept();
        return;
    }
    if (zoom_activated && left_held) {
        const QPoint pos = event->position().toPoint();
        // The transform already contains the earlier panning, so only the distance since the
        // previous move is added: x going from 100 to 110 to 125 pans by 10, then 15.
        const QPoint delta = pos - last_mouse_pos;
        last_mouse_pos = pos;
        setTransform(panned_transform(transform(), delta));
        invalidateScene();
        viewport()->repaint();
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void MangaCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (sniper_mode == 1 && event->button() == Qt::LeftButton) {
        sniper_current_pos = event->position().toPoint();
        // grab() paints through paintEvent(), so without this flag the red selection would end up
        // in the saved picture.
        hide_overlay_for_stealth = true;
        viewport()->update();
        // The repaint without the overlay happens before the grab.
        QApplication::processEvents();
        capture_selected_area();
        // The mode ends even when the rectangle was too small to save.
        exit_sniper_mode();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        zoom_timer->stop();
        is_left_pressing = false;
        unsetCursor();
        if (zoom_activated) {
            // The flag is cleared first because fit_images_to_window() does nothing while the
            // magnifier counts as open.
            zoom_activated = false;
            reset_zoom_fit();
        } else if (viewer) {
            // The place of the release, not of the press, decides the turn, and movement before
            // the timer fires does not cancel it.
            const ClickTurn turn = click_turn(event->position().x(), viewport()->width(), viewer->canvas_right_to_left());
            if (turn == ClickTurn::Next)
                viewer->canvas_next_page();
            else
                viewer->canvas_prev_page();
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void MangaCanvasView::paintEvent(QPaintEvent* event)
{
    // The pages are painted first so that the translucent selection lies on top of them.
    QGraphicsView::paintEvent(event);
    if (sniper_mode != 1 || hide_overlay_for_stealth)
        return;
    QPainter painter(viewport());
    const QRect rect = sniper_rect();
    painter.fillRect(rect, QColor(255, 0, 0, 40));
    QPen pen(QColor(255, 0, 0, 200), 2, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.end();
}
