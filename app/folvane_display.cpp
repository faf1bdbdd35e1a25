// Folvane: page view update, layout switches, page turning, input, event routing.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>
#include <exception>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/translations.h"
#include "browser/file_mode_views.h"
#include "display/click_warp_slider.h"
#include "display/input_rules.h"
#include "display/manga_canvas_view.h"
#include "display/page_layout.h"
#include "display/video_rules.h"
#include "pipeline/jpeg_decode.h"
#include "pipeline/preload_worker.h"
#include "platform/log_line.h"

namespace {

// Shared by keyPressEvent and keyReleaseEvent, so the key whose press starts a hold is also one
// whose release ends it.
bool is_arrow_key(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// ---------------------------------------------------------------- page view

// Moves the slider with its signals blocked, so the page-turning slots do not re-enter.
void set_slider_and_counter(QSlider* slider, QLabel* counter, int minimum, int index, int count)
{
    // The earlier blocking state is kept and put back, rather than plain false, so a caller that
    // had already blocked the slider still finds it blocked afterwards.
    const bool was_blocked = slider->blockSignals(true);
    // The range goes in before the value because QSlider clamps a value to its current range:
    // moving to index 24 with the old maximum still at 10 would leave the handle on 10. The slider
    // counts from 1, so index 24 is shown as 25.
    slider->setMinimum(minimum);
    slider->setMaximum(count);
    slider->setValue(index + 1);
    slider->blockSignals(was_blocked);
    counter->setText(page_counter_text(index, count));
}

}  // namespace

// The answer depends on the list's length and on the spread, shift and direction settings at the
// moment of the call. A pair read before pages are inserted or a setting changes must be read
// again, as update_view does after the text files and placeholders are dealt with.
VisiblePages Folvane::get_visible_pages(int index) const
{
    return visible_pages(index, int(loaded_images_map.size()), spread_mode, page_shift, is_right_to_left);
}

// The minimum is fixed at 1, so this suits a list that has pages; update_view reaches it after its
// check for an empty list.
void Folvane::update_page_position()
{
    set_slider_and_counter(page_slider, lbl_page_counter, 1, current_index, int(loaded_images_map.size()));
}

// With no pages the range becomes 0 to 0 and the value is clamped to 0, whatever current_index
// holds. With pages the range starts at 1.
void Folvane::update_slider_range()
{
    const int count = int(loaded_images_map.size());
    set_slider_and_counter(page_slider, lbl_page_counter, count > 0 ? 1 : 0, current_index, count);
}

// Redraws everything from current_index, so callers set the index or a setting first and then call
// this. The steps that change the list come before those that read pages from it, and each early
// return leaves a finished screen or a scheduled re-run. With force_immediate set, missing pages
// are decoded here and now instead of the old picture being kept until the preloader has them.
void Folvane::update_view(bool force_immediate)
{
    if (is_file_mode) {
        show_file_mode_canvas();
        return;
    }
    if (loaded_images_map.isEmpty() || current_index < 0) {
        show_empty_view();
        return;
    }
    // The list may have become shorter than the index: index 7 in a list of 5 pages becomes 4. The
    // corrected value is written back, so the history, the slider and the next page turn start
    // from it.
    if (current_index >= loaded_images_map.size())
        current_index = int(loaded_images_map.size()) - 1;

    cut_visible_text_files();
    // The forced re-run works on the changed list.
    if (open_visible_placeholders()) {
        // The re-run starts from the event loop once this call has returned, and nothing below
        // runs on the indexes read before the expansion. A placeholder that fails to open does not
        // count as a change, so the view goes on with it instead of re-running without end.
        QTimer::singleShot(0, this, [this] { update_view(true); });
        return;
    }

    // Saved after the list has settled and before the video branch, so the number fits the
    // expanded list and video pages are remembered too.
    if (!current_target_path.isEmpty() && current_index >= 0)
        save_book_page_history(current_target_path, current_index);

    if (is_video_name(loaded_images_map.at(current_index).display_name)) {
        show_video_page(loaded_images_map.at(current_index));
        return;
    }

    show_page_canvas();
    const int cache_key = cache_key_for(current_index);
    if (show_cached_pair(cache_key))
        return;
    const VisiblePages pair = get_visible_pages(current_index);
    if (wait_for_preloaded(pair, force_immediate)) {
        // The old picture stays on the canvas while the slider and counter already move to the new
        // page. The preload request must still go out here, since this path composes nothing
        // itself.
        _trigger_preload_next_pages(current_index);
        update_page_position();
        return;
    }
    show_composed_pair(cache_key, compose_pair(pair));
}

// The page list and current_index are left as they are, so the update_view call made when file
// mode ends can draw the same page again.
void Folvane::show_file_mode_canvas()
{
    if (video_player)
        video_player->stop();
    canvas_stacked_widget->setCurrentIndex(0);
    manga_display->update_canvas(QPixmap(), QPixmap(), false, false);
    lbl_video_time->hide();
    video_mini_controls->hide();
}

// Each round takes the unexpanded text file with the lowest index, then reads the pair again. If 4
// and 5 are both text files, 4 is cut first; its added pages push the old 5 back, and the second
// round looks at whatever now stands beside 4. Two rounds are enough for the two sides of a pair.
void Folvane::cut_visible_text_files()
{
    // Cutting inserts pages, so a side read before it would show the page that was there,
    // not the text's own next page: text files are cut before anything is composed.
    for (int cuts = 0; cuts < 2; ++cuts) {
        const VisiblePages pair = get_visible_pages(current_index);
        std::optional<int> text_side;
        for (const std::optional<int>& side : {pair.left, pair.right})
            if (side && *side >= 0 && *side < loaded_images_map.size()
                && is_unexpanded_text_file(loaded_images_map.at(*side)) && (!text_side || *side < *text_side))
                text_side = side;
        // A failed cut ends the loop, because the next round would pick the same file again.
        if (!text_side || !expand_text_file_at(*text_side))
            break;
        // Pictures are stored by page index, and inserted pages shift the indexes behind them.
        // Entries from this index on would otherwise show the wrong page.
        drop_cached_pictures_from(*text_side);
    }
}

// Both sides come from the pair as it was before any expansion. Opening the first may move what
// the second index points to, so each index is checked against the list as it stands at that
// moment. A true result tells update_view to start over, which gives a placeholder that was moved
// into or out of the pair a fresh look.
bool Folvane::open_visible_placeholders()
{
    const VisiblePages before = get_visible_pages(current_index);
    bool expanded_any = false;
    for (const std::optional<int>& side : {before.left, before.right}) {
        if (!side || *side < 0 || *side >= loaded_images_map.size())
            continue;
        const int i = *side;
        const PageNode node = loaded_images_map.at(i);
        if (!is_unopened_placeholder(node))
            continue;
        const bool expanded = is_7z_sub_ext(node.sub_ext) ? expand_nested_archive_at_7z(i)
                                                          : expand_nested_archive_at(i);
        if (expanded) {
            drop_cached_pictures_from(i);
            expanded_any = true;
        }
    }
    return expanded_any;
}

// Undoes what a video page leaves behind, and runs before the cache lookup so that the cached,
// waiting and composed paths all start from the same state. Page 0 of the stacked widget holds the
// canvas and page 1 the video player.
void Folvane::show_page_canvas()
{
    if (video_player)
        video_player->stop();
    canvas_stacked_widget->setCurrentIndex(0);
    shortcut_left->setEnabled(true);
    shortcut_right->setEnabled(true);
    lbl_video_time->hide();
    video_mini_controls->hide();
    lbl_page_counter->show();
    page_slider->setInvertedAppearance(is_right_to_left);
}

// The lookup takes the current spread and shift settings, so switching either needs no clearing of
// the cache. The reading direction is not among its arguments, which is why
// toggle_reading_direction clears stored pairs itself.
bool Folvane::show_cached_pair(int cache_key)
{
    const std::optional<PixmapCacheEntry> entry = page_cache.usable_entry(cache_key, spread_mode, page_shift);
    if (!entry)
        return false;
    manga_display->update_canvas(entry->left, entry->right, spread_mode, page_shift);
    update_page_position();
    _trigger_preload_next_pages(current_index);
    return true;
}

// True means the caller should leave the old picture up. With pages 4 and 5 due, 4 in the pool and
// 5 still missing, the answer is true if the setting is on and the call is not forced. If 5 is a
// page that is never preloaded it is false, and the pair is composed at once. A pair with no sides
// counts as ready.
bool Folvane::wait_for_preloaded(const VisiblePages& pair, bool force_immediate)
{
    const bool keep_current_screen = read_bool(*settings, SettingsKey::KeepPageUntilLoaded);
    bool target_ready = true;
    bool never_arrives = false;
    for (const std::optional<int>& side : {pair.left, pair.right}) {
        if (!side)
            continue;
        if (!page_cache.pool.contains(*side))
            target_ready = false;
        // Waiting is pointless for a page the preloader cannot or did not deliver: the
        // pair is composed at once, with that side drawn here or left empty.
        if (page_never_preloaded(*side))
            never_arrives = true;
    }
    return !target_ready && keep_current_screen && !force_immediate && !never_arrives;
}

// Called before the picture is decoded, so that memory is given back before the new allocation. A
// size of zero or less means there is nothing to reserve. QPixmap copies share their data, so the
// local list holds on to the canvas pictures until this method returns, even when the canvas has
// just been emptied.
void Folvane::make_room_for_picture(qint64 bytes, std::optional<int> other_side)
{
    if (bytes <= 0)
        return;
    const QList<QPixmap> on_canvas{manga_display->left_item->pixmap(), manga_display->right_item->pixmap()};
    // The page on the canvas is let go as well when nothing else makes room: the view is
    // drawn again with the new picture before the window paints.
    if (!page_cache.make_room(bytes, current_index, std::nullopt, other_side, on_canvas))
        manga_display->update_canvas(QPixmap(), QPixmap(), spread_mode, page_shift);
}

// Takes each side from the pool or decodes it on the spot, and records the settings it was
// composed under so that a later lookup can tell whether it still fits. An absent side stays a
// null pixmap.
PixmapCacheEntry Folvane::compose_pair(const VisiblePages& pair)
{
    QPixmap sides[2];
    const std::optional<int> indexes[2] = {pair.left, pair.right};
    for (int s = 0; s < 2; ++s) {
        if (!indexes[s])
            continue;
        const int i = *indexes[s];
        if (page_cache.pool.contains(i)) {
            sides[s] = page_cache.pool.value(i);
        } else {
            const QByteArray bytes = extract_single_page_bytes(i);
            // 1 - s is the opposite side, 1 for 0 and 0 for 1. Passing its index tells the cache
            // which other page belongs to the pair being built.
            make_room_for_picture(declared_picture_bytes(bytes), indexes[1 - s]);
            sides[s] = process_bytes_to_pixmap(bytes, i);
            // A page that could not be decoded is kept out of the pool, so pool.contains does not
            // report it as ready and a later compose tries again.
            if (!sides[s].isNull())
                page_cache.pool_page(i, sides[s], current_index);
        }
        // The page is dealt with by now, so a task still waiting in the queue would only repeat
        // the work.
        if (preload_worker)
            preload_worker->remove_queued_task(i);
    }
    return PixmapCacheEntry{sides[0], sides[1], spread_mode, page_shift};
}

void Folvane::show_composed_pair(int cache_key, const PixmapCacheEntry& entry)
{
    manga_display->update_canvas(entry.left, entry.right, spread_mode, page_shift);
    // Stored in place when present; a new key goes through the bounded push, so direct
    // stores cannot grow the cache past its limit.
    page_cache.store(cache_key, entry);
    update_page_position();
    // With this window as the timer's context, the call is dropped if the window is destroyed
    // within the 100 ms.
    QTimer::singleShot(100, this, &Folvane::force_restore_focus);
    _trigger_preload_next_pages(current_index);
}

void Folvane::show_empty_view()
{
    // No page of the book just opened is shown, so nothing of the book before it may stay:
    // its picture, its playing video, or the arrow keys that video took over.
    if (video_player) {
        video_player->stop();
        // stop() keeps the media loaded; the empty source makes the player let go of it.
        video_player->setSource(QUrl());
    }
    canvas_stacked_widget->setCurrentIndex(0);
    manga_display->update_canvas(QPixmap(), QPixmap(), false, false);
    shortcut_left->setEnabled(true);
    shortcut_right->setEnabled(true);
    lbl_video_time->hide();
    video_mini_controls->hide();
    lbl_page_counter->show();
}

void Folvane::force_restore_focus()
{
    activateWindow();
    raise();
    if (video_showing())
        video_widget->setFocus(Qt::ActiveWindowFocusReason);
    else
        manga_display->setFocus(Qt::ActiveWindowFocusReason);
}

// ---------------------------------------------------------------- layout switches

void Folvane::apply_reading_direction()
{
    btn_direction->setText(ui_text(current_lang, is_right_to_left ? QStringLiteral("btn_direction_r")
                                                             : QStringLiteral("btn_direction_l")));
    page_slider->setInvertedAppearance(is_right_to_left);

    // Read before the widgets are moved, because the sizes belong to positions in the splitter and
    // not to widgets.
    const QList<int> sizes = main_splitter->sizes();
    QList<QWidget*> order{sidebar_widget, middle_container, right_canvas_container};
    if (!is_right_to_left)
        std::reverse(order.begin(), order.end());
    // insertWidget moves a widget that is already in the splitter. Going from left to right
    // settles one position per step, and widgets already in place are not touched.
    for (int i = 0; i < order.size(); ++i)
        if (main_splitter->widget(i) != order[i])
            main_splitter->insertWidget(i, order[i]);

    int total = 0;
    for (int size : sizes)
        total += size;
    // The canvas column gets the wider of the two outer sizes. Going from left-to-right with {900,
    // 200, 180} to right-to-left, the sidebar would inherit 900; swapping the ends gives {180,
    // 200, 900}. A total of zero means there are no real widths to carry over.
    if (sizes.size() >= 3 && total > 0
        && ((is_right_to_left && sizes[0] > sizes[2]) || (!is_right_to_left && sizes[2] > sizes[0])))
        main_splitter->setSizes({sizes[2], sizes[1], sizes[0]});
}

void Folvane::toggle_reading_direction()
{
    is_right_to_left = !is_right_to_left;
    apply_reading_direction();
    apply_theme_qss();
    // Spread entries hold their pages on the sides of the old direction.
    pixmap_cache.clear();
    update_view();
}

void Folvane::toggle_spread_mode()
{
    // The mode is read from the button rather than flipped, so the two cannot drift apart. Turning
    // the spread off disables the shift button but leaves page_shift as it was, ready for when the
    // spread comes back.
    spread_mode = btn_spread->isChecked();
    btn_shift->setEnabled(spread_mode);
    btn_spread->setText(ui_text(current_lang, spread_mode ? QStringLiteral("btn_spread_on") : QStringLiteral("btn_spread_off")));
    update_view();
}

void Folvane::toggle_page_shift()
{
    page_shift = btn_shift->isChecked();
    update_view();
}

void Folvane::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // While a zoom is held with the left button, the view is not redrawn under it.
    if (manga_display && manga_display->is_left_pressing && manga_display->zoom_activated)
        return;
    if (!loaded_images_map.isEmpty())
        update_view();
}

