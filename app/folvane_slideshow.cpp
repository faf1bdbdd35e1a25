// Folvane: the slideshow and theater (full-screen) mode.
#include "app/folvane.h"
#include "app/translations.h"
#include "display/slideshow_rules.h"
#include "platform/ui_language.h"

// Runs the timed page advance and the full-screen mode. The toggle button's checked state is the
// switch for the slideshow: starting the timer requires it, and the end of the show unchecks it.
// Changing the interval or acting by hand restarts a running timer, so the wait begins again in
// full.
void Folvane::toggle_slideshow()
{
    if (btn_slideshow_toggle->isChecked()) {
        btn_slideshow_toggle->setText(ui_text(current_lang, QStringLiteral("btn_slideshow_stop")));
        start_slideshow_timer();
    } else {
        btn_slideshow_toggle->setText(ui_text(current_lang, QStringLiteral("btn_slideshow_play")));
        slideshow_timer->stop();
    }
}

void Folvane::start_slideshow_timer()
{
    if (!btn_slideshow_toggle->isChecked())
        return;
    // By the item's position, so every language's labels give the same intervals.
    slideshow_timer->start(slideshow_interval_ms(combo_slideshow_interval->currentIndex()));
}

// A stopped slideshow is left alone; it reads the interval when next started.
void Folvane::on_slideshow_interval_changed(int)
{
    if (slideshow_timer->isActive())
        start_slideshow_timer();
}

void Folvane::toggle_slideshow_loop()
{
    is_slideshow_loop = !is_slideshow_loop;
    btn_slideshow_loop->setText(ui_text(current_lang, is_slideshow_loop ? QStringLiteral("btn_slideshow_loop")
                                                                   : QStringLiteral("btn_slideshow_single")));
}

void Folvane::slideshow_next()
{
    const SlideshowStep step =
        slideshow_step(current_index, int(loaded_images_map.size()), spread_mode, is_slideshow_loop);
    if (step.stop) {
        // Unchecked first, because toggle_slideshow reads the button: it then restores the play
        // label and stops the timer.
        btn_slideshow_toggle->setChecked(false);
        toggle_slideshow();
        return;
    }
    current_index = step.index;
    update_view();
}

void Folvane::reset_slideshow_timer_on_action()
{
    if (slideshow_timer->isActive())
        start_slideshow_timer();
}

void Folvane::toggle_theater_mode()
{
    if (isFullScreen()) {
        exit_theater_mode();
    } else {
        toolbar_container->hide();
        sidebar_widget->hide();
        middle_container->hide();
        slider_container->hide();
        showFullScreen();
        btn_fullscreen->setText(is_japanese_ui(current_lang) ? QStringLiteral("🔲 元に戻す")
                                                                         : QStringLiteral("🔲 Window"));
    }
    // The short wait lets the window take its new size before the page is fitted to it.
    QTimer::singleShot(50, this, [this] { update_view(); });
}

void Folvane::exit_theater_mode()
{
    showNormal();
    toolbar_container->show();
    sidebar_widget->show();
    middle_container->show();
    slider_container->show();
    // The width is read when the timer fires, once the window has its normal size again.
    QTimer::singleShot(50, this, [this] { main_splitter->setSizes(column_sizes()); });
    btn_toggle_sidebar->setText(QStringLiteral("◀"));
    btn_fullscreen->setText(ui_text(current_lang, QStringLiteral("btn_fullscreen")));
    // Comes after the splitter widths, set at 50 ms, so the page is laid out for the restored
    // columns.
    QTimer::singleShot(100, this, [this] { update_view(); });
}
