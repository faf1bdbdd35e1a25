// The main window: owner of every piece of shared state for the whole run.
#pragma once

#include <QAudioOutput>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/page_history.h"
#include "browser/copy_planner.h"
#include "browser/file_manager_opener.h"
#include "browser/file_mode_views.h"
#include "browser/file_ops_worker.h"
#include "catalogue/archive_load_worker.h"
#include "catalogue/archive_scan_job.h"
#include "catalogue/open_book.h"
#include "catalogue/page_node.h"
#include "display/clip_export_jobs.h"
#include "display/manga_canvas_view.h"
#include "display/page_layout.h"
#include "display/reading_input.h"
#include "display/video_copy_job.h"
#include "pipeline/page_cache.h"
#include "pipeline/page_source.h"
#include "pipeline/pixmap_cache.h"

class MangaCanvasView;
class ClickWarpSlider;
class PreloadWorker;
class FileModeTreeView;
class FileModeListWidget;
class FileOpsIo;
class PageBytesReader;
class QMenu;
template <class V>
class OrderedMap;
// Quick-access groups: group name to its ordered list of paths (platform/json_text.h).
using QuickAccessGroups = OrderedMap<QStringList>;

// Threads: every member is GUI-thread only unless its comment says otherwise.
class Folvane : public QMainWindow, public PageSource, public CanvasHost, public FileDropHost {
    Q_OBJECT

public:
    Folvane();
    ~Folvane() override;

    // ===================== Application shell and settings =====================
    void init_ui();
    void apply_language_to_ui();
    void toggle_sidebar();
    // The main splitter's sizes for the window's current width and reading direction: 250
    // for each side column, the rest for the page area.
    QList<int> column_sizes() const;
    void set_window_fixed(bool fixed);
    void load_last_state();
    void apply_theme_qss(int unused_index = -1);
    void bind_shortcuts(const QString& full_seq_str, const QString& crop_seq_str);
    void open_settings_dialog();
    // Deletes each distinct temporary file named by a page record of the open book (at
    // shut-down and when another book opens); writes the four state keys and syncs them.
    void remove_page_temp_files();
    void save_shutdown_state();
    int load_book_page_history(const QString& path);
    void save_book_page_history(const QString& path, int index);

    QSettings* settings = nullptr;
    PageHistory page_history;  // the page history as last read or written
    // Writes the page history's recorded change to the store once the reader has paused
    // (single shot, restarted by every shown page), at the latest
    // ten seconds after the first unwritten change; the shut-down and the
    // window's end write it at once.
    QTimer* page_history_timer = nullptr;
    QElapsedTimer page_history_unwritten_since;
    void flush_page_history();
    QString current_lang;
    QAction* action_full_capture = nullptr;
    QAction* action_crop_capture = nullptr;
    QShortcut* shortcut_left = nullptr;
    QShortcut* shortcut_right = nullptr;
    QShortcut* shortcut_f5 = nullptr;
    QShortcut* shortcut_close = nullptr;
    QShortcut* shortcut_quit = nullptr;
    QShortcut* shortcut_shift_up = nullptr;
    QShortcut* shortcut_shift_down = nullptr;
    QShortcut* shortcut_shift_left = nullptr;
    QShortcut* shortcut_shift_right = nullptr;
    QShortcut* shortcut_shift_enter = nullptr;
    QShortcut* shortcut_shift_enter2 = nullptr;

