/*
 * Deals with dialogs while their exec() blocks the test. A 10 ms timer passes the active one to a
 * callback, and the default callback notes its texts and closes it.
 */
#include "modal_watcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

ModalWatcher::ModalWatcher()
    : ModalWatcher([this](QWidget* modal) {
          titles.append(modal->windowTitle());
          if (auto* box = qobject_cast<QMessageBox*>(modal))
              texts.append(box->text());
          modal->close();
          // Returning false keeps the watcher working for later dialogs.
          return false;
      })
{
}

ModalWatcher::ModalWatcher(std::function<bool(QWidget*)> handle) : handle_(std::move(handle))
{
    connect(&timer_, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !handled_ && handle_(modal))
            handled_ = true;
    });
    timer_.start(10);
}
