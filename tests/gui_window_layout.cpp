// The first screen on a real X server: the columns at their start sizes in both reading
// directions and the toolbar's texts whole at the start width.
#include <QApplication>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QTest>

#include "app/folvane.h"
#include "app/settings_keys.h"
#include "support/window_fixture.h"

class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepare_test_process(); }
    void columns_take_their_start_widths_data();
    void columns_take_their_start_widths();
    void toolbar_texts_show_whole_data();
    void toolbar_texts_show_whole();
};

namespace {

// The widths of the sidebar, the middle list and the page area, whatever their order.
QList<int> column_widths(const Folvane& w)
{
    return {w.sidebar_widget->width(), w.middle_container->width(), w.right_canvas_container->width()};
}

// The page area gets what the two side columns and the two handles leave.
int page_area_width(const Folvane& w)
{
    return w.main_splitter->width() - 2 * 250 - 2 * w.main_splitter->handleWidth();
}

}  // namespace

void WindowLayoutTest::columns_take_their_start_widths_data()
{
    QTest::addColumn<bool>("stored_rtl");
    QTest::addColumn<bool>("switch_direction");
    QTest::newRow("right to left at start") << true << false;
    QTest::newRow("left to right at start") << false << false;
    QTest::newRow("right to left, switched") << true << true;
    QTest::newRow("left to right, switched") << false << true;
}

void WindowLayoutTest::columns_take_their_start_widths()
{
    QFETCH(bool, stored_rtl);
    QFETCH(bool, switch_direction);
    IsolatedSettings isolated;
    isolated.store()->setValue(SettingsKey::IsRightToLeft, stored_rtl);
    Folvane w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.width(), 1400);
    if (switch_direction) {
        QTest::mouseClick(w.btn_direction, Qt::LeftButton);
        QCOMPARE(w.is_right_to_left, !stored_rtl);
    }
    QTRY_COMPARE(column_widths(w), (QList<int>{250, 250, page_area_width(w)}));
    // The page area stands where reading starts: right in right-to-left reading.
    const bool rtl = w.is_right_to_left;
    QCOMPARE(w.main_splitter->widget(rtl ? 2 : 0), w.right_canvas_container);
    QCOMPARE(w.main_splitter->widget(1), w.middle_container);

    // The direction switched back restores the first order with the same widths.
    QTest::mouseClick(w.btn_direction, Qt::LeftButton);
    QCOMPARE(w.main_splitter->widget(rtl ? 0 : 2), w.right_canvas_container);
    QTRY_COMPARE(column_widths(w), (QList<int>{250, 250, page_area_width(w)}));
}

void WindowLayoutTest::toolbar_texts_show_whole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("spread_and_slideshow_on");
    QTest::newRow("Japanese") << QStringLiteral("日本語") << false;
    QTest::newRow("Japanese, the other states") << QStringLiteral("日本語") << true;
    QTest::newRow("English") << QStringLiteral("English") << false;
    QTest::newRow("English, the other states") << QStringLiteral("English") << true;
}

void WindowLayoutTest::toolbar_texts_show_whole()
{
    QFETCH(QString, language);
    QFETCH(bool, spread_and_slideshow_on);
    IsolatedSettings isolated;
    isolated.store()->setValue(SettingsKey::AppLanguage, language);
    Folvane w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.width(), 1400);
    if (spread_and_slideshow_on) {
        // The other text of each two-state button: spread on, file mode on, one pass of
        // the slideshow, left-to-right reading.
        for (QPushButton* b : {w.btn_spread, w.btn_slideshow_loop, w.btn_direction, w.btn_file_mode})
            QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(w.spread_mode && w.is_file_mode && !w.is_slideshow_loop && !w.is_right_to_left);
    }
    QApplication::processEvents();

    const QList<QPushButton*> buttons = w.toolbar_container->findChildren<QPushButton*>();
    QVERIFY(buttons.size() >= 12);
    for (QPushButton* button : buttons) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect text_room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(needed <= text_room.width(),
                 qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3 (button %4 px wide)")
                                .arg(button->text())
                                .arg(needed)
                                .arg(text_room.width())
                                .arg(button->width())));
    }
    // Nothing runs under its neighbour: every toolbar item lies left of the next one.
    QList<QWidget*> items;
    for (int i = 0; i < w.toolbar_container->layout()->count(); ++i)
        if (QWidget* item = w.toolbar_container->layout()->itemAt(i)->widget())
            items.append(item);
    for (int i = 1; i < items.size(); ++i)
        QVERIFY2(items[i - 1]->geometry().right() < items[i]->geometry().left(),
                 qPrintable(QStringLiteral("item %1 overlaps item %2").arg(i - 1).arg(i)));
}

QTEST_MAIN(WindowLayoutTest)
#include "gui_window_layout.moc"
