// ScreenshotSettingsDialog: layout, texts, folder choice and saving.
#include "app/settings_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>

#include "app/capture_shortcuts.h"
#include "app/constants.h"
#include "app/folvane.h"
#include "app/settings_keys.h"
#include "app/translations.h"
#include "platform/ui_language.h"

namespace {

// The numbers a key's combo offers, from the key table the reads clamp to.
QStringList choice_texts(const char* key)
{
    // The key must have an entry in the range table, because the lookup result is dereferenced
    // without a test.
    QStringList items;
    for (int n : int_key_range(QString::fromLatin1(key))->choices)
        items.append(QString::number(n));
    return items;
}

// Item lists are built on use: one of them depends on a text defined in another file.
const QStringList& max_size_items()
{
    // Built once, on the first call. The unlimited entry comes first, which also makes it the
    // selection when the stored text matches no item, since make_combo() then stays on the first
    // one.
    static const QStringList items =
        QStringList{MAX_IMAGE_DIMENSION_UNLIMITED} + choice_texts(SettingsKey::MaxImageDimension);
    return items;
}
const QStringList& format_items()
{
    // These texts are written to the store as they stand, so changing one also changes the stored
    // value and what an older stored value matches. PNG, being first, is what an unmatched value
    // shows.
    static const QStringList items{"PNG", "JPG", "WEBP"};
    return items;
}

const QString SEPARATOR_HTML = QStringLiteral("<hr style='border:0; background-color:#444; height:1px;'>");
const QString SAVED_BOX_TITLE = QStringLiteral("💾 Done");
constexpr int SAVED_BOX_LIFETIME_MS = 2000;
constexpr int FOCUS_RESTORE_DELAY_MS = 50;

// The dialog's own texts, by language name: Japanese, French, Spanish, German, and English
// for any other name.
struct InlineTexts {
    // The constants below fill these fields by position: Japanese, French, Spanish, German,
    // English. That differs from the language table's order used in pick(), and swapping two texts
    // would compile and show the wrong language.
    QString ja, fr, es, de, en;
    const QString& pick(const QString& lang) const
    {
        // One text per language of the text table, in the table's order.
        const QString* const in_table_order[] = {&ja, &en, &fr, &es, &de};
        // An unknown name gives -1 and falls to English. So does a language added to the table
        // behind the fifth, as index 5 lies outside the array; reordering the table requires
        // reordering the array to match.
        const qsizetype at = language_names().indexOf(lang);
        return at >= 0 && at < qsizetype(std::size(in_table_order)) ? *in_table_order[at] : en;
    }
};

const InlineTexts PRELOAD_TEXTS{
    "🔮 先読みページ数 (未来方向):",
    "🔮 Pages de prélecture (Suivant) :",
    "🔮 Páginas de precarga (Adelante) :",
    "🔮 Seiten vorladen (Zukunft) :",
    "🔮 Preload Pages (Forward):",
};
const InlineTexts SOLID_MEM_TEXTS{
    "📦 ソリッド圧縮の事前展開用メモリサイズ (MB):",
    "📦 Taille mémoire pour compression solide (Mo) :",
    "📦 Tamaño de memoria para extracción sólida (MB) :",
    "📦 Solid-Entpackungsspeicher (MB):",
    "📦 Solid Extraction Memory Size (MB):",
};
const InlineTexts KEEP_CURRENT_TEXTS{
    "⏳ 次のページの読み込み完了まで、現在の画面を維持する",
    "⏳ Conserver la page actuelle jusqu'au chargement complet de la suivante",
    "⏳ Mantener la página actual hasta que la siguiente esté completamente cargada",
    "⏳ Nächste Seite laden, bis aktuelle Seite vollständig geladen ist",
    "⏳ Keep current page until next page is fully loaded",
};
const InlineTexts SHOW_HIDDEN_TEXTS{
    "👁️ フォルダツリーにシステムフォルダや隠しファイル（/Volumes 等）を表示する",
    "👁️ Afficher les dossiers système et fichiers cachés (/Volumes etc.) dans l'arborescence",
    "👁️ Mostrar carpetas del sistema y archivos ocultos (/Volumes, etc.) en el árbol",
    "👁️ Systemordner und versteckte Dateien (/Volumes usw.) im Baum anzeigen",
    "👁️ Show system folders and hidden files (/Volumes etc.) in the tree",
};
const InlineTexts MAX_SIZE_TEXTS{
    "🖼️ 最大画像サイズ制限 (超高解像度を自動縮小):",
    "🖼️ Limite de taille d'image maximale :",
    "🖼️ Límite de tamaño de imagen máximo :",
    "🖼️ Maximale Bildgrößenbeschränkung:",
    "🖼️ Max Image Size Limit:",
};

QComboBox* make_combo(const QStringList& items, const QString& stored)
{
    // Created without a parent: the combo becomes the dialog's child, and is deleted with it, once
    // its layout is part of the dialog's.
    auto* combo = new QComboBox();
    combo->addItems(items);
    // Exact, case-sensitive match; a value that is none of the items keeps the first item.
    combo->setCurrentText(stored);
    return combo;
}

// A combo of an integer key: the key's choices, set to the stored value as every reader
// of the key takes it.
QComboBox* make_number_combo(const QSettings& store, const char* key)
{
    // The number is turned into text to be matched against the items. If it is not one of the
    // choices, the first choice is shown, and saving the dialog then stores that one.
    return make_combo(choice_texts(key), QString::number(read_int(store, QString::fromLatin1(key))));
}

QLabel* make_separator()
{
    auto* separator = new QLabel(SEPARATOR_HTML);
    separator->setTextFormat(Qt::RichText);
    return separator;
}

QHBoxLayout* row_with_stretch(std::initializer_list<QWidget*> widgets)
{
    // The row starts without an owner, so the caller must add it to the dialog's layout, which
    // takes over the row and its widgets. The closing stretch absorbs spare width and keeps the
    // label and its control together on the left.
    auto* row = new QHBoxLayout();
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch();
    return row;
}

QKeySequenceEdit* make_key_editor(const QString& stored)
{
    auto* editor = new QKeySequenceEdit(QKeySequence(stored));
    // An emptied editor saves as the action's default.
    editor->setClearButtonEnabled(true);
    return editor;
}

QString store_failure_text(const QString& lang, const QString& file)
{
    // Only Japanese has a text of its own here; every other language gets the English one. The
    // file name replaces %1, so each version must keep that marker.
    if (is_japanese_ui(lang))
        return QStringLiteral("設定を保存できませんでした:\n%1\n変更はプログラムを閉じるまで有効です。").arg(file);
    return QStringLiteral("The settings could not be saved to:\n%1\nThe changes apply until the program is closed.")
        .arg(file);
}

}  // namespace

