// Layout arithmetic of the main window that needs no widget.
#pragma once

#include <QList>
#include <functional>

class QWidget;

// The main splitter's sizes when the side columns are shown again on a window `window_width`
// wide: 250 for each side column and the rest (at least 100) for the page area, in the column
// order of the reading direction.
QList<int> sidebar_splitter_sizes(int window_width, bool is_right_to_left);

// The left column's splitter: the quick-access box over the folder tree.
inline const QList<int> LEFT_SIDEBAR_SIZES{150, 500};

// Runs `step` once, when `widget` is first shown, with its laid-out size in place (layout
// arithmetic that needs the real width, such as splitter sizes that must come out exact
// rather than as proportions). The hook goes with the widget.
void run_once_when_shown(QWidget* widget, std::function<void()> step);
