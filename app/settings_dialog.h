// The settings dialog: language, fonts, caching, screenshot folder and format, capture keys.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

class Folvane;

// Built anew at every opening from the stored values; changes nothing outside itself until
// Save. GUI thread only. Borrows the main window (its parent) and the window's settings store.
class ScreenshotSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScreenshotSettingsDialog(QWidget* parent = nullptr, QSettings* settings_obj = nullptr);

    // Re-texts the dialog for the language name `lang`; the store and the window are untouched.
    void update_dialog_texts(const QString& lang);
    void on_language_preview_changed(const QString& lang);
    // Asks for a screenshot folder and puts it into path_edit; writes nothing.
    void browse_folder();
    // Writes the preferences, closes the dialog and makes the main window apply them.
    void save_settings();

    QSettings* settings = nullptr;
    Folvane* viewer = nullptr;
    QString current_lang;

    QLabel* lbl_lang = nullptr;
    QComboBox* combo_lang = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_close = nullptr;
    QLabel* lbl_font_sys = nullptr;
    QComboBox* combo_font_sys = nullptr;
    QLabel* lbl_font_btn = nullptr;
    QComboBox* combo_font_btn = nullptr;
    QLabel* lbl_font_tree = nullptr;
    QComboBox* combo_font_tree = nullptr;
    QLabel* lbl_preload_count = nullptr;
    QComboBox* combo_preload = nullptr;
    QLabel* lbl_solid_mem = nullptr;
    QComboBox* combo_solid_mem = nullptr;
    QCheckBox* chk_keep_current = nullptr;
    QCheckBox* chk_show_hidden = nullptr;
    QLabel* lbl_max_size = nullptr;
    QComboBox* combo_max_size = nullptr;
    QLabel* lbl_save_path = nullptr;
    QLineEdit* path_edit = nullptr;
    QPushButton* btn_browse = nullptr;
    QLabel* lbl_format = nullptr;
    QComboBox* combo_format = nullptr;
    QLabel* lbl_shortcut = nullptr;
    QLabel* lbl_full_shot = nullptr;
    QKeySequenceEdit* key_edit_full = nullptr;
    QLabel* lbl_crop_shot = nullptr;
    QKeySequenceEdit* key_edit_crop = nullptr;

private:
    // Writes the thirteen keys and forces them to disk; false when the store could not
    // be written (a read-only settings file, for instance).
    bool write_settings(const QString& full_seq, const QString& crop_seq);
    void show_saved_box(const QString& lang, bool stored);
};

