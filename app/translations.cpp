// The user-interface text table of the five built-in languages, its lookups and the combo refill.
#include "app/translations.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <array>

namespace {

// Holds the interface texts as compile-time rows, one column per language, and reshapes them on
// first use into a table grouped by language. Lookups find the language by its display name, then
// the key, and treat single texts and lists as different kinds: asking for the wrong kind is the
// same as asking for an unknown key. The combo refill takes such a list and keeps the selected
// position, so positions must mean the same in every language. The table never changes once built,
// so the lookups can hand out pointers and references into it.
constexpr int LANGUAGE_COUNT = 5;

// The position of a name here is the column of its texts in every row below, so the two orders
// must change together. The names are also the lookup keys, and the default of app_language has to
// match one of them exactly. A new language needs a higher LANGUAGE_COUNT, a name here and a value
// in each row; a row left short still compiles and yields an empty text for the missing column.
constexpr std::array<const char16_t*, LANGUAGE_COUNT> LANGUAGE_NAMES = {
    u"日本語", u"English", u"Français", u"Español", u"Deutsch"};

// One single-valued text: its key and one value per language, in the column order of
// LANGUAGE_NAMES.
struct TextRow {
    const char16_t* key;
    std::array<const char16_t*, LANGUAGE_COUNT> values;
};

// One row per item of a list key; rows of one key follow each other in item order.
struct ListRow {
    // Repeated on each row of the same list; a change of key from one row to the next is what
    // starts a new list.
    const char16_t* key;
    std::array<const char16_t*, LANGUAGE_COUNT> values;
};

// The texts are used exactly as written here, emoji and variation selectors included.
// In file_mode_collision_msg and file_mode_same_drop_msg, "{}" is replaced by the caller with
// a file name.
constexpr TextRow TEXT_ROWS[] = {
    {u"dlg_title",
     {u"⚙️ アプリ環境・スクショ設定",
      u"⚙️ App & Screenshot Settings",
      u"⚙️ Paramètres de l'application",
      u"⚙️ Configuración de la aplicación",
      u"⚙️ App-Einstellungen"}},
    {u"lang_label",
     {u"🌐 アプリの言語 (Language):",
      u"🌐 Language:",
      u"🌐 Langue (Language):",
      u"🌐 Idioma (Language):",
      u"🌐 Sprache (Language):"}},
    {u"lbl_font_sys",
     {u"🖥️ システム全体の文字サイズ (pt):",
      u"🖥️ System Font Size (pt):",
      u"🖥️ Taille police système (pt) :",
      u"🖥️ Tamaño letra sistema (pt):",
      u"🖥️ System-Schriftgröße (pt):"}},
    {u"lbl_font_btn",
     {u"🔘 ボタンの文字サイズ (pt):",
      u"🔘 Button Font Size (pt):",
      u"🔘 Taille police boutons (pt) :",
      u"🔘 Tamaño letra botones (pt):",
      u"🔘 Button-Schriftgröße (pt):"}},
    {u"lbl_font_tree",
     {u"📁 ツリー・リストの文字サイズ (pt):",
      u"📁 Tree & List Font Size (pt):",
      u"📁 Taille police arborescence (pt) :",
      u"📁 Tamaño letra árbol y lista (pt):",
      u"📁 Baum- & Listenschriftgröße (pt):"}},
    {u"save_path_label",
     {u"📸 スクリーンショット保存先フォルダ:",
      u"📸 Screenshot Save Folder:",
      u"📸 Dossier de sauvegarde:",
      u"📸 Carpeta de capturas:",
      u"📸 Speicherordner:"}},
    {u"btn_browse",
     {u"参照...",
      u"Browse...",
      u"Parcourir...",
      u"Examinar...",
      u"Durchsuchen..."}},
    {u"format_label",
     {u"🖼️ 保存フォーマット:",
      u"🖼️ Save Format:",
      u"🖼️ Format d'image:",
      u"🖼️ Formato de imagen:",
      u"🖼️ Speicherformat:"}},
    {u"shortcut_label",
     {u"⌨️ スクショ・ショートカットキー設定:\n(※Macでは[Control]キーと組み合わせて登録・表示されます)",
      u"⌨️ Shortcut Keys:\n(*On Mac, registered/displayed with [Control] key)",
      u"⌨️ Raccourcis clavier:",
      u"⌨️ Atajos de teclado:",
      u"⌨️ Tastenkombinationen:"}},
    {u"full_shot_label",
     {u"🖥️ 画面全体スクショ:",
      u"🖥️ Fullscreen Capture:",
      u"🖥️ Capture plein écran:",
      u"🖥️ Captura pantalla completa:",
      u"🖥️ Vollbild-Screenshot:"}},
    {u"crop_shot_label",
     {u"✂️ 範囲選択スクショ:",
      u"✂️ Crop Capture:",
      u"✂️ Capture de zone:",
      u"✂️ Captura de área:",
      u"✂️ Bereichs-Screenshot:"}},
    {u"btn_save",
     {u"設定を保存して適用",
      u"Save and Apply",
      u"Enregistrer et Appliquer",
      u"Guardar y Aplicar",
      u"Speichern und Anwenden"}},
    {u"btn_close",
     {u"閉じる",
      u"Close",
      u"Fermer",
      u"Cerrar",
      u"Schließen"}},
    {u"save_success",
     {u"設定を保存し、アプリへ即時適用しました！",
      u"Settings saved and applied instantly!",
      u"Paramètres enregistrés et appliqués !",
      u"¡Configuración guardada y aplicada!",
      u"Einstellungen gespeichert und angewendet!"}},
    {u"btn_fullscreen",
     {u"🖥️ 全画面",
      u"🖥️ Fullscreen",
      u"🖥️ Plein écran",
      u"🖥️ Pantalla completa",
      u"🖥️ Vollbild"}},
    {u"btn_direction_r",
     {u"🌐 右読み",
      u"🌐 Right to Left",
      u"🌐 De droite à gauche",
      u"🌐 De derecha a izquierda",
      u"🌐 Von rechts nach links"}},
    {u"btn_direction_l",
     {u"🌐 左読み",
      u"🌐 Left to Right",
      u"🌐 De gauche à droite",
      u"🌐 De izquierda a derecha",
      u"🌐 Von links nach rechts"}},
    {u"btn_file_mode_on",
     {u"🗂️ ファイルモード: ON",
      u"🗂️ File Mode: ON",
      u"🗂️ Mode fichier : ON",
      u"🗂️ Modo archivo: ON",
      u"🗂️ Dateimodus: EIN"}},
    {u"btn_file_mode_off",
     {u"🎬 エンタメモード",
      u"🎬 Entertainment Mode",
      u"🎬 Mode divertissement",
      u"🎬 Modo entretenimiento",
      u"🎬 Unterhaltungsmodus"}},
    {u"btn_refresh",
     {u"🔄 更新",
      u"🔄 Refresh",
      u"🔄 Actualiser",
      u"🔄 Actualizar",
      u"🔄 Aktualisieren"}},
    {u"btn_capture_all",
     {u"📸 全体",
      u"📸 Full",
      u"📸 Écran entier",
      u"📸 Pantalla entera",
      u"📸 Vollbild"}},
    {u"btn_capture_crop",
     {u"✂️ 範囲",
      u"✂️ Crop",
      u"✂️ Recadrer",
      u"✂️ Recortar",
      u"✂️ Zuschneiden"}},
    {u"btn_open_folder",
     {u"📂 保存先を開く",
      u"📂 Open Folder",
      u"📂 Ouvrir le dossier",
      u"📂 Abrir carpeta",
      u"📂 Ordner öffnen"}},
    {u"btn_settings",
     {u"⚙️ 設定",
      u"⚙️ Settings",
      u"⚙️ Paramètres",
      u"⚙️ Configuración",
      u"⚙️ Einstellungen"}},
    {u"btn_spread_on",
     {u"📖 見開き",
      u"📖 Spread",
      u"📖 Double page",
      u"📖 Doble página",
      u"📖 Doppelseite"}},
    {u"btn_spread_off",
     {u"📄 単ページ",
      u"📄 Single",
      u"📄 Simple",
      u"📄 Página única",
      u"📄 Einzelseite"}},
    {u"btn_shift",
     {u"🔄 ずらす",
      u"🔄 Shift",
      u"🔄 Décaler",
      u"🔄 Desplazar",
      u"🔄 Verschieben"}},
    {u"btn_slideshow_play",
     {u"🎬 再生",
      u"🎬 Play",
      u"🎬 Lecture",
      u"🎬 Reproducir",
      u"🎬 Abspielen"}},
    {u"btn_slideshow_stop",
     {u"⏸️ 停止",
      u"⏸️ Stop",
      u"⏸️ Stop",
      u"⏸️ Detener",
      u"⏸️ Stopp"}},
    {u"btn_slideshow_loop",
     {u"🔁 ループ",
      u"🔁 Loop",
      u"🔁 Boucle",
      u"🔁 Bucle",
      u"🔁 Schleife"}},
    {u"btn_slideshow_single",
     {u"➡️ 単発",
      u"➡️ Single",
      u"➡️ Unique",
      u"➡️ Único",
      u"➡️ Einzeln"}},
    {u"qa_title",
     {u"⭐ クイックアクセス",
      u"⭐ Quick Access",
      u"⭐ Accès rapide",
      u"⭐ Acceso rápido",
      u"⭐ Schnellzugriff"}},
    {u"tree_title",
     {u"📁 フォルダツリー",
      u"📁 Folder Tree",
      u"📁 Arborescence",
      u"📁 Árbol de carpetas",
      u"📁 Ordnerstruktur"}},
    {u"list_title",
     {u"📄 コンテンツ",
      u"📄 Contents",
      u"📄 Contenu",
      u"📄 Contenido",
      u"📄 Inhalt"}},
    {u"file_mode_collision_title",
     {u"⚠️ 上書き確認",
      u"⚠️ Overwrite Confirmation",
      u"⚠️ Confirmer le remplacement",
      u"⚠️ Confirmar sobrescritura",
      u"⚠️ Überschreiben bestätigen"}},
    {u"file_mode_collision_msg",
     {u"「{}」は移動先に既に存在します。上書きしますか？",
      u"\"{}\" already exists at the destination. Overwrite?",
      u"« {} » existe déjà à la destination. Remplacer ?",
      u"\"{}\" ya existe en el destino. ¿Sobrescribir?",
      u"„{}“ existiert bereits im Zielordner. Überschreiben?"}},
    {u"file_mode_same_drop_msg",
     {u"この操作の別の項目「{}」が先に移動先へコピーされます。そのコピーをこの項目で置き換えますか？",
      u"Another item named \"{}\" in this drop is copied to the destination first. Replace that copy with this one?",
      u"Un autre élément nommé « {} » de ce dépôt est d'abord copié à la destination. Remplacer cette copie par celui-ci ?",
      u"Otro elemento llamado \"{}\" de esta operación se copia antes en el destino. ¿Reemplazar esa copia por este?",
      u"Ein anderes Element namens „{}“ aus diesem Ablegen wird zuerst in den Zielordner kopiert. Diese Kopie durch dieses ersetzen?"}},
    {u"file_mode_collision_folder_by_file",
     {u"フォルダーがファイルで置き換えられます。",
      u"A folder will be replaced by a file.",
      u"Un dossier sera remplacé par un fichier.",
      u"Una carpeta será reemplazada por un archivo.",
      u"Ein Ordner wird durch eine Datei ersetzt."}},
    {u"file_mode_collision_file_by_folder",
     {u"ファイルがフォルダーで置き換えられます。",
      u"A file will be replaced by a folder.",
      u"Un fichier sera remplacé par un dossier.",
      u"Un archivo será reemplazado por una carpeta.",
      u"Eine Datei wird durch einen Ordner ersetzt."}},
    {u"file_mode_same_drop_skipped",
     {u"移動しませんでした: この操作の別の項目が同じ名前です",
      u"not moved: another item of this drop has the same name",
      u"non déplacé : un autre élément de ce dépôt porte le même nom",
      u"no movido: otro elemento de esta operación tiene el mismo nombre",
      u"nicht verschoben: ein anderes Element dieses Ablegens hat denselben Namen"}},
    {u"file_mode_btn_overwrite",
     {u"上書き",
      u"Overwrite",
      u"Remplacer",
      u"Sobrescribir",
      u"Überschreiben"}},
    {u"file_mode_btn_overwrite_all",
     {u"すべて上書き",
      u"Overwrite All",
      u"Tout remplacer",
      u"Sobrescribir todo",
      u"Alle überschreiben"}},
    {u"file_mode_btn_skip",
     {u"スキップ",
      u"Skip",
      u"Ignorer",
      u"Omitir",
      u"Überspringen"}},
    {u"file_mode_btn_skip_all",
     {u"すべてスキップ",
      u"Skip All",
      u"Tout ignorer",
      u"Omitir todo",
      u"Alle überspringen"}},
    {u"menu_add_qa",
     {u"⭐ クイックアクセスに追加",
      u"⭐ Add to Quick Access",
      u"⭐ Ajouter à l'accès rapide",
      u"⭐ Añadir a acceso rápido",
      u"⭐ Zum Schnellzugriff hinzufügen"}},
    {u"menu_open_folder",
     {u"📂 フォルダを開く",
      u"📂 Open Folder",
      u"📂 Ouvrir le dossier",
      u"📂 Abrir carpeta",
      u"📂 Ordner öffnen"}},
    {u"menu_remove_qa",
     {u"❌ クイックアクセスから外す",
      u"❌ Remove from Quick Access",
      u"❌ Retirer de l'accès rapide",
      u"❌ Quitar de acceso rápido",
      u"❌ Aus Schnellzugriff entfernen"}},
};

// The rows of a key must stay together: a key that reappears after another one would open a second
// entry, and lookups stop at the first. The row order is the item index in every language, and for
// "themes" it matches theme_palette, with Dark at 0, White at 1 and Sepia at 2. Reordering rows
// therefore changes what a stored or remembered index means.
constexpr ListRow LIST_ROWS[] = {
    {u"themes", {u"ダーク", u"Dark", u"Sombre", u"Oscuro", u"Dunkel"}},
    {u"themes", {u"ホワイト", u"White", u"Clair", u"Blanco", u"Weiß"}},
    {u"themes", {u"セピア", u"Sepia", u"Sépia", u"Sepia", u"Sepia"}},
    {u"views", {u"画面にフィット", u"Fit to Screen", u"Ajuster à l'écran", u"Ajustar a la pantalla", u"An Bildschirm anpassen"}},
    {u"views", {u"幅に合わせる", u"Fit to Width", u"Ajuster à la largeur", u"Ajustar al ancho", u"An Breite anpassen"}},
    {u"views", {u"高さに合わせる", u"Fit to Height", u"Ajuster à la hauteur", u"Ajustar al alto", u"An Höhe anpassen"}},
    {u"zooms", {u"2.0倍", u"2.0x", u"2.0x", u"2.0x", u"2.0x"}},
    {u"zooms", {u"3.0倍", u"3.0x", u"3.0x", u"3.0x", u"3.0x"}},
    {u"zooms", {u"4.0倍", u"4.0x", u"4.0x", u"4.0x", u"4.0x"}},
    {u"sorts", {u"名前", u"Name", u"Nom", u"Nombre", u"Name"}},
    {u"sorts", {u"更新日時", u"Date Modified", u"Date de modif.", u"Fecha modif.", u"Änderungsdatum"}},
    {u"sorts", {u"サイズ", u"Size", u"Taille", u"Tamaño", u"Größe"}},
    {u"sorts", {u"種類", u"Type", u"Type", u"Tipo", u"Typ"}},
    {u"intervals", {u"0.1秒", u"0.1 sec", u"0.1 sec", u"0.1 sec", u"0.1 Sek"}},
    {u"intervals", {u"0.3秒", u"0.3 sec", u"0.3 sec", u"0.3 sec", u"0.3 Sek"}},
    {u"intervals", {u"0.5秒", u"0.5 sec", u"0.5 sec", u"0.5 sec", u"0.5 Sek"}},
    {u"intervals", {u"1秒", u"1 sec", u"1 sec", u"1 seg", u"1 Sek"}},
    {u"intervals", {u"2秒", u"2 sec", u"2 sec", u"2 seg", u"2 Sek"}},
    {u"intervals", {u"3秒", u"3 sec", u"3 sec", u"3 seg", u"3 Sek"}},
    {u"intervals", {u"4秒", u"4 sec", u"4 sec", u"4 seg", u"4 Sek"}},
    {u"intervals", {u"5秒", u"5 sec", u"5 sec", u"5 seg", u"5 Sek"}},
    {u"intervals", {u"10秒", u"10 sec", u"10 sec", u"10 seg", u"10 Sek"}},
    {u"intervals", {u"20秒", u"20 sec", u"20 sec", u"20 seg", u"20 Sek"}},
    {u"intervals", {u"30秒", u"30 sec", u"30 sec", u"30 seg", u"30 Sek"}},
    {u"intervals", {u"45秒", u"45 sec", u"45 sec", u"45 seg", u"45 Sek"}},
    {u"intervals", {u"1分(60秒)", u"1 min (60s)", u"1 min (60s)", u"1 min (60s)", u"1 Min (60s)"}},
    {u"intervals", {u"2分(120秒)", u"2 min (120s)", u"2 min (120s)", u"2 min (120s)", u"2 Min (120s)"}},
    {u"intervals", {u"3分(180秒)", u"3 min (180s)", u"3 min (180s)", u"3 min (180s)", u"3 Min (180s)"}},
    {u"intervals", {u"5分(300秒)", u"5 min (300s)", u"5 min (300s)", u"5 min (300s)", u"5 Min (300s)"}},
    {u"intervals", {u"10分(600秒)", u"10 min (600s)", u"10 min (600s)", u"10 min (600s)", u"10 Min (600s)"}},
};

// Turns the rows, which run across the languages, into one key-ordered list of texts per language.
// Each pass of the outer loop reads a single column of both row arrays, so all languages end up
// with the same keys in the same order.
TranslationTable build_table() {
    TranslationTable table;
    for (int lang = 0; lang < LANGUAGE_COUNT; ++lang) {
        LanguageTexts texts;
        for (const TextRow& row : TEXT_ROWS) {
            UiText value;
            // Makes a QString from the UTF-16 literal; a null pointer from a short row becomes an
            // empty string.
            value.text = QStringView(row.values[lang]).toString();
            texts.append({QStringView(row.key).toString(), value});
        }
        for (const ListRow& row : LIST_ROWS) {
            const QString key = QStringView(row.key).toString();
            // Only the last entry is compared, which is enough because the rows of a key are
            // adjacent. The first "themes" row finds the final single text in last place and opens
            // a list; the next two find "themes" there and add to it. For English the entry ends
            // as Dark, White, Sepia.
            if (texts.isEmpty() || texts.constLast().first != key) {
                UiText value;
                // Set even though the items follow later, because the lookups tell a list from a
                // single text by this flag alone.
                value.is_list = true;
                texts.append({key, value});
            }
            // Runs for the row that opened the entry as well, so a new list is never left empty.
            texts.last().second.items.append(QStringView(row.values[lang]).toString());
        }
        table.append({QStringView(LANGUAGE_NAMES[lang]).toString(), texts});
    }
    return table;
}

// Searches in sequence and returns a pointer into the static table, valid for the rest of the run,
// or null when the language or the key is unknown. A key missing from one language is not looked
// up in another; the callers decide what to use instead.
const UiText* find_value(const QString& lang, const QString& key) {
    for (const auto& language : TRANSLATIONS()) {
        if (language.first != lang)
            continue;
        for (const auto& entry : language.second) {
            if (entry.first == key)
                return &entry.second;
        }
        // The language was found but lacks the key. Language names are unique, so searching on
        // could not help.
        return nullptr;
    }
    return nullptr;
}

}  // namespace

