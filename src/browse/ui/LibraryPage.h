#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class FrameStrips;
class Library;
class QMenu;
class QPoint;
struct TVideoFile;
class LibraryView;
class ThumbnailLoaders;

// Wires the library page to the frame strips and the thumbnail loaders: a settled selection
// fills the "Selected Video" strip, status texts go to the window, and the loaders start once
// the frame folders are known and stop at shut-down.
class LibraryPage : public QObject {
    Q_OBJECT
public:
    // Makes the view and the strips (owned by whoever takes them into a layout).
    explicit LibraryPage(Library* library, QObject* parent = nullptr);
    ~LibraryPage() override;

    LibraryView* view() const { return view_; }
    FrameStrips* strips() const { return strips_; }
    ThumbnailLoaders* loaders() const { return loaders_; }

    // Starts the two loader threads for the frames folder (ending in "/").
    void startLoaders(const QString& framesPath);
    // Stops both loaders (up to 10 s each) and frees them; a loader still running after that is
    // left alone. True when both stopped.
    bool shutdownLoaders();

    // The library file of a frame's video (the video name in the frame's file name, letter
    // case ignored); null when the library has none.
    TVideoFile* videoOfFrame(const QString& frameFn) const;
    // The frame menu (pmFrameX) for a thumbnail of the strips, filled but not shown.
    QMenu* frameMenu(const QString& frameFn);
    // Adds a command to the frame menu (after "Play frame"), run with the thumbnail's path.
    void addFrameMenuAction(const QString& objectName, const QString& caption,
                            std::function<void(const QString& frameFn)> run);

signals:
    void statusText(int panel, const QString& text);
    // "Play frame" and a double click on a thumbnail: open the frame's video at its position.
    void playFrameRequested(const QString& frameFn);

private:
    void showFrameMenu(const QString& frameFn, const QPoint& globalPos);

    Library* library_;
    QPointer<QMenu> frameMenu_;
    struct FrameMenuAction {
        QString objectName;
        QString caption;
        std::function<void(const QString&)> run;
    };
    std::vector<FrameMenuAction> frameMenuActions_;
    // The widgets belong to the window and may go first.
    QPointer<LibraryView> view_;
    QPointer<FrameStrips> strips_;
    ThumbnailLoaders* loaders_ = nullptr;
};