// ---------------------------------------------------------------- page turning

void Folvane::next_page()
{
    // No target means there is no page to turn to, and the view stays untouched. The loop flag is
    // passed for every turn made through here, so it affects keys, wheel and swipes as well as the
    // slideshow.
    const std::optional<int> target =
        next_page_index(current_index, int(loaded_images_map.size()), spread_mode, is_slideshow_loop);
    if (!target)
        return;
    current_index = *target;
    update_view();
}

void Folvane::prev_page()
{
    const std::optional<int> target =
        prev_page_index(current_index, int(loaded_images_map.size()), spread_mode, is_slideshow_loop);
    if (!target)
        return;
    current_index = *target;
    update_view();
}

void Folvane::go_to_first_page()
{
    if (loaded_images_map.isEmpty())
        return;
    current_index = 0;
    // Forced, so the jump does not sit on the old picture waiting for the preloader.
    update_view(true);
    force_restore_focus();
}

void Folvane::handle_global_left_key()
{
    // Page keys do nothing while sniper_mode is 1; eventFilter lets Escape end that mode.
    if (manga_display->sniper_mode == 1)
        return;
    if (is_right_to_left)
        next_page();
    else
        prev_page();
}

void Folvane::handle_global_right_key()
{
    if (manga_display->sniper_mode == 1)
        return;
    if (is_right_to_left)
        prev_page();
    else
        next_page();
}