// Each control takes its stored value as it is created, and the labels stay empty until the last
// line fills them. Edits live only in the widgets until save_settings() runs. A parent that is not
// a Folvane leaves viewer null, and saving then skips the live update.
ScreenshotSettingsDialog::ScreenshotSettingsDialog(QWidget* parent, QSettings* settings_obj)
    : QDialog(parent), settings(settings_obj), viewer(qobject_cast<Folvane*>(parent))
{
    // Without a store the dialog still builds on the defaults, in a store of its own.
    if (!settings)
        settings = new QSettings(QStringLiteral("Tolvenna"), QStringLiteral("Sorvelle"), this);
    // Bound after the fallback above, so the reads below go to whichever store is in use. The
    // fallback store has the dialog as its parent and is deleted with it.
    const QSettings& store = *settings;
    current_lang = read_text(store, SettingsKey::AppLanguage);
    resize(540, 800);

    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout();
    lbl_lang = new QLabel();
    combo_lang = make_combo(language_names(), current_lang);
    btn_save = new QPushButton();
    btn_close = new QPushButton();
    top->addWidget(lbl_lang);
    top->addWidget(combo_lang);
    top->addStretch();
    top->addWidget(btn_save);
    top->addWidget(btn_close);
    layout->addLayout(top);
    layout->addWidget(make_separator());

    lbl_font_sys = new QLabel();
    combo_font_sys = make_number_combo(store, SettingsKey::FontSizeSys);
    layout->addLayout(row_with_stretch({lbl_font_sys, combo_font_sys}));
    lbl_font_btn = new QLabel();
    combo_font_btn = make_number_combo(store, SettingsKey::FontSizeBtn);
    layout->addLayout(row_with_stretch({lbl_font_btn, combo_font_btn}));
    lbl_font_tree = new QLabel();
    combo_font_tree = make_number_combo(store, SettingsKey::FontSizeTree);
    layout->addLayout(row_with_stretch({lbl_font_tree, combo_font_tree}));
    layout->addWidget(make_separator());

    lbl_preload_count = new QLabel();
    combo_preload = make_number_combo(store, SettingsKey::PreloadPageCount);
    layout->addLayout(row_with_stretch({lbl_preload_count, combo_preload}));
    lbl_solid_mem = new QLabel();
    combo_solid_mem = make_number_combo(store, SettingsKey::SolidMemLimit);
    layout->addLayout(row_with_stretch({lbl_solid_mem, combo_solid_mem}));
    chk_keep_current = new QCheckBox();
    chk_keep_current->setChecked(read_bool(store, SettingsKey::KeepPageUntilLoaded));
    layout->addWidget(chk_keep_current);
    chk_show_hidden = new QCheckBox();
    chk_show_hidden->setChecked(read_bool(store, SettingsKey::ShowHiddenFiles));
    layout->addWidget(chk_show_hidden);
    lbl_max_size = new QLabel();
    // This list mixes a word with numbers, so the stored value is matched as text and
    // make_number_combo() does not fit.
    combo_max_size = make_combo(max_size_items(), read_max_image_dimension(store));
    layout->addLayout(row_with_stretch({lbl_max_size, combo_max_size}));
    layout->addWidget(make_separator());

    lbl_save_path = new QLabel();
    layout->addWidget(lbl_save_path);
    auto* path_row = new QHBoxLayout();
    path_edit = new QLineEdit(read_text(store, SettingsKey::ScreenshotPath));
    btn_browse = new QPushButton();
    path_row->addWidget(path_edit);
    path_row->addWidget(btn_browse);
    layout->addLayout(path_row);
    lbl_format = new QLabel();
    combo_format = make_combo(format_items(), read_text(store, SettingsKey::ScreenshotFormat));
    layout->addLayout(row_with_stretch({lbl_format, combo_format}));
    layout->addWidget(make_separator());

    lbl_shortcut = new QLabel();
    layout->addWidget(lbl_shortcut);
    auto* keys_row = new QHBoxLayout();
    auto* full_col = new QVBoxLayout();
    lbl_full_shot = new QLabel();
    key_edit_full = make_key_editor(read_text(store, SettingsKey::KeyShortcutFull));
    full_col->addWidget(lbl_full_shot);
    full_col->addWidget(key_edit_full);
    auto* crop_col = new QVBoxLayout();
    lbl_crop_shot = new QLabel();
    key_edit_crop = make_key_editor(read_text(store, SettingsKey::KeyShortcutCrop));
    crop_col->addWidget(lbl_crop_shot);
    crop_col->addWidget(key_edit_crop);
    keys_row->addLayout(full_col);
    keys_row->addLayout(crop_col);
    layout->addLayout(keys_row);
    // Takes up the height left over, so that enlarging the dialog adds empty space at the bottom
    // and does not spread the rows apart.
    layout->addStretch();

    // Connected only now, so the initial selection shows no preview.
    connect(combo_lang, &QComboBox::currentTextChanged, this, &ScreenshotSettingsDialog::on_language_preview_changed);
    connect(btn_save, &QPushButton::clicked, this, &ScreenshotSettingsDialog::save_settings);
    // Closing needs no undo: nothing has been written to the store, and a language preview has
    // changed only this dialog's own texts.
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_browse, &QPushButton::clicked, this, &ScreenshotSettingsDialog::browse_folder);

    // Must come after all the widgets are created, because it sets a text on each label, button
    // and check box through its member pointer.
    update_dialog_texts(current_lang);
}

