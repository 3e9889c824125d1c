/*
 * Shows a UserFrameStore's records in two tabbed lists, favourites and video marks, each with a
 * filter and a preview of the chosen record's picture. fill maps each list row to a record index
 * in favoriteRows_ or markRows_. Clicks, edits and deletes then reach the store through
 * CurrentSnapshotIdx, plus CurrentVideoMarkIdx for marks. Store changes and filter typing restart
 * a 300 ms single-shot timer, so a burst causes one refill. Asking, informing and navigating go
 * through hooks, and any hook may be empty.
 */
#include "frames/ui/UserFrameLists.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/UserFrames.h"

namespace {

QLineEdit* lineEdit(const char* name, QWidget* parent, const QString& placeholder = QString()) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setPlaceholderText(placeholder);
    return e;
}

} // namespace

UserFrameLists::UserFrameLists(UserFrameStore& store, Hooks hooks, QWidget* parent)
    : QWidget(parent), store_(store), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("UserFrameLists"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    column->addWidget(tabs);

    // Favourites.
    auto* fav = new QWidget(tabs);
    auto* fl = new QVBoxLayout(fav);
    fl->setContentsMargins(2, 2, 2, 2);
    edFilterXFS = lineEdit("edFilterXFS", fav, QStringLiteral("Filter"));
    fl->addWidget(edFilterXFS);
    lbFavoriteFrames = new QListWidget(fav);
    lbFavoriteFrames->setObjectName(QStringLiteral("lbFavoriteFrames"));
    fl->addWidget(lbFavoriteFrames, 1);
    // The comment strip for favourites stays hidden until a favourite is clicked or F2 is pressed;
    // its filename edit is read-only and never shown.
    panel_update_frame_comment = new QWidget(fav);
    panel_update_frame_comment->setObjectName(QStringLiteral("panel_update_frame_comment"));
    auto* strip = new QHBoxLayout(panel_update_frame_comment);
    strip->setContentsMargins(0, 0, 0, 0);
    edFramePosition = lineEdit("edFramePosition", panel_update_frame_comment);
    edFramePosition->setFixedWidth(70);
    edFrameComments = lineEdit("edFrameComments", panel_update_frame_comment, QStringLiteral("Comment"));
    edFrameFilename = lineEdit("edFrameFilename", panel_update_frame_comment);
    edFrameFilename->setReadOnly(true);
    edFrameFilename->hide();
    auto* update = new QPushButton(QStringLiteral("update"), panel_update_frame_comment);
    update->setObjectName(QStringLiteral("bUpdateFrameComment"));
    auto* cancel = new QToolButton(panel_update_frame_comment);
    cancel->setObjectName(QStringLiteral("bCancelUpdateFrameComment"));
    cancel->setText(QStringLiteral("x"));
    strip->addWidget(edFramePosition);
    strip->addWidget(edFrameComments, 1);
    strip->addWidget(update);
    strip->addWidget(cancel);
    fl->addWidget(panel_update_frame_comment);
    panel_update_frame_comment->hide();
    tabs->addTab(fav, QStringLiteral("Favorites"));

    // Video marks.
    auto* marks = new QWidget(tabs);
    auto* ml = new QVBoxLayout(marks);
    ml->setContentsMargins(2, 2, 2, 2);
    edFilterVM = lineEdit("edFilterVM", marks, QStringLiteral("Filter"));
    ml->addWidget(edFilterVM);
    lbVideoMarksFrames = new QListWidget(marks);
    lbVideoMarksFrames->setObjectName(QStringLiteral("lbVideoMarksFrames"));
    ml->addWidget(lbVideoMarksFrames, 1);
    auto* edit = new QHBoxLayout;
    edFramePositionX2 = lineEdit("edFramePositionX2", marks);
    edFramePositionX2->setFixedWidth(70);
    edFrameCommentsX2 = lineEdit("edFrameCommentsX2", marks, QStringLiteral("Comment"));
    bUpdateVideoMark = new QPushButton(QStringLiteral("Update"), marks);
    bUpdateVideoMark->setObjectName(QStringLiteral("bUpdateVideoMark"));
    // Update stays disabled until a mark is clicked.
    bUpdateVideoMark->setEnabled(false);
    edit->addWidget(edFramePositionX2);
    edit->addWidget(edFrameCommentsX2, 1);
    edit->addWidget(bUpdateVideoMark);
    ml->addLayout(edit);
    tabs->addTab(marks, QStringLiteral("Video Marks"));

    preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("imgPreviewFrame"));
    preview->setFixedHeight(120);
    preview->setAlignment(Qt::AlignCenter);
    column->addWidget(preview);

    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(300);
    connect(refresh_, &QTimer::timeout, this, &UserFrameLists::RefreshNow);
    connect(edFilterXFS, &QLineEdit::textChanged, this, &UserFrameLists::RefreshLater);
    connect(edFilterVM, &QLineEdit::textChanged, this, [this] {
        // The marks filter forgets the record last clicked.
        CurrentSnapshotIdx = -1;
        RefreshLater();
    });
    // A row below zero, as when a list empties, is ignored. fill blocks list signals, so refilling
    // does not cause clicks.
    connect(lbFavoriteFrames, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) lbSnapshotClick(true, row);
    });
    connect(lbVideoMarksFrames, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) lbSnapshotClick(false, row);
    });
    for (QListWidget* list : {lbFavoriteFrames, lbVideoMarksFrames}) {
        list->installEventFilter(this);
        // A double click opens the preview file of the last clicked record; before any click the
        // path is empty and nothing happens.
        connect(list, &QListWidget::itemDoubleClicked, this, [this] {
            if (!previewPath_.isEmpty() && hooks_.navigate) hooks_.navigate(previewPath_);
        });
    }
    for (QLineEdit* e : {edFrameComments, edFramePosition}) {
        connect(e, &QLineEdit::returnPressed, this, &UserFrameLists::bUpdateFrameCommentClick);
        e->installEventFilter(this);
    }
    connect(update, &QPushButton::clicked, this, &UserFrameLists::bUpdateFrameCommentClick);
    connect(cancel, &QToolButton::clicked, panel_update_frame_comment, &QWidget::hide);
    connect(bUpdateVideoMark, &QPushButton::clicked, this, &UserFrameLists::bUpdateVideoMarkClick);
    // The listener holds a QPointer, so a store that outlives the widget calls nothing on a
    // destroyed one.
    store_.addListener([self = QPointer<UserFrameLists>(this)](const QString&) {
        if (self) self->RefreshLater();
    });
    RefreshNow();
}

