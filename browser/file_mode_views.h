// The folder tree and the middle file list: views that take part in file-mode drag and drop.
#pragma once

#include <QListWidget>
#include <QStringList>
#include <QTreeView>

class QDropEvent;
class QMimeData;

// What the file-mode views and the page canvas need of the window for a drop.
class FileDropHost {
public:
    virtual ~FileDropHost() = default;
    // Whether the window is in file mode (drags are taken only then).
    virtual bool drop_in_file_mode() const = 0;
    // The folder the middle list shows: where a drop lands by default.
    virtual QString drop_default_folder() const = 0;
    // The path of a row of the folder tree; empty when there is none.
    virtual QString drop_tree_path(const QModelIndex& index) const = 0;
    // Whether `source` is the window's own folder tree or middle list.
    virtual bool drop_from_own_view(const QObject* source) const = 0;
    // Copies or moves the dropped paths into `dest_folder`, as the drop asks.
    virtual void drop_files(QDropEvent* event, const QStringList& paths, const QString& dest_folder) = 0;
};

// The file-mode drop rules shared by the two views and the page canvas.
namespace file_mode_drop {
// A drag is taken when the window is set, in file mode, and the drag carries URLs.
bool accepts(const FileDropHost* viewer, const QMimeData* mime);
// Move or copy: a drag from the program's own tree or list always moves; any other drag
// (`source` null when it came from another program) does what the platform proposed.
bool is_move(const QObject* source, Qt::DropAction proposed, const QObject* tree, const QObject* list);
// The local file paths of the URLs, in drag order; other URLs are left out.
QStringList local_paths(const QMimeData* mime);
// Copies or moves the dropped items into `dest_folder` and accepts the event. A drag that
// started in the tree or the list is answered as a copy, so the source view never removes
// a row itself: the refresh after the operation shows what really moved.
void carry_out(FileDropHost* viewer, QDropEvent* event, const QString& dest_folder);
}  // namespace file_mode_drop

// The drag handlers never call the base class: a refused drag travels on to the window, and
// an accepted one is taken anywhere in the view, without drop indicator or auto-expansion.
class FileModeTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit FileModeTreeView(QWidget* parent = nullptr);
    FileDropHost* viewer = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class FileModeListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit FileModeListWidget(QWidget* parent = nullptr);
    FileDropHost* viewer = nullptr;

    // File URLs of the dragged rows that exist, never the parent row; null (no drag) outside
    // file mode or when no row is left.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
