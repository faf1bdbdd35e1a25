// Tests of the themes: the style sheet built without a window, and its effect on the window.
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/startup.h"
#include "app/theme_style.h"
#include "display/manga_canvas_view.h"
#include "support/shell_test_support.h"

namespace {

// The sheet as (selector, declarations) in order.
QList<std::pair<QString, QString>> parse_rules(const QString& sheet)
{
    QList<std::pair<QString, QString>> rules;
    // Group 1 is the text before a brace and group 2 the text inside: "A { x: 1; } B { }" gives
    // ("A", "x: 1;") and ("B", ""). Nested braces are not handled, and a selector list such as "A,
    // B" stays one string.
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^{}]*)\})"));
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
        const auto match = it.next();
        rules.append({match.captured(1).trimmed(), match.captured(2).trimmed()});
    }
    return rules;
}

// Compares the whole selector text, so a list must be spelled exactly as in the sheet. If a
// selector occurs twice, the first rule is returned.
QString declarations_of(const QString& sheet, const QString& selector)
{
    for (const auto& [sel, decls] : parse_rules(sheet))
        if (sel == selector)
            return decls;
    // Differs from the empty string that a rule without declarations gives, so tests can ask for a
    // rule to be absent.
    return QStringLiteral("<no rule>");
}

// Pixels that are (nearly) pure white inside `area` of `image`.
int white_pixels(const QImage& image, const QRect& area)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=. The
    // area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The margin below 255 admits pixels slightly dimmed by smoothing at the tick's edges.
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240)
                ++count;
        }
    return count;
}

// A window at its start size in theme `index`, shown, so that a grab draws it as the screen does.
std::unique_ptr<Folvane> shown_window(int index)
{
    auto window = std::make_unique<Folvane>();
    window->resize(1400, 900);
    // Goes through the selector, as a user's choice would, so the window's own handling of a theme
    // change is exercised.
    window->combo_theme->setCurrentIndex(index);
    window->show();
    // The window may not be on screen yet; callers wait for its exposure before they grab it.
    return window;
}

}  // namespace

// The first tests check the sheet as text, which needs no window; the later ones check what Qt
// makes of it, by palette, font or grabbed pixels. QtTest feeds each slot from the slot of the
// same name ending in _data, where there is one.
class TestShellTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void canvas_colour_per_index_data();
    void canvas_colour_per_index();
    void palette_roles_reach_their_rules_data();
    void palette_roles_reach_their_rules();
    void slider_accent_follows_reading_direction();
    void font_sizes_go_to_their_rules();
    void file_mode_frame_is_the_same_in_every_theme();
    void rules_keep_their_order();
    void check_mark_is_drawn();
    void window_follows_the_theme_combo_data();
    void window_follows_the_theme_combo();
    void window_reads_font_sizes_and_direction_at_each_apply();
    void file_mode_frame_is_drawn_around_a_column();
    void file_mode_frame_shows_around_every_column_of_the_window_data();
    void file_mode_frame_shows_around_every_column_of_the_window();
    void tree_header_beside_its_section_has_the_theme_colour_data();
    void tree_header_beside_its_section_has_the_theme_colour();
};

void TestShellTheme::initTestCase()
{
    init_program_constants();
    register_metatypes();
}

// Clears the store before every test and data row, so each window starts from the default theme,
// font sizes and reading direction unless the test seeds others.
void TestShellTheme::init()
{
    clear_program_store();
}

void TestShellTheme::canvas_colour_per_index_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("canvas");
    // The dark canvas is black while the dark window background is #121212, so the two colours
    // have to be checked apart.
    QTest::newRow("dark is pure black") << 0 << QColor(Qt::black);
    QTest::newRow("white") << 1 << QColor("#F0F0F0");
    QTest::newRow("sepia") << 2 << QColor("#EFE4D0");
    // -1 is what a combo box reports when nothing is selected. It gets the dark window colour, not
    // the black canvas of index 0.
    QTest::newRow("no current item") << -1 << QColor("#121212");
    QTest::newRow("out of range") << 7 << QColor("#121212");
}