    // Widgets, built once by init_ui. Non-owning; the Qt parent chain owns them.
    QStackedWidget* stacked_widget = nullptr;
    QWidget* viewer_widget = nullptr;
    QWidget* toolbar_container = nullptr;
    QLabel* lbl_drag_handle = nullptr;
    QPushButton* btn_toggle_sidebar = nullptr;
    QPushButton* btn_fullscreen = nullptr;
    QPushButton* btn_direction = nullptr;
    QPushButton* btn_file_mode = nullptr;
    QComboBox* combo_theme = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_capture_all = nullptr;
    QPushButton* btn_capture_crop = nullptr;
    QPushButton* btn_open_folder = nullptr;
    QPushButton* btn_settings = nullptr;
    QPushButton* btn_spread = nullptr;
    QPushButton* btn_shift = nullptr;
    QComboBox* combo_view_mode = nullptr;
    QComboBox* combo_zoom = nullptr;
    QPushButton* btn_slideshow_toggle = nullptr;
    QComboBox* combo_slideshow_interval = nullptr;
    QPushButton* btn_slideshow_loop = nullptr;
    QPushButton* btn_go_first = nullptr;
    QLabel* lbl_drag_handle_tr = nullptr;
    QSplitter* main_splitter = nullptr;
    QWidget* sidebar_widget = nullptr;
    QSplitter* left_sidebar_splitter = nullptr;
    QLabel* lbl_qa = nullptr;
    QComboBox* combo_quick_access = nullptr;
    QPushButton* btn_remove_qa_group = nullptr;
    QListWidget* quick_access_list = nullptr;
    QLabel* lbl_tree = nullptr;
    QPushButton* btn_tree_collapse = nullptr;
    QPushButton* btn_tree_parent = nullptr;
    QPushButton* btn_tree_up = nullptr;
    QPushButton* btn_tree_down = nullptr;
    QPushButton* btn_tree_enter = nullptr;
    QFileSystemModel* dir_model = nullptr;
    FileModeTreeView* tree_view = nullptr;
    QWidget* middle_container = nullptr;
    QLabel* lbl_list = nullptr;
    QComboBox* combo_sort = nullptr;
    QPushButton* btn_sort_order = nullptr;
    FileModeListWidget* file_list_widget = nullptr;
    QWidget* right_canvas_container = nullptr;
    QStackedWidget* canvas_stacked_widget = nullptr;
    MangaCanvasView* manga_display = nullptr;
    QWidget* video_container = nullptr;
    // Null until the first video page (ensure_video_objects).
    QVideoWidget* video_widget = nullptr;
    QWidget* slider_container = nullptr;
    QLabel* lbl_page_counter = nullptr;
    QLabel* lbl_video_time = nullptr;
    QWidget* video_mini_controls = nullptr;
    QPushButton* btn_video_back = nullptr;
    QPushButton* btn_video_play_pause = nullptr;
    QPushButton* btn_video_forward = nullptr;
    QPushButton* btn_video_mute = nullptr;
    QSlider* video_volume_slider = nullptr;
    QPushButton* btn_video_record = nullptr;
    QLabel* lbl_drag_handle_bl = nullptr;
    ClickWarpSlider* page_slider = nullptr;
    QLabel* lbl_drag_handle_br = nullptr;

    // ===================== Book loading and page catalogue =====================
    void load_target(const QString& path, bool is_direct_image = false);
    // `shown`: the picture of the page shown first, when the scan decoded it.
    void on_archive_map_finished(const PageList& pages, quint64 generation, const ShownPagePicture& shown = {});
    void on_archive_load_error(const QString& message, quint64 generation);
    bool expand_nested_archive_at(int index);
    bool expand_nested_archive_at_7z(int index);
    bool expand_text_file_at(int index);
    bool ensure_unrar_installed();

    // The open book: its page list (changed only through set_page_list, replace_page_at
    // and edit_page_at), its generations, its edits and the reading target.
    OpenBook book;
    // The names the window's code uses for the book's list and target.
    const PageList& loaded_images_map = book.pages();
    int& current_index = book.current_index;
    QString& current_target_path = book.target_path;
    bool& current_target_is_direct = book.target_is_direct;
    bool is_archive_loading = false;
    // Counts openings that closed the previous book; a scan result is taken only when it
    // carries the count of the latest one.
    quint64 open_generation = 0;
    // The page extensions of every book: images, videos and text files.
    static QSet<QString> page_extensions();

