// The "Maintenance" panel and the debug page's tools over a real library: what the lists show,
// what the buttons change, and the worker tools' results.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

#include "library/FrameFiles.h"
#include "scan/UserDecider.h"
#include "scan/ui/DebugTools.h"
#include "scan/ui/MaintenancePanel.h"
#include "support/LibraryFixtures.h"
#include "support/MergeFixtures.h"

using MergeFixtures::ScriptedDecider;
using MergeFixtures::World;

namespace {

// Collects the text of column col from every top-level row in list order, so a whole column can be
// compared at once.
QStringList column(const QTreeWidget* list, int col) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

// Reads one file's two marks as a two-character string, Locked then cannot_open, for example "10"
// for locked only, and returns an empty string when no row matches.
QString flagsOf(LibraryDatabase& db, const QString& name) {
    QSqlQuery q(db.connection());
    // COLLATE BINARY keeps the name match exact in case.
    q.prepare("SELECT Locked, cannot_open FROM video_files WHERE Filename = ? COLLATE BINARY");
    q.addBindValue(name);
    q.exec();
    return q.next() ? q.value(0).toString() + q.value(1).toString() : QString();
}

// Makes current the first row whose column 0 equals name and reports whether one was found, so a
// missing row fails the QVERIFY around the call.
bool select(QTreeWidget* list, const QString& name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name) {
            list->setCurrentItem(list->topLevelItem(i));
            return true;
        }
    return false;
}

} // namespace

