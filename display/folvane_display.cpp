// Folvane: page view update, layout switches, page turning, input, slideshow, theater, video.
#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include "app/folvane.h"
#include "app/translations.h"
#include "display/click_warp_slider.h"
#include "display/manga_canvas_view.h"

// Keeps the canvas, slider and page counter in step with current_index, and turns keys, slider
// moves and slideshow ticks into changes of it. The page-turning methods alter current_index and
// then call update_view, which bounds it, has that page's bytes decoded, hands the pixmap to the
// canvas and refreshes the slider. The flags for spread, reading direction and looping are shared
// by these paths, so a change to one affects several. Video has its own controls but shares the
// slider and the loop flag. As widgets are touched throughout, calls belong on the GUI thread.
void Folvane::update_view(bool)
{
    if (loaded_images_map.isEmpty() || current_index < 0) {
        manga_display->update_canvas(QPixmap(), QPixmap(), spread_mode, page_shift);
        update_slider_range();
        return;
    }
    // The index may be stale after the list has shrunk, so it is pulled back to the last page. The
    // empty case has returned above, which keeps the upper bound at 0 or more, as std::clamp
    // requires.
    current_index = std::clamp(current_index, 0, int(loaded_images_map.size()) - 1);
    const QPixmap page = process_bytes_to_pixmap(extract_single_page_bytes(current_index), current_index);
    manga_display->update_canvas(page, QPixmap(), spread_mode, page_shift);
    update_slider_range();
}

VisiblePages Folvane::get_visible_pages(int index) const
{
    VisiblePages pages;
    // An index outside the list leaves the result as it was constructed.
    if (index >= 0 && index < loaded_images_map.size())
        pages.left = index;
    return pages;
}

void Folvane::update_slider_range()
{
    const int count = int(loaded_images_map.size());
    // Signals are held back so that matching the slider to the page is not taken for a move by the
    // user. The former state is put back afterwards, so an outer block stays in force.
    const bool was_blocked = page_slider->blockSignals(true);
    // Pages count from 1 on the slider while current_index counts from 0. An empty list gives the
    // range 0 to 0.
    page_slider->setMinimum(count == 0 ? 0 : 1);
    page_slider->setMaximum(count);
    page_slider->setValue(current_index + 1);
    page_slider->blockSignals(was_blocked);
    lbl_page_counter->setText(QStringLiteral("[%1 / %2]").arg(current_index + 1).arg(count));
}

void Folvane::force_restore_focus()
{
    activateWindow();
    raise();
    // Stack index 1 shows the video, so the keyboard focus goes to whichever view is visible.
    if (canvas_stacked_widget->currentIndex() == 1)
        video_widget->setFocus(Qt::ActiveWindowFocusReason);
    else
        manga_display->setFocus(Qt::ActiveWindowFocusReason);
}

void Folvane::apply_reading_direction()
{
    // The widths must be read before any widget moves, since insertWidget changes the order they
    // are listed in.
    const QList<int> sizes = main_splitter->sizes();
    QList<QWidget*> order{sidebar_widget, middle_container, right_canvas_container};
    // The list is written for right-to-left reading, with the canvas last; left-to-right reverses
    // it and puts the canvas first.
    if (!is_right_to_left)
        std::reverse(order.begin(), order.end());
    QHash<QWidget*, int> size_of;
    // Widths are stored by widget, not by position, so each pane keeps its own: 250, 250, 900
    // becomes 900, 250, 250 after a switch.
    for (int i = 0; i < main_splitter->count(); ++i)
        size_of.insert(main_splitter->widget(i), sizes.value(i));
    QList<int> new_sizes;
    for (int i = 0; i < order.size(); ++i) {
        // insertWidget moves a widget the splitter already holds, so no pane is duplicated.
        // Filling positions from 0 upwards gives the final order.
        main_splitter->insertWidget(i, order[i]);
        new_sizes.append(size_of.value(order[i]));
    }
    main_splitter->setSizes(new_sizes);
    btn_direction->setText(::tr(current_lang, is_right_to_left ? QStringLiteral("btn_direction_r")
                                                             : QStringLiteral("btn_direction_l")));
    // The slider runs the same way as the pages; ClickWarpSlider also reads this setting when it
    // turns a click into a value.
    page_slider->setInvertedAppearance(is_right_to_left);
}

void Folvane::toggle_reading_direction()
{
    // The flag changes first because apply_reading_direction reads it.
    is_right_to_left = !is_right_to_left;
    apply_reading_direction();
    apply_theme_qss();
    update_view();
}

void Folvane::toggle_spread_mode()
{
    // The button's checked state is the source and spread_mode follows it, so code that changes
    // the mode has to set the button first.
    spread_mode = btn_spread->isChecked();
    btn_shift->setEnabled(spread_mode);
    btn_spread->setText(::tr(current_lang, spread_mode ? QStringLiteral("btn_spread_on") : QStringLiteral("btn_spread_off")));
    update_view();
}