    // Replaces the whole page list (a new book) and bumps both generations.
    void set_page_list(const PageList& pages);
    // Replaces the one record at `index` by `replacement` in place, bumps the list
    // generation and drops the cached pictures at and after `index`.
    void replace_page_at(int index, const PageList& replacement);
    // Any thread: a copy of the record at `index` (nullopt when out of range) together
    // with the generations it belongs to.
    std::optional<PageNode> page_snapshot(int index, quint64* book_generation = nullptr,
                                          quint64* list_generation = nullptr) const;
    int page_count_snapshot() const;
    // Edits the record at `index` in place under the list lock (GUI thread only).
    void edit_page_at(int index, const std::function<void(PageNode&)>& edit);
    quint64 book_generation() const override { return book.book_generation(); }
    quint64 list_generation() const override { return book.list_generation(); }
    int reading_index() const override { return current_index; }

    // ===================== Page data pipeline =====================
    QByteArray extract_bytes_from_node(const PageNode& node);
    // Any thread. When given, the generations of the page record that was read are
    // stored, so a result made from these bytes can be recognised as stale later.
    QByteArray extract_single_page_bytes(int index, quint64* book_generation = nullptr,
                                         quint64* list_generation = nullptr) override;
    QPixmap process_bytes_to_pixmap(const QByteArray& img_bytes, int index);
    QByteArray extract_single_page_bytes_unguarded(int index, quint64* book_generation, quint64* list_generation);
    QPixmap process_bytes_to_pixmap_unguarded(const QByteArray& img_bytes, int index);
    // Makes a page's picture the way process_bytes_to_pixmap does, from the settings as they
    // are now, on any thread: for the scan to decode the page shown first.
    PagePictureDecoder shown_page_decoder() const;
    QImage render_text_to_image(const QString& text, bool is_markdown = false);
    void clear_archive_handle_pool();
    void refresh_cache_limit_config();
    void _push_to_pixmap_cache(int key, const PixmapCacheEntry& value);
    void _trigger_preload_next_pages(int current_index);
    void _on_preload_bytes_ready(int target_idx, const QImage& qimg, quint64 book_generation,
                                 quint64 list_generation);
    // A preload task that produced no picture (empty bytes or undecodable).
    void _on_preload_page_failed(int target_idx, quint64 book_generation, quint64 list_generation);
    // Pages were inserted at `index`: drops the cached pictures that may now name moved pages.
    void drop_cached_pictures_from(int index);
    int cache_key_for(int index) const;
    // True when a preload result read under these generations may name another page now.
    bool preload_result_is_stale(int index, quint64 book_generation, quint64 list_generation) const;
    // True when the preloader will never deliver a picture for page `index` of this book.
    bool page_never_preloaded(int index);

    // The view cache, the pool of single pictures and the pages the preloader cannot deliver.
    PageCache page_cache;
    // The names the window's code uses for the cache's parts.
    InsertionOrderedMap<int, PixmapCacheEntry>& pixmap_cache = page_cache.shown;
    int& memory_cache_limit = page_cache.shown_limit;
    QHash<int, QPixmap>& _preload_raw_pixmap_pool = page_cache.pool;
    // Owns the archive handle pools, the UnRAR library state and their locks; shared with
    // the preload thread (thread-safe).
    std::unique_ptr<PageBytesReader> page_bytes;

