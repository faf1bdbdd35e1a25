// Folvane: construction, the widget tree, signal wiring, sidebar and the page-list helpers.
#include "app/folvane.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include "app/constants.h"
#include "app/flow_layout.h"
#include "app/settings_keys.h"
#include "app/translations.h"
#include "app/window_layout.h"
#include "browser/folder_icon_provider.h"
#include "browser/file_mode_views.h"
#include "display/click_warp_slider.h"
#include "display/manga_canvas_view.h"
#include "pipeline/page_bytes.h"
#include "pipeline/preload_worker.h"

namespace {

// Builds the main window and connects its controls to the handlers that act on them. The
// constructor prepares state, settings and the preload worker first, then init_ui() stacks
// toolbar, three-column splitter and slider bar, and only then is the last state restored and the
// remaining input wiring done. Texts are kept out of most of the building code:
// apply_language_to_ui() fills them in from the current language and mode flags. The playback
// objects are created on demand by ensure_video_objects(). The page-list helpers pass changes to
// the book and then discard cached pictures and video sources that no longer match.
const QByteArray LOGGING_RULES = "*.debug=false;qt.pointer.touch.debug=false;qt.keymapper.debug=false";

// The button has no parent yet; it gets one, and with it an owner, when the caller puts it into a
// layout.
QPushButton* fixed_button(const QString& text, int w, int h)
{
    auto* b = new QPushButton(text);
    b->setFixedSize(w, h);
    return b;
}

// The two symbol buttons of the toolbar; larger button fonts make them grow.
constexpr QSize TOOLBAR_BUTTON_SIZE(35, 26);

// Makes a new label per call, because a widget can sit in only one place of a layout. As a shown
// item it also gets the row's normal gap on both sides.
QLabel* separator_bar()
{
    return new QLabel(QStringLiteral("|"));
}

}  // namespace

// The order of the calls matters. The settings store must exist before init_ui(), since
// build_sidebar() reads from it, and the language is read with it for the first texts. init_ui()
// must precede install_browser_event_filters() and the page_slider connection, which use widgets
// that it creates.
Folvane::Folvane() : QMainWindow(nullptr)
{
    // Qt reads the rules variable when logging is first set up; the filter is re-applied
    // so the rules take effect in this process too.
    qputenv("QT_LOGGING_RULES", LOGGING_RULES);
    // The environment variable separates rules with semicolons, while setFilterRules() expects one
    // rule per line, hence the replacement.
    QLoggingCategory::setFilterRules(QString::fromLatin1(LOGGING_RULES).replace(QLatin1Char(';'), QLatin1Char('\n')));
    setWindowTitle(WINDOW_TITLE);
    resize(1400, 900);

    create_page_data_state();
    create_input_and_video_state();
    create_settings_store();
    refresh_cache_limit_config();
    create_preload_worker();
    repair_capture_shortcuts();
    create_capture_actions();
    init_ui();
    load_last_state();
    // Connected after load_last_state(), so restoring the state cannot reach this handler. It
    // reports the end of a drag, whereas build_slider_bar() connects valueChanged for every change
    // of the value.
    connect(page_slider, &QSlider::sliderReleased, this, &Folvane::on_slider_released);
    install_browser_event_filters();
    create_window_shortcuts();
    // Runs from the event loop after construction. With the window as context object, the call is
    // dropped if the window is destroyed within the 100 milliseconds.
    QTimer::singleShot(100, this, &Folvane::force_restore_focus);
}

Folvane::~Folvane()
{
    // The store is a child object, still alive here. The background jobs end with their
    // owners, the last members.
    flush_page_history();
}

void Folvane::create_page_data_state()
{
    page_bytes = std::make_unique<PageBytesReader>();
    pixmap_cache.clear();
    _preload_raw_pixmap_pool.clear();
}

// The key repeat, key watchdog and wheel stop timers are only connected here and must already
// exist; the slideshow timer is created here as a child of the window.
void Folvane::create_input_and_video_state()
{
    connect(key_repeat_timer, &QTimer::timeout, this, &Folvane::_on_key_repeat_tick);
    connect(key_watchdog_timer, &QTimer::timeout, this, &Folvane::_on_key_watchdog_timeout);
    connect(&reading_input, &ReadingInput::hold_delay_elapsed, this, &Folvane::_start_fast_repeat);

    // The media player, its audio output and the video widget are made by
    // ensure_video_objects() when the first video page is shown: starting the multimedia
    // back end costs more than the whole window, which needs none of it to open.
    video_record_start_ms.reset();
    // The same value as the start position that build_slider_bar() gives the volume slider.
    pre_mute_volume = 50;

    connect(wheel_stop_timer, &QTimer::timeout, this, &Folvane::on_wheel_stop_timeout);

    slideshow_timer = new QTimer(this);
    connect(slideshow_timer, &QTimer::timeout, this, &Folvane::slideshow_next);
    is_slideshow_loop = true;
    drag_position = QPoint(0, 0);
}

