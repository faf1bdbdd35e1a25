// Watching for modal dialogs from the event loop, so a test goes on while one is open.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

// Polls the active modal widget from the event loop (so it also fires inside a nested
// exec()) and stops when destroyed.
class ModalWatcher : public QObject {
public:
    // Closes every modal dialog that appears while it lives and records each one's window
    // title and, for a message box, its text.
    ModalWatcher();
    // Offers each active modal widget to `handle` until it returns true once.
    explicit ModalWatcher(std::function<bool(QWidget*)> handle);

    bool handled() const { return handled_; }
    QStringList titles;
    QStringList texts;

private:
    std::function<bool(QWidget*)> handle_;
    QTimer timer_;
    bool handled_ = false;
};
