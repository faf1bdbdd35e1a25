// Page placement, fitting and magnifier arithmetic of the page canvas, free of widgets.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <optional>

// Where the two pages of a spread go: the right page's x and the scene rectangle. A null
// picture counts as 0 x 0. Outside spread mode only the left page is placed.
struct SpreadPlacement {
    QPointF right_pos;
    QRectF scene_rect;
};
SpreadPlacement place_pages(QSize left, QSize right, bool spread_mode);

// View modes of the view-mode combo.
enum class ViewMode { FitScreen = 0, FitWidth = 1, FitHeight = 2 };
ViewMode view_mode_from_index(int combo_index);

// The uniform scale for width and height modes: the canvas widget's own width (or height)
// over the scene's. nullopt for the whole-page mode, which is Qt's aspect-keeping fit, and
// for an empty scene.
std::optional<double> fit_scale(ViewMode mode, QSize widget_size, const QRectF& scene_rect);

// The magnifier factor for the zoom combo's index: 2, 3, 4; 2 for anything else.
double magnifier_factor(int combo_index);

// The magnifier's view transform: scene point s is drawn at fixed + z * (s - anchor).
QTransform magnifier_transform(QPoint fixed_viewport_pos, double z, QPointF anchor_scene_pos);

// One pan step: the picture moves with the pointer by `delta` viewport pixels.
QTransform panned_transform(const QTransform& current, QPoint delta);

// A click on the canvas turns forward or back by the half it lands on. The centre line
// itself turns back in both reading directions.
enum class ClickTurn { Next, Prev };
ClickTurn click_turn(double x, int viewport_width, bool right_to_left);