void Folvane::create_settings_store()
{
    // The two names decide where the platform keeps the settings, so changing either one makes the
    // stored values unreachable. As a child of the window the store outlives the destructor body,
    // which still needs it.
    settings = new QSettings(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"), this);
    // Read now because init_ui() ends by writing all texts in this language.
    current_lang = read_text(*settings, SettingsKey::AppLanguage);
}

void Folvane::create_preload_worker()
{
    preload_worker = std::make_unique<PreloadWorker>(this);
    // Relies on refresh_cache_limit_config() having run before, as the constructor arranges, so
    // that the worker starts with the budget in force.
    preload_worker->set_picture_budget(page_cache.budget());
    // Queued delivery runs the slot later, from the event loop of the window's thread, so a signal
    // sent from another thread does not touch widgets there. By the time a slot runs the user may
    // have moved on to another page or list.
    connect(preload_worker.get(), &PreloadWorker::page_failed, this, &Folvane::_on_preload_page_failed,
            Qt::QueuedConnection);
    connect(preload_worker.get(), &PreloadWorker::data_ready, this, &Folvane::_on_preload_bytes_ready,
            Qt::QueuedConnection);
}

void Folvane::create_capture_actions()
{
    // No key sequence is set here. The action is added to the window itself because a shortcut
    // works only for an action that belongs to a widget; being created as a child is not enough.
    action_full_capture = new QAction(this);
    connect(action_full_capture, &QAction::triggered, this, &Folvane::capture_entire_view);
    addAction(action_full_capture);
    action_crop_capture = new QAction(this);
    connect(action_crop_capture, &QAction::triggered, this, &Folvane::start_range_capture);
    addAction(action_crop_capture);
}

void Folvane::install_browser_event_filters()
{
    // These widgets' events pass through the window's eventFilter() before the widgets see them.
    // The filters go in after load_last_state(), so events sent while the state is restored do not
    // pass through them.
    combo_quick_access->installEventFilter(this);
    quick_access_list->installEventFilter(this);
    tree_view->installEventFilter(this);
    file_list_widget->installEventFilter(this);
}

void Folvane::create_window_shortcuts()
{
    // The window owns each shortcut, and the window context lets it fire whichever child has the
    // focus, as long as this window is the active one.
    auto make = [this](const QKeySequence& seq) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        return s;
    };
    shortcut_left = make(QKeySequence(Qt::Key_Left));
    connect(shortcut_left, &QShortcut::activated, this, &Folvane::handle_global_left_key);
    shortcut_right = make(QKeySequence(Qt::Key_Right));
    connect(shortcut_right, &QShortcut::activated, this, &Folvane::handle_global_right_key);
    shortcut_f5 = make(QKeySequence(Qt::Key_F5));
    connect(shortcut_f5, &QShortcut::activated, this, &Folvane::refresh_current_view);
    shortcut_close = make(QKeySequence(QStringLiteral("Ctrl+W")));
    connect(shortcut_close, &QShortcut::activated, this, &QWidget::close);
    shortcut_quit = make(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Ends the event loop of the whole application, while Ctrl+W above only closes this window.
    connect(shortcut_quit, &QShortcut::activated, qApp, &QCoreApplication::quit);
}

// ---------------------------------------------------------------- widget tree

QLabel* Folvane::make_drag_handle()
{
    // A plain label has no dragging of its own; the event filter hands its mouse events to the
    // window. The toolbar and the slider bar each take two of these handles.
    auto* handle = new QLabel(QStringLiteral("☰"), this);
    handle->setFixedSize(26, 26);
    handle->setAlignment(Qt::AlignCenter);
    handle->setCursor(Qt::SizeAllCursor);
    handle->installEventFilter(this);
    return handle;
}

void Folvane::init_ui()
{
    stacked_widget = new QStackedWidget(this);
    // With the Ignored policy the size hints of the content do not dictate the window's size, so a
    // large page cannot force the window to grow.
    stacked_widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setCentralWidget(stacked_widget);

    viewer_widget = new QWidget();
    auto* base = new QVBoxLayout(viewer_widget);
    base->setContentsMargins(0, 0, 0, 0);
    base->setSpacing(0);
    // Keeps the layout from imposing its own minimum size on viewer_widget, which would otherwise
    // limit how small the window can get.
    base->setSizeConstraint(QLayout::SetNoConstraint);

    build_toolbar(base);

    main_splitter = new QSplitter(Qt::Horizontal);
    main_splitter->setHandleWidth(8);
    main_splitter->setChildrenCollapsible(true);
    build_sidebar();
    build_middle_column();
    build_page_area();
    // The order of insertion is the order of the columns at this point, and column_sizes() returns
    // its numbers by position, so both must change together.
    main_splitter->addWidget(sidebar_widget);
    main_splitter->addWidget(middle_container);
    main_splitter->addWidget(right_canvas_container);
    // column_sizes() asks the splitter for its handle width, so the splitter has to exist and have
    // its handle width set before this call.
    main_splitter->setSizes(column_sizes());
    // Before the window shows, the sizes above are proportions of a width not known yet: on
    // the first showing the side columns get their 250 pixels exactly and the page area the
    // rest, in the order of the reading direction restored by then.
    run_once_when_shown(main_splitter, [this] { main_splitter->setSizes(column_sizes()); });
    base->addWidget(main_splitter, 1);

    build_slider_bar(base);

    stacked_widget->addWidget(viewer_widget);
    stacked_widget->setCurrentWidget(viewer_widget);
    // The window filters its own events as well, so eventFilter() must tell by the watched object
    // whose event it got.
    installEventFilter(this);
    // Has to come last: it writes to the buttons, labels and combo boxes created by the build
    // steps above, most of which have no text or entries until now.
    apply_language_to_ui();
}

void Folvane::build_toolbar(QVBoxLayout* base)
{
    // The row wraps where the window is too narrow for it, so no text is ever cut.
    toolbar_container = new QWidget();
    // The number of rows depends on the width, so the toolbar's height can change whenever the
    // window is resized.
    auto* row = new FlowLayout(toolbar_container);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    lbl_drag_handle = make_drag_handle();
    row->addWidget(lbl_drag_handle);

    btn_toggle_sidebar = new QPushButton(QStringLiteral("◀"), this);
    keep_button_fitting(btn_toggle_sidebar, TOOLBAR_BUTTON_SIZE);
    // The lambda drops the checked flag that clicked() sends, so it cannot end up as an argument
    // of the handler. The other buttons follow the same pattern.
    connect(btn_toggle_sidebar, &QPushButton::clicked, this, [this] { toggle_sidebar(); });
    row->addWidget(btn_toggle_sidebar);

    btn_fullscreen = new QPushButton();
    connect(btn_fullscreen, &QPushButton::clicked, this, [this] { toggle_theater_mode(); });
    row->addWidget(btn_fullscreen);

    btn_direction = new QPushButton();
    connect(btn_direction, &QPushButton::clicked, this, [this] { toggle_reading_direction(); });
    row->addWidget(btn_direction);

    btn_file_mode = new QPushButton();
    // Qt flips the checked state of a checkable button before it sends clicked(), so the handler
    // already finds the new state in isChecked(). The same holds for the spread, shift and
    // slideshow buttons.
    btn_file_mode->setCheckable(true);
    connect(btn_file_mode, &QPushButton::clicked, this, [this] { toggle_file_mode(); });
    row->addWidget(btn_file_mode);

    row->addWidget(new QLabel(QStringLiteral("🎨")));
    combo_theme = new QComboBox();
    keep_combo_fitting(combo_theme, 80);
    connect(combo_theme, &QComboBox::currentIndexChanged, this, [this](int i) { apply_theme_qss(i); });
    row->addWidget(combo_theme);

    btn_refresh = new QPushButton();
    connect(btn_refresh, &QPushButton::clicked, this, [this] { refresh_current_view(); });
    row->addWidget(btn_refresh);
    row->addWidget(separator_bar());

    btn_capture_all = new QPushButton();
    connect(btn_capture_all, &QPushButton::clicked, this, [this] { capture_entire_view(); });
    row->addWidget(btn_capture_all);
    btn_capture_crop = new QPushButton();
    connect(btn_capture_crop, &QPushButton::clicked, this, [this] { start_range_capture(); });
    row->addWidget(btn_capture_crop);
    btn_open_folder = new QPushButton();
    connect(btn_open_folder, &QPushButton::clicked, this, [this] { open_screenshot_folder_in_finder(); });
    row->addWidget(btn_open_folder);
    btn_settings = new QPushButton();
    connect(btn_settings, &QPushButton::clicked, this, [this] { open_settings_dialog(); });
    row->addWidget(btn_settings);
    row->addWidget(separator_bar());

    btn_spread = new QPushButton();
    btn_spread->setCheckable(true);
    connect(btn_spread, &QPushButton::clicked, this, [this] { toggle_spread_mode(); });
    row->addWidget(btn_spread);
    btn_shift = new QPushButton();
    btn_shift->setCheckable(true);
    // Starts disabled, so toggle_page_shift() cannot be reached by a click until the button is
    // enabled elsewhere.
    btn_shift->setEnabled(false);
    connect(btn_shift, &QPushButton::clicked, this, [this] { toggle_page_shift(); });
    row->addWidget(btn_shift);

    row->addWidget(new QLabel(QStringLiteral("📐")));
    combo_view_mode = new QComboBox();
    keep_combo_fitting(combo_view_mode, 110);
    connect(combo_view_mode, &QComboBox::currentIndexChanged, this, [this] { update_view(); });
    row->addWidget(combo_view_mode);

    row->addWidget(new QLabel(QStringLiteral("🔍")));
    combo_zoom = new QComboBox();
    keep_combo_fitting(combo_zoom, 70);
    row->addWidget(combo_zoom);
    row->addWidget(separator_bar());

    btn_slideshow_toggle = new QPushButton();
    btn_slideshow_toggle->setCheckable(true);
    connect(btn_slideshow_toggle, &QPushButton::clicked, this, [this] { toggle_slideshow(); });
    row->addWidget(btn_slideshow_toggle);
    combo_slideshow_interval = new QComboBox();
    keep_combo_fitting(combo_slideshow_interval, 95);
    connect(combo_slideshow_interval, &QComboBox::currentIndexChanged, this,
            &Folvane::on_slideshow_interval_changed);
    row->addWidget(combo_slideshow_interval);
    btn_slideshow_loop = new QPushButton();
    connect(btn_slideshow_loop, &QPushButton::clicked, this, [this] { toggle_slideshow_loop(); });
    row->addWidget(btn_slideshow_loop);
    btn_go_first = new QPushButton(QStringLiteral("⏮️"));
    keep_button_fitting(btn_go_first, TOOLBAR_BUTTON_SIZE);
    connect(btn_go_first, &QPushButton::clicked, this, [this] { go_to_first_page(); });
    row->addWidget(btn_go_first);

    // The stretch takes the row's free room and so pushes the second handle to the right edge. If
    // that handle wraps, FlowLayout moves the stretch along with it and the handle stays at the
    // right.
    row->addStretch();
    lbl_drag_handle_tr = make_drag_handle();
    row->addWidget(lbl_drag_handle_tr);

    base->addWidget(toolbar_container);
}

void Folvane::build_sidebar()
{
    sidebar_widget = new QWidget();
    auto* col = new QVBoxLayout(sidebar_widget);
    col->setContentsMargins(0, 0, 0, 0);
    left_sidebar_splitter = new QSplitter(Qt::Vertical);
    left_sidebar_splitter->setHandleWidth(8);
    left_sidebar_splitter->setChildrenCollapsible(true);
    col->addWidget(left_sidebar_splitter);

    auto* qa_pane = new QWidget();
    auto* qa_col = new QVBoxLayout(qa_pane);
    qa_col->setContentsMargins(5, 5, 5, 5);
    lbl_qa = new QLabel();
    qa_col->addWidget(lbl_qa);
    // This row has no parent widget until addLayout() below attaches it to the column; the combo
    // box and the button get their parent at that moment.
    auto* qa_row = new QHBoxLayout();
    combo_quick_access = new QComboBox();
    // Must come before the lineEdit() call below, which returns null for a combo box that is not
    // editable.
    combo_quick_access->setEditable(true);
    connect(combo_quick_access, &QComboBox::currentIndexChanged, this,
            &Folvane::on_quick_access_group_selected);
    // Sent when Return is pressed or the field loses the focus, so the handler can run without the
    // user having meant to rename anything.
    connect(combo_quick_access->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { on_quick_access_group_renamed(); });
    qa_row->addWidget(combo_quick_access, 1);
    btn_remove_qa_group = fixed_button(QStringLiteral("❌"), 26, 26);
    connect(btn_remove_qa_group, &QPushButton::clicked, this, [this] { remove_current_quick_access_group(); });
    qa_row->addWidget(btn_remove_qa_group);
    qa_col->addLayout(qa_row);
    quick_access_list = new QListWidget();
    // With the custom policy the list shows no menu of its own and only reports the position, in
    // the list's coordinates, to show_quick_access_menu().
    quick_access_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(quick_access_list, &QListWidget::itemClicked, this, &Folvane::on_quick_access_clicked);
    connect(quick_access_list, &QListWidget::customContextMenuRequested, this, &Folvane::show_quick_access_menu);
    qa_col->addWidget(quick_access_list);
    left_sidebar_splitter->addWidget(qa_pane);

    auto* tree_pane = new QWidget();
    auto* tree_col = new QVBoxLayout(tree_pane);
    tree_col->setContentsMargins(5, 5, 5, 5);
    auto* header = new QHBoxLayout();
    // The label and five buttons must fit the column's start width of 250 in every language
    // (Qt's default spacing of 6 would need 264 for the Japanese title).
    header->setSpacing(2);
    lbl_tree = new QLabel();
    header->addWidget(lbl_tree);
    header->addStretch();
    // Five buttons of 26 take 130 of the 240 pixels that the margins leave in a column of 250, so
    // the label gets at most 110, less the gaps.
    btn_tree_collapse = fixed_button(QStringLiteral("🧹"), 26, 22);
    btn_tree_collapse->setFont(QFont(QStringLiteral("Segoe UI"), 8));
    connect(btn_tree_collapse, &QPushButton::clicked, this, [this] { collapse_all_tree(); });
    btn_tree_parent = fixed_button(QStringLiteral("←"), 26, 22);
    connect(btn_tree_parent, &QPushButton::clicked, this, [this] { navigate_to_parent_tree(); });
    btn_tree_up = fixed_button(QStringLiteral("↑"), 26, 22);
    connect(btn_tree_up, &QPushButton::clicked, this, [this] { navigate_up_tree(); });
    btn_tree_down = fixed_button(QStringLiteral("↓"), 26, 22);
    connect(btn_tree_down, &QPushButton::clicked, this, [this] { navigate_down_tree(); });
    btn_tree_enter = fixed_button(QStringLiteral("→"), 26, 22);
    connect(btn_tree_enter, &QPushButton::clicked, this, [this] { navigate_enter_tree(); });
    // This list alone sets the order from left to right; the order of creation above has no effect
    // on it.
    for (auto* b : {btn_tree_collapse, btn_tree_parent, btn_tree_up, btn_tree_down, btn_tree_enter})
        header->addWidget(b);
    tree_col->addLayout(header);

    dir_model = new QFileSystemModel(this);
    dir_model->setIconProvider(folder_icon_provider());
    dir_model->setRootPath(QString());
    // Only folders are listed; files are left to the middle column. The hidden-files setting is
    // read once here, so a later change of it needs a new setFilter() on the model.
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (read_bool(*settings, SettingsKey::ShowHiddenFiles))
        filters |= QDir::System | QDir::Hidden;
    dir_model->setFilter(filters);
    connect(dir_model, &QFileSystemModel::directoryLoaded, this, &Folvane::on_directory_loaded);

    tree_view = new FileModeTreeView();
    // The pointer starts as null, and without it drags are refused, so it is set right after
    // creation. file_list_widget needs the same.
    tree_view->viewer = this;
    tree_view->setModel(dir_model);
    // Columns 1 to 3 of QFileSystemModel hold size, type and modification date; only the name in
    // column 0 stays.
    for (int column = 1; column <= 3; ++column)
        tree_view->hideColumn(column);
    // With the stretch off and column 0 sized to its content, a deeply nested or long name makes
    // the column wider than the view, and the scroll bar appears. A stretched column would cut the
    // name off instead.
    tree_view->header()->setStretchLastSection(false);
    tree_view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_view, &QTreeView::clicked, this, &Folvane::on_tree_clicked);
    connect(tree_view, &QTreeView::customContextMenuRequested, this, &Folvane::show_tree_menu);
    tree_col->addWidget(tree_view);
    left_sidebar_splitter->addWidget(tree_pane);
    left_sidebar_splitter->setSizes(LEFT_SIDEBAR_SIZES);
}

