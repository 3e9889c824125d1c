/*
 * Adds the video details page, the star commands and overlay, the tags panel and the HTML export
 * to the window. All of them act on the library view's selection or rows. Each change to an entry
 * goes back to the view through refreshRows, which repaints only the affected rows or the whole
 * list. The star overlay follows both the loaded video and star changes made on the details page.
 */
#include "app/WireTagsDetails.h"

#include <cmath>

#include <QPainter>
#include <QPolygonF>

#include <QDesktopServices>
#include <QTableView>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/SettingsBinding.h"
#include "browse/HtmlExport.h"
#include "browse/VideoTags.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/TagsPanel.h"
#include "browse/ui/VideoDetailsPage.h"
#include "frames/ui/PlayerArea.h"
#include "frames/ui/PlayerController.h"
#include "frames/ui/PlayerSurfaceWidget.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/Records.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "util/Messages.h"

namespace {

// Above this many changed videos the whole list repaints instead of row by row (finding a
// row is a walk over the rows).
constexpr int kRowRefreshLimit = 64;

// The limit counts entries, not files. At 64 or fewer entries every file of each entry is
// refreshed; at 65 the list's viewport is repainted once instead.
void refreshRows(LibraryView& view, const QList<TVideoEntry*>& entries) {
    if (entries.size() > kRowRefreshLimit) {
        view.lvMainView()->viewport()->update();
        return;
    }
    for (const TVideoEntry* entry : entries)
        for (const TVideoFile* file : entry->VideoFilesAr)
            view.refreshFile(file);
}

// The one selected row's file, or null.
TVideoFile* singleSelected(const LibraryView& view) {
    const QList<TVideoFile*> files = view.GetSelectedVideoFiles();
    return files.size() == 1 ? files.front() : nullptr;
}

// The star of the video at path, for the player's overlay.
bool starOfVideo(const AppContext& context, const QString& path) {
    // A missing library or an empty path gives no star.
    if (!context.library || path.isEmpty()) return false;
    const TVideoEntry* entry = context.library->GetVideoEntryByFileName(path);
    return entry && entry->Starred;
}

} // namespace

