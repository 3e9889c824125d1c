/*
 * Builds the library view and the frame strips, links them to each other, and forwards their
 * status texts and frame events through this object's signals. The strips read the selected
 * video's path from the view through a callback. The view asks the strips whether the selected
 * video's frames are still loading before it settles a selection, and each settled selection makes
 * the strips show that video's frames. The frame menu is rebuilt on every request from the
 * registered commands. The thumbnail loaders are started once, and they are detached from the
 * strips before they are freed at shut-down or destruction.
 */
#include "browse/ui/LibraryPage.h"

#include "browse/ui/FrameStrips.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "scan/FileOperations.h"
#include "util/Messages.h"

#include <QMenu>
#include <QMetaMethod>

LibraryPage::LibraryPage(Library* library, QObject* parent)
    : QObject(parent), library_(library), view_(new LibraryView), strips_(new FrameStrips(nullptr)) {
    view_->setLibrary(library);
    strips_->setLibrary(library);
    // The path is read at call time, so the strips always see the view's current video rather than
    // a copy taken here.
    strips_->setSelectedVideoFnSource([this] { return view_->selectedVideoFn(); });
    // While this returns true, the view's settle timer keeps firing without emitting, so a new
    // selection waits until the strip has filled.
    view_->setBusyCheck([this] { return strips_->flagLoadingSelectedFrames(); });
    connect(view_, &LibraryView::selectionSettled, strips_,
            [this](TVideoFile*, TVideoEntry*, const QString& videoFn) {
                strips_->ShowSelectedVideoFrames(videoFn);
            });
    connect(view_, &LibraryView::statusText, this, &LibraryPage::statusText);
    connect(strips_, &FrameStrips::statusText, this, &LibraryPage::statusText);
    connect(strips_, &FrameStrips::frameContextMenu, this, &LibraryPage::showFrameMenu);
    connect(strips_, &FrameStrips::frameDoubleClicked, this, &LibraryPage::playFrameRequested);
}

TVideoFile* LibraryPage::videoOfFrame(const QString& frameFn) const {
    // The name is taken from the file-name part only, so the folder of the thumbnail plays no part
    // in the match.
    const QString name = FrameFiles::VideoNameOfFrame(Library::FileNamePart(frameFn));
    if (!library_ || name.isEmpty()) return nullptr;
    return library_->FindVideoFileByName(name);
}

QMenu* LibraryPage::frameMenu(const QString& frameFn) {
    // Each request replaces the previous menu. The menu is a child of the view, so if the view is
    // deleted the QPointer is null and this delete does nothing.
    delete frameMenu_;
    frameMenu_ = new QMenu(view_);
    frameMenu_->setObjectName(QStringLiteral("pmFrameX"));
    QMenu* menu = frameMenu_;
    // The first line names the frame; "&" is shown as it is.
    QAction* name = menu->addAction(QString(Library::FileNamePart(frameFn)).replace(u'&', QStringLiteral("&&")));
    name->setObjectName(QStringLiteral("piFrameName"));
    name->setEnabled(false);
    menu->addSeparator();
    // Each command looks the video up when chosen: the library may have changed meanwhile.
    if (isSignalConnected(QMetaMethod::fromSignal(&LibraryPage::playFrameRequested))) {
        QAction* play = menu->addAction(QStringLiteral("Play frame"), this,
                                        [this, frameFn] { emit playFrameRequested(frameFn); });
        play->setObjectName(QStringLiteral("piOpenVideoOnFrame"));
    }
    for (const FrameMenuAction& a : frameMenuActions_) {
        // The std::function is copied into the lambda, so the command still runs the same way if
        // frameMenuActions_ grows later.
        QAction* action = menu->addAction(a.caption, this, [run = a.run, frameFn] { run(frameFn); });
        action->setObjectName(a.objectName);
    }
    QAction* frames = menu->addAction(QStringLiteral("View video frames"), this, [this, frameFn] {
        // strips_ is checked because the strips may already be gone; a frame whose video is
        // unknown does nothing here, unlike the two locate commands.
        if (TVideoFile* file = videoOfFrame(frameFn); file && strips_) strips_->ShowSelectedVideoFrames(file->FullPath());
    });
    frames->setObjectName(QStringLiteral("piShowVideoFrames"));
    QAction* explorer = menu->addAction(QStringLiteral("Locate Video In Explorer"), this, [this, frameFn] {
        if (TVideoFile* file = videoOfFrame(frameFn))
            FileManager::LocateInFileManager(file->FullPath());
        else
            Messages::ShowInfo(QStringLiteral("video not found"));
    });
    explorer->setObjectName(QStringLiteral("miLocateVideoInExplorer1"));
    QAction* inLibrary = menu->addAction(QStringLiteral("Locate Video In Library"), this, [this, frameFn] {
        if (TVideoFile* file = videoOfFrame(frameFn); file && view_)
            view_->ShowVideoInLibrary(file, true);
        else
            Messages::ShowInfo(QStringLiteral("video not found"));
    });
    inLibrary->setObjectName(QStringLiteral("miLocateVideoInLibrary"));
    return menu;
}

void LibraryPage::addFrameMenuAction(const QString& objectName, const QString& caption,
                                     std::function<void(const QString& frameFn)> run) {
    // Commands are kept in the order added and appear in that order in every later menu.
    frameMenuActions_.push_back({objectName, caption, std::move(run)});
}

void LibraryPage::showFrameMenu(const QString& frameFn, const QPoint& globalPos) {
    // popup does not block; the menu lives until the next frameMenu call or until the view goes.
    frameMenu(frameFn)->popup(globalPos);
}

LibraryPage::~LibraryPage() {
    // Stops the loaders before the strips, which the window owns, may be destroyed.
    shutdownLoaders();
}

void LibraryPage::startLoaders(const QString& framesPath) {
    // A second call is ignored, even with another frames path.
    if (loaders_) return;
    // The loaders get a lister that returns a video's frame files in framesPath, ordered by frame
    // index; the path is captured by value.
    loaders_ = new ThumbnailLoaders(framesPath, [framesPath](const QString& video) {
        QStringList frames = FrameFiles::ListFramesOfVideo(framesPath, video);
        FrameFiles::SortByFrameIndex(frames);
        return frames;
    });
    strips_->setLoaders(loaders_);
}

bool LibraryPage::shutdownLoaders() {
    if (!loaders_) return true;
    // Thumbnails still on screen must not reach the loaders any more.
    if (strips_) {
        // All three frame lists of the strips are emptied.
        for (int n = 1; n <= 3; ++n)
            strips_->ClearFrameList(n);
        // The strips no longer hold the loaders once they are deleted below.
        strips_->setLoaders(nullptr);
    }
    // The shutdown result is kept to return after the object is freed.
    const bool stopped = loaders_->shutdown();
    delete loaders_; // its loaders that did not stop were released, not freed
    loaders_ = nullptr;
    return stopped;
}