void TestShellTheme::canvas_colour_per_index()
{
    QFETCH(int, index);
    QFETCH(QColor, canvas);
    QCOMPARE(theme_canvas_color(index), canvas);
}

void TestShellTheme::palette_roles_reach_their_rules_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("window_bg");
    QTest::addColumn<QString>("button_hover");
    QTest::addColumn<QString>("selection");
    QTest::newRow("dark") << 0 << "#121212" << "#333333" << "#005F73";
    QTest::newRow("white") << 1 << "#F0F0F0" << "#AAAAAA" << "#007ACC";
    QTest::newRow("sepia") << 2 << "#EFE4D0" << "#CDBA96" << "#8B5A2B";
    // An unknown index takes the whole dark palette, whereas its canvas colour differs from that
    // of index 0.
    QTest::newRow("out of range is dark") << 5 << "#121212" << "#333333" << "#005F73";
}

void TestShellTheme::palette_roles_reach_their_rules()
{
    QFETCH(int, index);
    QFETCH(QString, window_bg);
    QFETCH(QString, button_hover);
    QFETCH(QString, selection);
    const QString sheet = theme_style_sheet(index, {}, true);
    // The full declaration text is compared, so an additional property in the rule fails the test
    // as much as a wrong colour does.
    QCOMPARE(declarations_of(sheet, "QMainWindow"), "background-color: " + window_bg + ";");
    QCOMPARE(declarations_of(sheet, "QDialog"), "background-color: " + window_bg + ";");
    QCOMPARE(declarations_of(sheet, "QPushButton:hover"), "background-color: " + button_hover + ";");
    QCOMPARE(declarations_of(sheet, "QTreeView::item:selected, QListWidget::item:selected"),
             "background-color: " + selection + "; color: #FFFFFF;");
}

// In a Qt style sheet sub-page is the groove before the handle and add-page the groove after it.
// The accent belongs to exactly one of them, so each direction is also checked for the absence of
// the other rule.
void TestShellTheme::slider_accent_follows_reading_direction()
{
    const QString rtl = theme_style_sheet(0, {}, true);
    const QString ltr = theme_style_sheet(0, {}, false);
    QCOMPARE(declarations_of(rtl, "QSlider::add-page:horizontal"), "background: #00A8CC; border-radius: 4px;");
    QCOMPARE(declarations_of(rtl, "QSlider::sub-page:horizontal"), "<no rule>");
    QCOMPARE(declarations_of(ltr, "QSlider::sub-page:horizontal"), "background: #00A8CC; border-radius: 4px;");
    QCOMPARE(declarations_of(ltr, "QSlider::add-page:horizontal"), "<no rule>");
    // The handle keeps its colours in both directions.
    QCOMPARE(declarations_of(rtl, "QSlider::handle:horizontal"), declarations_of(ltr, "QSlider::handle:horizontal"));
}

void TestShellTheme::font_sizes_go_to_their_rules()
{
    // Three different sizes, so that a swap between the rules shows: the first goes to general
    // text, the second to inputs and buttons, the third to lists.
    const QString sheet = theme_style_sheet(1, ThemeFontSizes{10, 14, 18}, true);
    QCOMPARE(declarations_of(sheet, "QWidget, QLabel, QCheckBox"),
             "color: #000000; font-family: 'Segoe UI', sans-serif; font-size: 10pt;");
    QCOMPARE(declarations_of(sheet, "QLineEdit, QComboBox, QPushButton, QKeySequenceEdit"),
             "background-color: #FFFFFF; color: #000000; border: 1px solid #AAAAAA; padding: 2px; font-size: 14pt;");
    QCOMPARE(declarations_of(sheet, "QTreeView, QListWidget"),
             "background-color: #FFFFFF; color: #000000; border: 1px solid #AAAAAA; font-size: 18pt;");
    // A fourth font size anywhere in the sheet could override one of the three settings for some
    // widgets.
    QCOMPARE(sheet.count(QStringLiteral("font-size")), 3);
}