void Folvane::_start_fast_repeat()
{
    // A stored value that is not an integer starts no repeat.
    const QString key = QString::fromLatin1(SettingsKey::KeyRepeatSpeedPercent);
    // The result of int_key_range is used without a check, so the key named here must be one that
    // has a range.
    const std::optional<int> percent =
        stored_whole_number(settings->value(key, settings_default(key)), *int_key_range(key));
    if (!percent)
        return;
    reading_input.start_repeat(key_repeat_interval_ms(*percent));
}

void Folvane::_on_key_repeat_tick()
{
    // The direction is +1 for forward and -1 for back, as handed over in keyPressEvent; 0 means
    // there is nothing to repeat.
    if (current_repeat_direction == 0)
        return;
    _execute_single_step_page();
}

void Folvane::_execute_single_step_page()
{
    if (loaded_images_map.isEmpty() || current_index < 0)
        return;
    // On a video with media each tick moves the position by 1000 ms, forward for +1 and back for
    // -1, and the page stays where it is.
    if (video_media_ready()) {
        video_player->setPosition(
            video_skip_position(video_player->position(), video_player->duration(), current_repeat_direction > 0 ? 1000 : -1000));
        return;
    }
    // The loop flag is not passed here, unlike in next_page and prev_page. When the step asks for
    // a stop, the timer is stopped first and the page it landed on is still drawn.
    const RepeatStep step =
        repeat_step(current_index, int(loaded_images_map.size()), spread_mode, current_repeat_direction);
    current_index = step.index;
    if (step.stop_repeat)
        key_repeat_timer->stop();
    update_view();
}