void ScreenshotSettingsDialog::on_language_preview_changed(const QString& lang)
{
    // Only the texts change. current_lang, the store and the main window keep the old language
    // until the user saves.
    update_dialog_texts(lang);
}

void ScreenshotSettingsDialog::update_dialog_texts(const QString& lang)
{
    auto text = [&lang](const char* key) { return ui_text(lang, QString::fromLatin1(key)); };
    setWindowTitle(text("dlg_title"));
    lbl_lang->setText(text("lang_label"));
    lbl_font_sys->setText(text("lbl_font_sys"));
    lbl_font_btn->setText(text("lbl_font_btn"));
    lbl_font_tree->setText(text("lbl_font_tree"));
    lbl_save_path->setText(text("save_path_label"));
    btn_browse->setText(text("btn_browse"));
    lbl_format->setText(text("format_label"));
    lbl_shortcut->setText(text("shortcut_label"));
    lbl_full_shot->setText(text("full_shot_label"));
    lbl_crop_shot->setText(text("crop_shot_label"));
    btn_save->setText(text("btn_save"));
    btn_close->setText(text("btn_close"));

    // These five texts come from the constants in this file and not from the shared table, so a
    // new interface language needs a text in both places.
    lbl_preload_count->setText(PRELOAD_TEXTS.pick(lang));
    lbl_solid_mem->setText(SOLID_MEM_TEXTS.pick(lang));
    chk_keep_current->setText(KEEP_CURRENT_TEXTS.pick(lang));
    chk_show_hidden->setText(SHOW_HIDDEN_TEXTS.pick(lang));
    lbl_max_size->setText(MAX_SIZE_TEXTS.pick(lang));
}