class MaintenanceToolsTest : public QObject {
    Q_OBJECT

private slots:
    void lockedFilesPanel() {
        World w;
        QVERIFY(w.ok());
        // Each file gets different content, seeded from the hash of its path.
        for (const QString& f : {"A/open.avi", "A/locked.avi", "A/both.avi", "A/gone.avi"}) {
            QVERIFY(w.writeVideo(f, quint32(qHash(QString(f)))));
            QVERIFY(w.track(f, false));
        }
        QVERIFY(w.load());
        LibraryDatabase& db = w.db();
        // The marks are set as follows: open.avi is cannot-open only, locked.avi is locked only,
        // and both.avi and gone.avi carry both marks; gone.avi is then deleted from disk.
        QVERIFY(db.SetCannotOpen("open.avi", true) && db.SetLocked("locked.avi", true));
        QVERIFY(db.SetCannotOpen("both.avi", true) && db.SetLocked("both.avi", true));
        QVERIFY(db.SetCannotOpen("gone.avi", true) && db.SetLocked("gone.avi", true));
        QVERIFY(QFile::remove(w.lib("A/gone.avi")));
        w.context.library = &w.library;
        w.context.database = &db;

        QWidget window;
        window.resize(1000, 700);
        ScriptedDecider decider;
        QStringList opened, generated;
        MaintenancePanelHooks hooks;
        hooks.decider = &decider;
        hooks.testOpen = [&opened](const QString& p) { opened << p; };
        hooks.testFrames = [&generated](const QString& p) { generated << p; };
        MaintenancePanel panel(w.context, hooks, &window);
        window.show();
        // The panel opens on the cannot-open list, where only the Test Open button is shown, and
        // here its rows appear in name order.
        panel.open();
        QVERIFY(panel.isVisible());
        QVERIFY(panel.rbCannotOpen()->isChecked());
        auto* testOpen = panel.findChild<QPushButton*>("bUnlock_TestOpen");
        auto* testFrames = panel.findChild<QPushButton*>("bUnlock_TestFrames");
        QVERIFY(testOpen->isVisible() && !testFrames->isVisible());
        QCOMPARE(column(panel.list(), 0), QStringList({"both.avi", "gone.avi", "open.avi"}));
        QCOMPARE(column(panel.list(), 2), QStringList(3, "CANNOT OPEN"));

        // Only locked: listed under "Cannot Process" with its type and "-" for no error date.
        panel.rbCannotProcess()->click();
        QVERIFY(!testOpen->isVisible() && testFrames->isVisible());
        QCOMPARE(column(panel.list(), 0), QStringList({"both.avi", "gone.avi", "locked.avi"}));
        QCOMPARE(column(panel.list(), 2), QStringList(3, "LOCKED"));
        QCOMPARE(column(panel.list(), 4), QStringList(3, "-"));

        // A missing file: "File is offline", nothing changes, nothing runs.
        QVERIFY(select(panel.list(), "gone.avi"));
        // The offline file only produces a message: the frames hook is not called and its flags
        // stay "11".
        panel.bUnlock_TestFramesClick();
        QCOMPARE(decider.told, QStringList({"File is offline"}));
        QVERIFY(generated.isEmpty());
        QCOMPARE(flagsOf(db, "gone.avi"), QString("11"));
        // Test Parse Frames clears cannot_open and hands the file on; locked stays for the run.
        QVERIFY(select(panel.list(), "both.avi"));
        panel.bUnlock_TestFramesClick();
        QCOMPARE(generated, QStringList({w.lib("A/both.avi")}));
        // "10" means cannot_open was cleared while Locked stays set.
        QCOMPARE(flagsOf(db, "both.avi"), QString("10"));

        // Unlock selected: asked, and No keeps the marks.
        QVERIFY(select(panel.list(), "locked.avi"));
        panel.bUnlock_SelectedClick();
        QCOMPARE(decider.asked.last(), QString("Are you sure you want to unlock the selected file?"));
        QCOMPARE(flagsOf(db, "locked.avi"), QString("10"));
        decider.answers = {MessageAnswer::Yes};
        QVERIFY(select(panel.list(), "locked.avi"));
        // After Yes both marks are cleared and the row leaves the cannot-process list.
        panel.bUnlock_SelectedClick();
        QCOMPARE(flagsOf(db, "locked.avi"), QString("00"));
        QCOMPARE(column(panel.list(), 0), QStringList({"both.avi", "gone.avi"}));

        // Unlock all: the offline file keeps its marks and is named.
        decider.answers = {MessageAnswer::Yes};
        // Unlock all clears both.avi but leaves the offline gone.avi marked and listed, and its
        // full path appears in the last message.
        panel.bUnlock_AllClick();
        QCOMPARE(flagsOf(db, "both.avi"), QString("00"));
        QCOMPARE(flagsOf(db, "gone.avi"), QString("11"));
        QVERIFY(decider.told.last().contains(w.lib("A/gone.avi")));
        QCOMPARE(column(panel.list(), 0), QStringList({"gone.avi"}));

        // Test Open from the other list.
        panel.rbCannotOpen()->click();
        QVERIFY(select(panel.list(), "open.avi"));
        // Test Open hands the full path to the open hook and clears open.avi's only mark, giving
        // "00".
        panel.bUnlock_TestOpenClick();
        QCOMPARE(opened, QStringList({w.lib("A/open.avi")}));
        QCOMPARE(flagsOf(db, "open.avi"), QString("00"));

        panel.bMaintenance_CloseClick();
        QVERIFY(!panel.isVisible());
    }

