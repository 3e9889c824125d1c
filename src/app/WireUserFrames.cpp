/*
 * Creates the user-frame store, owned by the main window and published in AppContext::userFrames,
 * and wires it to the library page and the player. Any change in the store restarts a 100 ms
 * single-shot timer; when it fires, the indicators on strips 1 to 3 are refreshed and the "Loaded
 * Video" strip is rebuilt from the player's last loaded video. Player loads and closes rebuild
 * that strip too, and startupDone reapplies the folders to the store and refreshes the
 * favourites/marks lists. The frame menu's three actions run their panels directly against the
 * store.
 */
#include "app/WireUserFrames.h"

#include <memory>

#include <QBoxLayout>
#include <QObject>
#include <QTimer>

#include "app/MainWindow.h"
#include "browse/ui/FrameStrips.h"
#include "browse/ui/LibraryPage.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/TFrameX.h"
#include "browse/ui/ThumbnailLoaders.h"
#include "frames/ui/PlayerController.h"
#include "frames/ui/PlayerArea.h"
#include "frames/ui/UserFrameLists.h"
#include "frames/ui/UserFramePanels.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/UserFrames.h"
#include "settings/AppContext.h"
#include "util/Messages.h"

namespace {

// Owns the store for the life of the window.
class UserFramesHolder : public QObject {
public:
    // Parented to the window, so the store lives until the window is destroyed. The destructor
    // clears the context pointer so nothing keeps using a freed store. context_ is declared before
    // store, so it is set up first.
    UserFramesHolder(MainWindow& window, AppContext& context)
        : QObject(&window), context_(context),
          store(*context.library, *context.database, context.snapshotsPath, context.videomarksPath) {
        context.userFrames = &store;
    }
    ~UserFramesHolder() override { context_.userFrames = nullptr; }
    AppContext& context_;
    UserFrameStore store;
};

// ShowLoadedVideoUserFrames and ShowLoadedVideoFrames: strip 1 holds the open video's user
// frames (snapshots, favourites, comments, marks) followed by its generated frames.
void showLoadedVideoFrames(FrameStrips& strips, const UserFrameStore& store, const QString& framesPath,
                           const QString& videoFn) {
    // Cleared first, so a closed video (empty name) leaves the strip empty.
    strips.ClearFrameList(1);
    if (videoFn.isEmpty()) return;
    const QString video = Library::FileNamePart(videoFn);
    const Library::SnapshotList& list = store.library().snapshotsAr();
    // Every record is scanned, and its list position is passed on as the record index. A false
    // from AddFrameToStrip ends the whole fill, so the generated frames are skipped too.
    for (size_t i = 0; i < list.size(); ++i) {
        const TSnapshotsRecord& rec = *list[i];
        if (rec.FileName.isEmpty() || FrameFiles::VideoNameOfFrame(rec.FileName) != video) continue;
        const QString path = FrameFiles::GetSnapShotFullFilename(list, int(i), store.snapshotsPath(),
                                                                 store.videomarksPath());
        // 'M' records are video marks and get the marks' hint; all others get the user-frame hint.
        const QString hint = rec.SnapshotType == u'M' ? FrameFiles::VideoMarkHint(list, path, int(i))
                                                      : FrameFiles::UserFrameHint(list, path, int(i));
        if (!strips.AddFrameToStrip(1, path, hint, hint, QImage(), int(i))) return;
    }
    // Generated frames follow in frame-index order. Each one is looked up among the records, so a
    // frame that is also a user frame shows that record's comment.
    QStringList frames = FrameFiles::ListFramesOfVideo(framesPath, video);
    FrameFiles::SortByFrameIndex(frames);
    for (const QString& path : frames) {
        const int index = FrameFiles::FindUserFrame(list, path);
        const QString hint = FrameFiles::UserFrameHint(list, path, index);
        if (!strips.AddFrameToStrip(1, path, hint, hint, QImage(), index)) return;
    }
}

} // namespace

