// The settings dialog: language, fonts, screenshot folder and format, capture keys, caching.
#pragma once

#include <QDialog>
#include <QSettings>

class ScreenshotSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScreenshotSettingsDialog(QWidget* parent = nullptr, QSettings* settings = nullptr);

    QSettings* settings = nullptr;
};
