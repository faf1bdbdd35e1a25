// The main window's layout on a real X server: the columns' widths after every path that
// sets them, in both reading directions, and the toolbar's controls whole and apart in every
// language at the start width and narrower.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>

#include "app/folvane.h"
#include "app/theme_style.h"
#include "app/settings_keys.h"
#include "display/manga_canvas_view.h"
#include "support/window_fixture.h"

class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepare_test_process(); }
    void columns_take_their_widths_data();
    void columns_take_their_widths();
    void toolbar_controls_show_whole_data();
    void toolbar_controls_show_whole();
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

enum class ColumnPath {
    Start,
    SidePaneButtonTwice,
    FullScreenByButton,
    FullScreenByEscape,
    PanesHiddenThenFullScreen,
    DirectionSwitch,
};

// Goes through `path` the way the user would.
void walk(Folvane& w, ColumnPath path)
{
    switch (path) {
    case ColumnPath::Start:
        return;
    case ColumnPath::SidePaneButtonTwice:
        QTest::mouseClick(w.btn_toggle_sidebar, Qt::LeftButton);
        QTRY_VERIFY(w.sidebar_widget->isHidden() && w.middle_container->isHidden());
        QTest::mouseClick(w.btn_toggle_sidebar, Qt::LeftButton);
        return;
    case ColumnPath::PanesHiddenThenFullScreen:
        QTest::mouseClick(w.btn_toggle_sidebar, Qt::LeftButton);
        QTRY_VERIFY(w.sidebar_widget->isHidden());
        [[fallthrough]];
    case ColumnPath::FullScreenByButton:
    case ColumnPath::FullScreenByEscape:
        QTest::mouseClick(w.btn_fullscreen, Qt::LeftButton);
        QTRY_VERIFY(w.isFullScreen());
        if (path == ColumnPath::FullScreenByEscape)
            QTest::keyClick(w.manga_display, Qt::Key_Escape);
        else
            QTest::mouseClick(w.btn_fullscreen, Qt::LeftButton);
        QTRY_VERIFY(!w.isFullScreen());
        return;
    case ColumnPath::DirectionSwitch:
        QTest::mouseClick(w.btn_direction, Qt::LeftButton);
        return;
    }
}

// Why the page canvas does not get all the height that the toolbar, at the height its rows
// take, and the slider bar leave, or nothing.
QString page_height_fault(const Folvane& w)
{
    const int toolbar = w.toolbar_container->height();
    const int rows = w.toolbar_container->heightForWidth(w.toolbar_container->width());
    const int rest = w.viewer_widget->height() - toolbar - w.slider_container->height();
    // In file mode the page column keeps its frame's width free around the canvas.
    const int frame = w.is_file_mode ? 2 * FILE_MODE_FRAME_WIDTH : 0;
    if (toolbar == rows && w.main_splitter->height() == rest && w.manga_display->height() == rest - frame)
        return {};
    return QStringLiteral("toolbar %1 px for rows of %2, page canvas %3 px of %4 left")
        .arg(toolbar)
        .arg(rows)
        .arg(w.manga_display->height())
        .arg(rest - frame);
}

// Every push button and combo box of the toolbar, in layout order.
QList<QWidget*> toolbar_controls(const Folvane& w)
{
    QList<QWidget*> controls;
    QLayout* row = w.toolbar_container->layout();
    for (int i = 0; i < row->count(); ++i) {
        QWidget* item = row->itemAt(i)->widget();
        if (qobject_cast<QPushButton*>(item) || qobject_cast<QComboBox*>(item))
            controls.append(item);
    }
    return controls;
}

// Why `button` cannot show its text whole, or nothing.
QString cut_button_text(const QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int needed = button->fontMetrics().horizontalAdvance(button->text());
    if (needed <= room.width())
        return {};
    return QStringLiteral("\"%1\" needs %2 px, has %3 (button %4 px wide)")
        .arg(button->text())
        .arg(needed)
        .arg(room.width())
        .arg(button->width());
}

// Why `combo` cannot show one of its items whole, or nothing. The style draws the label one
// pixel in from each side of the edit field.
QString cut_combo_item(const QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        const int needed = combo->fontMetrics().horizontalAdvance(text);
        if (needed > field.width() - 2)
            return QStringLiteral("\"%1\" needs %2 px, has %3 (combo %4 px wide)")
                .arg(text)
                .arg(needed)
                .arg(field.width() - 2)
                .arg(combo->width());
    }
    return {};
}

