// ClickWarpSlider: jump-to-click page slider.
#include "display/click_warp_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include "display/input_rules.h"

// Turns a left press beside the handle into a jump to the clicked value, while presses on the
// handle and other buttons keep QSlider's own behaviour. The press handler asks the style where
// the handle is and slider_value_for_click which value lies under the pointer. A jump signals
// sliderReleased at once, and the left release that follows signals it again, so receivers must
// bear repeated signals.
ClickWarpSlider::ClickWarpSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

void ClickWarpSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (handle.contains(event->position().toPoint())) {
        QSlider::mousePressEvent(event);
        return;
    }
    const std::optional<int> value =
        slider_value_for_click(event->position().x(), width(), minimum(), maximum(), invertedAppearance());
    if (!value)
        return;
    // The value is set before the signal, so a receiver of sliderReleased already finds the new
    // position.
    setValue(*value);
    emit sliderReleased();
    event->accept();
}

void ClickWarpSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit sliderReleased();
}
