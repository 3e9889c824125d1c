/*
 * Shows one frame file as a thumbnail: the constructor sets up a 105-px picture, a two-line
 * caption, S/F/M badges and a "loading" label. It then either takes a reused image at once or
 * queues the file with the loader, which later calls SetImage. SetImage resizes the picture to the
 * image's width and shifts sibling widgets to its right by the change, so a row of thumbnails
 * stays packed. layoutChildren keeps the caption under the picture and the control around both.
 * Clicks and right presses are forwarded as signals; the control does not open a menu itself.
 */
#include "browse/ui/TFrameX.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "browse/ui/ThumbnailLoaders.h"
#include "library/FrameFiles.h"
#include "util/Messages.h"

namespace {
constexpr int kCaptionHeight = 24;

// Each badge is a hidden 16x17 green label; the x positions 3, 19 and 35 place them side by side,
// and SetIndicators shows them.
QLabel* Badge(QWidget* parent, const QString& text, int x) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, QColor(0x00, 0x80, 0x00));
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    l->setGeometry(x, 1, 16, 17);
    l->hide();
    return l;
}
} // namespace

TFrameX::TFrameX(QWidget* parent, ThumbnailLoaders* loaders, const QString& frameFilename, int snapshotIdx,
                 const QString& hint, const QString& label, int width, int height, const QImage& reuseImage,
                 const Library::SnapshotList* snapshots)
    : QWidget(parent), loaders_(loaders), frameFn_(frameFilename), snapshotIdx_(snapshotIdx) {
    // The default size is 132x137 around a 105x105 picture at (1, 1).
    resize(kDefaultWidth, kDefaultHeight);
    Image1x_ = new QLabel(this);
    Image1x_->setObjectName(QStringLiteral("Image1x"));
    Image1x_->setGeometry(1, 1, kPictureSize, kPictureSize);
    Image1x_->setCursor(Qt::PointingHandCursor);
    Image1x_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1_ = new QLabel(this);
    StaticText1_->setObjectName(QStringLiteral("StaticText1"));
    StaticText1_->setTextFormat(Qt::PlainText);
    StaticText1_->setAutoFillBackground(true);
    StaticText1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1_->setWordWrap(false);
    // The caption's two lines (position and frame name) fit its strip: the font is made
    // smaller where the system font's lines are taller than half the strip.
    QFont captionFont = StaticText1_->font();
    // Lowers the pixel size one step at a time, never below 6. Example: a 15-px line spacing gives
    // 30 > 24, so it shrinks until two lines fit in 24.
    for (int px = QFontInfo(captionFont).pixelSize();
         px > 6 && QFontMetrics(captionFont).lineSpacing() * 2 > kCaptionHeight;)
        captionFont.setPixelSize(--px);
    StaticText1_->setFont(captionFont);
    QPalette cp = StaticText1_->palette();
    cp.setColor(QPalette::Window, QColor(0xCA, 0xE4, 0xFF));
    StaticText1_->setPalette(cp);
    labelS_ = Badge(this, QStringLiteral(" S"), 3);
    labelF_ = Badge(this, QStringLiteral(" F"), 19);
    labelM_ = Badge(this, QStringLiteral(" M"), 35);
    labelLoading_ = new QLabel(QStringLiteral("loading"), this);
    labelLoading_->setTextFormat(Qt::PlainText);
    labelLoading_->hide();

    // Equal names mean the string has no folder part. The early return leaves the control with no
    // hint, no loading request and no badges.
    if (QFileInfo(frameFn_).fileName().compare(frameFn_, Qt::CaseInsensitive) == 0) {
        // A bare name cannot be loaded reliably: the control stays empty.
        Messages::ShowInfo(QStringLiteral("Frame must be referenced using its full path"));
        return;
    }
    Image1x_->setToolTip(hint);
    setToolTip(hint);
    SetComment(label);
    // Each dimension is replaced on its own; a zero keeps 105.
    if (width > 0 || height > 0)
        Image1x_->resize(width > 0 ? width : Image1x_->width(), height > 0 ? height : Image1x_->height());
    layoutChildren();

    // With a reused image nothing is queued and loading_ stays false.
    if (!reuseImage.isNull()) {
        SetImage(reuseImage);
    } else {
        loading_ = true;
        labelLoading_->show();
        labelLoading_->raise();
        labelLoading_->adjustSize();
        labelLoading_->move(Image1x_->x() + (Image1x_->width() - labelLoading_->width()) / 2,
                            Image1x_->y() + (Image1x_->height() - labelLoading_->height()) / 2);
        // Without loaders the "loading" label stays shown.
        if (loaders_) queueId_ = loaders_->queueFrame(this, frameFn_, Image1x_->size());
    }
    // Needs loaders for the frames path; otherwise the flag stays false.
    isAutoVideoFrame_ = loaders_ && FrameFiles::IsFrameAutoVideoFrame(frameFn_, loaders_->framesPath());
    if (snapshots) SetIndicators(*snapshots);
}

TFrameX::~TFrameX() {
    if (loaders_ && queueId_) loaders_->cancelFrame(queueId_);
}

QSize TFrameX::pictureSize() const {
    return Image1x_->size();
}

// The caption sits 1 px under the picture and is 2 px wider. The control's width follows the
// picture, but its height never shrinks. Example: a picture 105 wide at x 1 gives width 107; the
// caption's bottom, 131, stays under the current 137.
void TFrameX::layoutChildren() {
    StaticText1_->setGeometry(0, Image1x_->y() + Image1x_->height() + 1, Image1x_->width() + 2,
                              kCaptionHeight);
    resize(Image1x_->x() + Image1x_->width() + 1,
           std::max(height(), StaticText1_->y() + (StaticText1_->isHidden() ? 0 : kCaptionHeight)));
}

void TFrameX::SetImage(const QImage& image) {
    // A null image is ignored, and the control stays loading.
    if (image.isNull()) return;
    image_ = image;
    // Only the width changes; the picture keeps its height. Example: a 140-wide image on a 105
    // picture gives d = 35.
    const int d = image.width() - Image1x_->width();
    const int oldLeft = x();
    Image1x_->resize(image.width(), Image1x_->height());
    Image1x_->setPixmap(QPixmap::fromImage(image));
    queueId_ = 0;
    loading_ = false;
    labelLoading_->hide();
    layoutChildren();
    // Moves each sibling whose left edge is right of this control's left edge by d, so neighbours
    // follow the width change.
    if (d != 0 && parentWidget()) {
        for (QObject* o : parentWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w != this && w->x() > oldLeft) w->move(w->x() + d, w->y());
        }
    }
    emit imageSet(this);
}

void TFrameX::SetComment(const QString& text) {
    StaticText1_->setText(text);
    StaticText1_->setVisible(!text.isEmpty());
}

// Records match by file name alone, not path. Null records are skipped, and badges already shown
// are never hidden.
void TFrameX::SetIndicators(const Library::SnapshotList& snapshots) {
    const QString name = QFileInfo(frameFn_).fileName();
    for (const auto& rec : snapshots) {
        if (!rec || rec->FileName != name) continue;
        if (rec->SnapshotType == u'F') labelF_->show();
        if (rec->SnapshotType == u'S') labelS_->show();
        if (rec->SnapshotType == u'M') labelM_->show();
    }
}

void TFrameX::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(this);
    // A right press only emits the global position; the receiver builds the menu.
    if (event->button() == Qt::RightButton)
        emit contextMenuRequested(this, event->globalPosition().toPoint());
    QWidget::mousePressEvent(event);
}

void TFrameX::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked(this);
    QWidget::mouseDoubleClickEvent(event);
}
