/*
 * Builds the frame-browsing pages and tabs, gives them the library view's rows, and routes every
 * frame click, double click, menu and play request back to the frame's video. FrameNavigator is
 * the shared hub: each handler first asks it for the frame's video, and the last clicked frame is
 * its fallback when the frame's own name finds nothing. The loaders and frame folders can only be
 * handed to the pages once the window signals that start-up is done. The library view's refilter
 * and filter pass then keep the page currently shown up to date.
 */
#include "app/WireFrameBrowsing.h"
#include "app/WheelRouting.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include "app/MainWindow.h"
#include "browse/ui/FindFramesPanel.h"
#include "browse/ui/FrameStrips.h"
#include "browse/ui/FramesPage.h"
#include "browse/ui/LibraryPage.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/PreviewFrame.h"
#include "browse/ui/SlideshowPage.h"
#include "browse/ui/TFrameX.h"
#include "browse/ui/VideosPage.h"
#include "frames/ui/PlayerController.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "scan/FileOperations.h"
#include "settings/AppContext.h"
#include "util/Messages.h"
#include "util/Paths.h"

namespace {

// From a frame back to its video: the video named in the frame's file name (the ownership
// rule of frame names, letter case ignored by the library's look-up), else the one of the
// frame last clicked.
class FrameNavigator : public QObject {
public:
    FrameNavigator(QObject* parent, LibraryPage& page, PlayerController* player)
        : QObject(parent), page_(page), player_(player) {}

    QString clickedFrameFn;

    // Always sets name from frameFn's file name, even when the fallback answers. It tries frameFn
    // first. It then tries the last clicked frame, but only when one was recorded and it differs
    // from frameFn, so the same failing look-up is not run twice. Null when neither finds a video.
    TVideoFile* videoOf(const QString& frameFn, QString* name) const {
        *name = FrameFiles::VideoNameOfFrame(Library::FileNamePart(frameFn));
        if (TVideoFile* file = page_.videoOfFrame(frameFn)) return file;
        if (!clickedFrameFn.isEmpty() && clickedFrameFn != frameFn) return page_.videoOfFrame(clickedFrameFn);
        return nullptr;
    }

    // Without a player nothing is opened internally, though Ctrl still launches externally. With
    // Ctrl held the frame is shown internally and then also launched externally; that second step
    // looks the video up again.
    void NavigateToVideoFromFrameFile(const QString& frameFn) {
        QString name;
        TVideoFile* file = videoOf(frameFn, &name);
        if (!file) {
            Messages::ShowInfo(QStringLiteral("Video ") + name + QStringLiteral(" not found in library."));
            return;
        }
        if (player_)
            player_->NavigateToVideoFromFrameFile(frameFn, file->FullPath(),
                                                  FrameFiles::FramePositionSeconds(frameFn));
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) LaunchFrameExternally(frameFn);
    }

    void LocateVideoInLibraryFromFrameFile(const QString& frameFn, bool showTab) {
        QString name;
        TVideoFile* file = videoOf(frameFn, &name);
        if (!file) {
            Messages::ShowInfo(QStringLiteral("Video ") + name + QStringLiteral(" not found in library."));
            return;
        }
        // showTab is passed on to the view: true from "locate in library", false from a plain
        // preview click.
        if (page_.view()) page_.view()->ShowVideoInLibrary(file, showTab);
    }

    // The frame's video in the external media player, from the frame's position.
    void LaunchFrameExternally(const QString& frameFn) {
        QString name;
        TVideoFile* file = videoOf(frameFn, &name);
        if (!file) {
            Messages::ShowInfo(QStringLiteral("Video ") + name + QStringLiteral(" not found in library."));
            return;
        }
        // With a player its external player gets the frame's position. Without one the file only
        // goes to the desktop's default handler, with no position.
        if (player_) {
            player_->OpenInExternalPlayer(file->FullPath(), FrameFiles::FramePositionSeconds(frameFn));
            return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(file->FullPath()));
    }