void TestShellTheme::file_mode_frame_is_the_same_in_every_theme()
{
    for (int index : {0, 1, 2}) {
        // The direction changes along with the theme: left to right for index 1, right to left for
        // 0 and 2. The frame must depend on neither.
        const QString sheet = theme_style_sheet(index, {}, index != 1);
        QCOMPARE(declarations_of(sheet, R"(QWidget[class="file_mode_active"])"),
                 "border: 3px solid #FF5A36; border-radius: 4px;");
    }
}

void TestShellTheme::rules_keep_their_order()
{
    // Between rules of equal specificity the later one wins in a Qt style sheet, so moving a rule
    // can change the look without changing any text in it. Left to right is used here, which is
    // why position 15 holds the sub-page rule.
    const auto rules = parse_rules(theme_style_sheet(2, {}, false));
    QCOMPARE(rules.size(), 34);
    QCOMPARE(rules.at(0).first, "QMainWindow");
    QCOMPARE(rules.at(1).first, R"(QWidget[class="file_mode_active"])");
    QCOMPARE(rules.at(2).first, "QWidget, QLabel, QCheckBox");
    QCOMPARE(rules.at(15).first, "QSlider::sub-page:horizontal");
    QCOMPARE(rules.at(28).first, "QAbstractScrollArea::corner");
    QCOMPARE(rules.at(32).first, "QSplitter::handle:vertical");
    QCOMPARE(rules.at(32).second, "height: 8px;");
    QCOMPARE(rules.at(33).first, "QHeaderView");
}

void TestShellTheme::check_mark_is_drawn()
{
    // The sheet builder registers the resource; a tick that does not load draws nothing.
    theme_style_sheet(0, {}, true);
    QVERIFY(!QImage(QString::fromLatin1(CHECK_MARK_RESOURCE)).isNull());

    QWidget host;
    host.setStyleSheet(theme_style_sheet(0, {}, true));
    // The host owns the box and deletes it. The box has no text, so nothing but the indicator can
    // add white pixels.
    auto* box = new QCheckBox(&host);
    box->resize(40, 24);
    host.resize(40, 24);
    box->setChecked(false);
    const QImage unchecked = box->grab().toImage();
    box->setChecked(true);
    const QImage checked = box->grab().toImage();
    const QRect area(0, 0, 24, 24);
    // With none when unchecked, the white pixels counted below can come only from the tick.
    QCOMPARE(white_pixels(unchecked, area), 0);
    QVERIFY2(white_pixels(checked, area) > 10, "no white tick in the checked indicator");
}

void TestShellTheme::window_follows_the_theme_combo_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("canvas");
    QTest::addColumn<QString>("window_bg");
    QTest::newRow("white") << 1 << QColor("#F0F0F0") << "#F0F0F0";
    QTest::newRow("sepia") << 2 << QColor("#EFE4D0") << "#EFE4D0";
    // Clearing the selection must also restyle the window, to the dark sheet with the fallback
    // canvas.
    QTest::newRow("no current item") << -1 << QColor("#121212") << "#121212";
    QTest::newRow("back to dark") << 0 << QColor(Qt::black) << "#121212";
}

void TestShellTheme::window_follows_the_theme_combo()
{
    QFETCH(int, index);
    QFETCH(QColor, canvas);
    QFETCH(QString, window_bg);
    // A rule Qt cannot parse would only warn; make that a failure.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("style ?sheet"), QRegularExpression::CaseInsensitiveOption));

    Folvane window;
    QCOMPARE(window.combo_theme->count(), 3);
    // The combo box signals only a change of index. It starts at 0 with an empty store, so
    // choosing 0 directly would do nothing; the "back to dark" row goes to 1 first, the others
    // pass through 0.
    window.combo_theme->setCurrentIndex(index == 0 ? 1 : 0);
    window.combo_theme->setCurrentIndex(index);
    // The canvas colour is the view's background brush and is checked separately from the sheet.
    QCOMPARE(window.manga_display->backgroundBrush().color(), canvas);
    QCOMPARE(declarations_of(window.styleSheet(), "QMainWindow"), "background-color: " + window_bg + ";");
    // The window is not shown in this test, so it is polished by hand to bring the sheet's
    // background into the palette.
    window.ensurePolished();
    QCOMPARE(window.palette().color(QPalette::Window), QColor(window_bg));
}

