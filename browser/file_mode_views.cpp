// FileModeTreeView and FileModeListWidget: constructor settings and drop hooks.
#include "browser/file_mode_views.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeData>

#include "browser/file_listing.h"
#include "platform/fs_names.h"

namespace file_mode_drop {

// A view's viewer stays null until it is assigned, and then every drag is refused; the drop
// handlers also rely on this check before they dereference viewer.
bool accepts(const FileDropHost* viewer, const QMimeData* mime)
{
    return viewer && viewer->drop_in_file_mode() && mime && mime->hasUrls();
}

bool is_move(const QObject* source, Qt::DropAction proposed, const QObject* tree, const QObject* list)
{
    // The null test matters: a drag from another program has a null source, which would otherwise
    // equal a null tree or list and count as a move.
    if (source && (source == tree || source == list))
        return true;
    return proposed == Qt::MoveAction;
}

QStringList local_paths(const QMimeData* mime)
{
    QStringList paths;
    // The URL's bytes, not QUrl::toLocalFile: a name that is not UTF-8 must reach the
    // worker as itself, never as the spelling of another file.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(fs_path_from_url(url));
    return paths;
}

// Needs a non-null viewer, so callers run accepts() first. The path list may be empty, since
// accepts() asks only for URLs, not for local ones.
void carry_out(FileDropHost* viewer, QDropEvent* event, const QString& dest_folder)
{
    viewer->drop_files(event, local_paths(event->mimeData()), dest_folder);
    QObject* source = event->source();
    if (source && viewer->drop_from_own_view(source)) {
        // Qt's item views delete the dragged rows when a drag ends as a move. accept() keeps the
        // copy action set here, while acceptProposedAction() would put the proposed one back.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

}  // namespace file_mode_drop

namespace {

void take_or_refuse(const FileDropHost* viewer, QDropEvent* event)
{
    if (file_mode_drop::accepts(viewer, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace

FileModeTreeView::FileModeTreeView(QWidget* parent) : QTreeView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void FileModeTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    take_or_refuse(viewer, event);
}

void FileModeTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    take_or_refuse(viewer, event);
}

void FileModeTreeView::dropEvent(QDropEvent* event)
{
    if (!file_mode_drop::accepts(viewer, event->mimeData())) {
        event->ignore();
        return;
    }
    QString destination = viewer->drop_default_folder();
    const QModelIndex index = indexAt(event->position().toPoint());
    const QString path = index.isValid() ? viewer->drop_tree_path(index) : QString();
    if (!path.isEmpty()) {
        // Dropping on the folder /a/b gives /a/b, and on the file /a/b/note.txt also gives /a/b.
        // Empty space or a row without a path keeps the default folder.
        const QFileInfo info(path);
        destination = info.isDir() ? path : info.absolutePath();
    }
    file_mode_drop::carry_out(viewer, event, destination);
}

FileModeListWidget::FileModeListWidget(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

// Qt calls this when a drag starts, and a null result stops the drag before it begins.
QMimeData* FileModeListWidget::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (!viewer || !viewer->drop_in_file_mode())
        return nullptr;
    QList<QUrl> urls;
    for (const QListWidgetItem* item : items) {
        if (!item || item->text().contains(PARENT_ROW_MARK))
            continue;
        const QString path = item->data(Qt::UserRole).toString();
        // A row may outlive its file, so names gone from the disk are dropped from the drag.
        if (fs_exists(path))
            urls.append(fs_url_for_path(path));
    }
    if (urls.isEmpty())
        return nullptr;
    // The caller takes ownership of the returned object.
    auto* mime = new QMimeData();
    mime->setUrls(urls);
    return mime;
}

void FileModeListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    take_or_refuse(viewer, event);
}

void FileModeListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    take_or_refuse(viewer, event);
}

void FileModeListWidget::dropEvent(QDropEvent* event)
{
    if (!file_mode_drop::accepts(viewer, event->mimeData())) {
        event->ignore();
        return;
    }
    QString destination = viewer->drop_default_folder();
    if (const QListWidgetItem* item = itemAt(event->position().toPoint())) {
        const QString path = item->data(Qt::UserRole).toString();
        // Unlike in the tree, a file row changes nothing here: its drop goes to the default
        // folder, and only a folder row redirects it.
        if (fs_is_dir(path))
            destination = path;
    }
    file_mode_drop::carry_out(viewer, event, destination);
}