    // A double click on a thumbnail: external with Ctrl, Shift or Alt held.
    void frameDoubleClicked(const QString& frameFn) {
        // Recorded before branching, so a later look-up that fails on this name still falls back
        // to this frame.
        clickedFrameFn = frameFn;
        // Any of these modifiers goes straight to external launch, so
        // NavigateToVideoFromFrameFile's own Ctrl check never runs from a double click.
        if (QGuiApplication::keyboardModifiers() &
            (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
            LaunchFrameExternally(frameFn);
        else
            NavigateToVideoFromFrameFile(frameFn);
    }

private:
    // A reference: the page must outlive the navigator, which is parented to the window.
    LibraryPage& page_;
    PlayerController* player_;
};

// The names of the view's current rows in row order: full paths when fullPaths is set, else bare
// file names. A null view gives an empty list.
QStringList rowNames(LibraryView* view, bool fullPaths) {
    QStringList out;
    if (!view) return out;
    out.reserve(view->rows().count());
    for (const TVideoFile* f : view->rows().rows())
        out << (fullPaths ? f->FullPath() : f->FileName);
    return out;
}

} // namespace

void InstallFrameBrowsing(MainWindow& window, AppContext& context, LibraryPage& libraryPage,
                          PlayerController* player) {
    LibraryView* view = libraryPage.view();
    FrameStrips* strips = libraryPage.strips();
    Library* library = context.library;
    // Parented to the window, so the navigator lives as long as the window and is deleted with it.
    // The lambdas below keep raw pointers to it.
    auto* nav = new FrameNavigator(&window, libraryPage, player);
    // Panel 0 goes to the first status field; any other number goes to the second.
    auto status = [&window](int panel, const QString& text) {
        panel == 0 ? window.SetStatus0(text) : window.SetStatus1(text);
    };
    auto popupMenu = [&libraryPage, nav](const QString& frameFn, const QPoint& pos) {
        // Recorded so the menu's commands fall back to this frame when its own name finds no
        // video.
        nav->clickedFrameFn = frameFn;
        libraryPage.frameMenu(frameFn)->popup(pos);
    };

    // ---- the preview frame and the tabs under the library list ----
    auto* preview = new PreviewFrame;
    preview->setLibrary(library);
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("pcLibraryTabs"));
    auto* find = new FindFramesPanel;
    find->setLibrary(library);
    find->setStrips(strips);
    tabs->addTab(find, QStringLiteral("Find Frames"));
    auto* history = new QListWidget;
    history->setObjectName(QStringLiteral("ListBox1x"));
    tabs->addTab(history, QStringLiteral("Play history"));
    auto* below = new QWidget;
    below->setObjectName(QStringLiteral("panelLibraryTabs"));
    auto* belowLayout = new QHBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(tabs, 1);
    belowLayout->addWidget(preview);
    // Caps the strip of tabs and preview under the library list at 190 pixels.
    below->setMaximumHeight(190);
    window.setPageContent(PageId::Search, below);

    // ---- pages ----
    auto* frames = new FramesPage;
    frames->setLibrary(library);
    // Sources are lambdas, so each page reads the view's rows at the moment it fills, not at
    // set-up. The Videos page takes full paths; the Frames and slideshow pages take file names.
    frames->setRowsSource([view] { return rowNames(view, false); });
    window.setPageContent(PageId::FramesAll, frames);
    auto* videos = new VideosPage;
    videos->setRowsSource([view] { return rowNames(view, true); });
    videos->setSearchTextSource([view] { return view ? view->edSearch()->text() : QString(); });
    window.setPageContent(PageId::FramesV, videos);
    auto* slides = new SlideshowPage;
    slides->setRowsSource([view] { return rowNames(view, false); });
    window.setPageContent(PageId::SlideShow, slides);

