// Placeholder UI text table (replaced by the full table).
#include "app/translations.h"

const QStringList& language_names()
{
    static const QStringList names{QStringLiteral("日本語"), QStringLiteral("English"),
                                   QStringLiteral("Français"), QStringLiteral("Español"),
                                   QStringLiteral("Deutsch")};
    return names;
}

QString tr(const QString&, const QString&, const QString& default_text)
{
    return default_text;
}

QStringList tr_list(const QString&, const QString&)
{
    return {};
}

void update_combo(QComboBox* combo, const QStringList& items_list)
{
    if (items_list.isEmpty())
        return;
    int index = combo->currentIndex();
    if (index < 0)
        index = 0;
    const bool was_blocked = combo->blockSignals(true);
    combo->clear();
    combo->addItems(items_list);
    if (index < combo->count())
        combo->setCurrentIndex(index);
    combo->blockSignals(was_blocked);
}