// Shift-drags the bottom-right grip leftwards until the window is `width` wide.
void narrow_by_grip(Folvane& w, int width)
{
    QLabel* grip = w.lbl_drag_handle_br;
    const QPoint local(5, 5);
    const QPoint global = grip->mapToGlobal(local);
    const QPoint delta(width - w.width(), 0);
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton, Qt::LeftButton, shift);
    QApplication::sendEvent(grip, &down);
    QMouseEvent move(QEvent::MouseMove, QPointF(local + delta), QPointF(global + delta), Qt::NoButton, Qt::LeftButton,
                     shift);
    QApplication::sendEvent(grip, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(local + delta), QPointF(global + delta), Qt::LeftButton,
                   Qt::NoButton, shift);
    QApplication::sendEvent(grip, &up);
}

QString describe(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    return widget->metaObject()->className();
}

}  // namespace

void WindowLayoutTest::columns_take_their_widths_data()
{
    QTest::addColumn<bool>("stored_rtl");
    QTest::addColumn<ColumnPath>("path");
    const std::pair<const char*, ColumnPath> paths[] = {
        {"at start", ColumnPath::Start},
        {"side-pane button twice", ColumnPath::SidePaneButtonTwice},
        {"full screen by the button", ColumnPath::FullScreenByButton},
        {"full screen left by Escape", ColumnPath::FullScreenByEscape},
        {"panes hidden, then full screen", ColumnPath::PanesHiddenThenFullScreen},
        {"direction switched", ColumnPath::DirectionSwitch},
    };
    for (bool rtl : {true, false})
        for (const auto& [name, path] : paths)
            QTest::addRow("%s, %s", rtl ? "right to left" : "left to right", name) << rtl << path;
}

void WindowLayoutTest::columns_take_their_widths()
{
    QFETCH(bool, stored_rtl);
    QFETCH(ColumnPath, path);
    IsolatedSettings isolated;
    isolated.store()->setValue(SettingsKey::IsRightToLeft, stored_rtl);
    Folvane w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.width(), 1400);
    QTRY_COMPARE(column_widths(w), (QList<int>{250, 250, page_area_width(w)}));

    if (path != ColumnPath::Start && path != ColumnPath::DirectionSwitch) {
        // Widths unlike the rule's, so that only the path's own restore can bring them back.
        const int page = page_area_width(w) - 300;
        w.main_splitter->setSizes(stored_rtl ? QList<int>{400, 400, page} : QList<int>{page, 400, 400});
        QCOMPARE(column_widths(w), (QList<int>{400, 400, page}));
    }

    walk(w, path);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(w.width(), 1400);
    QVERIFY(w.sidebar_widget->isVisible() && w.middle_container->isVisible());
    QTRY_COMPARE(column_widths(w), (QList<int>{250, 250, page_area_width(w)}));
    // The page area stands where reading starts: right in right-to-left reading.
    const bool rtl = w.is_right_to_left;
    QCOMPARE(rtl, path == ColumnPath::DirectionSwitch ? !stored_rtl : stored_rtl);
    QCOMPARE(w.main_splitter->widget(rtl ? 2 : 0), w.right_canvas_container);
    QCOMPARE(w.main_splitter->widget(1), w.middle_container);
    // The toolbar and the slider bar are back at their heights, the page has the rest.
    QTRY_VERIFY2(page_height_fault(w).isEmpty(), qPrintable(page_height_fault(w)));
}

void WindowLayoutTest::toolbar_controls_show_whole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("other_states");
    QTest::addColumn<int>("button_font_size");
    // Empty: the window starts in `language` at `button_font_size`. Otherwise it starts in
    // this language at the default size and then switches: the language alone when the size
    // stays, else both as saving the settings dialog does.
    QTest::addColumn<QString>("start_language");
    // The window is narrowed by a Shift-drag of the bottom-right grip instead of a resize.
    QTest::addColumn<bool>("by_grip");
    for (const char* language : {"日本語", "English", "Français", "Español", "Deutsch"})
        for (int width : {1400, 1000})
            for (bool other_states : {false, true})
                QTest::addRow("%s, %d px%s", language, width, other_states ? ", the other states" : "")
                    << QString::fromUtf8(language) << width << other_states << 10 << QString() << false;
    QTest::newRow("Deutsch, 1000 px, buttons at 22 pt")
        << QStringLiteral("Deutsch") << 1000 << false << 22 << QString() << false;
    QTest::newRow("Français, 1400 px, buttons at 22 pt")
        << QStringLiteral("Français") << 1400 << true << 22 << QString() << false;
    QTest::newRow("English, 600 px") << QStringLiteral("English") << 600 << false << 10 << QString() << false;
    QTest::newRow("Español, 800 px by the grip")
        << QStringLiteral("Español") << 800 << false << 10 << QString() << true;
    QTest::newRow("日本語 switched to Español, 1400 px")
        << QStringLiteral("Español") << 1400 << false << 10 << QStringLiteral("日本語") << false;
    QTest::newRow("English switched to Deutsch at 22 pt, 1000 px")
        << QStringLiteral("Deutsch") << 1000 << true << 22 << QStringLiteral("English") << false;
}