    // The four classes declare separate statusText signals, so each object is matched by cast and
    // only the matching connect runs for it.
    for (QObject* o : std::initializer_list<QObject*>{find, frames, videos, slides}) {
        if (auto* f = qobject_cast<FindFramesPanel*>(o))
            QObject::connect(f, &FindFramesPanel::statusText, &window, status);
        if (auto* f = qobject_cast<FramesPage*>(o))
            QObject::connect(f, &FramesPage::statusText, &window, status);
        if (auto* f = qobject_cast<VideosPage*>(o))
            QObject::connect(f, &VideosPage::statusText, &window, status);
        if (auto* f = qobject_cast<SlideshowPage*>(o))
            QObject::connect(f, &SlideshowPage::statusText, &window, status);
    }

    // The loaders and the frame folders exist once start-up has finished.
    QObject::connect(&window, &MainWindow::startupDone, &window,
                     [&context, &libraryPage, frames, videos, slides, find, preview] {
                         frames->setLoaders(libraryPage.loaders());
                         videos->setLoaders(libraryPage.loaders());
                         preview->setLoaders(libraryPage.loaders());
                         slides->setFramesPath(context.framesPath);
                         find->setFolders(context.framesPath, context.snapshotsPath, context.videomarksPath);
                         // Fills the Frames page at once if it is already on screen and still
                         // empty when start-up ends.
                         if (frames->frames().isEmpty() && frames->isVisible()) frames->bShowFramesClick();
                     });

    // ---- the navigation bar ----
    auto focusLibrarySearch = [view] {
        if (view) view->edSearch()->setFocus();
    };
    // navButton may return null; the button is then left unwired. The page is the connection's
    // context, so the link ends when the page is destroyed.
    if (QToolButton* b = window.navButton(QStringLiteral("bShowAllFrames")))
        QObject::connect(b, &QToolButton::clicked, frames, [frames, focusLibrarySearch] {
            focusLibrarySearch();
            // filling() keeps a second click from restarting a fill that is still running.
            if (frames->frames().isEmpty() && !frames->filling()) frames->bShowFramesClick();
        });
    if (QToolButton* b = window.navButton(QStringLiteral("btnShowFramesV")))
        QObject::connect(b, &QToolButton::clicked, videos, [videos, focusLibrarySearch] {
            focusLibrarySearch();
            videos->btnShowFramesVClick();
        });
    if (QToolButton* b = window.navButton(QStringLiteral("bSlideShow")))
        QObject::connect(b, &QToolButton::clicked, slides, focusLibrarySearch);

    // ---- the library view drives the pages ----
    if (view) {
        // Only the page shown at that moment is rebuilt. The Videos page keeps its current
        // randomize setting.
        QObject::connect(view, &LibraryView::refiltered, frames, [&window, frames, videos] {
            if (window.currentPage() == PageId::FramesAll) frames->bShowFramesClick();
            if (window.currentPage() == PageId::FramesV) videos->ShowVideoPreviews(videos->randomize());
        });
        QObject::connect(view, &LibraryView::filterPassDone, slides, [slides] { slides->clearLists(); });
        // ExactlyOne limits the command to a single selected row. The names are set before the
        // page is shown and the show started, so the slideshow starts on that video.
        view->addRowAction(QStringLiteral("piSlideshow"), QStringLiteral("Slideshow"),
                           LibraryView::RowRule::ExactlyOne, [&window, view, slides] {
                               QStringList names;
                               for (const TVideoFile* f : view->GetSelectedVideoFiles())
                                   names << f->FileName;
                               slides->setVideos(names);
                               window.showPage(PageId::SlideShow);
                               slides->bStartSlideShowXXClick();
                           });
    }

    // ---- Ctrl+F ----
    window.enableAction(QStringLiteral("ActionFocusSearchFrames"), [&window, tabs, find] {
        // The Search page holds the tabs, so it is shown first and the Find Frames tab is then
        // brought forward.
        window.showPage(PageId::Search);
        tabs->setCurrentWidget(find);
        find->focusSearch();
    });

