// The copy-or-move worker: runs a planned list of file operations on its own thread.
#pragma once

#include <QObject>
#include <QString>
#include <QList>

// One planned copy or move of a file or folder.
struct FileOperation {
    QString source;
    QString destination;
    bool is_move = false;
};

class FileOpsWorker : public QObject {
    Q_OBJECT
public:
    explicit FileOpsWorker(const QList<FileOperation>& ops);
    void run();

signals:
    void finished(bool did_anything);

private:
    QList<FileOperation> ops_;
};