void ScreenshotSettingsDialog::browse_folder()
{
    const QString typed = path_edit->text();
    // An empty field, or a path that no longer exists, would give the chooser no starting place,
    // so it opens at CURRENT_DIR.
    const QString start = !typed.isEmpty() && QFileInfo::exists(typed) ? typed : CURRENT_DIR;
    // Qt's own chooser, which also lists the files beside the folders.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, ui_text(combo_lang->currentText(), QStringLiteral("btn_browse")), start,
        QFileDialog::DontUseNativeDialog);
    // Cancelling returns an empty string, and the typed path then stays. A chosen folder only
    // fills the field; the store gets it on saving.
    if (!chosen.isEmpty())
        path_edit->setText(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()));
}

// The shortcuts arrive as arguments because save_settings() has already settled them and binds the
// same two strings afterwards. The result tells whether the values reached the disk, not whether
// they were set.
bool ScreenshotSettingsDialog::write_settings(const QString& full_seq, const QString& crop_seq)
{
    // A field holding only spaces trims to nothing and is skipped, so the path already stored
    // stays in force and is not replaced by an empty one.
    const QString folder = path_edit->text().trimmed();
    if (!folder.isEmpty())
        settings->setValue(SettingsKey::ScreenshotPath, folder);
    settings->setValue(SettingsKey::ScreenshotFormat, combo_format->currentText());
    settings->setValue(SettingsKey::KeyShortcutFull, full_seq);
    settings->setValue(SettingsKey::KeyShortcutCrop, crop_seq);
    // The combo can hold only texts made from the key's integer choices, so the conversion cannot
    // fail, and the store receives a number. The size limit further down is written as text
    // because its list also has the unlimited entry.
    settings->setValue(SettingsKey::PreloadPageCount, combo_preload->currentText().toInt());
    settings->setValue(SettingsKey::SolidMemLimit, combo_solid_mem->currentText().toInt());
    settings->setValue(SettingsKey::KeepPageUntilLoaded, chk_keep_current->isChecked());
    settings->setValue(SettingsKey::MaxImageDimension, combo_max_size->currentText());
    settings->setValue(SettingsKey::FontSizeSys, combo_font_sys->currentText().toInt());
    settings->setValue(SettingsKey::FontSizeBtn, combo_font_btn->currentText().toInt());
    settings->setValue(SettingsKey::FontSizeTree, combo_font_tree->currentText().toInt());
    settings->setValue(SettingsKey::ShowHiddenFiles, chk_show_hidden->isChecked());
    settings->setValue(SettingsKey::AppLanguage, combo_lang->currentText());
    // Forced to disk now so a store that cannot be written is reported, not taken as saved.
    settings->sync();
    // Both tests are needed: isWritable() tells whether the location accepts writes at all, and
    // status() reports an access or format error met by the sync.
    return settings->isWritable() && settings->status() == QSettings::NoError;
}

