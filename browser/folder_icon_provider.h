// Icons of the folder tree, looked up once per kind instead of once per row.
#pragma once

#include <QFileIconProvider>
#include <QHash>
#include <QMutex>

// Every folder shows the folder icon and every root the drive icon, as the stock provider
// gives them, but each is asked of the icon theme only once: the stock provider searches
// the theme (and, when the theme lacks an icon, the fallback folders file by file) for every
// row it is asked about. Other entries go to the stock provider. Thread-safe, as the model
// may ask from its gatherer thread.
class FolderIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;

private:
    mutable QMutex mutex_;
    mutable QHash<int, QIcon> by_type_;
};

// The one provider of the run. It is never destroyed: a model's gatherer thread may still
// ask it while the model is torn down.
FolderIconProvider* folder_icon_provider();