void Folvane::build_middle_column()
{
    middle_container = new QWidget();
    auto* col = new QVBoxLayout(middle_container);
    col->setContentsMargins(5, 5, 5, 5);
    auto* sort_row = new QHBoxLayout();
    lbl_list = new QLabel();
    sort_row->addWidget(lbl_list);
    sort_row->addStretch();
    combo_sort = new QComboBox();
    keep_combo_fitting(combo_sort, 85);
    // Connected before any entries exist; these arrive with apply_language_to_ui(), which runs
    // after all columns are built.
    connect(combo_sort, &QComboBox::currentIndexChanged, this, &Folvane::on_sort_axis_changed);
    sort_row->addWidget(combo_sort);
    btn_sort_order = new QPushButton(QStringLiteral("🔼"));
    btn_sort_order->setFixedWidth(30);
    connect(btn_sort_order, &QPushButton::clicked, this, [this] { toggle_sort_order(); });
    sort_row->addWidget(btn_sort_order);
    col->addLayout(sort_row);

    file_list_widget = new FileModeListWidget();
    file_list_widget->viewer = this;
    file_list_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(file_list_widget, &QListWidget::itemClicked, this, &Folvane::file_list_item_clicked);
    connect(file_list_widget, &QListWidget::customContextMenuRequested, this, &Folvane::show_file_list_menu);
    col->addWidget(file_list_widget);
}

