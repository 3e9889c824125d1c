/*
 * Shows one video as a scrub preview: the constructor builds a black picture area, a hidden scrub
 * bar, a caption and a "Loading..." panel, then queues the video with the loader. When the loader
 * hands back the frame paths and scaled images through LoadVideo_FromThread, the scrub bar gets
 * one position per image, and moving the mouse across it picks the image through showFrame.
 * frameShownFn_ always names the frame on screen, or is empty, and the context menu commands pass
 * that name on. queueId_ is nonzero only while a request is outstanding, and the destructor and
 * LoadVideo cancel it.
 */
#include "browse/ui/TFrameV.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include "browse/ui/ThumbnailLoaders.h"
#include "util/Formats.h"

namespace {
// The caption strip's height; it sits 12 px above the bottom of the control.
constexpr int kCaptionHeight = 24;
// Space below the picture for the scrub bar and the caption, so the control is height + 68 high.
constexpr int kExtraHeight = 68;
} // namespace

// Mouse tracking delivers move events without a pressed button, so hovering alone scrubs.
TTrackBarEx::TTrackBarEx(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setMouseTracking(true);
}

void TTrackBarEx::mouseMoveEvent(QMouseEvent* event) {
    // The width check avoids a division by zero before the bar is laid out.
    if (width() > 0) {
        const double x = event->position().x();
        // Maps x proportionally onto 0..maximum and clamps positions outside the bar. Example:
        // maximum 9, width 100, x 50 gives lround(4.5) = 5.
        setValue(std::clamp(int(std::lround(maximum() * x / width())), 0, maximum()));
    }
    QSlider::mouseMoveEvent(event);
}

QString TFrameV::DefaultHint(const QString& videoFileName) {
    const QFileInfo info(videoFileName);
    QStringList lines{info.fileName(), info.absolutePath() + u'/'};
    // Size and date lines are added only when the file exists.
    if (info.exists()) {
        lines << QStringLiteral("File size: ") + Formats::FormatFileSize(info.size());
        lines << QStringLiteral("Date modified: ") + Formats::FormatTimestamp(info.lastModified());
    }
    return lines.join(u'\n');
}

TFrameV::TFrameV(QWidget* parent, ThumbnailLoaders* loaders, const QString& videoFileName,
                 const QString& hint, const QString& label, int width, int height)
    : QWidget(parent), loaders_(loaders), frameFn_(videoFileName) {
    resize(width, height + kExtraHeight);
    Image1x_ = new QLabel(this);
    Image1x_->setGeometry(0, 0, width, height);
    Image1x_->setCursor(Qt::PointingHandCursor);
    Image1x_->setAlignment(Qt::AlignCenter);
    Image1x_->setAutoFillBackground(true);
    QPalette ip = Image1x_->palette();
    ip.setColor(QPalette::Window, Qt::black);
    Image1x_->setPalette(ip);
    TrackBar2_ = new TTrackBarEx(this);
    TrackBar2_->setGeometry(0, height + 4, width, 24);
    // Range 0..0 keeps the value at 0 until frames arrive.
    TrackBar2_->setRange(0, 0);
    TrackBar2_->hide();
    connect(TrackBar2_, &QSlider::valueChanged, this, &TFrameV::showFrame);
    StaticText1_ = new QLabel(this);
    StaticText1_->setTextFormat(Qt::PlainText);
    StaticText1_->setGeometry(0, height + kExtraHeight - kCaptionHeight - 12, width, kCaptionHeight);
    panelLoading_ = new QLabel(QStringLiteral("Loading..."), this);
    panelLoading_->setTextFormat(Qt::PlainText);
    panelLoading_->setAutoFillBackground(true);
    QPalette lp = panelLoading_->palette();
    lp.setColor(QPalette::Window, QColor(0x000080));
    lp.setColor(QPalette::WindowText, Qt::white);
    panelLoading_->setPalette(lp);
    panelLoading_->setAlignment(Qt::AlignCenter);
    panelLoading_->hide();

    const QString tip = hint.isEmpty() ? DefaultHint(videoFileName) : hint;
    Image1x_->setToolTip(tip);
    SetComment(label.isEmpty() ? videoFileName : label);
    LoadVideo(videoFileName);
}

TFrameV::~TFrameV() {
    if (loaders_ && queueId_) loaders_->cancelVideo(queueId_);
}

void TFrameV::SetComment(const QString& text) {
    StaticText1_->setText(text);
    StaticText1_->setVisible(!text.isEmpty());
}

void TFrameV::LoadVideo(const QString& fn) {
    if (loaders_ && queueId_) loaders_->cancelVideo(queueId_);
    loading_ = true;
    panelLoading_->resize(90, 24);
    // Centres the panel on the picture. Example: a 160x120 picture gives (35, 48).
    panelLoading_->move((Image1x_->width() - panelLoading_->width()) / 2,
                        (Image1x_->height() - panelLoading_->height()) / 2);
    panelLoading_->show();
    panelLoading_->raise();
    // Without loaders, queueId_ stays 0 and the loading panel stays up.
    queueId_ = loaders_ ? loaders_->queueVideo(this, fn, Image1x_->size()) : 0;
}

void TFrameV::LoadVideo_FromThread(const QStringList& framePaths, const QList<QImage>& images) {
    queueId_ = 0;
    loading_ = false;
    panelLoading_->hide();
    videoFrameFns_ = framePaths;
    videoImages_ = images;
    // With no images the previous maximum is kept, and the bar is hidden below.
    if (!videoImages_.isEmpty()) TrackBar2_->setMaximum(int(videoImages_.size()) - 1);
    // setMaximum may already have clamped the value and emitted valueChanged; this explicit call
    // also covers an unchanged value.
    showFrame(TrackBar2_->value());
    TrackBar2_->setVisible(!videoImages_.isEmpty());
}

void TFrameV::showFrame(int index) {
    // Cleared first, so an out-of-range index leaves no name while the old picture stays.
    frameShownFn_.clear();
    if (index < 0 || index >= videoImages_.size()) return;
    Image1x_->setPixmap(QPixmap::fromImage(videoImages_[index]));
    // The name is set only when the path list is long enough for this index.
    if (index < videoFrameFns_.size()) frameShownFn_ = videoFrameFns_[index];
}

void TFrameV::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(this);
    QWidget::mousePressEvent(event);
}

void TFrameV::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked(this);
    QWidget::mouseDoubleClickEvent(event);
}

void TFrameV::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopupMenu1"));
    const QFileInfo info(frameFn_);
    // Menu texts treat "&" as an accelerator mark: double it so names show as they are.
    auto plain = [](QString t) { return t.replace(u'&', QStringLiteral("&&")); };
    menu.addAction(plain(info.fileName()))->setEnabled(false);
    menu.addAction(plain(info.absolutePath() + u'/'))->setEnabled(false);
    menu.addSeparator();
    // Copied when the menu opens, so each command uses the frame shown at that moment.
    const QString shown = frameShownFn_;
    menu.addAction(QStringLiteral("Play Internally"), this, [this, shown] { emit playInternally(shown); });
    menu.addAction(QStringLiteral("Play Externally"), this, [this, shown] { emit playExternally(shown); });
    // Locating uses the video file, not the frame on screen.
    menu.addAction(QStringLiteral("Locate in Explorer"), this, [this] { emit locateInExplorer(frameFn_); });
    menu.addAction(QStringLiteral("Locate in Library"), this, [this, shown] { emit locateInLibrary(shown); });
    menu.exec(event->globalPos());
}
