#pragma once

#include <QImage>
#include <QList>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;
class ThumbnailLoaders;

// A track bar that also follows the mouse while it moves over it (the scrub bar).
class TTrackBarEx : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBarEx(QWidget* parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

// One video shown as a preview that the mouse scrubs through all of its frames; the frames
// come from the video loader, scaled and cached per preview width.
class TFrameV : public QWidget {
    Q_OBJECT
public:
    // hint / label empty: the hint is the file name, folder, size and date lines, the caption
    // the full path. The control is width wide and height + 68 high.
    TFrameV(QWidget* parent, ThumbnailLoaders* loaders, const QString& videoFileName, const QString& hint,
            const QString& label, int width, int height);
    // Removes its item from the video loader.
    ~TFrameV() override;

    void SetComment(const QString& text);
    void LoadVideo(const QString& fn);
    // Takes the prepared pictures (window thread).
    void LoadVideo_FromThread(const QStringList& framePaths, const QList<QImage>& images);

    const QString& frameFn() const { return frameFn_; }
    const QString& frameShownFn() const { return frameShownFn_; }
    const QStringList& videoFrameFns() const { return videoFrameFns_; }
    int imageCount() const { return int(videoImages_.size()); }
    TTrackBarEx* scrubBar() const { return TrackBar2_; }
    bool isLoading() const { return loading_; }

    // The hint built from the file: name, folder, "File size: " and "Date modified: " lines.
    static QString DefaultHint(const QString& videoFileName);

signals:
    void clicked(TFrameV* frame);
    void doubleClicked(TFrameV* frame);
    // Context menu commands, with the frame on screen.
    void playInternally(const QString& frameFn);
    void playExternally(const QString& frameFn);
    void locateInExplorer(const QString& videoFn);
    void locateInLibrary(const QString& frameFn);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showFrame(int index);

    ThumbnailLoaders* loaders_;
    QString frameFn_;
    QString frameShownFn_;
    QStringList videoFrameFns_;
    QList<QImage> videoImages_;
    quint64 queueId_ = 0;
    bool loading_ = false;
    QLabel* Image1x_ = nullptr;
    QLabel* StaticText1_ = nullptr;
    QLabel* panelLoading_ = nullptr;
    TTrackBarEx* TrackBar2_ = nullptr;
};
