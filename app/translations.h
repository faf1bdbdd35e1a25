// The fixed UI text table of the five languages and its look-up.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

// The language display names, in table order.
const QStringList& language_names();

// The text of `key` in `lang`; `default_text` when either is not in the table. No fallback
// to another language.
QString tr(const QString& lang, const QString& key, const QString& default_text = QString());
// The item list of a list key; empty when absent.
QStringList tr_list(const QString& lang, const QString& key);

// Replaces the combo's items keeping its selected index; signals blocked throughout.
// An empty list leaves the combo unchanged.
void update_combo(QComboBox* combo, const QStringList& items_list);