    void debugTools() {
        World w;
        QVERIFY(w.ok());
        for (const QString& f : {"A/clip.avi", "A/clip.avi.mp4", "A/other.avi"}) {
            QVERIFY(w.writeVideo(f, quint32(qHash(QString(f)))));
            QVERIFY(w.track(f));
        }
        QVERIFY(w.load());
        w.context.library = &w.library;
        w.context.database = &w.db();
        // Frames exist for clip.avi.mp4 and other.avi but not for clip.avi, and the frame named
        // other with index 2 matches no video.
        QVERIFY(!w.addFrame("clip.avi.mp4", 1).isEmpty());
        QVERIFY(!w.addFrame("other.avi", 1).isEmpty());
        const QString orphan = w.addFrame("other", 2);
        // Both folders must exist for the snapshot tools below; renaming videomarksPath away later
        // covers the missing case.
        QDir().mkpath(w.context.snapshotsPath);
        QDir().mkpath(w.context.videomarksPath);

        ScriptedDecider decider;
        QList<const TVideoFile*> toGenerate;
        int changed = 0;
        DebugToolsHooks hooks;
        hooks.decider = &decider;
        // The hooks take the window's place: they give the roots to scan, capture the files that
        // would get frames and count library changes.
        hooks.libraryRoots = [&w] { return QStringList{w.lib("A/")}; };
        hooks.showFilesToGenerate = [&toGenerate](const QList<const TVideoFile*>& files) {
            toGenerate = files;
        };
        hooks.libraryChanged = [&changed] { ++changed; };
        DebugTools tools(w.context, hooks);
        QCOMPARE(tools.DirectoryEdit3()->text(), w.context.framesPath);
        QSignalSpy finished(&tools, &DebugTools::toolFinished);

        // The search runs in the background: running() is true right after the click, and
        // toolFinished marks its end.
        tools.bFindOrphanFramesClick();
        QVERIFY(tools.running());
        QVERIFY(finished.wait(60000));
        // The orphan named other is matched to other.avi, and the proposal is that name plus the
        // frame suffix for index 2; the memo shows each orphan as old>>new.
        const QString proposal = "other.avi" + FrameFiles::FrameSuffix(2, 20'000'000);
        QCOMPARE(tools.Memo2x()->toPlainText(), orphan + ">>" + proposal);
        // Fixing renames the orphan inside its own folder to the proposed name and then clears the
        // memo.
        tools.bFixOrphanFramesClick();
        QVERIFY(QFileInfo::exists(QFileInfo(orphan).path() + "/" + proposal));
        QCOMPARE(tools.Memo2x()->toPlainText(), QString());

        // Only clip.avi lacks frames, because the frame of clip.avi.mp4 is not counted for it.
        tools.bFindVideosWithoutFramesClick();
        QVERIFY(finished.wait(60000));
        QCOMPARE(toGenerate.size(), 1);
        QCOMPARE(toGenerate.first()->FileName, QString("clip.avi"));

        QVERIFY(QFile::remove(w.lib("A/clip.avi")));
        // With clip.avi gone from disk, the search lists its full path in Memo3x.
        tools.bFindDeletedVideosClick();
        QVERIFY(finished.wait(60000));
        QCOMPARE(tools.Memo3x()->toPlainText(), w.lib("A/clip.avi"));
        // The question carries the number of deleted videos.
        tools.bCleanDeletedVideosClick();
        QVERIFY(decider.asked.last().contains("Remove 1 deleted videos"));
        QVERIFY(w.library.FindVideoFileByName("clip.avi")); // answered No
        decider.answers = {MessageAnswer::Yes};
        // Yes removes only clip.avi and not the look-alike clip.avi.mp4, and libraryChanged fires
        // once, for this clean alone.
        tools.bCleanDeletedVideosClick();
        QVERIFY(!w.library.FindVideoFileByName("clip.avi"));
        QVERIFY(w.library.FindVideoFileByName("clip.avi.mp4"));
        QCOMPARE(changed, 1);

        // Orphan user frames: a missing folder is refused with a message.
        QVERIFY(LibraryFixtures::InsertSnapshotRow(w.db(), "S", "lost.png") != 0);
        QVERIFY(QDir().rename(w.context.videomarksPath, w.root() + "away"));
        tools.bMaintenance_GetOrphanSnapshotsClick();
        QVERIFY(decider.told.last().contains("is missing or cannot be read"));
        QCOMPARE(tools.edOrphanSnapshots()->toPlainText(), QString());
        QVERIFY(QDir().rename(w.root() + "away", w.context.videomarksPath));
        // Once the folder is back, lost.png is listed as a row without a file.
        tools.bMaintenance_GetOrphanSnapshotsClick();
        QCOMPARE(tools.edOrphanSnapshots()->toPlainText(), QString("lost.png"));
        decider.answers = {MessageAnswer::Yes};
        // The delete asks with the row count, and after Yes no snapshot rows remain.
        tools.bMaintenanceDeleteOrphanFramesClick();
        QVERIFY(decider.asked.last().contains("1 rows will be deleted"));
        QCOMPARE(w.snapshotRows(), QStringList());
    }
};

QTEST_MAIN(MaintenanceToolsTest)
#include "maintenance_tools_test.moc"
