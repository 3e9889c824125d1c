#pragma once

#include <QPointer>
#include <QWidget>

class Library;
class QLabel;
class QToolButton;
class TFrameX;
class ThumbnailLoaders;

// The preview frame beside the user-frame lists: the last clicked frame as a thumbnail (tag
// 100: clicking it does not preview again), with a play button and "Video" (all its video's
// frames in the "Selected Video" strip).
class PreviewFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 105;

    explicit PreviewFrame(QWidget* parent = nullptr);

    void setLoaders(ThumbnailLoaders* loaders) { loaders_ = loaders; }
    void setLibrary(const Library* library) { library_ = library; }

    // Shows the frame when its file exists; otherwise hides the preview and forgets the file.
    void LoadPreviewFrame(const QString& frameFn);
    QString lastPreviewFrameFn() const { return lastPreviewFrameFn_; }
    TFrameX* frame() const { return Image200_y_; }

signals:
    // bSnapshotsPlayFrame: navigate to the frame's video.
    void playRequested(const QString& frameFn);
    // "Video": the frame's video in the "Selected Video" strip.
    void viewVideoFramesRequested(const QString& frameFn);
    void frameDoubleClicked(const QString& frameFn);
    void frameContextMenu(const QString& frameFn, const QPoint& globalPos);

private:
    ThumbnailLoaders* loaders_ = nullptr;
    const Library* library_ = nullptr;
    QString lastPreviewFrameFn_;
    QLabel* Image200_placeholder_;
    QPointer<TFrameX> Image200_y_;
    QToolButton* bSnapshotsPlayFrame_;
    QToolButton* bSnapshotsViewVideoFrames_;
};
