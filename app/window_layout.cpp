// Main-window layout arithmetic and the fitting of fixed-size controls to their texts.
#include "app/window_layout.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QEvent>
#include <QObject>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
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

// Runs `fit` now and again whenever the widget's font or style changes (a style sheet reaches
// a widget as a font change, a style switch as a style change).
class RefitOnChange final : public QObject {
public:
    RefitOnChange(QWidget* widget, std::function<void()> fit) : QObject(widget), fit_(std::move(fit))
    {
        widget->installEventFilter(this);
        fit_();
    }

    void refit() { fit_(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit_();
        return false;
    }

private:
    std::function<void()> fit_;
};

}  // namespace

QList<int> sidebar_splitter_sizes(int window_width, int handle_width, bool is_right_to_left)
{
    const int page_width = std::max(100, window_width - 2 * handle_width - 500);
    return is_right_to_left ? QList<int>{250, 250, page_width} : QList<int>{page_width, 250, 250};
}

void run_once_when_shown(QWidget* widget, std::function<void()> step)
{
    new ShowOnce(widget, std::move(step));
}

int combo_width_for_items(const QComboBox* combo)
{
    const QFontMetrics metrics = combo->fontMetrics();
    int text_width = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        // The advance is where the next glyph would start; the bounding box can reach past it.
        text_width = std::max({text_width, metrics.horizontalAdvance(text), metrics.boundingRect(text).width()});
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.currentText = combo->currentText();
    // The label is drawn one pixel in from each side of the edit field.
    const QSize contents(text_width + 2, metrics.height());
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width();
}

QSize button_size_for_text(const QPushButton* button)
{
    // What the style takes around the text at the button's present size, plus the text.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    return {option.rect.width() - contents.width() + metrics.horizontalAdvance(button->text()),
            option.rect.height() - contents.height() + metrics.height()};
}

void keep_combo_fitting(QComboBox* combo, int least_width)
{
    auto* hook = new RefitOnChange(
        combo, [combo, least_width] { combo->setFixedWidth(std::max(least_width, combo_width_for_items(combo))); });
    const QAbstractItemModel* model = combo->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, hook, &RefitOnChange::refit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, hook, &RefitOnChange::refit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, hook, &RefitOnChange::refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, hook, &RefitOnChange::refit);
}

void keep_button_fitting(QPushButton* button, QSize least_size)
{
    new RefitOnChange(button, [button, least_size] {
        button->setFixedSize(least_size.expandedTo(button_size_for_text(button)));
    });
}
