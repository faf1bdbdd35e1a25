// The fixed table of user-interface texts in the five built-in languages, and its lookups.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QComboBox;

// One entry of the table: a plain text, or for the combo keys (themes, views, zooms,
// sorts, intervals) an ordered list of item texts. Item i of a list means the same
// choice in every language; callers read those combos by index, never by text.
struct UiText {
    bool is_list = false;
    QString text;
    QStringList items;
};

// Keys in table order, each with its value in one language.
using LanguageTexts = QList<QPair<QString, UiText>>;
// Languages by display name, in the fixed order "日本語", "English", "Français",
// "Español", "Deutsch". Every language holds the same keys.
using TranslationTable = QList<QPair<QString, LanguageTexts>>;

// The whole table. Built on first use (thread-safe) and never changed afterwards.
const TranslationTable& TRANSLATIONS();

// The display names of the languages, in table order.
const QStringList& language_names();

// The text stored under key for lang. A language or key not in the table, or a key
// whose value is an item list, gives default_text. No fallback to another language.
QString ui_text(const QString& lang, const QString& key, const QString& default_text = {});

// The item list stored under a list key for lang; empty for an unknown language, an
// unknown key or a key whose value is a plain text.
QStringList tr_list(const QString& lang, const QString& key);

// Replaces the items of combo while keeping its selected index, with the combo's
// signals blocked throughout so that no currentIndexChanged is emitted. An empty
// items list leaves the combo unchanged. GUI thread only.
void update_combo(QComboBox* combo, const QStringList& items);