    // ===================== Page display and navigation =====================
    void update_view(bool force_immediate = false);
    // The view of no page: empty canvas, no video, arrow shortcuts on, counter shown.
    void show_empty_view();
    VisiblePages get_visible_pages(int index) const;
    void update_slider_range();
    // Slider range and value and the counter text for an image page, signals blocked.
    void update_page_position();
    // Shows the current page, a video page, in the player; the source is replaced only
    // when the file differs, so repeated updates do not restart playback (GUI thread).
    void show_video_page(const PageNode& node);
    // True while the canvas stack shows the video player rather than the page canvas.
    bool video_showing() const;
    // Makes the media player, its audio output (at the volume slider's value) and the video
    // widget inside video_container, once; they stay null until a video page needs them.
    void ensure_video_objects();
    // The local file a video page plays from: its own file, or the private temporary copy
    // of its bytes once that is complete; empty while the copy is being written, when it
    // failed, and when the private folder cannot be made. The copy belongs to the page
    // record: it is made at most once per record of one book (a path of its own recorded
    // on the page with is_temp_file when it begins), written off the GUI thread, bounded
    // by video_copy_byte_limit, and a failed one is not tried again for that record.
    QString video_page_local_path(int index);
    // The copy of `path` ended (queued from the copy thread): the page shows it when it is
    // still on screen.
    void _on_video_copy_finished(quint64 serial, const QString& path, bool complete, const QString& error);
    // True when the player's source is a temporary copy of this run.
    bool player_holds_video_copy() const;
    // Stops the player and lets go of its source when that is a temporary copy and the
    // current page is not the video page it belongs to, so no copy stays open for a page
    // that no longer has it.
    void release_stale_video_source();
    // True on a video page whose player holds media it can play; otherwise the keys, the
    // wheel and the slider turn pages as on an image page.
    bool video_media_ready() const;
    // The slider and counter of a video page with nothing to play: page positions.
    void show_unplayable_video_position();
    void force_restore_focus();
    void apply_reading_direction();
    void toggle_reading_direction();
    void toggle_spread_mode();
    void toggle_page_shift();
    void next_page();
    void prev_page();
    void go_to_first_page();
    void handle_global_left_key();
    void handle_global_right_key();
    void _on_key_repeat_tick();
    void _on_key_watchdog_timeout();
    void _start_fast_repeat();
    // One held-key repeat step in current_repeat_direction (never wraps).
    void _execute_single_step_page();
    // The grip rules of the event filter: move, Shift-resize, double-click sizes.
    bool grip_event(QLabel* grip, QEvent* event);
    void on_wheel_stop_timeout();
    void on_slider_released();
    void on_slider_value_changed(int value);
    void toggle_slideshow();
    void start_slideshow_timer();
    void on_slideshow_interval_changed(int index);
    void toggle_slideshow_loop();
    void slideshow_next();
    void reset_slideshow_timer_on_action();
    void toggle_theater_mode();
    void exit_theater_mode();
    void capture_entire_view();
    void start_range_capture();
    void save_screenshot_pixmap(const QPixmap& pixmap, const QString& prefix);

    // The page canvas's view of the window.
    int canvas_view_mode_index() const override;
    int canvas_zoom_index() const override;
    bool canvas_has_pages() const override { return !loaded_images_map.isEmpty(); }
    bool canvas_right_to_left() const override { return is_right_to_left; }
    void canvas_user_action() override { reset_slideshow_timer_on_action(); }
    void canvas_next_page() override { next_page(); }
    void canvas_prev_page() override { prev_page(); }
    void canvas_save_capture(const QPixmap& pixmap) override;
    void canvas_capture_ended() override;
    bool canvas_accepts_drop(const QMimeData* mime) const override;
    void canvas_drop(QDropEvent* event) override;
    void open_screenshot_folder_in_finder();
    // The time a screenshot's name carries; the local clock unless a test sets another.
    std::function<QDateTime()> screenshot_clock;
    void _on_video_media_status_changed(QMediaPlayer::MediaStatus status);
    void _on_video_position_changed(qint64 position);
    void skip_video_backward();
    void skip_video_forward();
    void toggle_video_playback();
    void toggle_video_mute();
    void on_video_volume_changed(int value);
    void toggle_video_segment_record();
    std::optional<QString> find_ffmpeg_exe() const;
    bool ensure_ffmpeg_installed();
    void _on_ffmpeg_finished(int exit_code, const QString& output_path);

