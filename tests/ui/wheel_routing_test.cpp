// The window's mouse wheel routing through the real program window: a wheel over each kind of
// place, and which box moved. Also what a resize of the window does to the floating panels.
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/StartupSteps.h"
#include "app/WheelRouting.h"
#include "browse/ui/FlowPanel.h"
#include "browse/ui/FrameStrips.h"
#include "browse/ui/FramesPage.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/VideosPage.h"
#include "library/Library.h"
#include "settings/AppContext.h"
#include "support/BrowseFixtures.h"
#include "support/ScriptedMessages.h"
#include "support/WholeProgram.h"

namespace {

struct Program : WholeProgram {
    using WholeProgram::WholeProgram;
};

// A wheel turned as the user turns it: to the widget under the mouse at that point.
void turnWheel(QWidget& window, QWidget* over, QPoint local, int delta) {
    // The target comes from the window's childAt, so the event reaches whatever lies on top at
    // that point, which may be a child of over or some widget covering it.
    const QPoint global = over->mapToGlobal(local);
    QWidget* target = window.childAt(window.mapFromGlobal(global));
    QVERIFY2(target, "nothing under the mouse");
    // The turn is carried only as an angle delta, with no pixel delta and no scroll phase, and
    // sendEvent delivers it at once.
    QWheelEvent event(target->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class WheelRoutingTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // Each case shows a page, turns the wheel over one widget and checks that exactly one of six
    // scroll bars moved, and by how much.
    void wheelGoesByTheMousePosition() {
        ScriptedMessages messages;
        QDir().mkpath(dir_.filePath("wheel"));
        Program p(dir_.filePath("wheel") + "/");
        QVERIFY(p.start());
        MainWindow& w = *p.window;
        w.resize(1400, 900);

        // Enough to scroll in every box: 300 rows, tall pages, wide strips.
        Library library;
        for (int i = 0; i < 300; ++i)
            BrowseFixtures::Add(library, {.fileName = QString("clip %1.mp4").arg(i, 3, 10, QChar('0'))});
        BrowseFixtures::Match(library);
        auto* view = w.findChild<LibraryView*>();
        view->setLibrary(&library);
        view->RefilterNoDelay();
        auto* frames = w.findChild<FramesPage*>();
        auto* videos = w.findChild<VideosPage*>();
        auto* strips = w.findChild<FrameStrips*>();
        QVERIFY(frames && videos && strips && frames->scrollBox() && videos->scrollBox());
        // Each strip's content is made 5000 pixels wide, so every horizontal bar has room to move
        // both ways.
        for (int n = 1; n <= 3; ++n)
            strips->strip(n)->widget()->resize(5000, strips->strip(n)->widget()->height());
        // Tab index 1 shows strip(2), because the strips are numbered from 1.
        strips->setCurrentIndex(1); // "Selected Video"

        QScrollBar* list = view->lvMainView()->verticalScrollBar();
        QScrollBar* framesBar = frames->scrollBox()->verticalScrollBar();
        QScrollBar* videosBar = videos->scrollBox()->verticalScrollBar();
        // Every case checks all six bars: the named one must move and the rest must keep their
        // values.
        const QList<std::pair<QString, QScrollBar*>> bars = {
            {"library list", list},
            {"Frames page", framesBar},
            {"Videos page", videosBar},
            {"Loaded Video", strips->strip(1)->horizontalScrollBar()},
            {"Selected Video", strips->strip(2)->horizontalScrollBar()},
            {"Search Results", strips->strip(3)->horizontalScrollBar()},
        };

        // The widget to turn the wheel over is looked up only when the case runs, after its page
        // has been shown.
        struct Case {
            const char* name;
            PageId page;
            std::function<QWidget*()> over;
            int delta;
            QString moves; // the one bar that moves
            int start;     // its value before; -1: as it is (then it must merely grow)
        };
        // Each expected end value is start minus delta. Down over Frames goes from 0 to 120 and up
        // from 300 to 240. The tab bar case goes from 240 to 360, so the wheel over the tab bar
        // scrolls the strip and does not change the tab. Strip back goes from 400 to 40.
        const QList<Case> cases = {
            {"Frames page box, down", PageId::FramesAll, [&] { return frames->scrollBox()->viewport(); }, -120,
             "Frames page", 0},
            {"Frames page box, up", PageId::FramesAll, [&] { return frames->scrollBox()->viewport(); }, 60,
             "Frames page", 300},
            {"Videos page box", PageId::FramesV, [&] { return videos->scrollBox()->viewport(); }, -240,
             "Videos page", 0},
            {"strip under the Frames page", PageId::FramesAll, [&] { return strips->strip(2)->viewport(); }, -240,
             "Selected Video", 0},
            {"strip's tab bar", PageId::Search, [&] { return strips->tabBar(); }, -120, "Selected Video", 240},
            {"strip, back", PageId::Search, [&] { return strips->strip(2)->viewport(); }, 360, "Selected Video", 400},
            {"library list: its own scrolling", PageId::Search, [&] { return view->lvMainView()->viewport(); },
             -120, "library list", -1},
        };
        for (const Case& c : cases) {
            w.showPage(c.page);
            QTRY_VERIFY(!frames->filling()); // a page that fills on showing lays its box out again
            QCoreApplication::processEvents();
            // A page box whose flow panel is empty gets one item 5000 pixels high so it can always
            // scroll; boxes that already hold items are left as they are.
            for (QScrollArea* box : {frames->scrollBox(), videos->scrollBox()}) {
                auto* flow = qobject_cast<FlowPanel*>(box->widget());
                QVERIFY(flow);
                if (flow->count() == 0) {
                    auto* tall = new QWidget;
                    tall->resize(100, 5000);
                    flow->addItem(tall);
                }
            }
            // This lets the new item be laid out before any bar is read.
            QCoreApplication::processEvents();
            QWidget* over = c.over();
            // A hidden widget would not be under the mouse, so the wheel would land somewhere
            // else.
            QVERIFY2(over->isVisible(), c.name);
            QHash<QString, int> before;
            for (const auto& [name, bar] : bars) {
                // Only the bar expected to move is set to its start value, and every bar's value
                // is recorded after that.
                if (name == c.moves && c.start >= 0) bar->setValue(c.start);
                before.insert(name, bar->value());
            }
            turnWheel(w, over, over->rect().center(), c.delta);
            for (const auto& [name, bar] : bars) {
                if (name != c.moves) {
                    QVERIFY2(bar->value() == before[name], qPrintable(QString("%1: %2 moved").arg(c.name, name)));
                } else if (c.start >= 0) {
                    // Position minus the wheel's delta, in pixels.
                    QVERIFY2(bar->value() == c.start - c.delta,
                             qPrintable(QString("%1: %2 at %3").arg(c.name, name).arg(bar->value())));
                } else {
                    // With no start given, the list's own scrolling decides the step, so the check
                    // is only that the list went down.
                    QVERIFY2(bar->value() > before[name], c.name);
                }
            }
        }
        // The library is a local declared after the program, so it is destroyed first; the view
        // must stop pointing at it before then.
        view->setLibrary(nullptr);
    }

    // A resize keeps the floating settings panel in the middle of the window and the frame
    // strips at their height along the bottom.
    void resizeKeepsTheFloatingPanelsInPlace() {
        ScriptedMessages messages;
        QDir().mkpath(dir_.filePath("resize"));
        // Each test builds its program on its own settings folder inside the shared temporary
        // folder.
        Program p(dir_.filePath("resize") + "/");
        QVERIFY(p.start());
        MainWindow& w = *p.window;
        w.showNormal();
        w.resize(1200, 800);
        // The settings panel is opened once and must stay visible and centred through three
        // resizes, one of them smaller than the starting size.
        w.openSettings(SettingsPageId::General);
        auto* strips = w.findChild<FrameStrips*>();
        QVERIFY(strips);
        for (const QSize size : {QSize(1400, 900), QSize(1000, 760), QSize(1300, 820)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            QWidget* panel = w.findChild<QWidget*>("panelSettings");
            QVERIFY(panel && panel->isVisible());
            // The panel's centre may be off from the window's centre by at most 2 pixels in total,
            // which allows for rounding at odd sizes.
            QVERIFY((panel->geometry().center() - w.rect().center()).manhattanLength() <= 2);
            QVERIFY(strips->isVisible());
            // The bottom edge of the strips, mapped into window coordinates, must not pass the
            // window's bottom, and the strips must not shrink below their minimum height.
            QVERIFY(strips->mapTo(&w, QPoint(0, strips->height())).y() <= w.height());
            QVERIFY(strips->height() >= strips->minimumHeight());
        }
    }
};

QTEST_MAIN(WheelRoutingTest)
#include "wheel_routing_test.moc"
