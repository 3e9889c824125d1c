#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QStringList>
#include <QWidget>

#include "browse/FrameSearch.h"

class FlowPanel;
class Library;
class QCheckBox;
class QPushButton;
class QScrollArea;
class TFrameX;
class ThumbnailLoaders;

// The "Frames" page: medium thumbnails of the frames of the listed videos (whole videos, at
// random or in list order, until more than 100 thumbnails). The frames are collected on a
// worker; a new fill cancels the one running, and the thumbnails come in at once when it ends.
class FramesPage : public QWidget {
    Q_OBJECT
public:
    explicit FramesPage(QWidget* parent = nullptr);
    ~FramesPage() override;

    void setLibrary(const Library* library) { library_ = library; }
    void setLoaders(ThumbnailLoaders* loaders) { loaders_ = loaders; }
    // The file names of the library view's rows, in row order.
    void setRowsSource(std::function<QStringList()> rows) { rows_ = std::move(rows); }
    // The seed of the next fills (tests); by default each fill draws a new one.
    void setSeed(quint64 seed) { seed_ = seed; }

    // "Show Frames" (also every library refilter while the page shows).
    void bShowFramesClick();
    // "Clear Frames".
    void bClearFramesClick();
    bool filling() const { return filling_; }

    QList<TFrameX*> frames() const;
    QCheckBox* cbRandomizeVideos() const { return cbRandomizeVideos_; }
    QPushButton* bShowFrames() const { return bShowFrames_; }
    QPushButton* bClearFrames() const { return bClearFrames_; }
    FlowPanel* fpFramesTab() const { return fpFramesTab_; }

    // The vertically scrolling box around the thumbnails (the window routes the wheel to it).
    QScrollArea* scrollBox() const { return scrollBox_; }

signals:
    void statusText(int panel, const QString& text);
    void frameClicked(const QString& frameFn);
    void frameDoubleClicked(const QString& frameFn);
    void frameContextMenu(const QString& frameFn, const QPoint& globalPos);
    // A fill ended and its thumbnails are on the page (not after a cancelled one).
    void filled(int count);

private:
    void showFound(const QList<FrameSearch::Found>& frames);
    void setBusy(bool busy);

    const Library* library_ = nullptr;
    ThumbnailLoaders* loaders_ = nullptr;
    std::function<QStringList()> rows_;
    std::optional<quint64> seed_;
    std::shared_ptr<std::atomic_bool> cancel_;
    quint64 fillId_ = 0;
    bool filling_ = false;
    QCheckBox* cbRandomizeVideos_;
    QPushButton* bShowFrames_;
    QPushButton* bClearFrames_;
    FlowPanel* fpFramesTab_;
    QScrollArea* scrollBox_ = nullptr;
};