    bool spread_mode = false;
    bool page_shift = false;
    bool is_right_to_left = true;
    bool is_slideshow_loop = true;
    // The arrow-key hold and the wheel; the names below are views of its state.
    ReadingInput reading_input{this};
    int& current_repeat_direction = reading_input.repeat_direction;
    int& wheel_accumulator = reading_input.wheel_accumulator;
    int& wheel_threshold = reading_input.wheel_threshold;
    QPoint drag_position;
    QTimer* const& key_repeat_timer = reading_input.repeat_timer;
    QTimer* const& key_watchdog_timer = reading_input.watchdog_timer;
    QTimer* const& wheel_stop_timer = reading_input.wheel_stop_timer;
    QTimer* slideshow_timer = nullptr;
    QTimer* const& _key_delay_timer = reading_input.delay_timer;
    // Null until the first video page (ensure_video_objects).
    QMediaPlayer* video_player = nullptr;
    QAudioOutput* audio_output = nullptr;
    std::optional<qint64> video_record_start_ms;
    int pre_mute_volume = 50;
    // One private folder (mode 0700) per run for the temporary copies of video pages.
    std::unique_ptr<QTemporaryDir> _video_temp_dir;
    // What became of each temporary copy of the open book begun so far, by its path.
    enum class VideoCopyState { Copying, Complete, Failed };
    QHash<QString, VideoCopyState> _video_copy_states;
    // Numbers the copies of the run: each lives in a folder of its own under
    // _video_temp_dir, and results of copies stopped since are told apart by it.
    quint64 _video_copy_serial = 0;
    QString _active_handle_type = QStringLiteral("TL");
    QRect _drag_start_geom;
    QPoint _drag_start_global;
    bool _is_resizing = false;

    // ===================== File browser and library =====================
    void update_middle_file_list(const QString& path);
    void request_tree_expand(const QString& path);
    // The folder the tree shows for a path: the path itself, or a file's folder.
    static QString tree_folder_of(const QString& path);
    void apply_tree_filter_config();
    void refresh_current_view();
    void toggle_file_mode();
    void apply_file_mode_visual_state();
    void file_list_item_clicked(QListWidgetItem* item);
    void on_tree_clicked(const QModelIndex& index);
    void on_directory_loaded(const QString& path);
    void on_sort_axis_changed(int index);
    void toggle_sort_order();
    void collapse_all_tree();
    void navigate_to_parent_tree();
    void navigate_up_tree();
    void navigate_down_tree();
    void navigate_enter_tree();
    void load_target_from_current_tree();
    void on_quick_access_group_selected(int index);
    void on_quick_access_group_renamed();
    void remove_current_quick_access_group();
    void on_quick_access_clicked(QListWidgetItem* item);
    void show_tree_menu(const QPoint& position);
    void show_file_list_menu(const QPoint& position);
    void show_quick_access_menu(const QPoint& position);
    void open_in_file_manager(const QString& target_path);
    bool determine_drop_is_move(QDropEvent* event);
    // The file-mode views' and the canvas's view of the window for drops.
    bool drop_in_file_mode() const override { return is_file_mode; }
    QString drop_default_folder() const override { return current_middle_folder; }
    QString drop_tree_path(const QModelIndex& index) const override;
    bool drop_from_own_view(const QObject* source) const override;
    void drop_files(QDropEvent* event, const QStringList& paths, const QString& dest_folder) override;
    void copy_or_move_files(const QStringList& file_paths, const QString& dest_folder, bool is_move);
    // The collision box for an existing item of the same kind.
    QString _ask_collision_choice(const QString& filename);
    // The collision box for one collision: for an existing item the four answers, for an item
    // whose name an earlier item of the drop takes its own question with "overwrite" and
    // "skip" only; a folder replaced by a file (or the reverse) is said in the text.
    QString _ask_collision_choice(const Collision& collision);
    static QString _normcase_path_for_compare(const QString& path);
    // Re-points the open book and the listed folder for one move step that has succeeded.
    void _rebase_open_paths_after_move(const PlannedOp& step);
    // Carries the page history of every book under the moved item of one succeeded move step
    // to its new path; called before the open paths are re-pointed.
    void _carry_page_history_after_move(const PlannedOp& step);
    void on_file_ops_finished(bool did_anything);
    void sync_middle_list_from_tree_index(const QModelIndex& index);
    void expand_to_index(const QModelIndex& index);
    void restore_quick_access_groups();
    QuickAccessGroups read_quick_access_groups() const;
    void write_quick_access_groups(const QuickAccessGroups& groups);
    void add_to_quick_access(const QString& path);
    void remove_item_from_current_quick_access(const QString& path);
    // The name of the current quick-access group: the combo's text, trimmed.
    QString current_quick_access_group() const;
    // Opens a path the way a click in the middle list does: folders and archives as books,
    // image, video and text files directly. Shows nothing in the browser.
    void open_browser_path(const QString& path);
    // The context menus, built for the entry at `position` (viewport coordinates); null
    // when there is no entry there. The show_*_menu slots run them.
    std::unique_ptr<QMenu> build_tree_menu(const QPoint& position);
    std::unique_ptr<QMenu> build_file_list_menu(const QPoint& position);
    std::unique_ptr<QMenu> build_quick_access_menu(const QPoint& position);

