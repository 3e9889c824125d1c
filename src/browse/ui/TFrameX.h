#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "library/Library.h"

class QLabel;
class ThumbnailLoaders;

// One frame file shown as a thumbnail with a caption and the S / F / M badges of its user
// frames. It appears at once with "loading" and receives its picture from the frame loader.
class TFrameX : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 132;
    static constexpr int kDefaultHeight = 137;
    static constexpr int kPictureSize = 105;

    // frameFilename must be a full path. width / height (when > 0) replace the picture's size.
    // With a reused picture nothing is queued. snapshots (may be null) gives the badges.
    TFrameX(QWidget* parent, ThumbnailLoaders* loaders, const QString& frameFilename, int snapshotIdx,
            const QString& hint, const QString& label, int width = 0, int height = 0,
            const QImage& reuseImage = QImage(), const Library::SnapshotList* snapshots = nullptr);
    // Removes its item from the frame loader.
    ~TFrameX() override;

    // Takes the prepared picture: the control grows or shrinks by the width change and the
    // thumbnails to its right in the same parent move with it (a strip stays packed).
    void SetImage(const QImage& image);
    void SetComment(const QString& text);
    void SetIndicators(const Library::SnapshotList& snapshots);

    const QString& frameFn() const { return frameFn_; }
    int snapshotIdx() const { return snapshotIdx_; }
    bool isAutoVideoFrame() const { return isAutoVideoFrame_; }
    bool isLoading() const { return loading_; }
    QImage image() const { return image_; }
    QSize pictureSize() const;
    quint64 queueId() const { return queueId_; }

signals:
    void clicked(TFrameX* frame);
    void doubleClicked(TFrameX* frame);
    void contextMenuRequested(TFrameX* frame, const QPoint& globalPos);
    // The picture arrived (for strips that keep a content width, and for measurements).
    void imageSet(TFrameX* frame);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layoutChildren();

    ThumbnailLoaders* loaders_;
    QString frameFn_;
    int snapshotIdx_ = -1;
    bool isAutoVideoFrame_ = false;
    quint64 queueId_ = 0;
    bool loading_ = false;
    QImage image_;
    QLabel* Image1x_ = nullptr;
    QLabel* StaticText1_ = nullptr;
    QLabel* labelS_ = nullptr;
    QLabel* labelF_ = nullptr;
    QLabel* labelM_ = nullptr;
    QLabel* labelLoading_ = nullptr;
};
