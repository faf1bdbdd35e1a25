// Layout arithmetic of the main window that needs no widget.
#pragma once

#include <QList>

// The main splitter's sizes when the side columns are shown again on a window `window_width`
// wide: 250 for each side column and the rest (at least 100) for the page area, in the column
// order of the reading direction.
QList<int> sidebar_splitter_sizes(int window_width, bool is_right_to_left);
