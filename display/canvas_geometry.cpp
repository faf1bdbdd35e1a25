// Canvas arithmetic: spread placement, fit scales, magnifier transform, pan, click halves.
#include "display/canvas_geometry.h"

#include <algorithm>

// Pure arithmetic for the page canvas: each result depends on the arguments alone, so the calls
// need no order and share no state. Page sizes become a scene rectangle, fit_scale turns that
// rectangle and the widget's size into a scale, and the two transform functions work in the same
// scene coordinates. Combo indexes and click positions are mapped to modes, factors and turns,
// with a default for an unknown index.
SpreadPlacement place_pages(QSize left, QSize right, bool spread_mode)
{
    const QSize l = left.isValid() ? left : QSize(0, 0);
    const QSize r = right.isValid() ? right : QSize(0, 0);
    if (!spread_mode)
        return {QPointF(0, 0), QRectF(0, 0, l.width(), l.height())};
    return {QPointF(l.width(), 0), QRectF(0, 0, l.width() + r.width(), std::max(l.height(), r.height()))};
}

ViewMode view_mode_from_index(int combo_index)
{
    switch (combo_index) {
    case 1:
        return ViewMode::FitWidth;
    case 2:
        return ViewMode::FitHeight;
    default:
        return ViewMode::FitScreen;
    }
}

std::optional<double> fit_scale(ViewMode mode, QSize widget_size, const QRectF& scene_rect)
{
    // isEmpty is also true for a zero or negative width or height, so neither division below can
    // divide by zero.
    if (scene_rect.isEmpty())
        return std::nullopt;
    switch (mode) {
    case ViewMode::FitWidth:
        return double(widget_size.width()) / scene_rect.width();
    case ViewMode::FitHeight:
        return double(widget_size.height()) / scene_rect.height();
    case ViewMode::FitScreen:
        break;
    }
    return std::nullopt;
}

double magnifier_factor(int combo_index)
{
    switch (combo_index) {
    case 1:
        return 3.0;
    case 2:
        return 4.0;
    default:
        return 2.0;
    }
}

QTransform magnifier_transform(QPoint fixed_viewport_pos, double z, QPointF anchor_scene_pos)
{
    QTransform t;
    // Qt applies the step added last to a point first, so the anchor is subtracted, then the scale
    // acts, then the fixed position is added. With fixed (100, 100), z 2 and anchor (30, 40),
    // scene point (35, 40) becomes (5, 0), (10, 0) and at last (110, 100).
    t.translate(fixed_viewport_pos.x(), fixed_viewport_pos.y());
    t.scale(z, z);
    t.translate(-anchor_scene_pos.x(), -anchor_scene_pos.y());
    return t;
}

QTransform panned_transform(const QTransform& current, QPoint delta)
{
    // A zero scale factor is replaced by 1 so that the division below stays finite.
    const double sx = current.m11() != 0.0 ? current.m11() : 1.0;
    const double sy = current.m22() != 0.0 ? current.m22() : 1.0;
    QTransform t = current;
    // translate works in scene units, before the existing scale, so the pixels are divided by it
    // first. At scale 2 a delta of 10 pixels becomes 5 scene units, drawn as 10 pixels.
    t.translate(delta.x() / sx, delta.y() / sy);
    return t;
}

ClickTurn click_turn(double x, int viewport_width, bool right_to_left)
{
    const double centre = double(viewport_width) / 2.0;
    if (right_to_left)
        return x < centre ? ClickTurn::Next : ClickTurn::Prev;
    return x > centre ? ClickTurn::Next : ClickTurn::Prev;
}
