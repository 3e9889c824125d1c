// The rescan's lists on the debug page: a report fills them, "Process" carries a rename
// through the library (frames included) and keeps the row, "Ignore" drops it, and the next
// report replaces both lists.
#include <QFile>
#include <QTreeWidget>
#include <QtTest>

#include "scan/ui/MaintenanceLists.h"
#include "support/MergeFixtures.h"
#include "support/ScriptedMessages.h"

class MaintenanceListsTest : public QObject {
    Q_OBJECT
private slots:
    void processAndIgnore() {
        MergeFixtures::World w;
        QVERIFY(w.ok());
        QVERIFY(w.writeVideo("A/clip.avi", 1));
        QVERIFY(w.writeVideo("A/clip.avi.mp4", 2));
        QVERIFY(w.track("A/clip.avi"));
        QVERIFY(w.track("A/clip.avi.mp4"));
        QVERIFY(!w.addFrame("clip.avi", 1).isEmpty());
        QVERIFY(!w.addFrame("clip.avi.mp4", 1).isEmpty());
        QVERIFY(w.load());
        // The lists read the library and database through the context, so both pointers are set
        // before the lists are built.
        w.context.library = &w.library;
        w.context.database = &w.db();
        // The rename happens on disk only, so the record still says clip.avi, and that record is
        // what the first renamed row points at.
        QVERIFY(QFile::rename(w.lib("A/clip.avi"), w.lib("A/holiday.avi")));

        RescanReport report;
        // The size 3000000000 is above the 32-bit int maximum of 2147483647, and the check on
        // column 2 shows it printed whole.
        report.lvMaintenanceNew << NewFileRow{"new.avi", w.lib("B/"), 3000000000LL, 0, "x"};
        // The second row carries a null record, and the test only ever ignores it.
        report.lvMaintenanceRenamed << RenamedFileRow{"clip.avi", "holiday.avi", w.record("A/clip.avi")}
                                    << RenamedFileRow{"gone.avi", "other.avi", nullptr};
        MaintenanceLists lists(w.context);
        lists.showReport(report);
        QCOMPARE(lists.lvMaintenanceNew()->topLevelItemCount(), 1);
        QCOMPARE(lists.lvMaintenanceNew()->topLevelItem(0)->text(2), QString("3000000000"));
        QCOMPARE(lists.lvMaintenanceRenamed()->topLevelItemCount(), 2);

        ScriptedMessages messages;
        // Two Yes answers are queued for the questions Process may ask.
        messages.yncAnswers = {MessageAnswer::Yes, MessageAnswer::Yes};
        QSignalSpy applied(&lists, &MaintenanceLists::renameApplied);
        lists.lvMaintenanceRenamed()->setCurrentItem(lists.lvMaintenanceRenamed()->topLevelItem(0));
        // Processing row 0 moves the file row and its frames to holiday.avi and emits
        // renameApplied once, yet both rows stay listed.
        lists.bRenamedFiles_ProcessClick();
        QCOMPARE(applied.count(), 1);
        QCOMPARE(w.fileRows(), QStringList({"A/clip.avi.mp4", "A/holiday.avi"}));
        QCOMPARE(w.framesOf("holiday.avi").size(), 1);
        QCOMPARE(w.framesOf("clip.avi.mp4").size(), 1); // the look-alike keeps its frames
        QCOMPARE(lists.lvMaintenanceRenamed()->topLevelItemCount(), 2);

        lists.lvMaintenanceRenamed()->setCurrentItem(lists.lvMaintenanceRenamed()->topLevelItem(1));
        // Ignore removes only the selected row, gone.avi, which leaves clip.avi as the first row.
        lists.bRenamesFiles_IgnoreClick();
        QCOMPARE(lists.lvMaintenanceRenamed()->topLevelItemCount(), 1);
        QCOMPARE(lists.lvMaintenanceRenamed()->topLevelItem(0)->text(0), QString("clip.avi"));

        // An empty report replaces both lists, so no earlier rows survive it.
        lists.showReport(RescanReport{});
        QCOMPARE(lists.lvMaintenanceNew()->topLevelItemCount(), 0);
        QCOMPARE(lists.lvMaintenanceRenamed()->topLevelItemCount(), 0);
        lists.bRenamedFiles_ProcessClick(); // nothing selected, nothing to do
        QCOMPARE(applied.count(), 1);
    }
};

QTEST_MAIN(MaintenanceListsTest)
#include "maintenance_lists_test.moc"
