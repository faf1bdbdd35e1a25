// MangaCanvasView: scene set-up, page placement and pointer input.
#include "display/manga_canvas_view.h"

#include <QKeyEvent>
#include <QPainter>

#include "app/folvane.h"

MangaCanvasView::MangaCanvasView(Folvane* parent)
    : QGraphicsView(parent), viewer(parent)
{
    scene_ = new QGraphicsScene(this);
    setScene(scene_);
    left_item = new QGraphicsPixmapItem();
    right_item = new QGraphicsPixmapItem();
    scene_->addItem(left_item);
    scene_->addItem(right_item);
    setBackgroundBrush(QBrush(Qt::black));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragMode(QGraphicsView::NoDrag);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    zoom_timer = new QTimer(this);
    zoom_timer->setSingleShot(true);
    connect(zoom_timer, &QTimer::timeout, this, &MangaCanvasView::trigger_zoom);
}

void MangaCanvasView::update_canvas(const QPixmap& left_pixmap, const QPixmap& right_pixmap, bool,
                                    bool)
{
    left_item->setPixmap(left_pixmap);
    right_item->setPixmap(right_pixmap);
    right_item->setPos(left_pixmap.width(), 0);
    fit_images_to_window();
}

void MangaCanvasView::fit_images_to_window()
{
    const QRectF bounds = scene_->itemsBoundingRect();
    if (bounds.isEmpty())
        return;
    scene_->setSceneRect(bounds);
    fitInView(bounds, Qt::KeepAspectRatio);
}

void MangaCanvasView::trigger_zoom() {}

void MangaCanvasView::reset_zoom_fit()
{
    resetTransform();
    fit_images_to_window();
}

// The canvas ignores keys so that they reach the window's own handling.
void MangaCanvasView::keyPressEvent(QKeyEvent* event) { event->ignore(); }
void MangaCanvasView::keyReleaseEvent(QKeyEvent* event) { event->ignore(); }
void MangaCanvasView::dragEnterEvent(QDragEnterEvent* event) { QGraphicsView::dragEnterEvent(event); }
void MangaCanvasView::dragMoveEvent(QDragMoveEvent* event) { QGraphicsView::dragMoveEvent(event); }
void MangaCanvasView::dropEvent(QDropEvent* event) { QGraphicsView::dropEvent(event); }
void MangaCanvasView::mousePressEvent(QMouseEvent* event) { QGraphicsView::mousePressEvent(event); }
void MangaCanvasView::mouseMoveEvent(QMouseEvent* event) { QGraphicsView::mouseMoveEvent(event); }
void MangaCanvasView::mouseReleaseEvent(QMouseEvent* event) { QGraphicsView::mouseReleaseEvent(event); }
void MangaCanvasView::paintEvent(QPaintEvent* event) { QGraphicsView::paintEvent(event); }