void TestShellTheme::window_reads_font_sizes_and_direction_at_each_apply()
{
    // One value is a number in range, one a fraction kept as text and one negative, so a single
    // window shows all three readings.
    seed_program_store({{SettingsKey::FontSizeBtn, 14}, {SettingsKey::FontSizeTree, "11.5"},
                        {SettingsKey::FontSizeSys, -3}});
    Folvane window;
    const QString sheet = window.styleSheet();
    QVERIFY(declarations_of(sheet, "QLineEdit, QComboBox, QPushButton, QKeySequenceEdit").endsWith("font-size: 14pt;"));
    // A value that is no whole number reads as the default size, one below the offered
    // sizes as the smallest of them.
    QVERIFY(declarations_of(sheet, "QTreeView, QListWidget").endsWith("font-size: 10pt;"));
    QVERIFY(declarations_of(sheet, "QWidget, QLabel, QCheckBox").endsWith("font-size: 8pt;"));
    window.btn_settings->ensurePolished();
    // Beyond the sheet's text, this proves that the rule reaches a real button.
    QCOMPARE(window.btn_settings->font().pointSize(), 14);

    QVERIFY(window.is_right_to_left);
    QVERIFY(window.styleSheet().contains("QSlider::add-page:horizontal"));
    window.is_right_to_left = false;
    // Setting the member does not rebuild the sheet by itself; this call reads the direction again
    // and replaces the old slider rule.
    window.apply_theme_qss();
    QVERIFY(window.styleSheet().contains("QSlider::sub-page:horizontal"));
    QVERIFY(!window.styleSheet().contains("QSlider::add-page:horizontal"));
}

void TestShellTheme::file_mode_frame_is_drawn_around_a_column()
{
    Folvane window;
    window.resize(1400, 900);
    window.combo_theme->setCurrentIndex(1);
    QWidget* column = window.middle_container;
    // Counts frame-coloured pixels down the line x = 1, the middle of the 3 px left border, which
    // covers x = 0 to 2.
    auto frame_pixels = [column] {
        const QImage image = column->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(1, y) == QColor(QLatin1String(FILE_MODE_FRAME_COLOR)))
                ++count;
        return count;
    };
    QCOMPARE(frame_pixels(), 0);
    column->setProperty("class", QStringLiteral("file_mode_active"));
    // Qt does not match attribute selectors again when a property changes, so without this pair
    // the column would keep its old look. The same is needed below when the class is emptied.
    column->style()->unpolish(column);
    column->style()->polish(column);
    // Half the height is enough to prove the border, as the rounded corners leave gaps at both
    // ends of the line.
    QVERIFY(frame_pixels() > column->height() / 2);
    column->setProperty("class", QString());
    column->style()->unpolish(column);
    column->style()->polish(column);
    QCOMPARE(frame_pixels(), 0);
}

void TestShellTheme::file_mode_frame_shows_around_every_column_of_the_window_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("dark") << 0;
    QTest::newRow("white") << 1;
    QTest::newRow("sepia") << 2;
}

