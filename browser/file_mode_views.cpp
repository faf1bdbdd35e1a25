// FileModeTreeView and FileModeListWidget: constructor settings and drop hooks.
#include "browser/file_mode_views.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include "app/folvane.h"

FileModeTreeView::FileModeTreeView(QWidget* parent) : QTreeView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void FileModeTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (viewer && viewer->is_file_mode && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QTreeView::dragEnterEvent(event);
}

void FileModeTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (viewer && viewer->is_file_mode && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QTreeView::dragMoveEvent(event);
}

void FileModeTreeView::dropEvent(QDropEvent* event)
{
    event->ignore();
}

FileModeListWidget::FileModeListWidget(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

QMimeData* FileModeListWidget::mimeData(const QList<QListWidgetItem*>&) const
{
    return nullptr;
}

void FileModeListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (viewer && viewer->is_file_mode && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileModeListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (viewer && viewer->is_file_mode && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileModeListWidget::dropEvent(QDropEvent* event)
{
    event->ignore();
}