void Folvane::_on_key_watchdog_timeout()
{
    // Ends the hold with the same two calls as a key release, for a hold whose release has not
    // come.
    reading_input.end_hold();
    update_view();
}

void Folvane::on_wheel_stop_timeout()
{
    // Turns made while the wheel was moving may have kept the old picture; the forced update now
    // draws the page that was reached.
    update_view(true);
}

void Folvane::on_slider_released()
{
    // Dragging updates without force and may leave an older picture up, so letting go draws the
    // chosen page at once.
    update_view(true);
}

void Folvane::on_slider_value_changed(int value)
{
    // Changes that arrive while an archive is loading are ignored. Past this check the value has
    // two meanings: a position in milliseconds on a video with media, otherwise a page counted
    // from 1, so 12 selects index 11. A value of 0 gives -1 and is turned away by the range check.
    if (is_archive_loading || loaded_images_map.isEmpty())
        return;
    if (video_media_ready()) {
        video_player->setPosition(value);
        return;
    }
    const int target = value - 1;
    if (target >= 0 && target < loaded_images_map.size() && target != current_index) {
        current_index = target;
        update_view();
    }
}


void Folvane::keyPressEvent(QKeyEvent* event)
{
    if (!is_arrow_key(event->key())) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // The comparison below gives +1 for Left in right-to-left reading (true == true) and for Right
    // in left-to-right (false == false), and -1 for the other two. The direction must agree with
    // what the callback does, or the first step and the repeated ones would go opposite ways.
    const bool left = event->key() == Qt::Key_Left;
    // Left maps to the next page in right-to-left reading; Right, Up and Down the opposite.
    reading_input.press(event->isAutoRepeat(), (left == is_right_to_left) ? +1 : -1,
                        [this, left] { left ? handle_global_left_key() : handle_global_right_key(); });
    event->accept();
}