void ScreenshotSettingsDialog::save_settings()
{
    // The editor's text, empty when it was cleared, is settled once here. The same result is
    // stored and later bound, so the running window and the next start agree on the shortcut.
    const QString full_seq =
        accepted_capture_shortcut(key_edit_full->keySequence().toString(), DEFAULT_FULL_SHORTCUT);
    const QString crop_seq =
        accepted_capture_shortcut(key_edit_crop->keySequence().toString(), DEFAULT_CROP_SHORTCUT);
    const bool stored = write_settings(full_seq, crop_seq);
    const QString lang = combo_lang->currentText();
    // The dialog closes before the main window is restyled and before the message box opens, so
    // neither happens behind a dialog still on screen.
    accept();

    if (viewer) {
        // Set before the calls below, so that anything they read from it is the new language. The
        // block does not depend on stored: after a failed write the new settings still apply to
        // the running program.
        viewer->current_lang = lang;
        viewer->bind_shortcuts(full_seq, crop_seq);
        viewer->apply_language_to_ui();
        viewer->apply_theme_qss();
        viewer->refresh_cache_limit_config();
        viewer->apply_tree_filter_config();
    }
    // A successful save without a main window ends silently, while a failed one is reported in
    // every case.
    if (viewer || !stored)
        show_saved_box(lang, stored);
}

void ScreenshotSettingsDialog::show_saved_box(const QString& lang, bool stored)
{
    // The dialog is already hidden at this point, so the box belongs to the main window when there
    // is one. The casts give both branches one common pointer type.
    QWidget* box_parent = viewer ? static_cast<QWidget*>(viewer) : static_cast<QWidget*>(this);
    if (stored) {
        QMessageBox box(box_parent);
        box.setWindowTitle(SAVED_BOX_TITLE);
        box.setText(ui_text(lang, QStringLiteral("save_success")));
        box.setStandardButtons(QMessageBox::Ok);
        // The timer is a child of the box on the stack and is destroyed with it, so pressing OK
        // early leaves no timeout behind to reach a dead object.
        auto* lifetime = new QTimer(&box);
        lifetime->setSingleShot(true);
        connect(lifetime, &QTimer::timeout, &box, &QMessageBox::accept);
        // Must start before exec(), which blocks until the box closes; the event loop inside
        // exec() delivers the timeout that accepts the box.
        lifetime->start(SAVED_BOX_LIFETIME_MS);
        box.exec();
    } else {
        // A failed save stays on screen until the user has read it.
        QMessageBox::warning(box_parent, QStringLiteral("⚠️"), store_failure_text(lang, settings->fileName()));
    }
    // Both boxes block, so the 50 ms count from the moment the box has closed. Passing viewer as
    // the context drops the call if the window is destroyed before the delay ends.
    if (viewer)
        QTimer::singleShot(FOCUS_RESTORE_DELAY_MS, viewer, &Folvane::force_restore_focus);
}