void InstallTagsAndDetails(MainWindow& window, AppContext& context, LibraryView& view, PlayerController* player) {
    // ---- the player's star overlay (Image5stars) ------------------------------------------
    // The overlay shows the loaded video's star in the picture's top right corner.
    auto setStarOverlay = [player](bool starred) {
        // Does nothing without a player, an area or a surface. An empty overlay removes the star.
        if (!player || !player->area() || !player->area()->surface) return;
        if (!starred) {
            player->area()->surface->SetOverlay({});
            return;
        }
        player->area()->surface->SetOverlay([](QPainter& painter, const QRect& picture) {
            // The star's outer radius is the picture height divided by 14, kept between 8 and 24.
            // A 280-pixel picture gives 20; a 700-pixel one gives 24. The centre sits 1.4 radii in
            // from the top and right edges.
            const qreal r = qBound(8.0, picture.height() / 14.0, 24.0);
            const QPointF centre(picture.right() - r * 1.4, picture.top() + r * 1.4);
            QPolygonF star;
            // Ten corners alternate between the outer radius and 0.45 of it. They start straight
            // up and step 36 degrees each time, which draws a five-pointed star.
            for (int i = 0; i < 10; ++i) {
                const qreal radius = i % 2 ? r * 0.45 : r;
                const qreal angle = -M_PI / 2 + i * M_PI / 5;
                star << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            }
            // Saving and restoring keeps the pen, brush and antialiasing from spilling into other
            // drawing on the same painter.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(90, 60, 0), 1.5));
            painter.setBrush(QColor(255, 200, 0));
            painter.drawPolygon(star);
            painter.restore();
        });
    };
    if (player)
        QObject::connect(player, &PlayerController::loadFinished, &window, [player, &context, setStarOverlay](bool ok) {
            // A failed load clears the overlay, as does a loaded video whose entry is not starred.
            setStarOverlay(ok && starOfVideo(context, player->lastLoadedVideoFn()));
        });

    // ---- the "Video Details" page ----------------------------------------------------------
    auto* page = new VideoDetailsPage([&context] { return context.database; });
    window.setPageContent(PageId::VideoDetails, page);
    QObject::connect(page, &VideoDetailsPage::closeRequested, &window, [&window] { window.showPage(PageId::FramesAll); });
    QObject::connect(page, &VideoDetailsPage::saved, &view, [&view](TVideoEntry* entry) { refreshRows(view, {entry}); });
    QObject::connect(page, &VideoDetailsPage::starChanged, &window,
                     [player, setStarOverlay](TVideoEntry* entry, bool starred) {
                         // The overlay changes only when one of the entry's files is the video
                         // currently loaded in the player.
                         if (!player) return;
                         for (const TVideoFile* file : entry->VideoFilesAr)
                             if (file->FullPath() == player->lastLoadedVideoFn()) setStarOverlay(starred);
                     });
    page->followView(view);
    auto showDetailsOf = [page](TVideoFile* file) {
        // Skips reloading when the page already shows this entry, so pending edits on it are not
        // thrown away.
        if (file && page->shownEntry() != file->VideoEntryIdx) page->ShowVideoDetails(file->VideoEntryIdx, file);
    };

    using Rule = LibraryView::RowRule;
    view.addRowAction(QStringLiteral("piVideoDetails"), QObject::tr("Edit video details"), Rule::ExactlyOne,
                      [&view, &window, showDetailsOf] {
                          showDetailsOf(singleSelected(view));
                          window.showPage(PageId::VideoDetails);
                      });
    // The star commands act on the one selected row, shown on the page first (a quick
    // right-click must not star the video the 300-ms timer has not left yet).
    auto star = [&view, page, showDetailsOf](bool on) {
        TVideoFile* file = singleSelected(view);
        // A file without an entry cannot be starred.
        if (!file || !file->VideoEntryIdx) return;
        showDetailsOf(file);
        page->SetStarred(on);
    };
    view.addRowAction(QStringLiteral("piMarkWithStar"), QObject::tr("Mark with star"), Rule::ExactlyOne,
                      [star] { star(true); });
    view.addRowAction(QStringLiteral("piRemoveStar"), QObject::tr("Remove star"), Rule::ExactlyOne,
                      [star] { star(false); });

    // ---- the tags panel --------------------------------------------------------------------
    TagsPanelHooks hooks;
    hooks.selectedFiles = [&view] { return view.GetSelectedVideoFiles(); };
    // Any change to the tag vocabulary saves the settings at once.
    hooks.vocabularyChanged = [&window](const QStringList&) { window.SaveSettingsX(); };
    hooks.apply = [&context, &view, &window, page](const QList<TVideoFile*>& files, const QStringList& add,
                                                   const QStringList& remove) {
        if (!context.database) return;
        // Saves pending detail edits before the tags change, so the page's unsaved state is not
        // lost when its tags are reloaded below.
        page->SaveIfDirty();
        VideoTags::ChangeReport report;
        const bool ok = VideoTags::ApplyChange(*context.database, files, add, remove, &report);
        if (!ok) {
            Messages::ShowError(QObject::tr("The tags could not be written; no video was changed.\n%1").arg(report.error));
            return;
        }
        refreshRows(view, report.changed);
        if (report.changed.contains(page->shownEntry())) page->ReloadTags();
        // The first message goes to the status bar. Any message starting with "Could not locate"
        // also opens an info box.
        if (!report.messages.isEmpty()) {
            window.SetStatus1(report.messages.first());
            for (const QString& m : report.messages)
                if (m.startsWith(QStringLiteral("Could not locate"))) Messages::ShowInfo(m);
        }
    };
    hooks.closed = [&view] { view.lvMainView()->setFocus(); };
    auto* panel = new TagsPanel(&window, std::move(hooks));
    // The vocabulary is written to and read from the settings as lines under the tags key whenever
    // the binding saves or loads.
    window.settingsBinding().bindCustom(
        SettingsKeys::TagsList,
        [panel](SettingsStore& store, const QString& entry) { store.setLines(entry, panel->vocabulary()); },
        [panel](const SettingsStore& store, const QString& entry) { panel->setVocabulary(store.lines(entry)); });
    // The stored list is applied once now as well, so the panel has it before any later load
    // through the binding.
    panel->setVocabulary(window.settings().lines(SettingsKeys::TagsList));
    // Needs at least one selected row and also answers to F3.
    view.addRowAction(QStringLiteral("miAddTag"), QObject::tr("Add tags..."), Rule::AtLeastOne,
                      [panel] { panel->OpenTagsPanel(); }, QKeySequence(Qt::Key_F3));

    // ---- Export/Print ----------------------------------------------------------------------
    window.enableAction(QStringLiteral("miExportPrint"), [&view] {
        // Each export writes the view's current rows to a new file in the export folder. It then
        // opens that file with the desktop's default handler. On failure only the error with the
        // path is shown.
        const QString path = HtmlExport::NewExportPath(HtmlExport::ExportFolder());
        QString error;
        if (!HtmlExport::Write(view.rows().rows(), path, &error)) {
            Messages::ShowError(QObject::tr("The export could not be written to %1: %2").arg(path, error));
            return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
}