void UserFrameLists::RefreshLater() {
    refresh_->start();
}

void UserFrameLists::RefreshNow() {
    // Stopping the timer keeps a pending refresh from filling the lists a second time.
    refresh_->stop();
    fill(lbFavoriteFrames, true);
    fill(lbVideoMarksFrames, false);
}

// Remembers the record under the current row, refills with the store's records of types "FSX" or
// "M" matching the filter, and reselects that record if it is still listed. For example, row 2
// held record 17; if 17 now lands at row 0, row 0 is selected. The blocker keeps that selection
// from firing lbSnapshotClick.
void UserFrameLists::fill(QListWidget* list, bool favorites) {
    const QSignalBlocker block(list);
    std::vector<int>& rows = favorites ? favoriteRows_ : markRows_;
    const int currentRecord = list->currentRow() >= 0 && list->currentRow() < int(rows.size())
                                  ? rows[size_t(list->currentRow())]
                                  : -1;
    list->clear();
    rows = store_.ListRecords(favorites ? QStringLiteral("FSX") : QStringLiteral("M"),
                              favorites ? edFilterXFS->text() : edFilterVM->text());
    for (int index : rows)
        list->addItem(store_.ListLine(index));
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == currentRecord) list->setCurrentRow(int(i));
}

void UserFrameLists::lbSnapshotClick(bool favorites, int row) {
    const std::vector<int>& rows = favorites ? favoriteRows_ : markRows_;
    if (row < 0 || row >= int(rows.size())) return;
    const Library::SnapshotList& records = store_.library().snapshotsAr();
    const int index = rows[size_t(row)];
    // A favourite opens the comment strip. A mark fills the marks tab's edit row, enables Update
    // and hides the strip. Either way the preview loads from the snapshot or mark folders, and an
    // unreadable file clears it.
    if (favorites) {
        CurrentSnapshotIdx = index;
        if (CurrentSnapshotIdx < 0) {
            if (hooks_.showInfo) hooks_.showInfo(QStringLiteral("invalid snapshot idx"));
            panel_update_frame_comment->hide();
            return;
        }
        ShowCommentStrip(false);
    } else {
        CurrentSnapshotIdx = CurrentVideoMarkIdx = index;
        if (CurrentSnapshotIdx < 0) return;
        const TSnapshotsRecord& rec = *records[size_t(CurrentSnapshotIdx)];
        bUpdateVideoMark->setEnabled(true);
        edFrameCommentsX2->setText(rec.Comments);
        edFramePositionX2->setText(rec.Position);
        panel_update_frame_comment->hide();
    }
    previewPath_ = FrameFiles::GetSnapShotFullFilename(records, CurrentSnapshotIdx, store_.snapshotsPath(),
                                                       store_.videomarksPath());
    const QPixmap pixmap(previewPath_);
    preview->setPixmap(pixmap.isNull() ? QPixmap()
                                       : pixmap.scaled(preview->width(), preview->height(), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
}

void UserFrameLists::ShowCommentStrip(bool withFocus) {
    const Library::SnapshotList& records = store_.library().snapshotsAr();
    // Nothing is shown for an index outside the records, or for a mark ('M'), which is edited in
    // the marks tab.
    if (CurrentSnapshotIdx < 0 || CurrentSnapshotIdx >= int(records.size())) return;
    const TSnapshotsRecord& rec = *records[size_t(CurrentSnapshotIdx)];
    if (rec.SnapshotType == u'M') return;
    edFramePosition->setText(rec.Position);
    edFrameComments->setText(rec.Comments);
    edFrameFilename->setText(rec.FileName);
    panel_update_frame_comment->show();
    if (withFocus) edFrameComments->setFocus();
}

void UserFrameLists::bUpdateFrameCommentClick() {
    // The comment is stored only after a yes. Without an askYes hook nothing is ever updated, and
    // the strip hides in every case.
    if (CurrentSnapshotIdx >= 0 && hooks_.askYes && hooks_.askYes(QStringLiteral("Update record?"))) {
        const auto out = store_.UpdateComment(CurrentSnapshotIdx, edFrameComments->text());
        if (!out.ok && hooks_.showInfo) hooks_.showInfo(out.message);
    }
    panel_update_frame_comment->hide();
}

void UserFrameLists::bUpdateVideoMarkClick() {
    // Blocked when CurrentSnapshotIdx was reset by typing in the marks filter or by a delete, even
    // though CurrentVideoMarkIdx still holds a record.
    if (CurrentSnapshotIdx < 0 || CurrentVideoMarkIdx < 0) return;
    const auto out = store_.UpdateComment(CurrentVideoMarkIdx, edFrameCommentsX2->text());
    if (!out.ok && hooks_.showInfo) hooks_.showInfo(out.message);
}

void UserFrameLists::DeleteCurrent() {
    if (CurrentSnapshotIdx < 0) return;
    // Deleting needs an askYes hook and a yes. Afterwards the index is reset and the lists refill
    // at once, so no row maps to the removed record.
    if (!hooks_.askYes || !hooks_.askYes(QStringLiteral("Are you sure you want to delete the selected record?")))
        return;
    const auto out = store_.DeleteRecord(CurrentSnapshotIdx);
    if (!out.ok && hooks_.showInfo) hooks_.showInfo(out.message);
    CurrentSnapshotIdx = -1;
    panel_update_frame_comment->hide();
    RefreshNow();
}

bool UserFrameLists::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // F2 and Delete act only on the two lists. Escape hides the strip only from the comment and
    // position edits. All other keys go on to their widget.
    if (watched == lbFavoriteFrames || watched == lbVideoMarksFrames) {
        if (key == Qt::Key_F2) {
            ShowCommentStrip(true);
            return true;
        }
        if (key == Qt::Key_Delete) {
            DeleteCurrent();
            return true;
        }
    } else if (key == Qt::Key_Escape) {
        panel_update_frame_comment->hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