void TestShellTheme::file_mode_frame_shows_around_every_column_of_the_window()
{
    QFETCH(int, index);
    const std::unique_ptr<Folvane> shown = shown_window(index);
    Folvane& window = *shown;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor frame{QLatin1String(FILE_MODE_FRAME_COLOR)};
    // Share of the frame's colour along the inside of each edge of a column (top, bottom,
    // left, right), on the window as drawn; the rounded corners are left out.
    auto edge_shares = [&window, &frame](QWidget* column) {
        // Grabs the whole window and not just the column, so anything painted over the frame
        // counts against it.
        const QImage shot = window.grab().toImage();
        const QRect r(column->mapTo(&window, QPoint(0, 0)), column->size());
        // Aims at the middle of the border: a width of 3 gives 1, the second pixel from the edge.
        const int in = FILE_MODE_FRAME_WIDTH / 2;
        // Each edge is a start point and a step of one pixel along it, so one loop serves
        // horizontal and vertical edges.
        const QList<std::pair<QPoint, QPoint>> edges{
            {{r.left() + 6, r.top() + in}, {1, 0}},
            {{r.left() + 6, r.bottom() - in}, {1, 0}},
            {{r.left() + in, r.top() + 6}, {0, 1}},
            {{r.right() - in, r.top() + 6}, {0, 1}},
        };
        QList<double> shares;
        for (const auto& [start, step] : edges) {
            // Six pixels are skipped at each end: an edge of 300 pixels is sampled 288 times. A
            // column must be larger than 12 pixels both ways, or the share below would divide by
            // zero or less.
            const int length = (step.x() ? r.width() : r.height()) - 12;
            int hits = 0;
            for (int i = 0; i < length; ++i)
                hits += shot.pixelColor(start + step * i) == frame;
            shares.append(double(hits) / length);
        }
        return shares;
    };
    // The order gives the column number in a failure message: 0 is the sidebar, 1 the middle, 2
    // the page column.
    const QList<QWidget*> columns{window.sidebar_widget, window.middle_container, window.right_canvas_container};

    // The first toggle turns the mode on for a new window; the second one further down turns it
    // off again, after which no edge may keep a single frame pixel.
    window.toggle_file_mode();
    for (int c = 0; c < columns.size(); ++c) {
        const QList<double> shares = edge_shares(columns.at(c));
        for (int edge = 0; edge < shares.size(); ++edge)
            QVERIFY2(shares.at(edge) > 0.95,
                     qPrintable(QStringLiteral("column %1, edge %2: %3").arg(c).arg(edge).arg(shares.at(edge))));
    }
    // The page column's frame encloses the canvas, which keeps the theme's colour inside it.
    const QRect canvas(window.manga_display->mapTo(&window, QPoint(0, 0)), window.manga_display->size());
    // The window has no pages here, so the centre of the canvas shows its plain background.
    QCOMPARE(window.grab().toImage().pixelColor(canvas.center()), theme_canvas_color(index));

    window.toggle_file_mode();
    for (QWidget* column : columns)
        for (double share : edge_shares(column))
            QCOMPARE(share, 0.0);
    // Back to the full column: the canvas meets its edges again.
    QCOMPARE(window.manga_display->size(), window.right_canvas_container->size());
}

void TestShellTheme::tree_header_beside_its_section_has_the_theme_colour_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("header");
    QTest::newRow("dark") << 0 << QColor("#2D2D2D");
    QTest::newRow("white") << 1 << QColor("#E0E0E0");
    QTest::newRow("sepia") << 2 << QColor("#DDCB9F");
}

void TestShellTheme::tree_header_beside_its_section_has_the_theme_colour()
{
    QFETCH(int, index);
    QFETCH(QColor, header);
    const std::unique_ptr<Folvane> shown = shown_window(index);
    Folvane& window = *shown;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHeaderView* view = window.tree_view->header();
    // The right end of the first section; from there to the header's edge no section is drawn, and
    // that strip needs its colour from the theme.
    const int section_end = view->sectionViewportPosition(0) + view->sectionSize(0);
    // With more than 20 free pixels the loop below takes at least two samples, at 4 and 11 past
    // the section. Without this check a section filling the header would let the test pass without
    // looking at anything.
    QVERIFY2(section_end + 20 < view->width(), "the section fills the header");
    const QImage shot = window.grab().toImage();
    // The grab uses window coordinates, so header positions are shifted by the header's origin.
    const QPoint origin = view->mapTo(&window, QPoint(0, 0));
    // The 4 pixel margins keep the samples off the section's border and the header's outer edge.
    for (int x = section_end + 4; x < view->width() - 4; x += 7) {
        const QColor seen = shot.pixelColor(origin + QPoint(x, view->height() / 2));
        QVERIFY2(seen == header, qPrintable(QStringLiteral("x %1: %2").arg(x).arg(seen.name())));
    }
}

int main(int argc, char* argv[])
{
    // Must run before the application and the first window, so that the settings cleared and
    // seeded by the tests are not opened earlier.
    isolate_user_configuration();
    QApplication app(argc, argv);
    TestShellTheme test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell_theme.moc"
