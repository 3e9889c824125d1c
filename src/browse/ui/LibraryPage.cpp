#include "browse/ui/LibraryPage.h"

#include "browse/ui/FrameStrips.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"
#include "library/Library.h"

LibraryPage::LibraryPage(Library* library, QObject* parent)
    : QObject(parent), view_(new LibraryView), strips_(new FrameStrips(nullptr)) {
    view_->setLibrary(library);
    strips_->setLibrary(library);
    strips_->setSelectedVideoFnSource([this] { return view_->selectedVideoFn(); });
    view_->setBusyCheck([this] { return strips_->flagLoadingSelectedFrames(); });
    connect(view_, &LibraryView::selectionSettled, strips_,
            [this](TVideoFile*, TVideoEntry*, const QString& videoFn) {
                strips_->ShowSelectedVideoFrames(videoFn);
            });
    connect(view_, &LibraryView::statusText, this, &LibraryPage::statusText);
    connect(strips_, &FrameStrips::statusText, this, &LibraryPage::statusText);
}

LibraryPage::~LibraryPage() {
    shutdownLoaders();
}

void LibraryPage::startLoaders(const QString& framesPath) {
    if (loaders_) return;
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
        for (int n = 1; n <= 3; ++n)
            strips_->ClearFrameList(n);
        strips_->setLoaders(nullptr);
    }
    const bool stopped = loaders_->shutdown();
    delete loaders_; // its loaders that did not stop were released, not freed
    loaders_ = nullptr;
    return stopped;
}
