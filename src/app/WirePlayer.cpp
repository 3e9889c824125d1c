/*
 * Creates the player controller and connects it to the window. It also adds a video debug panel to
 * the debug page, kept in step with the player's position. InstallPlayer must run first, since
 * InstallPlayerWiring takes the player it returns. The panel is built only when the debug page and
 * its layout exist. It starts hidden behind its checkbox.
 */
#include "app/WirePlayer.h"

#include <cmath>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/MainWindow.h"
#include "app/StatusSurfaces.h"
#include "frames/OpenVideo.h"
#include "frames/engines/VideoEngine.h"
#include "frames/ui/PlayerArea.h"
#include "frames/ui/PlayerController.h"
#include "settings/AppContext.h"

namespace {

// The debug page's "Video debug panel" (`panelDebugCurrentVideo`): the length, the position
// the seeks use and its mm:ss, "Goto", "T" (fit the picture's height) and "-" (30 s).
void buildDebugPanel(MainWindow& window, PlayerController& player) {
    QWidget* debug = window.page(PageId::Debug);
    // No debug page or no layout: nothing is built and no connections are made.
    if (!debug || !debug->layout()) return;
    auto* box = new QCheckBox(QStringLiteral("Video debug panel"), debug);
    box->setObjectName(QStringLiteral("cbDebug_VideoPanel"));
    auto* panel = new QGroupBox(debug);
    panel->setObjectName(QStringLiteral("panelDebugCurrentVideo"));
    panel->hide();
    auto* row = new QHBoxLayout(panel);
    auto* length = new QLineEdit(panel);
    length->setObjectName(QStringLiteral("edMaxVideoPosition"));
    length->setReadOnly(true);
    auto* seconds = new QDoubleSpinBox(panel);
    seconds->setObjectName(QStringLiteral("edDebugVideoPositionSeconds"));
    seconds->setDecimals(3);
    // Allows 0 to 1e9 seconds in millisecond steps, so any position the player reports fits.
    seconds->setRange(0, 1e9);
    auto* mmss = new QLineEdit(panel);
    mmss->setObjectName(QStringLiteral("edPositionMMSS"));
    mmss->setReadOnly(true);
    auto* go = new QPushButton(QStringLiteral("Goto"), panel);
    go->setObjectName(QStringLiteral("bGotoPosition"));
    auto* fit = new QPushButton(QStringLiteral("T"), panel);
    fit->setObjectName(QStringLiteral("bAdjustVideoHeight"));
    auto* thirty = new QPushButton(QStringLiteral("-"), panel);
    thirty->setObjectName(QStringLiteral("btnGoto30secs"));
    thirty->setToolTip(QStringLiteral("30 s"));
    for (QWidget* w : std::initializer_list<QWidget*>{new QLabel(QStringLiteral("Length (s):"), panel), length,
                                                      seconds, mmss, go, fit, thirty})
        row->addWidget(w);
    debug->layout()->addWidget(box);
    debug->layout()->addWidget(panel);
    QObject::connect(box, &QCheckBox::toggled, panel, &QWidget::setVisible);
    auto show = [&player, length, seconds, mmss] {
        length->setText(QString::number(GetVideoLengthSecs(player.engine()), 'f', 3));
        // Blocks the spin box's signals while its value is set from the player, so the update
        // itself emits no valueChanged.
        const QSignalBlocker block(seconds);
        seconds->setValue(player.positionSeconds());
        // The position is truncated to whole seconds, and the minutes are not capped: 125.9 s
        // shows "02:05" and 3725 s shows "62:05".
        const qint64 whole = qint64(std::trunc(player.positionSeconds()));
        mmss->setText(QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QChar(u'0')).arg(whole % 60, 2, 10, QChar(u'0')));
    };
    // The panel refreshes when the player area's own position box changes or a new video loads.
    // Without a player area only the load refreshes it.
    if (PlayerArea* area = player.area())
        QObject::connect(area->edVideoPositionSeconds, &QDoubleSpinBox::valueChanged, panel, show);
    QObject::connect(&player, &PlayerController::loadedVideoChanged, panel, show);
    QObject::connect(go, &QPushButton::clicked, &player, [&player, seconds] { player.SeekToSeconds(seconds->value()); });
    // Resizes the video at factor 1.0.
    QObject::connect(fit, &QPushButton::clicked, &player, [&player] { player.ResizeVideo(1.0); });
    QObject::connect(thirty, &QPushButton::clicked, &player, [&player] { player.SeekToSeconds(30); });
}

} // namespace

PlayerController* InstallPlayer(MainWindow& window, AppContext& context) {
    auto* player = new PlayerController(window, context, &window);
    QObject::connect(player, &PlayerController::loadError, &window, &MainWindow::ShowLoadError);
    QObject::connect(player, &PlayerController::loadErrorHidden, &window,
                     [&window] { window.status().TimerHideLastErrorTimer(); });
    QObject::connect(player, &PlayerController::settingsRequested, &window, &MainWindow::openSettings);
    QObject::connect(player, &PlayerController::engineLabelChanged, &window, &MainWindow::setEngineLabel);
    QObject::connect(&window, &MainWindow::engineLabelClicked, player,
                     [&window] { window.openSettings(SettingsPageId::General); });
    QObject::connect(&window, &MainWindow::settingsLoaded, player, &PlayerController::applyStoredVolume);
    // The settings panel asks the player whether it may close, using its settingsCloseCheck
    // result.
    window.addSettingsCloseCheck([player] { return player->settingsCloseCheck(); });
    return player;
}

void InstallPlayerWiring(MainWindow& window, AppContext& context, PlayerController& player) {
    Q_UNUSED(context);
    buildDebugPanel(window, player);
}
