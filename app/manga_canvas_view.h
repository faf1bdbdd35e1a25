// The page canvas: a graphics view showing one page or a two-page spread.
#pragma once

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>

class Folvane;
class QMimeData;

// GUI thread only. The two pixmap items are made once; showing a page only swaps their
// pixmaps, positions and visibility.
class MangaCanvasView : public QGraphicsView {
    Q_OBJECT
public:
    explicit MangaCanvasView(Folvane* parent = nullptr);

    // Shows `left_pixmap` on the left and, in spread mode, `right_pixmap` beside it; either
    // may be null. Two null pixmaps leave only the background and keep the last fit.
    void update_canvas(const QPixmap& left_pixmap, const QPixmap& right_pixmap, bool spread_mode,
                       bool page_shift);
    void fit_images_to_window();
    // Opens the magnifier when the left button is still held.
    void trigger_zoom();
    // Drops the magnifier's transform and fits again.
    void reset_zoom_fit();
    // Rectangle-capture mode: a left drag on the viewport selects the rectangle that the
    // release saves. Entering keeps the corners of the last drag.
    void enter_sniper_mode();
    // Leaves rectangle-capture mode, brings a paused video page's display back and hands
    // the focus back 50 ms later.
    void exit_sniper_mode();
    // Grabs the viewport over the dragged rectangle and saves it; a rectangle narrower or
    // lower than 5 pixels saves nothing.
    void capture_selected_area();

    // The window this canvas belongs to (not owned).
    Folvane* viewer = nullptr;
    // Owned scene (named with a trailing underscore: QGraphicsView::scene() is a method).
    QGraphicsScene* scene_ = nullptr;
    QGraphicsPixmapItem* left_item = nullptr;
    QGraphicsPixmapItem* right_item = nullptr;
    // Both true while the magnifier is open; the window's wheel and resize handling then
    // leave the view alone.
    bool is_left_pressing = false;
    bool zoom_activated = false;
    QPoint drag_start_pos{0, 0};
    QPoint zoom_window_fixed_pos{0, 0};
    QPointF zoom_anchor_scene_pos{0, 0};
    QPoint last_mouse_pos{0, 0};
    // 1 while rectangle-capture mode is on.
    int sniper_mode = 0;
    QPoint sniper_start_pos{0, 0};
    QPoint sniper_current_pos{0, 0};
    bool hide_overlay_for_stealth = false;
    // The press-and-hold delay of the magnifier (single shot, 500 ms).
    QTimer* zoom_timer = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect sniper_rect() const;
};
