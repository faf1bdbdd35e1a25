// The folder tree and the middle file list: views that take part in file-mode drag and drop.
#pragma once

#include <QListWidget>
#include <QTreeView>

class Folvane;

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

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
