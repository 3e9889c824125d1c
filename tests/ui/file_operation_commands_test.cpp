// The library list's file commands: rename through the panel and removal of the selected
// files, on the window thread, with the view and the "Selected Video" strip following.
#include <QAction>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "browse/ui/FrameStrips.h"
#include "browse/ui/LibraryPage.h"
#include "browse/ui/LibraryView.h"
#include "library/LibraryActivity.h"
#include "scan/ui/FileOperationCommands.h"
#include "support/MergeFixtures.h"
#include "support/ScriptedMessages.h"

class FileOperationCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void renameAndRemove() {
        MergeFixtures::World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.writeVideo("A/other.avi", 2));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(w.track("A/other.avi"));
        QVERIFY(!w.addFrame("clip.avi", 1).isEmpty());
        QVERIFY(w.load());
        w.context.library = &w.library;
        w.context.database = &w.db();

        LibraryView view;
        view.setLibrary(&w.library);
        view.RefilterNoDelay();
        LibraryActivity activity;
        FileOperationCommands* commands = FileOperationCommands::Install(view, w.context, activity);
        QStringList items;
        for (QAction* a : view.lvMainView()->actions())
            items << a->text();
        QCOMPARE(items, QStringList({"Rename video file", "Remove from Library",
                                     "Remove from Library and Disk", "Locate in explorer"}));
        // Nothing selected: only the removal from disk (which asks first) is offered.
        auto enabled = [&view] {
            view.updateRowActions();
            QStringList on;
            for (QAction* a : view.lvMainView()->actions())
                if (a->isEnabled()) on << a->objectName();
            return on;
        };
        QCOMPARE(enabled(), QStringList{"piRemoveFromLibraryAndDisk"});
        view.lvMainView()->selectAll();
        QCOMPARE(enabled(), QStringList({"piRemoveFromLibrary", "piRemoveFromLibraryAndDisk"}));

        ScriptedMessages messages;
        messages.yncAnswers = {MessageAnswer::Yes, MessageAnswer::Yes};
        view.ShowVideoInLibrary(w.record("A/clip.avi"), false);
        QCOMPARE(view.selectedVideoFile(), w.record("A/clip.avi"));
        // While a rescan's worker changes the library the commands do nothing; a generation
        // batch does not hold them back.
        activity.begin(LibraryActivity::Operation::Rescan);
        commands->piRenameClick();
        commands->bRenameMediaFileClick("Renamed during rescan.avi");
        commands->piRemoveFromLibraryClick(false);
        QVERIFY(QFileInfo::exists(w.lib("A/clip.avi")));
        QCOMPARE(w.fileRows(), QStringList({"A/clip.avi", "A/other.avi"}));
        QVERIFY(messages.asked.isEmpty());
        activity.end(LibraryActivity::Operation::Rescan);
        activity.begin(LibraryActivity::Operation::Generation);
        commands->piRenameClick();
        commands->bRenameMediaFileClick(" Clip.Final.avi ");
        QVERIFY(QFileInfo::exists(w.lib("A/Clip.Final.avi")));
        QVERIFY(!QFileInfo::exists(w.lib("A/clip.avi")));
        QCOMPARE(w.framesOf("Clip.Final.avi").size(), 1);
        QCOMPARE(view.selectedVideoFn(), w.lib("A/Clip.Final.avi"));

        // The Delete key of the list removes the selected file from the library.
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.ShowVideoInLibrary(w.record("A/other.avi"), false);
        view.lvMainView()->setFocus();
        QTest::keyClick(view.lvMainView(), Qt::Key_Delete);
        QVERIFY(messages.asked.last().startsWith(
            "You are about to delete from your catalog \r\n file other.avi"));
        QCOMPARE(w.fileRows(), QStringList{"A/Clip.Final.avi"});
        QVERIFY(QFileInfo::exists(w.lib("A/other.avi")));
        QCOMPARE(view.rows().count(), 1);
        // The nearest remaining row is selected and becomes the current video, so the strips
        // move on from the frames of the removed file.
        QCOMPARE(view.GetSelectedVideoFiles(), QList<TVideoFile*>{view.rows().at(0)});
        QCOMPARE(view.selectedVideoFn(), w.lib("A/Clip.Final.avi"));
        QVERIFY(view.timerSelectVideo()->isActive());

        // "Remove from Library and Disk" asks with "No" preselected and moves the file into
        // the desktop's trash (this test's own data folder).
        QTemporaryDir home;
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
        messages.yncAnswers = {MessageAnswer::Yes};
        commands->piRemoveFromLibraryClick(true);
        QCOMPARE(messages.askedDefaultNo.size(), 1);
        QVERIFY(messages.askedDefaultNo.first().contains("AND FROM THE DISK"));
        QCOMPARE(w.fileRows(), QStringList());
        QVERIFY(!QFileInfo::exists(w.lib("A/Clip.Final.avi")));
        QVERIFY(QFileInfo::exists(home.path() + "/data/Trash/files/Clip.Final.avi"));
        QVERIFY(messages.shown.filter("trash").isEmpty());
    }

    // Removing the last row of the list leaves nothing selected: the "Selected Video" strip
    // no longer shows the removed file's frames.
    void removingTheLastRowEmptiesTheStrip() {
        MergeFixtures::World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(!w.addFrame("clip.avi", 1).isEmpty());
        QVERIFY(!w.addFrame("clip.avi", 2).isEmpty());
        QVERIFY(w.load());
        w.context.library = &w.library;
        w.context.database = &w.db();

        LibraryActivity activity;
        LibraryPage page(&w.library);
        std::unique_ptr<LibraryView> view(page.view());
        std::unique_ptr<FrameStrips> strips(page.strips());
        page.startLoaders(w.context.framesPath);
        view->RefilterNoDelay();
        FileOperationCommands* commands = FileOperationCommands::Install(*view, w.context, activity);
        view->ShowVideoInLibrary(w.record("A/clip.avi"), false);
        QTRY_COMPARE_WITH_TIMEOUT(strips->frameXList(2).size(), 2, 5000);

        ScriptedMessages messages;
        messages.yncAnswers = {MessageAnswer::Yes};
        commands->piRemoveFromLibraryClick(false);
        QCOMPARE(w.fileRows(), QStringList());
        QCOMPARE(view->rows().count(), 0);
        QVERIFY(!view->selectedVideoFile());
        QTRY_VERIFY_WITH_TIMEOUT(strips->frameXList(2).isEmpty(), 5000);
        QCOMPARE(view->selectedVideoFn(), QString());
    }
};

QTEST_MAIN(FileOperationCommandsTest)
#include "file_operation_commands_test.moc"