void Folvane::keyReleaseEvent(QKeyEvent* event)
{
    // Some platforms send a release and press pair for each repeat of a held key. Treating those
    // releases as real would end the hold while the key is still down.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    // The release of any arrow key ends the hold: Up and Down need not wait for the watchdog.
    if (is_arrow_key(event->key())) {
        reading_input.end_hold();
        update_view();
        event->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

bool Folvane::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        // Qt does not support exceptions leaving an event handler, so they are caught and logged
        // here, and the event then goes on to the base class.
        try {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // The factor is kept above zero so a strong pinch cannot collapse or
                // mirror the page.
                const double f = std::max(0.01, 1.0 + gesture->value());
                // The factor multiplies the current transform, so successive gesture steps add up:
                // a value of 0.1 enlarges by 1.1, while -1.5 would give -0.5 and is held at 0.01.
                manga_display->setTransform(manga_display->transform().scale(f, f));
                return true;
            }
            if (gesture->gestureType() == Qt::SwipeNativeGesture) {
                const double value = gesture->value();
                if (value < 0)
                    is_right_to_left ? prev_page() : next_page();
                else if (value > 0)
                    is_right_to_left ? next_page() : prev_page();
                return true;
            }
        } catch (const std::exception& error) {
            print_line(QByteArray("[MacGestureError] ") + error.what());
        }
    }
    return QMainWindow::event(event);
}

