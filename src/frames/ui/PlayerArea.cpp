/*
 * Builds the fixed-width player column: the picture surface with a hidden please-wait label
 * floating over it, then the position slider, a row of play, step, size and close buttons with the
 * position text, a row of snapshot, external-player and volume controls, a row for video marks and
 * the seek position, and a read-only details box. The widgets are only created and laid out here.
 * PlayerController connects them and calls EnablePlayerButtons as videos open and close.
 * PositionSlider swaps in its own press handling so that a click away from the thumb jumps
 * straight there.
 */
#include "frames/ui/PlayerArea.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "frames/PlayerPosition.h"
#include "frames/ui/PlayerSurfaceWidget.h"

// The 0..100 range only holds until a video opens. The controller then sets the maximum to the
// slider's width, so one step is one pixel.
PositionSlider::PositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 100);
}

// A left press asks PlayerPosition::JumpValue for a target, using the press x, the width, the
// current value and the maximum. A negative answer means no jump, and the press falls through to
// QSlider so the thumb can be dragged. Returning before the base handler keeps QSlider's own press
// handling out of a click that jumped.
void PositionSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int jump = PlayerPosition::JumpValue(int(event->position().x()), width(), value(), maximum());
        if (jump >= 0) {
            setValue(jump);
            event->accept();
            return;
        }
    }
    QSlider::mousePressEvent(event);
}

