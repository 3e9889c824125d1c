/*
 * Builds the preview panel: a fixed-size framed label that hosts one TFrameX thumbnail, with a
 * play button and a "Video" button below it. Each LoadPreviewFrame call replaces the hosted
 * thumbnail and remembers the frame's file name. Both buttons act only while that name is set, and
 * they emit it in their signals. The thumbnail's double click and context menu are passed on as
 * signals that carry its frame file name. The thumbnail takes the loaders and library that are set
 * at the moment it is made, so setLoaders and setLibrary affect only later loads.
 */
#include "browse/ui/PreviewFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "browse/ui/TFrameX.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "util/Paths.h"

PreviewFrame::PreviewFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PreviewFrame"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    Image200_placeholder_ = new QLabel(this);
    Image200_placeholder_->setObjectName(QStringLiteral("Image200_placeholder"));
    // Pictures keep their shape at 105 px high: room for a 16:9 frame.
    Image200_placeholder_->setFixedSize(kSize * 16 / 9 + 4, kSize + 28);
    Image200_placeholder_->setFrameShape(QFrame::StyledPanel);
    l->addWidget(Image200_placeholder_);
    auto* buttons = new QHBoxLayout;
    bSnapshotsPlayFrame_ = new QToolButton(this);
    bSnapshotsPlayFrame_->setObjectName(QStringLiteral("bSnapshotsPlayFrame"));
    bSnapshotsPlayFrame_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    bSnapshotsPlayFrame_->setToolTip(QStringLiteral("Play frame"));
    bSnapshotsViewVideoFrames_ = new QToolButton(this);
    bSnapshotsViewVideoFrames_->setObjectName(QStringLiteral("bSnapshotsViewVideoFrames"));
    bSnapshotsViewVideoFrames_->setText(QStringLiteral("Video"));
    bSnapshotsViewVideoFrames_->setToolTip(QStringLiteral("View all video frames"));
    buttons->addWidget(bSnapshotsPlayFrame_);
    buttons->addWidget(bSnapshotsViewVideoFrames_);
    l->addLayout(buttons);
    l->addStretch(1);
    connect(bSnapshotsPlayFrame_, &QToolButton::clicked, this, [this] {
        // Before any frame is loaded, or after a failed load, the name is empty and the click does
        // nothing.
        if (!lastPreviewFrameFn_.isEmpty()) emit playRequested(lastPreviewFrameFn_);
    });
    connect(bSnapshotsViewVideoFrames_, &QToolButton::clicked, this, [this] {
        if (!lastPreviewFrameFn_.isEmpty()) emit viewVideoFramesRequested(lastPreviewFrameFn_);
    });
}

void PreviewFrame::LoadPreviewFrame(const QString& frameFn) {
    // The old thumbnail is deleted first, even when the new file is missing, so a failed load
    // leaves the placeholder empty. QPointer yields null once the widget is gone, and deleting
    // null does nothing.
    delete Image200_y_.data();
    if (frameFn.isEmpty() || !Paths::NameExists(frameFn)) {
        lastPreviewFrameFn_.clear();
        return;
    }
    // With a library, the hint comes from its snapshot list. Without one, it falls back to the
    // file name part.
    const QString hint = library_ ? FrameFiles::UserFrameHint(library_->snapshotsAr(), frameFn, -1)
                                  : Library::FileNamePart(frameFn);
    Image200_y_ =
        new TFrameX(Image200_placeholder_, loaders_, frameFn, -1, hint, FrameFiles::FramePositionHms(frameFn),
                    kSize, kSize, QImage(), library_ ? &library_->snapshotsAr() : nullptr);
    // Each new thumbnail gets its own connections below, and they end when it is deleted on the
    // next load.
    Image200_y_->setProperty("tag", 100);
    Image200_y_->move(1, 1);
    Image200_y_->show();
    connect(Image200_y_, &TFrameX::doubleClicked, this,
            [this](TFrameX* f) { emit frameDoubleClicked(f->frameFn()); });
    connect(Image200_y_, &TFrameX::contextMenuRequested, this,
            [this](TFrameX* f, const QPoint& pos) { emit frameContextMenu(f->frameFn(), pos); });
    // Set only after the thumbnail is built, so the buttons act on the frame now shown.
    lastPreviewFrameFn_ = frameFn;
}