void Folvane::build_page_area()
{
    right_canvas_container = new QWidget();
    auto* col = new QVBoxLayout(right_canvas_container);
    col->setContentsMargins(0, 0, 0, 0);
    canvas_stacked_widget = new QStackedWidget(this);
    canvas_stacked_widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    col->addWidget(canvas_stacked_widget);

    manga_display = new MangaCanvasView(this, this);
    manga_display->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Becomes index 0 of the stack and the video container added below index 1. setCurrentIndex(0)
    // relies on this order to start with the page canvas.
    canvas_stacked_widget->addWidget(manga_display);

    video_container = new QWidget();
    // Stays empty until ensure_video_objects() adds the video widget; that method finds this
    // column through video_container->layout().
    auto* video_col = new QVBoxLayout(video_container);
    video_col->setContentsMargins(0, 0, 0, 0);
    video_col->setSpacing(0);
    canvas_stacked_widget->addWidget(video_container);
    canvas_stacked_widget->setCurrentIndex(0);
}

// Needs the container from build_page_area() and the volume slider from build_slider_bar(), so it
// may be called only after init_ui().
void Folvane::ensure_video_objects()
{
    // The player doubles as the marker that everything below exists, so further calls return at
    // once and do not connect the signals twice.
    if (video_player)
        return;
    video_player = new QMediaPlayer(this);
    audio_output = new QAudioOutput(this);
    // Scales the slider's 0 to 100 to the output's 0.0 to 1.0, so 50 gives 0.5. Reading the slider
    // here carries over a volume chosen before the output existed.
    audio_output->setVolume(float(video_volume_slider->value()) / 100.0f);
    video_player->setAudioOutput(audio_output);
    connect(video_player, &QMediaPlayer::mediaStatusChanged, this, &Folvane::_on_video_media_status_changed);
    connect(video_player, &QMediaPlayer::positionChanged, this, &Folvane::_on_video_position_changed);

    video_widget = new QVideoWidget();
    // Takes the focus by click or Tab, so key presses may go to this widget instead of the window;
    // the event filter below lets the window see them first.
    video_widget->setFocusPolicy(Qt::StrongFocus);
    video_widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    video_widget->installEventFilter(this);
    // The widget was made without a parent; adding it to the container's layout gives it one and
    // thereby an owner.
    video_container->layout()->addWidget(video_widget);
    video_player->setVideoOutput(video_widget);
}