void InstallUserFrames(MainWindow& window, AppContext& context, LibraryPage& page, PlayerController& player) {
    // Without a library or database nothing is installed, and context.userFrames is left
    // unchanged.
    if (!context.library || !context.database) return;
    auto* holder = new UserFramesHolder(window, context);
    UserFrameStore* store = &holder->store;
    // QPointers, because the lambdas belong to the holder and can run after the page's strips or
    // the player are gone.
    QPointer<FrameStrips> strips = page.strips();
    QPointer<PlayerController> playerPtr = &player;

    auto refreshLoaded = [store, strips, playerPtr, &context] {
        if (!strips || !playerPtr) return;
        showLoadedVideoFrames(*strips, *store, context.framesPath, playerPtr->lastLoadedVideoFn());
    };
    // The small panels refresh once after a burst of changes (a delete of several kinds).
    auto* refresh = new QTimer(holder);
    refresh->setSingleShot(true);
    refresh->setInterval(100);
    QObject::connect(refresh, &QTimer::timeout, holder, [store, strips, refreshLoaded] {
        if (!strips) return;
        for (int n = 1; n <= 3; ++n)
            for (TFrameX* f : strips->frameXList(n))
                if (f) f->SetIndicators(store->library().snapshotsAr());
        refreshLoaded();
    });
    // The raw timer pointer is safe to capture only because the timer and the store share the
    // holder as their owner.
    store->addListener([refresh](const QString&) { refresh->start(); });
    // The favourites and video-marks lists under the player.
    UserFrameLists::Hooks hooks;
    QPointer<LibraryPage> pagePtr = &page;
    hooks.navigate = [pagePtr](const QString& framePath) {
        if (pagePtr) emit pagePtr->playFrameRequested(framePath);
    };
    hooks.askYes = [](const QString& text) { return Messages::AskYes(text); };
    hooks.showInfo = [](const QString& text) { Messages::ShowInfo(text); };
    QPointer<UserFrameLists> lists;
    // The lists are created only when the player has an area with a box layout. They are inserted
    // before the column's last item with stretch 1.
    if (PlayerArea* area = player.area())
        if (auto* column = qobject_cast<QBoxLayout*>(area->layout())) {
            lists = new UserFrameLists(*store, hooks, area);
            column->insertWidget(column->count() - 1, lists, 1);
        }
    // The store was built with the folders the context held at install time; startupDone applies
    // the folders the context holds once start-up has finished.
    QObject::connect(&window, &MainWindow::startupDone, holder, [store, &context, lists] {
        store->setFolders(context.snapshotsPath, context.videomarksPath);
        if (lists) lists->RefreshNow();
    });
    // The load's success flag is ignored; the strip is rebuilt from lastLoadedVideoFn either way.
    QObject::connect(&player, &PlayerController::loadFinished, holder, [refreshLoaded](bool) { refreshLoaded(); });
    QObject::connect(&player, &PlayerController::closed, holder, [refreshLoaded] { refreshLoaded(); });

    page.addFrameMenuAction(QStringLiteral("piAddFrameToFavorites"), QStringLiteral("Add to favorites"),
                            [store](const QString& frameFn) {
                                // The store reports problems as a message, and it is shown only
                                // when not empty.
                                const auto out = store->AddFavorite(frameFn);
                                if (!out.message.isEmpty()) Messages::ShowInfo(out.message);
                            });
    page.addFrameMenuAction(QStringLiteral("piEdit"), QStringLiteral("Edit/Add comment"),
                            [store, &window](const QString& frameFn) {
                                // The notice about multiple instances comes before the comment
                                // panel, which opens anyway.
                                const QString multiple = store->MultipleInstancesText(frameFn);
                                if (!multiple.isEmpty()) Messages::ShowInfo(multiple);
                                FrameCommentPanel panel(*store, frameFn, &window);
                                panel.exec();
                            });
    page.addFrameMenuAction(QStringLiteral("piDeleteFrame"), QStringLiteral("Delete frame"),
                            [store, &window](const QString& frameFn) {
                                DeleteFramePanel panel(*store, frameFn, &window);
                                // The zero-delay timer fires only once exec has started the
                                // panel's event loop, so the notice appears over the open panel.
                                // Using the panel as context drops the notice if the panel is
                                // gone.
                                if (!panel.hasRecords())
                                    QTimer::singleShot(0, &panel, [] { Messages::ShowInfo(NotInFavoritesText()); });
                                panel.exec();
                            });
}
