#pragma once

#include <array>
#include <functional>

#include <QImage>
#include <QList>
#include <QTabWidget>

class Library;
class QScrollArea;
class TFrameX;
class ThumbnailLoaders;

// The frame strips along the bottom of the window ("Loaded Video", "Selected Video",
// "Search Results"): horizontally scrolling rows of frame thumbnails, at most 101 each. The
// "Selected Video" strip follows the library view's selection.
class FrameStrips : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPerStrip = 101;

    FrameStrips(ThumbnailLoaders* loaders, QWidget* parent = nullptr);
    ~FrameStrips() override;

    void setLibrary(const Library* library) { library_ = library; }
    // The loaders (the strips show nothing until they are set; not owned).
    void setLoaders(ThumbnailLoaders* loaders) { loaders_ = loaders; }
    // Where the current video's full path is read (the library view's `selectedVideoFn`).
    void setSelectedVideoFnSource(std::function<QString()> source) { selectedVideoFn_ = std::move(source); }

    // Adds a thumbnail to strip n (1, 2 or 3). False when the strip already holds 101.
    bool AddFrameToStrip(int n, const QString& frameFn, const QString& label, const QString& hint,
                         const QImage& reuseImage = QImage(), int snapshotIdx = -1);
    void ClearFrameList(int n);
    const QList<TFrameX*>& frameXList(int n) const;

    // Fills "Selected Video" with the video's frames in frame order.
    void ShowSelectedVideoFrames(const QString& videoFn);
    bool flagLoadingSelectedFrames() const { return flagLoadingSelectedFrames_; }

    QScrollArea* strip(int n) const;

signals:
    void statusText(int panel, const QString& text);
    void frameClicked(const QString& frameFn);
    void frameDoubleClicked(const QString& frameFn);
    void frameContextMenu(const QString& frameFn, const QPoint& globalPos);

protected:
    // The wheel over a strip scrolls it sideways (the strips have no vertical scrolling).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateContentWidth(int n);

    ThumbnailLoaders* loaders_;
    const Library* library_ = nullptr;
    std::function<QString()> selectedVideoFn_;
    std::array<QScrollArea*, 3> strips_{};
    std::array<QList<TFrameX*>, 3> frameXLists_;
    bool flagLoadingSelectedFrames_ = false;
};