void Folvane::build_slider_bar(QVBoxLayout* base)
{
    slider_container = new QWidget();
    auto* col = new QVBoxLayout(slider_container);
    col->setContentsMargins(15, 5, 15, 5);
    col->setSpacing(4);

    auto* upper = new QHBoxLayout();
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(10);
    lbl_page_counter = new QLabel(QStringLiteral("[0 / 0]"));
    upper->addWidget(lbl_page_counter);
    lbl_video_time = new QLabel(QStringLiteral("00:00 / 00:00"));
    // Digits of equal width keep the controls beside the label from shifting as the time runs.
    lbl_video_time->setStyleSheet(QStringLiteral("font-family: 'Courier New', monospace; font-weight: bold;"));
    lbl_video_time->hide();
    upper->addWidget(lbl_video_time);

    video_mini_controls = new QWidget();
    auto* controls = new QHBoxLayout(video_mini_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    btn_video_back = fixed_button(QStringLiteral("⏪"), 30, 26);
    btn_video_back->setToolTip(QStringLiteral("10秒戻す"));
    connect(btn_video_back, &QPushButton::clicked, this, [this] { skip_video_backward(); });
    btn_video_play_pause = fixed_button(QStringLiteral("⏸️"), 30, 26);
    btn_video_play_pause->setToolTip(QStringLiteral("再生/一時停止"));
    connect(btn_video_play_pause, &QPushButton::clicked, this, [this] { toggle_video_playback(); });
    btn_video_forward = fixed_button(QStringLiteral("⏩"), 30, 26);
    btn_video_forward->setToolTip(QStringLiteral("10秒進める"));
    connect(btn_video_forward, &QPushButton::clicked, this, [this] { skip_video_forward(); });
    btn_video_mute = fixed_button(QStringLiteral("🔊"), 30, 26);
    connect(btn_video_mute, &QPushButton::clicked, this, [this] { toggle_video_mute(); });
    video_volume_slider = new QSlider(Qt::Horizontal);
    video_volume_slider->setRange(0, 100);
    // Set before the signal is connected, so it does not call the handler; the direct call below
    // does that once, on purpose.
    video_volume_slider->setValue(50);
    video_volume_slider->setFixedWidth(80);
    connect(video_volume_slider, &QSlider::valueChanged, this, &Folvane::on_video_volume_changed);
    // The audio output does not exist yet at this point, so on_video_volume_changed() must cope
    // without it.
    on_video_volume_changed(video_volume_slider->value());
    btn_video_record = fixed_button(QStringLiteral("🎬"), 30, 26);
    btn_video_record->setToolTip(QStringLiteral("部分録画"));
    connect(btn_video_record, &QPushButton::clicked, this, [this] { toggle_video_segment_record(); });
    // The element type is spelled out because the list mixes push buttons and a slider, from which
    // the compiler cannot deduce a common type.
    for (QWidget* w : std::initializer_list<QWidget*>{btn_video_back, btn_video_play_pause, btn_video_forward,
                                                      btn_video_mute, video_volume_slider, btn_video_record})
        controls->addWidget(w);
    video_mini_controls->hide();
    upper->addWidget(video_mini_controls);
    upper->addStretch();
    col->addLayout(upper);

    auto* lower = new QHBoxLayout();
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(10);
    lbl_drag_handle_bl = make_drag_handle();
    lower->addWidget(lbl_drag_handle_bl);
    page_slider = new ClickWarpSlider(Qt::Horizontal, this);
    // The empty range holds the slider at 0 while no pages are loaded. It is set before
    // valueChanged is connected, so building the bar does not trigger a page change.
    page_slider->setRange(0, 0);
    page_slider->setTickPosition(QSlider::TicksBelow);
    page_slider->setTickInterval(5);
    // Also sent when code moves the slider, not only the user, so the handler has to allow for
    // changes that the program makes itself.
    connect(page_slider, &QSlider::valueChanged, this, &Folvane::on_slider_value_changed);
    lower->addWidget(page_slider);
    lbl_drag_handle_br = make_drag_handle();
    lower->addWidget(lbl_drag_handle_br);
    col->addLayout(lower);

    base->addWidget(slider_container);
}

// ---------------------------------------------------------------- language

void Folvane::apply_language_to_ui()
{
    const QString lang = current_lang;
    update_combo(combo_theme, tr_list(lang, QStringLiteral("themes")));
    update_combo(combo_view_mode, tr_list(lang, QStringLiteral("views")));
    update_combo(combo_zoom, tr_list(lang, QStringLiteral("zooms")));
    update_combo(combo_sort, tr_list(lang, QStringLiteral("sorts")));
    update_combo(combo_slideshow_interval, tr_list(lang, QStringLiteral("intervals")));

    // Captures the local copy of the language by reference, which is fine as long as the lambda is
    // used only within this method.
    auto text = [&lang](const char* key) { return ui_text(lang, QString::fromLatin1(key)); };
    btn_fullscreen->setText(text("btn_fullscreen"));
    // Labels of buttons with two states are chosen from the current flag, so a change of language
    // keeps the state shown: with is_right_to_left set, the text comes from "btn_direction_r".
    btn_direction->setText(text(is_right_to_left ? "btn_direction_r" : "btn_direction_l"));
    btn_file_mode->setText(text(is_file_mode ? "btn_file_mode_on" : "btn_file_mode_off"));
    btn_refresh->setText(text("btn_refresh"));
    btn_capture_all->setText(text("btn_capture_all"));
    btn_capture_crop->setText(text("btn_capture_crop"));
    btn_open_folder->setText(text("btn_open_folder"));
    btn_settings->setText(text("btn_settings"));
    btn_spread->setText(text(spread_mode ? "btn_spread_on" : "btn_spread_off"));
    btn_shift->setText(text("btn_shift"));
    // The button's own checked state decides here, unlike the loop button below, which follows a
    // member flag.
    btn_slideshow_toggle->setText(text(btn_slideshow_toggle->isChecked() ? "btn_slideshow_stop" : "btn_slideshow_play"));
    btn_slideshow_loop->setText(text(is_slideshow_loop ? "btn_slideshow_loop" : "btn_slideshow_single"));
    if (lbl_qa)
        lbl_qa->setText(text("qa_title"));
    if (lbl_tree)
        lbl_tree->setText(text("tree_title"));
    if (lbl_list)
        lbl_list->setText(text("list_title"));
}

// ---------------------------------------------------------------- sidebar and window

void Folvane::toggle_sidebar()
{
    // One visible column is enough to hide both, so the two end up in the same state after each
    // call. isVisible() is also false while the window itself is not shown, in which case the
    // other branch runs.
    if (sidebar_widget->isVisible() || middle_container->isVisible()) {
        sidebar_widget->hide();
        middle_container->hide();
        btn_toggle_sidebar->setText(QStringLiteral("▶"));
    } else {
        sidebar_widget->show();
        middle_container->show();
        btn_toggle_sidebar->setText(QStringLiteral("◀"));
        // The sizes are worked out now but applied 50 milliseconds later, when the splitter has
        // taken the columns that reappeared into its layout; set at once, they could be overridden
        // by that layout.
        const QList<int> sizes = column_sizes();
        QTimer::singleShot(50, this, [this, sizes] { main_splitter->setSizes(sizes); });
        QTimer::singleShot(50, this, [this] { left_sidebar_splitter->setSizes(LEFT_SIDEBAR_SIZES); });
    }
    // Started after the size timers with the same delay, so the page is fitted to the canvas width
    // that results from hiding or showing the columns.
    QTimer::singleShot(50, this, [this] { update_view(); });
}

// Computed anew from the present window width on each call. The reading direction is passed on
// because it decides which position each column's width belongs to.
QList<int> Folvane::column_sizes() const
{
    return sidebar_splitter_sizes(width(), main_splitter->handleWidth(), is_right_to_left);
}

void Folvane::set_window_fixed(bool fixed)
{
    if (fixed) {
        // Equal minimum and maximum sizes stop the user from resizing the window; the current size
        // itself does not change.
        setMinimumSize(size());
        setMaximumSize(size());
    } else {
        setMinimumSize(0, 0);
        // Qt's own upper limit, which means no maximum. Releasing restores these defaults, not
        // limits that were set before fixing.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

// ---------------------------------------------------------------- page list

void Folvane::set_page_list(const PageList& pages)
{
    // The book gets the new list first, so the release of a stale video source below works against
    // the new pages and not the old ones.
    book.set_pages(pages);
    page_cache.clear_pictures();
    release_stale_video_source();
}

void Folvane::replace_page_at(int index, const PageList& replacement)
{
    // When the book reports no replacement, the caches stay as they are. Otherwise pictures from
    // `index` on are dropped, because a replacement of another length moves the pages after it;
    // with 3 pages put in for page 4, the old page 5 becomes page 7. Earlier pages keep their
    // positions and pictures.
    if (book.replace_at(index, replacement)) {
        drop_cached_pictures_from(index);
        release_stale_video_source();
    }
}

// The result can be empty, so callers must test it before use. The two pointers are handed to the
// book unchanged.
std::optional<PageNode> Folvane::page_snapshot(int index, quint64* book_gen, quint64* list_gen) const
{
    return book.snapshot(index, book_gen, list_gen);
}

int Folvane::page_count_snapshot() const
{
    return book.count_snapshot();
}

// The callback gets the page itself and changes it in place. Unlike the two replacing methods
// above, this one drops no cached pictures and releases no video source, so an edit that changes
// what the page shows needs that done by the caller.
void Folvane::edit_page_at(int index, const std::function<void(PageNode&)>& edit)
{
    book.edit_at(index, edit);
}
