// The background preloader: a low-priority thread that decodes queued pages ahead.
#pragma once

#include <QImage>
#include <QMutex>
#include <QThread>
#include <atomic>

class Folvane;

class PreloadWorker : public QThread {
    Q_OBJECT
public:
    explicit PreloadWorker(Folvane* parent = nullptr);
    ~PreloadWorker() override;

    void clear_queue();
    void stop();

signals:
    // Emitted on the preload thread; the generations are those of the request.
    void data_ready(int index, const QImage& image, quint64 book_generation, quint64 list_generation);

protected:
    void run() override;

private:
    Folvane* viewer_ = nullptr;
    QMutex mutex_;
    std::atomic<bool> running_{true};
};
