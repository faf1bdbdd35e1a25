// Helpers for the shell's window tests: an isolated settings store and modal-window handling.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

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

// Runs `handle` once on the first modal widget of type T that becomes active, polling from
// the event loop (so it also fires inside a nested exec()). Stops when destroyed.
class ModalWatcher : public QObject {
public:
    explicit ModalWatcher(std::function<bool(QWidget*)> handle)
        : handle_(std::move(handle))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !handled_ && handle_(modal))
                handled_ = true;
        });
        timer_.start(10);
    }
    bool handled() const { return handled_; }

private:
    std::function<bool(QWidget*)> handle_;
    QTimer timer_;
    bool handled_ = false;
};
