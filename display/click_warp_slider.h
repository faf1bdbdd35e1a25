// The page slider: a press beside the handle jumps straight to that position.
// Every left release also signals sliderReleased, so the view is forced to decode.
#pragma once

#include <QSlider>

class ClickWarpSlider : public QSlider {
    Q_OBJECT
public:
    explicit ClickWarpSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