void Folvane::toggle_page_shift()
{
    page_shift = btn_shift->isChecked();
    update_view();
}

void Folvane::next_page()
{
    if (loaded_images_map.isEmpty())
        return;
    const int step = spread_mode ? 2 : 1;
    // A step past the end is refused, not shortened: with 10 pages in spread mode, index 7 goes to
    // 9, but index 8 stays since 8 + 2 is not below 10.
    if (current_index + step < loaded_images_map.size()) {
        current_index += step;
        update_view();
    }
}

void Folvane::prev_page()
{
    if (loaded_images_map.isEmpty())
        return;
    const int step = spread_mode ? 2 : 1;
    // Going back is shortened at the start instead: index 1 in spread mode goes to 0, not -1.
    current_index = std::max(0, current_index - step);
    update_view();
}

void Folvane::go_to_first_page()
{
    if (loaded_images_map.isEmpty())
        return;
    current_index = 0;
    update_view(true);
    force_restore_focus();
}

void Folvane::handle_global_left_key()
{
    // Arrow keys turn no pages while the canvas has sniper_mode 1.
    if (manga_display->sniper_mode == 1)
        return;
    // In right-to-left reading the next page lies to the left, so this key goes forward;
    // handle_global_right_key mirrors it.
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

void Folvane::_on_key_repeat_tick()
{
    // The sign means forward or back in page order, not left or right, so the reading direction
    // has to be worked in before it is set. Zero does nothing.
    if (current_repeat_direction > 0)
        next_page();
    else if (current_repeat_direction < 0)
        prev_page();
}

void Folvane::_on_key_watchdog_timeout()
{
    // This timer may not exist yet, unlike key_repeat_timer, which is used unchecked.
    if (_key_delay_timer)
        _key_delay_timer->stop();
    key_repeat_timer->stop();
    // The direction is cleared as well, so a late tick turns no page before the last redraw.
    current_repeat_direction = 0;
    update_view();
}

void Folvane::_start_fast_repeat() {}

void Folvane::on_wheel_stop_timeout()
{
    update_view(true);
}

void Folvane::on_slider_released()
{
    update_view(true);
}

void Folvane::on_slider_value_changed(int value)
{
    // While an archive loads or no page is listed, a slider value has no page to refer to.
    if (is_archive_loading || loaded_images_map.isEmpty())
        return;
    // With the video showing, the value is a playback position in milliseconds and must not be
    // read as a page number.
    if (canvas_stacked_widget->currentIndex() == 1) {
        video_player->setPosition(value);
        return;
    }
    const int index = value - 1;
    // Skipping the current page avoids decoding it again.
    if (index >= 0 && index < loaded_images_map.size() && index != current_index) {
        current_index = index;
        update_view();
    }
}

void Folvane::toggle_slideshow()
{
    // The method acts on the button's checked state and does not flip it, so callers set the
    // button first.
    if (btn_slideshow_toggle->isChecked()) {
        btn_slideshow_toggle->setText(::tr(current_lang, QStringLiteral("btn_slideshow_stop")));
        start_slideshow_timer();
    } else {
        btn_slideshow_toggle->setText(::tr(current_lang, QStringLiteral("btn_slideshow_play")));
        slideshow_timer->stop();
    }
}

void Folvane::start_slideshow_timer()
{
    if (!btn_slideshow_toggle->isChecked())
        return;
    const QString text = combo_slideshow_interval->currentText();
    // Only the part before the first space is read as a number, so a text such as "3 s" gives 3000
    // ms. Text that is no number gives 0, which the minimum of 100 ms below keeps from becoming a
    // timer that fires without pause.
    const double seconds = text.section(QLatin1Char(' '), 0, 0).toDouble();
    slideshow_timer->start(std::max(100, int(seconds * 1000)));
}

void Folvane::on_slideshow_interval_changed(int)
{
    // A stopped slideshow needs nothing, since the interval is read again at its next start.
    // Starting a running timer restarts it with the new interval.
    if (slideshow_timer->isActive())
        start_slideshow_timer();
}

void Folvane::toggle_slideshow_loop()
{
    is_slideshow_loop = !is_slideshow_loop;
    btn_slideshow_loop->setText(::tr(current_lang, is_slideshow_loop ? QStringLiteral("btn_slideshow_loop")
                                                                   : QStringLiteral("btn_slideshow_single")));
}

void Folvane::slideshow_next()
{
    if (loaded_images_map.isEmpty()) {
        // The button is unchecked first because toggle_slideshow reads it; left checked, the call
        // would start the timer again.
        btn_slideshow_toggle->setChecked(false);
        toggle_slideshow();
        return;
    }
    const int step = spread_mode ? 2 : 1;
    // The same bound as in next_page: with 5 pages in spread mode, index 2 goes to 4, and the next
    // tick finds 6 past the end and either wraps to 0 or stops.
    if (current_index + step < loaded_images_map.size()) {
        current_index += step;
        update_view();
    } else if (is_slideshow_loop) {
        current_index = 0;
        update_view();
    } else {
        btn_slideshow_toggle->setChecked(false);
        toggle_slideshow();
    }
}

void Folvane::reset_slideshow_timer_on_action()
{
    // Restarting gives the page just reached its full interval.
    if (slideshow_timer->isActive())
        start_slideshow_timer();
}

void Folvane::toggle_theater_mode()
{
    // The window's own state decides, so there is no separate flag that could disagree with it.
    if (isFullScreen()) {
        exit_theater_mode();
    } else {
        toolbar_container->hide();
        sidebar_widget->hide();
        middle_container->hide();
        slider_container->hide();
        showFullScreen();
        btn_fullscreen->setText(current_lang == QStringLiteral("日本語") ? QStringLiteral("🔲 元に戻す")
                                                                         : QStringLiteral("🔲 Window"));
    }
    // The redraw waits 50 ms so the layout can take its new size first. Using this as context
    // drops the call if the window is destroyed before then.
    QTimer::singleShot(50, this, [this] { update_view(); });
}

void Folvane::exit_theater_mode()
{
    showNormal();
    toolbar_container->show();
    sidebar_widget->show();
    middle_container->show();
    slider_container->show();
    // The pane widths are set only after the normal window layout is back. Their order matches
    // apply_reading_direction: the canvas gets 900 and is last in right-to-left reading, first
    // otherwise.
    QTimer::singleShot(50, this, [this] {
        main_splitter->setSizes(is_right_to_left ? QList<int>{250, 250, 900} : QList<int>{900, 250, 250});
    });
    btn_toggle_sidebar->setText(QStringLiteral("◀"));
    btn_fullscreen->setText(::tr(current_lang, QStringLiteral("btn_fullscreen")));
    // At 100 ms this comes after the widths set at 50 ms, so the page is drawn for the final
    // canvas size.
    QTimer::singleShot(100, this, [this] { update_view(); });
}

void Folvane::capture_entire_view() {}
void Folvane::start_range_capture() {}
void Folvane::save_screenshot_pixmap(const QPixmap&, const QString&) {}
void Folvane::open_screenshot_folder_in_finder() {}

void Folvane::_on_video_media_status_changed(QMediaPlayer::MediaStatus status)
{
    if (status != QMediaPlayer::EndOfMedia)
        return;
    // The slideshow's loop flag also decides whether a finished video starts over.
    if (is_slideshow_loop) {
        video_player->setPosition(0);
        video_player->play();
    }
}

void Folvane::_on_video_position_changed(qint64) {}

void Folvane::skip_video_backward()
{
    // Bounded at the start: from 4000 ms the sum gives -6000, which becomes 0.
    video_player->setPosition(std::max<qint64>(0, video_player->position() - 10000));
}

void Folvane::skip_video_forward()
{
    // Bounded at the end: from 95000 ms in a video of 100000 ms the jump stops at 100000.
    video_player->setPosition(std::min(video_player->duration(), video_player->position() + 10000));
}

void Folvane::toggle_video_playback()
{
    if (video_player->playbackState() == QMediaPlayer::PlayingState) {
        video_player->pause();
        // The button shows what the next press does, so a paused video gets the play sign.
        btn_video_play_pause->setText(QStringLiteral("▶️"));
    } else {
        video_player->play();
        btn_video_play_pause->setText(QStringLiteral("⏸️"));
    }
}

void Folvane::toggle_video_mute()
{
    if (video_volume_slider->value() > 0) {
        // The volume is stored before the slider drops to 0; at 70, the next press brings back 70.
        pre_mute_volume = video_volume_slider->value();
        video_volume_slider->setValue(0);
        btn_video_mute->setText(QStringLiteral("🔇"));
    } else {
        video_volume_slider->setValue(pre_mute_volume);
        btn_video_mute->setText(QStringLiteral("🔊"));
    }
}

void Folvane::on_video_volume_changed(int value)
{
    // The slider's percentage becomes the 0 to 1 range that QAudioOutput expects, so 50 gives 0.5.
    audio_output->setVolume(float(value) / 100.0f);
    // The sign follows the value, so dragging the slider to 0 shows the muted sign as well.
    btn_video_mute->setText(value == 0 ? QStringLiteral("🔇") : QStringLiteral("🔊"));
}

void Folvane::toggle_video_segment_record() {}

void Folvane::keyPressEvent(QKeyEvent* event)
{
    QMainWindow::keyPressEvent(event);
}

void Folvane::keyReleaseEvent(QKeyEvent* event)
{
    QMainWindow::keyReleaseEvent(event);
}

bool Folvane::event(QEvent* event)
{
    return QMainWindow::event(event);
}

void Folvane::wheelEvent(QWheelEvent* event)
{
    QMainWindow::wheelEvent(event);
}

void Folvane::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

bool Folvane::eventFilter(QObject* source, QEvent* event)
{
    // The base class's answer is passed on unchanged, since returning true would keep the event
    // from reaching source.
    return QMainWindow::eventFilter(source, event);
}