    // ---- from frames back to videos ----
    auto clicked = [nav, preview](const QString& frameFn) {
        nav->clickedFrameFn = frameFn;
        preview->LoadPreviewFrame(frameFn);
    };
    auto doubleClicked = [nav](const QString& frameFn) { nav->frameDoubleClicked(frameFn); };
    QObject::connect(strips, &FrameStrips::frameClicked, preview, clicked);
    QObject::connect(frames, &FramesPage::frameClicked, preview, clicked);
    QObject::connect(frames, &FramesPage::frameDoubleClicked, nav, doubleClicked);
    QObject::connect(frames, &FramesPage::frameContextMenu, nav, popupMenu);
    QObject::connect(preview, &PreviewFrame::frameDoubleClicked, nav, doubleClicked);
    QObject::connect(preview, &PreviewFrame::frameContextMenu, nav, popupMenu);
    QObject::connect(preview, &PreviewFrame::playRequested, nav,
                     [nav](const QString& frameFn) { nav->NavigateToVideoFromFrameFile(frameFn); });
    // Unlike the other routes, a frame whose video is not found does nothing here and shows no
    // message.
    QObject::connect(preview, &PreviewFrame::viewVideoFramesRequested, strips,
                     [nav, strips](const QString& frameFn) {
                         QString name;
                         if (TVideoFile* file = nav->videoOf(frameFn, &name))
                             strips->ShowSelectedVideoFrames(file->FullPath());
                     });
    QObject::connect(videos, &VideosPage::previewClicked, nav, [nav](const QString& frameFn) {
        nav->LocateVideoInLibraryFromFrameFile(frameFn, false);
    });
    QObject::connect(videos, &VideosPage::previewDoubleClicked, nav,
                     [nav](const QString& frameFn) { nav->NavigateToVideoFromFrameFile(frameFn); });
    QObject::connect(videos, &VideosPage::playInternally, nav,
                     [nav](const QString& frameFn) { nav->NavigateToVideoFromFrameFile(frameFn); });
    QObject::connect(videos, &VideosPage::playExternally, nav,
                     [nav](const QString& frameFn) { nav->LaunchFrameExternally(frameFn); });
    // This signal carries the video's file name, not a frame's, so it skips the navigator.
    QObject::connect(videos, &VideosPage::locateInExplorer, nav,
                     [](const QString& videoFn) { FileManager::LocateInFileManager(videoFn); });
    QObject::connect(videos, &VideosPage::locateInLibrary, nav, [nav](const QString& frameFn) {
        nav->LocateVideoInLibraryFromFrameFile(frameFn, true);
    });
    QObject::connect(slides, &SlideshowPage::goToVideoRequested, nav,
                     [nav](const QString& frameFn) { nav->NavigateToVideoFromFrameFile(frameFn); });
    QObject::connect(slides, &SlideshowPage::launchExternallyRequested, nav,
                     [nav](const QString& frameFn) { nav->LaunchFrameExternally(frameFn); });

    // ---- play history ----
    if (player)
        QObject::connect(player, &PlayerController::playHistoryAdded, history,
                         [history](const QString& line) { history->addItem(line); });
    // A history line's path is the text after its first '>', trimmed; for "x > D:/v/a.mp4" that is
    // "D:/v/a.mp4". Lines without '>' are ignored. A path the library knows is loaded straight
    // into the player. Otherwise it goes through the frame route, which reports the video as not
    // found when the look-up fails.
    QObject::connect(history, &QListWidget::itemDoubleClicked, nav,
                     [nav, library, player](QListWidgetItem* item) {
                         const QString text = item->text();
                         const qsizetype gt = text.indexOf(u'>');
                         if (gt < 0) return;
                         const QString path = text.mid(gt + 1).trimmed();
                         TVideoFile* file = library ? library->FindVideoFileByName(path) : nullptr;
                         if (file && player)
                             player->TryLoadVideo(file->FullPath());
                         else
                             nav->NavigateToVideoFromFrameFile(path);
                     });

    // ---- mouse wheel: the pages' scroll boxes and the strips, by the mouse position ----
    InstallWheelRouting(window, frames->scrollBox(), videos->scrollBox(), strips);
}
