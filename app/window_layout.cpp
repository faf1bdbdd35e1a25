// Main-window layout arithmetic.
#include "app/window_layout.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>

namespace {

class ShowOnce final : public QObject {
public:
    ShowOnce(QWidget* widget, std::function<void()> step) : QObject(widget), step_(std::move(step))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && step_) {
            watched->removeEventFilter(this);
            const std::function<void()> step = std::move(step_);
            step_ = nullptr;
            deleteLater();
            step();
        }
        return false;
    }

private:
    std::function<void()> step_;
};

}  // namespace

QList<int> sidebar_splitter_sizes(int window_width, bool is_right_to_left)
{
    const int page_width = std::max(100, window_width - 500);
    return is_right_to_left ? QList<int>{250, 250, page_width} : QList<int>{page_width, 250, 250};
}

void run_once_when_shown(QWidget* widget, std::function<void()> step)
{
    new ShowOnce(widget, std::move(step));
}
