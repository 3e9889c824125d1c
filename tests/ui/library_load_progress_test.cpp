// Start-up's library load behind the "Please wait" window.
#include <QTemporaryDir>
#include <QtTest>
#include <QPushButton>
#include <QWidget>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "library/ui/LibraryLoadProgress.h"
#include "util/ui/FormPleaseWait.h"
#include "settings/AppContext.h"
#include "support/LibraryFixtures.h"
#include "support/ScriptedMessages.h"

using namespace LibraryFixtures;

class LibraryLoadProgressTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // QTemporaryDir deletes its folder when the fixture goes out of scope, so the database
        // file lasts exactly as long as one test function.
        QTemporaryDir dir;
        QString path;
        std::unique_ptr<LibraryDatabase> db;
        Fixture() {
            // The database path is derived from the temporary folder, and the same path is later
            // handed to LibraryLoadProgress::Start, so the loader opens the file prepared here.
            path = LibraryDatabase::PathIn(dir.path());
            db = std::make_unique<LibraryDatabase>(path);
            LibrarySession::PrepareDatabase(*db);
            // Each row gets a size and checksum derived from i (row 3 gets size 1003), so no two
            // rows match; the fifty rows are the count the first test expects in both the files
            // and the entries arrays.
            for (int i = 0; i < 50; ++i)
                InsertFileRow(*db, QString("clip %1.avi").arg(i), "/v/", 1000 + i, FakeChecksum(1000 + i, i),
                              i % 2);
        }
    };

private slots:
    void loadsBehindTheWindowAndClosesIt() {
        Fixture f;
        ScriptedMessages messages;
        QWidget main;
        main.resize(800, 600);
        main.show();
        AppContext context;
        // This is set to true before the start, so the final check shows that the load itself
        // resets it to false.
        context.flagCancelPressed = true;
        Library library;
        bool done = false;
        // The callback writes done only from report.ok, so a load that finishes with a failure
        // never ends the wait below.
        LibraryLoadProgress* progress = LibraryLoadProgress::Start(
            &main, context, library, f.path, [&](const LibraryLoadReport& report) { done = report.ok; });
        QVERIFY(progress->form());
        QVERIFY(progress->form()->isVisible());
        // The Cancel button is disabled as soon as the window appears.
        QVERIFY(!progress->form()->bCancel->isEnabled());
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events for up to 20 seconds, which lets the
        // load and its callback run on this thread's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        // This is retried while events are processed, so a window that is deleted with a delay
        // also passes once it is gone.
        QTRY_COMPARE(main.findChildren<FormPleaseWait*>().size(), 0); // closed and freed
        QCOMPARE(library.videoFilesAr().size(), size_t(50));
        QCOMPARE(library.videoEntriesAr().size(), size_t(50));
        QVERIFY(library.filesMatched());
        QVERIFY(!context.flagCancelPressed);
        QVERIFY(!context.libraryReadOnly);
        QCOMPARE(messages.shown, QStringList());
    }

    void failedLoadSaysSoAndLeavesLibraryReadOnly() {
        Fixture f;
        // Dropping a table that the loader reads makes the load fail, which exercises the failure
        // path.
        QVERIFY(f.db->Exec("DROP TABLE video_snapshots"));
        ScriptedMessages messages;
        QWidget main;
        main.show();
        AppContext context;
        Library library;
        bool finished = false;
        LibraryLoadProgress::Start(&main, context, library, f.path,
                                   [&](const LibraryLoadReport& report) { finished = !report.ok; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QVERIFY(context.libraryReadOnly);
        QCOMPARE(messages.shown.size(), 1);
        // Exactly one message is shown; it begins with a fixed prefix and names the missing table.
        QVERIFY(messages.shown[0].startsWith("The library could not be loaded: "));
        QVERIFY(messages.shown[0].contains("video_snapshots"));
    }
};

QTEST_MAIN(LibraryLoadProgressTest)
#include "library_load_progress_test.moc"