    QString current_middle_folder;
    QString pending_expand_path;
    bool is_sort_descending = false;
    bool is_file_mode = false;
    bool _file_ops_running = false;
    // The running operation's steps and, once the worker reports them, their outcomes.
    QList<PlannedOp> _file_ops_plan;
    QList<FileOpOutcome> _file_ops_outcomes;
    // The running operation's dropped paths that the plan left out of a move (same name as an
    // earlier item of the drop); reported with its failures.
    QStringList _file_ops_same_drop_skipped;
    // The worker's file-system calls; null means the real ones. Tests install failing ones.
    std::shared_ptr<FileOpsIo> file_ops_io;
    // The desktop's file manager unless a test installs another; made on first use.
    std::unique_ptr<FileManagerOpener> file_manager_opener;
    // Folders the tree model has reported loaded (absolute, clean), so a pending expansion
    // knows when every folder on its way has been listed.
    QSet<QString> _tree_loaded_folders;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    bool eventFilter(QObject* source, QEvent* event) override;

private:
    // Construction helpers, in the order the constructor calls them.
    void create_page_data_state();
    void create_input_and_video_state();
    void create_settings_store();
    void create_preload_worker();
    void repair_capture_shortcuts();
    void create_capture_actions();
    void install_browser_event_filters();
    void create_window_shortcuts();

    void build_toolbar(QVBoxLayout* base);
    void build_sidebar();
    void build_middle_column();
    void build_page_area();
    void build_slider_bar(QVBoxLayout* base);
    QLabel* make_drag_handle();

    // The steps of update_view, in its order.
    // File mode: no video, an empty canvas, the video labels hidden.
    void show_file_mode_canvas();
    // Cuts the text files on the current pair into pages, the first side first, the pair
    // looked at again after each cut (at most two cuts).
    void cut_visible_text_files();
    // Opens the nested-archive placeholders on the current pair; true when any opened.
    bool open_visible_placeholders();
    // The canvas in front instead of the player, the arrow shortcuts on, the page counter shown.
    void show_page_canvas();
    // Shows the current pair from the view-cache entry under `cache_key` when it fits this
    // layout, and preloads on; false when there is none.
    bool show_cached_pair(int cache_key);
    // True when the picture on screen stays until the preloader delivers a side of `pair`.
    bool wait_for_preloaded(const VisiblePages& pair, bool force_immediate);
    // The pictures of `pair`'s sides: pooled, else decoded now and pooled; their queued
    // preload tasks are withdrawn.
    PixmapCacheEntry compose_pair(const VisiblePages& pair);
    // Before a picture of `bytes` is decoded here: drops cached pictures (all but the page
    // `other_side` of the same pair) and, when that is not enough, the canvas's own, so the
    // picture budget holds.
    void make_room_for_picture(qint64 bytes, std::optional<int> other_side);
    // Shows `entry` for the current page, stores it under `cache_key` and preloads on.
    void show_composed_pair(int cache_key, const PixmapCacheEntry& entry);

public:
    // The background jobs, declared last so that they are destroyed first, in the order the
    // close stops them: each owner stops its job and waits for it while everything the job
    // reads (the page list, its lock, the page-bytes reader) still exists.
    ClipExportJobs clip_exports;  // the ffmpeg processes, children of the window
    VideoCopyJob video_copy;      // the temporary copy of an archived video page
    FileOpsJob file_ops;
    // The scan of the book being opened; its results carry open_generation.
    ArchiveScanJob archive_scan;
    std::unique_ptr<PreloadWorker> preload_worker;
};
