// ScreenshotSettingsDialog: layout, texts and saving.
#include "app/settings_dialog.h"

ScreenshotSettingsDialog::ScreenshotSettingsDialog(QWidget* parent, QSettings* settings_store)
    : QDialog(parent), settings(settings_store)
{
    resize(540, 800);
}