void WindowLayoutTest::toolbar_controls_show_whole()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    QFETCH(bool, other_states);
    QFETCH(int, button_font_size);
    QFETCH(QString, start_language);
    QFETCH(bool, by_grip);
    IsolatedSettings isolated;
    {
        auto store = isolated.store();
        store->setValue(SettingsKey::AppLanguage, start_language.isEmpty() ? language : start_language);
        if (start_language.isEmpty())
            store->setValue(SettingsKey::FontSizeBtn, button_font_size);
    }
    Folvane w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.width(), 1400);
    if (other_states) {
        // The other text of each two-state button: spread on, file mode on, one pass of
        // the slideshow, left-to-right reading.
        for (QPushButton* b : {w.btn_spread, w.btn_slideshow_loop, w.btn_direction, w.btn_file_mode})
            QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(w.spread_mode && w.is_file_mode && !w.is_slideshow_loop && !w.is_right_to_left);
    }
    if (!start_language.isEmpty()) {
        QApplication::processEvents();
        w.settings->setValue(SettingsKey::AppLanguage, language);
        w.current_lang = language;
        w.apply_language_to_ui();
        if (button_font_size != read_int(*w.settings, SettingsKey::FontSizeBtn)) {
            w.settings->setValue(SettingsKey::FontSizeBtn, button_font_size);
            w.apply_theme_qss();
        }
    }
    if (by_grip) {
        narrow_by_grip(w, width);
        QTRY_COMPARE(w.width(), width);
    } else if (width != w.width()) {
        w.resize(width, w.height());
        QTRY_COMPARE(w.width(), width);
    }
    // New texts and widths relayout the toolbar's rows first (posted already) and the
    // window's column after that: wait until the toolbar has the height its rows take.
    QApplication::processEvents();
    QTRY_COMPARE(w.toolbar_container->height(), w.toolbar_container->heightForWidth(w.toolbar_container->width()));

    const QList<QWidget*> controls = toolbar_controls(w);
    QCOMPARE(controls.size(), 18);
    for (QWidget* control : controls) {
        QVERIFY2(control->isVisible(), qPrintable(describe(control)));
        const auto* button = qobject_cast<QPushButton*>(control);
        const QString cut = button ? cut_button_text(button) : cut_combo_item(qobject_cast<QComboBox*>(control));
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
    // The middle list's sort combo keeps the same rule.
    const QString sort_cut = cut_combo_item(w.combo_sort);
    QVERIFY2(sort_cut.isEmpty(), qPrintable(sort_cut));

    // Nothing runs under another item, everything lies inside the toolbar, and the reading
    // order is the table's: each item right of the one before it, or on a lower row.
    QList<QWidget*> items;
    QLayout* row = w.toolbar_container->layout();
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* item = row->itemAt(i)->widget())
            items.append(item);
    QCOMPARE(items.size(), 26);
    for (int i = 0; i < items.size(); ++i) {
        const QRect a = items[i]->geometry();
        QVERIFY2(w.toolbar_container->rect().contains(a),
                 qPrintable(QStringLiteral("\"%1\" lies outside the toolbar").arg(describe(items[i]))));
        for (int j = i + 1; j < items.size(); ++j)
            QVERIFY2(!a.intersects(items[j]->geometry()),
                     qPrintable(QStringLiteral("\"%1\" overlaps \"%2\"").arg(describe(items[i]), describe(items[j]))));
        if (i > 0) {
            const QRect before = items[i - 1]->geometry();
            QVERIFY2(before.right() < a.left() || before.bottom() < a.top(),
                     qPrintable(QStringLiteral("\"%1\" stands before \"%2\"")
                                    .arg(describe(items[i]), describe(items[i - 1]))));
        }
    }
    // The top-right grip ends its row at the right margin.
    QCOMPARE(w.lbl_drag_handle_tr->geometry().right(), w.toolbar_container->width() - 1 - 8);

    const QString short_page = page_height_fault(w);
    QVERIFY2(short_page.isEmpty(), qPrintable(short_page));
}

QTEST_MAIN(WindowLayoutTest)
#include "gui_window_layout.moc"
