// The external media player: the settings page "External Tools" and the command that hands
// the video to it. Part of PlayerController.
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "browse/ui/LibraryView.h"
#include "frames/ExternalPlayer.h"
#include "frames/ui/PlayerController.h"
#include "library/Library.h"
#include "settings/AppContext.h"
#include "util/Messages.h"
#include "util/Paths.h"

// Adds a row with a label, the player path edit and a Browse button to the External Tools page,
// and connects the launch button. Without that page it returns early, leaving bLaunchPlayer
// unconnected. Browse starts in the folder of the current path, and cancelling keeps the old text.
void PlayerController::buildExternalTools() {
    QWidget* page = host_.settingsPage(SettingsPageId::ExternalTools);
    if (!page) return;
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Media player location:"), page);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("edMediaPlayerPath"));
    edMediaPlayerPath_ = edit;
    // The stored setting replaces this when the settings load.
    edit->setText(ExternalPlayer::DefaultPlayer());
    label->setBuddy(edit);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), page);
    browse->setObjectName(QStringLiteral("bBrowseMediaPlayer"));
    connect(browse, &QPushButton::clicked, edit, [edit] {
        const QString file = QFileDialog::getOpenFileName(edit->window(), QStringLiteral("Media player"),
                                                          QFileInfo(edit->text()).absolutePath());
        if (!file.isEmpty()) edit->setText(file);
    });
    row->addWidget(label);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    // With a box layout the row is appended and the page is aligned to the top. A page without a
    // layout gets a new column with a stretch below the row. Any other layout kind leaves the row
    // unplaced.
    if (auto* l = qobject_cast<QBoxLayout*>(page->layout())) {
        l->addLayout(row);
        l->setAlignment(Qt::AlignTop);
    } else if (!page->layout()) {
        auto* l2 = new QVBoxLayout(page);
        l2->addLayout(row);
        l2->addStretch(1);
    }
    connect(area_->bLaunchPlayer, &QPushButton::clicked, this, [this] { bLaunchPlayerClick(false); });
}

// Picks the path from the library selection (fromLibrary) or the loaded video. One selected file
// gives its full path; otherwise the view's selected name is used. A path that does not exist on
// disk is looked up in the library by name before giving up with a message.
void PlayerController::bLaunchPlayerClick(bool fromLibrary) {
    QString path;
    if (fromLibrary) {
        if (libraryView_) {
            const QList<TVideoFile*> files = libraryView_->GetSelectedVideoFiles();
            path = files.size() == 1 && files.first() ? files.first()->FullPath() : libraryView_->selectedVideoFn();
        }
    } else {
        path = loadedFn_;
    }
    if (path.isEmpty()) return;
    if (!Paths::NameExists(path) && context_.library)
        if (TVideoFile* file = context_.library->FindVideoFileByName(path)) path = file->FullPath();
    if (!Paths::NameExists(path)) {
        Messages::ShowInfo(QStringLiteral("Could not find video: ") + path);
        return;
    }
    // The current position is handed over only when the path is the video loaded here and it is
    // open. Another library video starts at 0.
    const bool sameVideo = !fromLibrary || path == loadedFn_;
    OpenInExternalPlayer(path, sameVideo && videoOpen() ? position_ : 0.0);
}

void PlayerController::OpenInExternalPlayer(const QString& path, double seconds) {
    const QString configured = edMediaPlayerPath_ ? edMediaPlayerPath_->text() : QString();
    // In VLC mode the external player is VLC whenever it is installed; a setting naming
    // nothing that runs is replaced by VLC when there is one.
    const QString program = ExternalPlayer::ChooseProgram(configured, IsVlcMode(engine_.get()));
    // If the configured setting resolves to nothing but a program was still chosen, the edit is
    // updated to name that program.
    if (edMediaPlayerPath_ && ExternalPlayer::ResolveProgram(configured).isEmpty() && !program.isEmpty())
        edMediaPlayerPath_->setText(program);
    // With no program at all, the user is told and the External Tools settings page is requested.
    if (program.isEmpty()) {
        Messages::ShowInfo(QStringLiteral("External media player not defined"));
        emit settingsRequested(SettingsPageId::ExternalTools);
        return;
    }
    // Internal playback is paused before the external player starts.
    if (engine_ && engine_->IsPlaying()) engine_->Pause();
    QString error;
    if (!ExternalPlayer::Start(program, path, seconds, &error)) Messages::ShowInfo(error);
}