PlayerArea::PlayerArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel2"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    // The surface takes the spare width and never shrinks below 320x240 pixels.
    surface = new PlayerSurfaceWidget(this);
    surface->setObjectName(QStringLiteral("playerSurface"));
    surface->setMinimumSize(320, 240);
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(surface);

    // The please-wait note covers the top of the picture while a file opens.
    panelPleaseWait = new QLabel(QStringLiteral("Opening..."), surface);
    // The label is a child of the surface rather than of the column layout, so it floats over the
    // picture at (8, 8) instead of taking a row. adjustSize fits it once to the text and padding,
    // before it is hidden. WindowView raises it whenever it is shown.
    panelPleaseWait->setObjectName(QStringLiteral("panelPleaseWait"));
    panelPleaseWait->setAlignment(Qt::AlignCenter);
    panelPleaseWait->setStyleSheet(QStringLiteral(
        "QLabel { background: palette(window); color: palette(window-text); border: 1px solid palette(mid);"
        " padding: 6px 14px; font-weight: bold; }"));
    panelPleaseWait->adjustSize();
    panelPleaseWait->move(8, 8);
    panelPleaseWait->hide();

    trackbar1 = new PositionSlider(this);
    trackbar1->setObjectName(QStringLiteral("trackbar1"));
    column->addWidget(trackbar1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    // Icon buttons are auto-raised, so they look flat until hovered. Each one is added to the end
    // of the button row, in call order.
    auto button = [this, buttons](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        buttons->addWidget(b);
        return b;
    };
    bPlayVideo = button("bPlayVideo", QStyle::SP_MediaPlay, QStringLiteral("Play"));
    bPauseVideo = button("bPauseVideo", QStyle::SP_MediaPause, QStringLiteral("Pause"));
    // The four step buttons carry captions instead of icons and are not auto-raised.
    auto textButton = [this, buttons](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    bFrameBackward_1s = textButton("bFrameBackward_1s", QStringLiteral("<<"), QStringLiteral("One second back"));
    bFrameBackward = textButton("bFrameBackward", QStringLiteral("<"), QStringLiteral("One frame back"));
    bFrameForward = textButton("bFrameForward", QStringLiteral(">"), QStringLiteral("One frame forward"));
    bFrameForward_1s = textButton("bFrameForward_1s", QStringLiteral(">>"), QStringLiteral("One second forward"));
    labelCurrentVideoHhmmss = new QLabel(this);
    labelCurrentVideoHhmmss->setObjectName(QStringLiteral("labelCurrentVideoHhmmss"));
    labelCurrentVideoHhmmss->setTextFormat(Qt::PlainText);
    buttons->addWidget(labelCurrentVideoHhmmss);
    // The stretch pushes everything after it to the right end of the row.
    buttons->addStretch(1);
    bCloseLoadedVideo = new QToolButton(this);
    bCloseLoadedVideo->setObjectName(QStringLiteral("bCloseLoadedVideo"));
    bCloseLoadedVideo->setText(QStringLiteral("x"));
    bCloseLoadedVideo->setToolTip(QStringLiteral("Close video"));
    bCloseLoadedVideo->setAutoRaise(true);
    buttons->addWidget(bCloseLoadedVideo);
    column->addLayout(buttons);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    bTakeSnapShot = new QPushButton(QStringLiteral("Take Snapshot"), this);
    bTakeSnapShot->setObjectName(QStringLiteral("bTakeSnapShot"));
    tools->addWidget(bTakeSnapShot);
    bCreateChapter = new QPushButton(QStringLiteral("Add chapter"), this);
    bCreateChapter->setObjectName(QStringLiteral("bCreateChapter"));
    // EnablePlayerButtons only changes this button's enabled state, so it stays hidden whatever
    // that state is.
    bCreateChapter->hide();
    tools->addWidget(bCreateChapter);
    bLaunchPlayer = new QPushButton(QStringLiteral("Open file in external player"), this);
    bLaunchPlayer->setObjectName(QStringLiteral("bLaunchPlayer"));
    tools->addWidget(bLaunchPlayer);
    tools->addStretch(1);
    auto* volume = new QLabel(this);
    volume->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
    tools->addWidget(volume);
    Tracker1 = new QSlider(Qt::Horizontal, this);
    Tracker1->setObjectName(QStringLiteral("Tracker1"));
    Tracker1->setRange(0, 100);
    // 50 matches the default of the volume spin box that the controller adds to the settings. The
    // controller copies every slider change into that box.
    Tracker1->setValue(50);
    Tracker1->setToolTip(QStringLiteral("Volume"));
    Tracker1->setFixedWidth(70);
    tools->addWidget(Tracker1);
    // These buttons go into the button row, not the tools row: each is inserted at count() - 1,
    // just before the close button. Traced: the row ends with stretch, close. "+" goes before
    // close, then "-", then "1x", giving stretch, +, -, 1x, close.
    auto sizeButton = [this, buttons](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(hint);
        buttons->insertWidget(buttons->count() - 1, b);
        return b;
    };
    bIncreaseVideoSize = sizeButton("bIncreaseVideoSize", QStringLiteral("+"), QStringLiteral("Larger picture"));
    bDecreaseVideoSize = sizeButton("bDecreaseVideoSize", QStringLiteral("-"), QStringLiteral("Smaller picture"));
    bSetVideoSize1x = sizeButton("bSetVideoSize1x", QStringLiteral("1x"), QStringLiteral("Original video size"));
    column->addLayout(tools);

    auto* marks = new QHBoxLayout;
    marks->setSpacing(4);
    edFramePositionX = new QLineEdit(this);
    edFramePositionX->setObjectName(QStringLiteral("edFramePositionX"));
    edFramePositionX->setFixedWidth(70);
    edFramePositionX->setToolTip(QStringLiteral("Position"));
    marks->addWidget(edFramePositionX);
    edFrameCommentsX = new QLineEdit(this);
    edFrameCommentsX->setObjectName(QStringLiteral("edFrameCommentsX"));
    edFrameCommentsX->setPlaceholderText(QStringLiteral("Comment"));
    // Stretch factor 1 gives the comment field whatever width the fixed-width widgets leave.
    marks->addWidget(edFrameCommentsX, 1);
    bAddNewVideoMark = new QPushButton(QStringLiteral("Add mark"), this);
    bAddNewVideoMark->setObjectName(QStringLiteral("bAddNewVideoMark"));
    marks->addWidget(bAddNewVideoMark);
    edVideoPositionSeconds = new QDoubleSpinBox(this);
    edVideoPositionSeconds->setObjectName(QStringLiteral("edVideoPositionSeconds"));
    edVideoPositionSeconds->setDecimals(3);
    // Three decimals give millisecond steps, and the lower bound keeps the seek position from
    // going negative.
    edVideoPositionSeconds->setRange(0, 1e9);
    edVideoPositionSeconds->setToolTip(QStringLiteral("Position in seconds"));
    marks->addWidget(edVideoPositionSeconds);
    column->addLayout(marks);

    MemoVideoDetails = new QPlainTextEdit(this);
    MemoVideoDetails->setObjectName(QStringLiteral("MemoVideoDetails"));
    MemoVideoDetails->setReadOnly(true);
    MemoVideoDetails->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoVideoDetails->setMaximumHeight(90);
    column->addWidget(MemoVideoDetails);
    column->addStretch(1);

    // The column keeps 420 pixels whatever the window's size.
    setFixedWidth(420);
    // Everything that needs an open video starts disabled, with the position text hidden, until
    // the controller enables it after an open.
    EnablePlayerButtons(false);
}

// The list holds 15 widgets: play, pause, close, the three size buttons, snapshot, chapter,
// external player, the four steps, add mark and the position slider. The volume slider, the text
// fields and the seek spin box are left out, so they stay usable with no video open. update()
// schedules a repaint of the column.
void PlayerArea::EnablePlayerButtons(bool on) {
    for (QWidget* b : std::initializer_list<QWidget*>{
             bPlayVideo, bPauseVideo, bCloseLoadedVideo, bIncreaseVideoSize, bDecreaseVideoSize, bSetVideoSize1x,
             bTakeSnapShot, bCreateChapter, bLaunchPlayer, bFrameBackward_1s, bFrameBackward, bFrameForward_1s,
             bFrameForward, bAddNewVideoMark, trackbar1})
        b->setEnabled(on);
    labelCurrentVideoHhmmss->setVisible(on);
    update();
}