// Builds the table on the first call, which C++ makes safe against simultaneous first calls from
// several threads. Later calls return the same constant object, and the pointers given out by
// find_value depend on that.
const TranslationTable& TRANSLATIONS() {
    static const TranslationTable table = build_table();
    return table;
}

// Derived from the table, so the names come in the order of LANGUAGE_NAMES and each one is
// accepted by the lookups. The list is built once and then shared.
const QStringList& language_names() {
    static const QStringList names = [] {
        QStringList out;
        for (const auto& language : TRANSLATIONS())
            out.append(language.first);
        return out;
    }();
    return names;
}

// Returns default_text for an unknown language, an unknown key or a key that holds a list, so
// "themes" gives the default here. A "{}" in the text is returned unfilled.
QString ui_text(const QString& lang, const QString& key, const QString& default_text) {
    const UiText* value = find_value(lang, key);
    if (!value || value->is_list)
        return default_text;
    return value->text;
}

// The counterpart of ui_text for list keys. An unknown language or key, or a key that holds a
// single text, gives an empty list, which update_combo takes as a reason to leave the combo alone.
QStringList tr_list(const QString& lang, const QString& key) {
    const UiText* value = find_value(lang, key);
    if (!value || !value->is_list)
        return {};
    return value->items;
}

// Replaces the items of a combo with their texts in another language while keeping the selected
// position. Only texts are put back, so any user data attached to the old items is lost.
void update_combo(QComboBox* combo, const QStringList& items) {
    // An empty list usually means a failed lookup; keeping the old items is better than leaving
    // the user an empty combo.
    if (!combo || items.isEmpty())
        return;
    // Has to be read before clear(), which resets the index to -1. A combo without a selection
    // already reports -1, and that is raised to 0 so the first item gets selected.
    const int remembered = qMax(combo->currentIndex(), 0);
    // Clearing, filling and selecting would each emit index changes, and connected slots would act
    // as if the user had made a choice. The blocker lasts until the function returns and then
    // restores the earlier blocking state.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    // With a shorter new list the old position may not exist: a remembered 5 with three new items
    // is skipped, and the combo keeps the selection it got while being filled.
    if (remembered < combo->count())
        combo->setCurrentIndex(remembered);
}
