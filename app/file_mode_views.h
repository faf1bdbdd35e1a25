// The folder tree and the middle file list: views that take part in file-mode drag and drop.
#pragma once

#include <QListWidget>
#include <QStringList>
#include <QTreeView>

class Folvane;
class QDropEvent;
class QMimeData;

// The file-mode drop rules shared by the two views and the page canvas.
namespace file_mode_drop {
// A drag is taken when the window is set, in file mode, and the drag carries URLs.
bool accepts(const Folvane* viewer, const QMimeData* mime);
// Move or copy: a drag from the program's own tree or list always moves; any other drag
// (`source` null when it came from another program) does what the platform proposed.
bool is_move(const QObject* source, Qt::DropAction proposed, const QObject* tree, const QObject* list);
// The local file paths of the URLs, in drag order; other URLs are left out.
QStringList local_paths(const QMimeData* mime);
// Copies or moves the dropped items into `dest_folder` and accepts the event. A drag that
// started in the tree or the list is answered as a copy, so the source view never removes
// a row itself: the refresh after the operation shows what really moved.
void carry_out(Folvane* viewer, QDropEvent* event, const QString& dest_folder);
}  // namespace file_mode_drop

// The drag handlers never call the base class: a refused drag travels on to the window, and
// an accepted one is taken anywhere in the view, without drop indicator or auto-expansion.
class FileModeTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit FileModeTreeView(QWidget* parent = nullptr);
    Folvane* viewer = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class FileModeListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit FileModeListWidget(QWidget* parent = nullptr);
    Folvane* viewer = nullptr;

    // File URLs of the dragged rows that exist, never the parent row; null (no drag) outside
    // file mode or when no row is left.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