void Folvane::wheelEvent(QWheelEvent* event)
{
    // Done before any of the early returns, so each wheel event counts as user action, even one
    // that turns no page.
    reset_slideshow_timer_on_action();
    if (manga_display->is_left_pressing && manga_display->zoom_activated) {
        event->accept();
        return;
    }
    const int dy = event->angleDelta().y();
    if (video_media_ready()) {
        // Turning the wheel up (a positive dy) goes back 5000 ms and turning it down goes forward.
        // A purely horizontal movement is accepted without seeking.
        if (dy != 0)
            video_player->setPosition(video_skip_position(video_player->position(), video_player->duration(), dy > 0 ? -5000 : 5000));
        event->accept();
        return;
    }
    if (loaded_images_map.isEmpty() || dy == 0)
        return;
    reading_input.wheel(dy, [this](int turn) { turn < 0 ? prev_page() : next_page(); });
    event->accept();
}

// ---------------------------------------------------------------- event routing

bool Folvane::grip_event(QLabel* grip, QEvent* event)
{
    // The three named corners are matched and whatever is left counts as top left. Returning true
    // consumes the event; false lets eventFilter report it as not handled.
    const QString handle_type = grip == lbl_drag_handle_tr   ? QStringLiteral("TR")
                                : grip == lbl_drag_handle_bl ? QStringLiteral("BL")
                                : grip == lbl_drag_handle_br ? QStringLiteral("BR")
                                                             : QStringLiteral("TL");
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The screen is chosen by the window's centre, so a window lying across two screens uses
        // the one under its middle. If the centre is on no screen, the window's own screen is
        // used.
        QScreen* screen = QGuiApplication::screenAt(geometry().center());
        if (!screen)
            screen = this->screen();
        if (!screen)
            return true;
        const GripDoubleClick action = grip_double_click(isMaximized(), width(), screen->availableGeometry());
        if (action.action == GripDoubleClick::Action::Restore)
            showNormal();
        else if (action.action == GripDoubleClick::Action::Maximise)
            showMaximized();
        else
            setGeometry(action.geometry);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        // The offset from the frame's corner stays constant during a move. Pressing at (500, 300)
        // with the frame at (400, 250) stores (100, 50); a pointer at (520, 310) then puts the
        // frame at (420, 260). move() works with the frame while setGeometry() excludes it, hence
        // the separate geometry kept for resizing.
        drag_position = global - frameGeometry().topLeft();
        _drag_start_global = global;
        _drag_start_geom = geometry();
        // Whether this drag resizes or moves is settled by Shift at the press; pressing or letting
        // go of Shift later does not change it.
        _is_resizing = mouse->modifiers() & Qt::ShiftModifier;
        _active_handle_type = handle_type;
        if (!_is_resizing)
            set_window_fixed(true);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        set_window_fixed(false);
        _is_resizing = false;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // An exact comparison: if another button is held along with the left one, the drag pauses.
        if (mouse->buttons() != Qt::LeftButton)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        // The new geometry is worked out from the one at the press plus the whole distance since
        // then, so nothing accumulates from one mouse move to the next.
        if (_is_resizing)
            setGeometry(grip_resize_geometry(_active_handle_type, _drag_start_geom, global - _drag_start_global));
        else
            move(global - drag_position);
        return true;
    }
    default:
        return false;
    }
}

