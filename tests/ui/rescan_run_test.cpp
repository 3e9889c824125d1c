// A rescan from the window: the merge runs on a worker thread while questions, messages and
// the view's refresh happen on the window thread, the view is refreshed once at the end of
// every run, and the unprocessed files are queued.
#include <functional>

#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include "browse/ui/LibraryView.h"
#include "scan/LibraryScan.h"
#include "scan/RescanMerge.h"
#include "scan/ui/RescanRun.h"
#include "support/MergeFixtures.h"
#include "support/ScanFixtures.h"
#include "support/ScriptedMessages.h"

class ThreadCheckingMessages : public ScriptedMessages {
public:
    bool offThread = false;
    MessageAnswer askYesNoCancel(const QString& text) override {
        offThread |= QThread::currentThread() != qApp->thread();
        return ScriptedMessages::askYesNoCancel(text);
    }
    void showInfo(const QString& text, bool onTop) override {
        offThread |= QThread::currentThread() != qApp->thread();
        ScriptedMessages::showInfo(text, onTop);
    }
};

class RescanRunTest : public QObject {
    Q_OBJECT
private slots:
    void runsOnWorkerAsksOnWindowThread() {
        MergeFixtures::World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/alpha.avi", 1));
        QVERIFY(w.track("A/alpha.avi"));
        QVERIFY(w.load());
        QVERIFY(ScanFixtures::SetMTime(QFile::encodeName(w.lib("A/alpha.avi")), 1'400'000'000));
        QVERIFY(w.writeVideo("B/new.avi", 2));

        ThreadCheckingMessages messages;
        messages.yncAnswers = {MessageAnswer::Yes};
        QWidget window;
        window.resize(400, 300);
        window.show();
        int refreshes = 0;
        bool refreshOffThread = false;
        QStringList queued;
        RescanRun::Hooks hooks;
        hooks.refreshView = [&] {
            ++refreshes;
            refreshOffThread |= QThread::currentThread() != qApp->thread();
        };
        hooks.queueUnprocessed = [&](const QStringList& files) { queued = files; };
        LibraryPathRow row;
        row.folder = w.libRoot();
        RescanRun run(&window, w.library, w.context, {row}, hooks);
        QSignalSpy done(&run, &RescanRun::finished);
        run.start();
        QVERIFY(run.isRunning());
        QVERIFY(run.waitWindow() && run.waitWindow()->isVisible());
        QVERIFY(done.wait(60000));
        QVERIFY(!run.isRunning());

        const RescanReport report = done.first().first().value<RescanReport>();
        QCOMPARE(report.outcome, RescanOutcome::Completed);
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY(messages.asked.first().startsWith("Date for file alpha.avi"));
        QVERIFY(messages.shown.contains("1 new videos inserted into your library\r\n" + w.lib("B/new.avi") +
                                        "\r\n"));
        QVERIFY(!messages.offThread);
        QCOMPARE(refreshes, 1);
        QVERIFY(!refreshOffThread);
        QCOMPARE(queued, QStringList{w.lib("B/new.avi")});
        QCOMPARE(w.fileRows(), QStringList({"A/alpha.avi", "B/new.avi"}));
    }

    // The rescan has a cancel of its own: another operation's cancel (the context's flag, set
    // before the run and again while it asks) neither stops it nor is cleared by it, and its
    // own cancel stops it without touching the context's flag.
    void ownCancelToken_data() {
        QTest::addColumn<bool>("cancelOwn");
        QTest::newRow("another operation cancels") << false;
        QTest::newRow("the rescan is cancelled") << true;
    }
    void ownCancelToken() {
        QFETCH(bool, cancelOwn);
        MergeFixtures::World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/alpha.avi", 1));
        QVERIFY(w.track("A/alpha.avi"));
        QVERIFY(w.load());
        QVERIFY(ScanFixtures::SetMTime(QFile::encodeName(w.lib("A/alpha.avi")), 1'400'000'000));
        QVERIFY(w.writeVideo("B/new.avi", 2));
        QWidget window;
        LibraryPathRow row;
        row.folder = w.libRoot();
        RescanRun run(&window, w.library, w.context, {row}, {});

        // The date question comes before the checksums of new files are read: the cancel
        // given while it is asked decides whether the new file is added.
        class CancellingMessages : public ScriptedMessages {
        public:
            std::function<void()> onAsk;
            MessageAnswer askYesNoCancel(const QString& text) override {
                if (onAsk) onAsk();
                return ScriptedMessages::askYesNoCancel(text);
            }
        } messages;
        const bool otherBefore = !cancelOwn;
        w.context.flagCancelPressed = otherBefore;
        messages.onAsk = [&] {
            if (cancelOwn)
                run.requestCancel();
            else
                w.context.flagCancelPressed = true;
        };
        QSignalSpy done(&run, &RescanRun::finished);
        run.start();
        QVERIFY(done.wait(60000));
        const RescanReport report = done.first().first().value<RescanReport>();
        QCOMPARE(messages.asked.size(), 1);
        QCOMPARE(report.outcome, cancelOwn ? RescanOutcome::Cancelled : RescanOutcome::Completed);
        QCOMPARE(w.fileRows(),
                 cancelOwn ? QStringList{"A/alpha.avi"} : QStringList({"A/alpha.avi", "B/new.avi"}));
        QCOMPARE(w.context.flagCancelPressed.load(), !cancelOwn);
    }

    // A rescan that adds nothing still leaves the view showing the library as it now stands:
    // the view is refreshed once, after the merge is done.
    void refreshesViewAtTheEnd_data() {
        QTest::addColumn<bool>("duplicateRow");
        QTest::newRow("duplicate row deleted") << true;
        QTest::newRow("nothing changed") << false;
    }
    void refreshesViewAtTheEnd() {
        QFETCH(bool, duplicateRow);
        MergeFixtures::World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/alpha.avi", 1));
        QVERIFY(w.track("A/alpha.avi"));
        if (duplicateRow) QVERIFY(w.track("A/alpha.avi"));
        QVERIFY(w.load());
        LibraryView view;
        view.setLibrary(&w.library);
        view.RefilterNoDelay();
        QCOMPARE(view.rows().count(), duplicateRow ? 2 : 1);

        ScriptedMessages messages;
        QWidget window;
        int refreshes = 0;
        bool mergeDone = false;
        RescanRun::Hooks hooks;
        hooks.refreshView = [&] {
            ++refreshes;
            mergeDone = w.fileRows() == QStringList{"A/alpha.avi"};
            view.RefilterNoDelay();
        };
        LibraryPathRow row;
        row.folder = w.libRoot();
        RescanRun run(&window, w.library, w.context, {row}, hooks);
        QSignalSpy done(&run, &RescanRun::finished);
        run.start();
        QVERIFY(done.wait(60000));
        QCOMPARE(done.first().first().value<RescanReport>().outcome, RescanOutcome::Completed);
        QCOMPARE(messages.asked, QStringList());
        QCOMPARE(messages.shown.contains("Deleting 1 duplicate entries"), duplicateRow);
        QCOMPARE(refreshes, 1);
        QVERIFY(mergeDone);
        QCOMPARE(view.rows().count(), 1);
        QVERIFY(!view.rows().at(0)->FileName.isEmpty());
    }

    // The walk of the library paths reports the folder it enters, which the wait window and
    // the window's wait panel show; the run's first step is shown at once.
    void progressNamesTheFolder() {
        MergeFixtures::World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/alpha.avi", 1));
        QVERIFY(w.writeVideo("B/deep/beta.avi", 2));
        QVERIFY(w.load());
        LibraryPathRow row;
        row.folder = w.libRoot();

        ScanProgress progress;
        MergeFixtures::ScriptedDecider decider;
        RescanHooks mergeHooks;
        mergeHooks.decider = &decider;
        mergeHooks.scanProgress = &progress;
        RescanMerge(w.library, w.db(), w.context, mergeHooks).ScanAndRescan({row});
        QVERIFY2(progress.detail().startsWith(w.libRoot()) && progress.detail().endsWith("/"),
                 qPrintable(progress.detail()));

        ScriptedMessages messages;
        QWidget window;
        QList<QPair<QString, QString>> shown;
        RescanRun::Hooks hooks;
        hooks.showProgress = [&](const QString& step, const QString& detail) {
            shown.append({step, detail});
        };
        RescanRun run(&window, w.library, w.context, {row}, hooks);
        QSignalSpy done(&run, &RescanRun::finished);
        run.start();
        QCOMPARE(shown.value(0), (QPair<QString, QString>{"Scanning library paths...", ""}));
        QVERIFY(done.wait(60000));
        for (const auto& [step, detail] : std::as_const(shown))
            QVERIFY2(detail.isEmpty() || step == "Scanning folder", qPrintable(step + " / " + detail));
    }
};

QTEST_MAIN(RescanRunTest)
#include "rescan_run_test.moc"
