// Layout arithmetic of the main window, and the rules that keep its controls readable.
#pragma once

#include <QList>
#include <QSize>
#include <functional>

class QComboBox;
class QPushButton;
class QWidget;

// The main splitter's sizes on a window `window_width` wide whose splitter has two handles
// of `handle_width`: exactly 250 for each side column and the rest (at least 100) for the
// page area, in the column order of the reading direction. Start-up, the side-pane button
// and leaving full screen all restore these.
QList<int> sidebar_splitter_sizes(int window_width, int handle_width, bool is_right_to_left);

// The left column's splitter: the quick-access box over the folder tree.
inline const QList<int> LEFT_SIDEBAR_SIZES{150, 500};

// Runs `step` once, when `widget` is first shown, with its laid-out size in place (layout
// arithmetic that needs the real width, such as splitter sizes that must come out exact
// rather than as proportions). The hook goes with the widget.
void run_once_when_shown(QWidget* widget, std::function<void()> step);

// The width `combo` needs to show its longest item whole, in its own font and style.
int combo_width_for_items(const QComboBox* combo);

// Gives `combo` a fixed width of `least_width`, or more where its longest item needs more,
// and keeps that rule when its items (a language switch), its font or its style change.
// The hook goes with the combo.
void keep_combo_fitting(QComboBox* combo, int least_width);

// The size `button` needs to show its text whole, in its own font and style.
QSize button_size_for_text(const QPushButton* button);

// Gives `button` a fixed size of `least_size`, or more where its text needs more, and keeps
// that rule when its font or style changes (its text is meant to keep its width).
void keep_button_fitting(QPushButton* button, QSize least_size);
