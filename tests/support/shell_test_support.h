// Helpers for the shell's window tests: an isolated settings store and modal-window handling.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "modal_watcher.h"

class Folvane;

// Points the per-user configuration at a private folder of this test process.
// Call before the application object exists.
void isolate_user_configuration();

// Removes every key of the program's own store, so the next window starts from a first run.
void clear_program_store();

// Writes `values` (key to value) into the program's own store and syncs it.
void seed_program_store(const QList<std::pair<QString, QVariant>>& values);

// A value of the program's own store, read through a new store object.
QVariant stored_value(const QString& key);

// The path of the program's own store file.
QString program_store_file();

