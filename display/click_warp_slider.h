// The page slider: a press beside the handle jumps straight to that position.
#pragma once

#include <QSlider>

class ClickWarpSlider : public QSlider {
    Q_OBJECT
public:
    explicit ClickWarpSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value a press at horizontal position `x` selects on a slider `width` pixels wide,
    // mirrored when `inverted`, clamped to [minimum, maximum].
    static int value_for_position(int x, int width, int minimum, int maximum, bool inverted);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