bool Folvane::eventFilter(QObject* source, QEvent* event)
{
    // Grips come first and their events end here, whether grip_event handles them or not.
    for (QLabel* grip : {lbl_drag_handle, lbl_drag_handle_tr, lbl_drag_handle_bl, lbl_drag_handle_br})
        if (grip && source == grip)
            return grip_event(grip, event);

    if (source == video_widget && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggle_video_playback();
        return true;
    }
    // Only key presses go further, which is what makes the cast to QKeyEvent below valid.
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(source, event);

    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool video_page = video_showing();
    const bool is_return = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (video_page) {
        // Without media the arrows turn pages as on an image page.
        const bool seekable = video_media_ready();
        // On a video page Right and Left seek the same way in both reading directions. Up and Down
        // walk through the file list instead of turning pages, and stop at its ends.
        switch (key) {
        case Qt::Key_Right:
            if (!seekable)
                break;
            skip_video_forward();
            return true;
        case Qt::Key_Left:
            if (!seekable)
                break;
            skip_video_backward();
            return true;
        case Qt::Key_Up:
            if (file_list_widget->currentRow() > 0)
                file_list_widget->setCurrentRow(file_list_widget->currentRow() - 1);
            return true;
        case Qt::Key_Down:
            // With no row selected currentRow() is -1, so Down selects row 0 if the list has
            // entries, while Up does nothing.
            if (file_list_widget->currentRow() < file_list_widget->count() - 1)
                file_list_widget->setCurrentRow(file_list_widget->currentRow() + 1);
            return true;
        default:
            break;
        }
        if (is_return) {
            if (QListWidgetItem* item = file_list_widget->currentItem())
                file_list_item_clicked(item);
            return true;
        }
    }
    if (source == file_list_widget && is_return && file_list_widget->currentItem()) {
        file_list_item_clicked(file_list_widget->currentItem());
        return true;
    }
    const bool browser_source = source == combo_quick_access || source == quick_access_list
                                || source == tree_view || source == file_list_widget;
    // A page turned from the browser stays a full slideshow interval, like one turned by
    // any other user action.
    if (browser_source && key == Qt::Key_Left) {
        // Handled before the base class so that these widgets do not use the key for their own
        // navigation, such as folding a tree branch.
        handle_global_left_key();
        reset_slideshow_timer_on_action();
        return true;
    }
    if (browser_source && key == Qt::Key_Right) {
        handle_global_right_key();
        reset_slideshow_timer_on_action();
        return true;
    }

    reset_slideshow_timer_on_action();
    // sniper_mode is checked before full screen, so if both are on, the first Escape leaves the
    // mode and the second leaves full screen.
    if (key == Qt::Key_Escape && manga_display->sniper_mode == 1) {
        manga_display->exit_sniper_mode();
        return true;
    }
    if (key == Qt::Key_Escape && isFullScreen()) {
        exit_theater_mode();
        return true;
    }
    if (key == Qt::Key_Space) {
        if (video_page) {
            toggle_video_playback();
        } else {
            // setChecked() does not emit clicked(), so toggle_slideshow is called directly after
            // the button has been flipped.
            btn_slideshow_toggle->setChecked(!btn_slideshow_toggle->isChecked());
            toggle_slideshow();
        }
        return true;
    }
    return QMainWindow::eventFilter(source, event);
}

int Folvane::canvas_view_mode_index() const
{
    // Without a combo box the answer is 0, the first entry; a combo box with nothing selected
    // reports -1.
    return combo_view_mode ? combo_view_mode->currentIndex() : 0;
}

int Folvane::canvas_zoom_index() const
{
    return combo_zoom ? combo_zoom->currentIndex() : 0;
}

void Folvane::canvas_save_capture(const QPixmap& pixmap)
{
    save_screenshot_pixmap(pixmap, QStringLiteral("crop"));
}

void Folvane::canvas_capture_ended()
{
    const PageList& pages = loaded_images_map;
    const int index = current_index;
    // The still frame stood in for a paused video page; its player comes back, still paused.
    if (index >= 0 && index < pages.size() && is_video_name(pages.at(index).display_name))
        canvas_stacked_widget->setCurrentIndex(1);
    QTimer::singleShot(50, this, &Folvane::force_restore_focus);
}

bool Folvane::canvas_accepts_drop(const QMimeData* mime) const
{
    return file_mode_drop::accepts(this, mime);
}

void Folvane::canvas_drop(QDropEvent* event)
{
    file_mode_drop::carry_out(this, event, current_middle_folder);
}
