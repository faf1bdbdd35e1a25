// The page canvas: a graphics view showing one page or a two-page spread.
#pragma once

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>

class QDropEvent;
class QMimeData;

// What the canvas needs of the window it shows pages for. GUI thread.
class CanvasHost {
public:
    virtual ~CanvasHost() = default;
    // The chosen view mode and magnifier zoom (indexes of their choice lists).
    virtual int canvas_view_mode_index() const = 0;
    virtual int canvas_zoom_index() const = 0;
    // Whether a book with pages is open (pointer input does nothing without one).
    virtual bool canvas_has_pages() const = 0;
    virtual bool canvas_right_to_left() const = 0;
    // A press on the canvas: the slideshow starts its interval again.
    virtual void canvas_user_action() = 0;
    virtual void canvas_next_page() = 0;
    virtual void canvas_prev_page() = 0;
    // Saves a rectangle grabbed from the canvas.
    virtual void canvas_save_capture(const QPixmap& pixmap) = 0;
    // Rectangle capture ended: the page's own display comes back and the focus returns.
    virtual void canvas_capture_ended() = 0;
    // File-mode drops onto the canvas.
    virtual bool canvas_accepts_drop(const QMimeData* mime) const = 0;
    virtual void canvas_drop(QDropEvent* event) = 0;
};

// GUI thread only. The two pixmap items are made once; showing a page only swaps their
// pixmaps, positions and visibility.
class MangaCanvasView : public QGraphicsView {
    Q_OBJECT
public:
    // `host` (may be null: the canvas then only shows what it is given) outlives the view.
    explicit MangaCanvasView(QWidget* parent = nullptr, CanvasHost* host = nullptr);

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
    CanvasHost* viewer = nullptr;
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
