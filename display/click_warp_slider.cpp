// ClickWarpSlider: jump-to-click page slider.
#include "display/click_warp_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

ClickWarpSlider::ClickWarpSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

int ClickWarpSlider::value_for_position(int x, int width, int minimum, int maximum, bool inverted)
{
    if (width <= 0 || maximum <= minimum)
        return minimum;
    double ratio = std::clamp(double(x) / double(width), 0.0, 1.0);
    if (inverted)
        ratio = 1.0 - ratio;
    const int value = minimum + int(std::lround(ratio * double(maximum - minimum)));
    return std::clamp(value, minimum, maximum);
}

void ClickWarpSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            setValue(value_for_position(int(event->position().x()), width(), minimum(), maximum(),
                                        invertedAppearance()));
            emit sliderReleased();
            event->accept();
            return;
        }
    }
    QSlider::mousePressEvent(event);
}

void ClickWarpSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit sliderReleased();
}
