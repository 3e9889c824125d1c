#pragma once

#include <memory>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>

#include "browse/ThumbnailLoader.h"

class TFrameV;
class TFrameX;

// The two loader threads of the window (`poolFrameX`, `poolFrameV`) and the hand-over of their
// results to the thumbnails, by id, on the window thread: a result whose thumbnail was
// destroyed meanwhile is dropped.
class ThumbnailLoaders : public QObject {
    Q_OBJECT
public:
    // framesPath: the generated frames' folder (for the video previews' cache and to tell
    // videostrip frames from user frames).
    ThumbnailLoaders(QString framesPath, VideoLoader::FrameLister lister, QObject* parent = nullptr);
    // Shuts down when not done yet.
    ~ThumbnailLoaders() override;

    const QString& framesPath() const { return framesPath_; }
    FrameLoader* poolFrameX() const { return frameLoader_.get(); }
    VideoLoader* poolFrameV() const { return videoLoader_.get(); }

    quint64 queueFrame(TFrameX* frame, const QString& frameFn, QSize box);
    quint64 queueVideo(TFrameV* frame, const QString& videoFn, QSize box);
    // The thumbnail is going away: its item leaves the queue (or is flagged when in hand).
    void cancelFrame(quint64 id);
    void cancelVideo(quint64 id);

    // Stops both workers, waiting up to 10 seconds for each. A worker still running after
    // that is left alone (its loader object is not freed). True when both stopped.
    bool shutdown(int waitMsEach = 10000);

private:
    void onFrameReady(quint64 id, const QImage& image);
    void onVideoReady(quint64 id, const QStringList& paths, const QList<QImage>& images);

    QString framesPath_;
    std::unique_ptr<FrameLoader> frameLoader_;
    std::unique_ptr<VideoLoader> videoLoader_;
    QHash<quint64, QPointer<TFrameX>> frames_;
    QHash<quint64, QPointer<TFrameV>> videos_;
    bool shutDown_ = false;
};
