#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class FrameStrips;
class Library;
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

signals:
    void statusText(int panel, const QString& text);

private:
    // The widgets belong to the window and may go first.
    QPointer<LibraryView> view_;
    QPointer<FrameStrips> strips_;
    ThumbnailLoaders* loaders_ = nullptr;
};
