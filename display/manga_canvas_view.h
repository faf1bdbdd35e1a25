// The page canvas: a graphics view showing one page or a two-page spread.
#pragma once

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>

class Folvane;

class MangaCanvasView : public QGraphicsView {
    Q_OBJECT
public:
    explicit MangaCanvasView(Folvane* parent = nullptr);

    void update_canvas(const QPixmap& left_pixmap, const QPixmap& right_pixmap, bool spread_mode,
                       bool page_shift);
    void fit_images_to_window();
    void trigger_zoom();
    void reset_zoom_fit();

    Folvane* viewer = nullptr;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsPixmapItem* left_item = nullptr;
    QGraphicsPixmapItem* right_item = nullptr;
    QTimer* zoom_timer = nullptr;
    int sniper_mode = 0;
    bool is_left_pressing = false;
    bool zoom_activated = false;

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
};
