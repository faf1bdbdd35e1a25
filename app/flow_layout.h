// A layout that lays its items out in rows, wrapping onto a further row where the next item
// would not fit, so that no item is squeezed below its size hint.
#pragma once

#include <QLayout>
#include <QList>

// Items keep the order they were added in, left to right and then row by row, each at its
// own size hint's width (only an item wider than the whole row is narrowed to the row).
// Within a row an item that expands horizontally, such as the spacer of addStretch(), takes
// the row's free room; a spacer that would end a row goes to the front of the next one, so it
// keeps pushing the items that follow it to the right edge. Hidden widgets take no room.
// The spacing() goes between neighbours in a row and between rows; spacers get none.
//
// The layout has a height for width: the parent widget grows by a row when its width makes
// the items wrap. Its size hint is the one-row extent.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addStretch();

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (the layout's rectangle, margins included) when `apply` is
    // true; returns the height the rows take, margins included.
    int arrange(const QRect& rect, bool apply) const;
    int gap() const;

    QList<QLayoutItem*> items_;
};
