// The wrapping row layout on its own: where its items go at a given width, and the height
// it asks of the widget above it.
#include <QVBoxLayout>
#include <QtTest>

#include "app/flow_layout.h"
#include "support/window_fixture.h"

// Checks a wrapping row layout in two ways. The table test asks the layout for its height at a
// given width, applies that geometry directly and compares each visible box with its expected
// rectangle. The window test puts the same kind of container in a column above a stretching widget
// and checks that narrowing the window makes the flow taller at that widget's expense. Both build
// their items from short strings through one helper.
class FlowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepare_test_process(); }
    void places_items_data();
    void places_items();
    void parent_grows_a_row_when_narrowed();
};

namespace {

constexpr int ITEM_HEIGHT = 20;
constexpr int GAP = 4;

// A widget that would like `width` x ITEM_HEIGHT and can be made narrower.
class Box final : public QWidget {
public:
    // Preferred lets a layout make the box narrower than its hint, which the too-wide item row
    // relies on; Fixed keeps the height at ITEM_HEIGHT.
    explicit Box(int width) : width_(width) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    QSize sizeHint() const override { return {width_, ITEM_HEIGHT}; }

private:
    int width_;
};

// A container with a flow layout (no margins, spacing GAP) built from `items`: "120" is a
// widget 120 wide, "hidden 120" the same widget hidden, "~" a stretch.
struct Flow {
    // Must stay declared before `layout`, which is constructed with its address.
    QWidget container;
    FlowLayout* layout;
    // Visible boxes only, in item order, so expected lists have no entry for hidden widgets or
    // stretches.
    QList<QWidget*> shown;

    explicit Flow(const QStringList& items) : layout(new FlowLayout(&container))
    {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(GAP);
        for (const QString& item : items) {
            if (item == QStringLiteral("~")) {
                layout->addStretch();
                continue;
            }
            const bool hidden = item.startsWith(QStringLiteral("hidden "));
            // The last space-separated field is the width, so "hidden 120" and "120" both give
            // 120.
            auto* widget = new Box(item.section(QLatin1Char(' '), -1).toInt());
            layout->addWidget(widget);
            if (hidden)
                widget->hide();
            else
                shown.append(widget);
        }
    }
};

}  // namespace

void FlowLayoutTest::places_items_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("places");
    const int row2 = ITEM_HEIGHT + GAP;
    QTest::newRow("one row, left-aligned") << QStringList{"100", "100", "100"} << 400
                                           << QList<QRect>{{0, 0, 100, 20}, {104, 0, 100, 20}, {208, 0, 100, 20}};
    // Three boxes and two gaps need 3 * 100 + 2 * 4 = 308, so this width just fits and 307
    // doesn't.
    QTest::newRow("exactly one row") << QStringList{"100", "100", "100"} << 308
                                     << QList<QRect>{{0, 0, 100, 20}, {104, 0, 100, 20}, {208, 0, 100, 20}};
    QTest::newRow("one pixel short wraps the last")
        << QStringList{"100", "100", "100"} << 307
        << QList<QRect>{{0, 0, 100, 20}, {104, 0, 100, 20}, {0, row2, 100, 20}};
    QTest::newRow("an item wider than the row is narrowed to it")
        << QStringList{"100", "300"} << 200 << QList<QRect>{{0, 0, 100, 20}, {0, row2, 200, 20}};
    // 204 is two boxes and one gap. If the hidden box kept even its gap, the last box would wrap.
    QTest::newRow("a hidden widget takes no room")
        << QStringList{"100", "hidden 100", "100"} << 204 << QList<QRect>{{0, 0, 100, 20}, {104, 0, 100, 20}};
    QTest::newRow("a stretch pushes what follows to the right edge")
        << QStringList{"100", "~", "50"} << 400 << QList<QRect>{{0, 0, 100, 20}, {350, 0, 50, 20}};
    // The first two boxes end at 204, and 204 + 4 + 50 = 258 passes 250. The last box wraps and
    // the stretch goes with it, pushing it to x = 250 - 50 = 200.
    QTest::newRow("a stretch that would end a row leads the next")
        << QStringList{"100", "100", "~", "50"} << 250
        << QList<QRect>{{0, 0, 100, 20}, {104, 0, 100, 20}, {200, row2, 50, 20}};
}

void FlowLayoutTest::places_items()
{
    QFETCH(QStringList, items);
    QFETCH(int, width);
    QFETCH(QList<QRect>, places);
    Flow flow(items);
    const int height = flow.layout->heightForWidth(width);
    flow.layout->setGeometry(QRect(0, 0, width, height));
    QList<QRect> got;
    for (const QWidget* widget : flow.shown)
        got.append(widget->geometry());
    QCOMPARE(got, places);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a second row at y = 24
    // ends at 43, for a height of 44.
    QCOMPARE(height, places.last().bottom() + 1);
}

void FlowLayoutTest::parent_grows_a_row_when_narrowed()
{
    // The flow over a widget that takes whatever height is left, in a window.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Declared after `window` so that it is destroyed first. Its container becomes a child of the
    // window, which would otherwise try to delete a member it didn't allocate.
    Flow flow({"100", "100", "100", "~", "26"});
    column->addWidget(&flow.container);
    auto* rest = new QWidget;
    rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(rest, 1);
    window.resize(600, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Layout work is driven by events, so the height is polled until it settles rather than read
    // once.
    QTRY_COMPARE(flow.container.height(), ITEM_HEIGHT);
    QCOMPARE(rest->height(), 300 - ITEM_HEIGHT);

    // Two boxes take 204 of the 250 pixels and a third would need 308, so it wraps. The second row
    // then holds 100, the stretch and 26, which makes two rows and one gap, 44 in all.
    window.resize(250, 300);
    QTRY_COMPARE(flow.container.height(), 2 * ITEM_HEIGHT + GAP);
    QCOMPARE(rest->height(), 300 - flow.container.height());
    // The height alone wouldn't reveal a box that runs past the right edge.
    for (const QWidget* widget : flow.shown)
        QVERIFY(flow.container.rect().contains(widget->geometry()));
}

QTEST_MAIN(FlowLayoutTest)
#include "test_flow_layout.moc"
