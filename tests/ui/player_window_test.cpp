// The player as the main window wires it: the engine label's click, the settings panel's
// close check, and the engine and volume settings stored across restarts of the program.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/StartupSteps.h"
#include "app/StatusSurfaces.h"
#include "browse/ui/LibraryView.h"
#include "frames/engines/VlcEngine.h"
#include "frames/ui/PlayerArea.h"
#include "frames/ui/PlayerController.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "support/MediaFixtures.h"
#include "support/PlayerFixtures.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"
#include "support/WholeProgram.h"

namespace {

// Scripted messages with the Shift key as the test sets it.
struct ShiftMessages : ScriptedMessages {
    bool shift = false;
    bool isShiftDown() override { return shift; }
};

// Counts the times a widget was shown.
struct ShowCounter : QObject {
    int shown = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }
};

struct Program : WholeProgram {
    using WholeProgram::WholeProgram;
    PlayerController& player() const { return *window->findChild<PlayerController*>(); }
    PlayerArea& area() const { return *player().area(); }
    LibraryView& view() const { return *window->findChild<LibraryView*>(); }
    QString errorText() const {
        QLabel* text = window->status().errorStrip()->findChild<QLabel*>("panelErrorText");
        return window->status().errorStrip()->isVisible() && text ? text->text().trimmed() : QString();
    }
    int chosenEngineItem() const {
        const auto buttons =
            window->findChild<QWidget*>("rgVideoRenderingMode")->findChildren<QRadioButton*>();
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) return i;
        return -1;
    }
    void chooseEngineItem(int item) const {
        window->findChild<QWidget*>("rgVideoRenderingMode")
            ->findChildren<QRadioButton*>()[item]
            ->setChecked(true);
    }
    void doubleClick(const QString& name) const { PlayerFixtures::DoubleClick(view(), *context.library, name); }
    bool buttonsEnabled() const { return PlayerFixtures::ButtonsEnabled(area()); }
};

} // namespace

class PlayerWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString media_;

    QString freshSettings(const QString& name) { return PlayerFixtures::LibraryOf(dir_.filePath(name) + "/", media_); }

private slots:
    void initTestCase() {
        media_ = dir_.filePath("media");
        QString e;
        QVERIFY2(PlayerFixtures::MakeClips(media_, &e), qPrintable(e));
    }

    // The engine choice: FFmpeg at the first start; VLC is stored and used after a restart
    // when libVLC is there, refused at settings close when it is not; a stored VLC without
    // libVLC starts FFmpeg. Switching closes the open video. The volume is stored too.
    void engineSettingRoundTrip() {
        ScriptedMessages messages;
        const QString settings = freshSettings("engine");
        QVERIFY(!settings.isEmpty());
        const bool vlc = VlcEngine::IsAvailable();
        {
            Program p(settings);
            QVERIFY(p.start());
            QCOMPARE(p.window->engineLabel(), QString("FF"));
            QCOMPARE(p.context.engineKind.load(), 0);
            QCOMPARE(p.context.playerEngine->Kind(), EngineKind::FFmpeg);
            QCOMPARE(p.chosenEngineItem(), 0);
            QCOMPARE(p.area().Tracker1->value(), 50);

            QSignalSpy finished(&p.player(), &PlayerController::loadFinished);
            p.doubleClick("alpha.mp4");
            QVERIFY(finished.wait(10000));
            QVERIFY(p.buttonsEnabled());

            p.area().Tracker1->setValue(30);
            QCOMPARE(p.context.playerEngine->Volume(), 30);
            QCOMPARE(p.window->findChild<QSpinBox*>("edVolume")->value(), 30);

            // The engine label opens the "General" page.
            QLabel* label = p.window->findChild<QLabel*>("panelEngine");
            QTest::mouseClick(label, Qt::LeftButton);
            QVERIFY(p.window->settingsOpen());
            QVERIFY(p.window->settingsPage(SettingsPageId::General)->isVisible());
            // Switching while it plays.
            p.area().bPlayVideo->click();
            QTRY_VERIFY_WITH_TIMEOUT(p.context.playerEngine->Position() > 0, 5000);
            p.chooseEngineItem(1);
            QSignalSpy closed(&p.player(), &PlayerController::closed);
            if (vlc) {
                QVERIFY(p.window->closeSettings());
                QCOMPARE(p.window->engineLabel(), QString("VLC"));
                QCOMPARE(p.context.engineKind.load(), 1);
                QCOMPARE(p.context.playerEngine->Kind(), EngineKind::Vlc);
                QCOMPARE(p.context.playerEngine->Volume(), 30);
                QVERIFY(closed.wait(10000));
                QVERIFY(!p.buttonsEnabled());
                QVERIFY(p.area().MemoVideoDetails->toPlainText().isEmpty());
                // The same file opens again in the new engine.
                p.doubleClick("alpha.mp4");
                QVERIFY(finished.wait(10000));
                QVERIFY(finished.last().at(0).toBool());
                QVERIFY(p.area().MemoVideoDetails->toPlainText().endsWith("Dimensions: 160x120"));
            } else {
                QVERIFY(!p.window->closeSettings());
                QVERIFY(p.window->settingsOpen());
                QCOMPARE(
                    messages.shown.last(),
                    QString("The VLC rendering option cannot be set because\nVLC Player is not installed.\n\n"
                            "Please download and install from https://www.videolan.org/vlc/\n"
                            "and then restart the program"));
                QCOMPARE(p.window->engineLabel(), QString("FF"));
                QVERIFY(p.buttonsEnabled()); // nothing switched, nothing closed
            }
        }
        if (!vlc) {
            // A settings file naming VLC on a machine without it.
            SettingsStore store(settings);
            QVERIFY(store.load());
            store.setItemIndex(SettingsKeys::VideoRenderingMode, 1);
            QVERIFY(store.save());
        }
        Program p(settings);
        QVERIFY(p.start());
        QCOMPARE(p.window->engineLabel(), vlc ? QString("VLC") : QString("FF"));
        QCOMPARE(p.context.playerEngine->Kind(), vlc ? EngineKind::Vlc : EngineKind::FFmpeg);
        QCOMPARE(p.context.engineKind.load(), vlc ? 1 : 0);
        QCOMPARE(p.chosenEngineItem(), vlc ? 1 : 0);
        QCOMPARE(p.area().Tracker1->value(), 30);
        QCOMPARE(p.context.playerEngine->Volume(), 30);
    }
};

QTEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
