// The wrapping row layout.
#include "app/flow_layout.h"

#include <QSpacerItem>
#include <QWidget>
#include <algorithm>

namespace {

// Lays items out from left to right and starts a new row when the next one would not fit.
// heightForWidth() and setGeometry() both run arrange(), the first to measure and the second to
// place, so the height told to the parent and the rows on screen follow the same rules. arrange()
// first collects rows of items with their widths, then walks them from top to bottom. Hidden
// widgets are filtered out there and in both size methods by takes_room().
bool is_spacer(const QLayoutItem* item)
{
    return const_cast<QLayoutItem*>(item)->spacerItem() != nullptr;
}

bool takes_room(const QLayoutItem* item)
{
    // A Qt spacer reports itself as empty, so it has to be let in by its own test; isEmpty() then
    // leaves out hidden widgets.
    return is_spacer(item) || !item->isEmpty();
}

bool expands(const QLayoutItem* item)
{
    return item->expandingDirections() & Qt::Horizontal;
}

struct Placed {
    QLayoutItem* item;
    int width;
};

int shown_count(const QList<Placed>& row)
{
    return int(std::count_if(row.begin(), row.end(), [](const Placed& p) { return !is_spacer(p.item); }));
}

// The width a row of these items needs: their widths and a gap between neighbours that are
// not spacers.
int row_width(const QList<Placed>& row, int gap)
{
    int width = 0;
    for (const Placed& p : row)
        width += p.width;
    // Three shown items of 30, 40 and 50 with a gap of 4 need 120 + 2 * 4 = 128. The max() keeps a
    // row without shown items from counting a negative gap.
    return width + gap * std::max(0, shown_count(row) - 1);
}

}  // namespace

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    // The layout owns its items but not the widgets inside them. takeAt(0) returns null once the
    // list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addStretch()
{
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest item on a row of its own.
    int width = 0;
    // The height of one row only; the further rows that a narrow width causes are reported through
    // heightForWidth().
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (!takes_room(item))
            continue;
        const QSize hint = item->sizeHint();
        width = std::max(width, hint.width());
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::sizeHint() const
{
    QList<Placed> row;
    int height = 0;
    for (QLayoutItem* item : items_) {
        if (!takes_room(item))
            continue;
        const QSize hint = item->sizeHint();
        row.append({item, hint.width()});
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {row_width(row, gap()) + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::gap() const
{
    // QLayout::spacing() can be negative when no spacing is defined, which would make neighbours
    // overlap.
    return std::max(0, spacing());
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int room = std::max(0, area.width());
    const int gap = this->gap();

    QList<QList<Placed>> rows(1);
    for (QLayoutItem* item : items_) {
        if (!takes_room(item))
            continue;
        QList<Placed>& row = rows.last();
        const Placed next{item, std::min(item->sizeHint().width(), room)};
        const int gap_before = shown_count(row) > 0 ? gap : 0;
        // An empty row takes its first item whatever the width, and a spacer does not start a
        // wrap. With a room of 100, a gap of 4 and 60 in use, an item of 36 still fits (60 + 4 +
        // 36 = 100), while one of 37 wraps.
        if (row.isEmpty() || is_spacer(item) || row_width(row, gap) + gap_before + next.width <= room) {
            row.append(next);
            continue;
        }
        // The spacers that would end this row lead the next one instead.
        QList<Placed> carried;
        // The spacers are taken from the back, so prepend() keeps them in their original order.
        while (!row.isEmpty() && is_spacer(row.last().item))
            carried.prepend(row.takeLast());
        carried.append(next);
        rows.append(carried);
    }

    int y = area.top();
    bool first_row = true;
    for (const QList<Placed>& row : rows) {
        int row_height = 0;
        int expanding = 0;
        for (const Placed& p : row) {
            if (!is_spacer(p.item))
                row_height = std::max(row_height, p.item->sizeHint().height());
            if (expands(p.item))
                ++expanding;
        }
        // A row of spacers alone adds neither height nor a gap.
        if (shown_count(row) == 0)
            continue;
        if (!first_row)
            y += gap;
        first_row = false;
        if (apply) {
            const int free_room = std::max(0, room - row_width(row, gap));
            int x = area.left();
            int handed_out = 0;
            bool after_shown = false;
            for (const Placed& p : row) {
                int width = p.width;
                if (expands(p.item)) {
                    // Dividing what is left by the takers still to come hands out every pixel
                    // despite integer division: 10 pixels among three give 3, then 7 / 2 = 3, then
                    // 4.
                    const int share = (free_room - handed_out) / expanding--;
                    handed_out += share;
                    width += share;
                }
                if (!is_spacer(p.item)) {
                    if (after_shown)
                        x += gap;
                    after_shown = true;
                }
                p.item->setGeometry(QRect(x, y, width, row_height));
                x += width;
            }
        }
        y += row_height;
    }
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
