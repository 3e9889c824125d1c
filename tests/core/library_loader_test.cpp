// Loading the library as start-up does: the four steps, matching, fix-ups written back once,
// missing video rows created once, failures leaving the library read-only.
#include <QTemporaryDir>
#include <QtTest>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibraryLoader.h"
#include "library/LibrarySession.h"
#include "settings/AppContext.h"
#include "support/LibraryFixtures.h"

using namespace LibraryFixtures;

// Each test gets a fresh temporary folder and a prepared database from init(), so rows inserted by
// one test never reach another.
class LibraryLoaderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir_;
    // The test's own connection, used to insert fixture rows and to check what the loader wrote
    // back to the tables.
    std::unique_ptr<LibraryDatabase> db_;
    QString dbPath_;

    // Goes through the session's worker-thread entry with the database path rather than db_, so
    // the loader runs the way start-up runs it; results are then checked through db_.
    LibraryLoadReport load(Library& lib) { return LibrarySession::LoadOnWorkerThread(dbPath_, lib); }
    qint64 count(const QString& sql) {
        // Starting at -1 means a query that never writes n shows up as -1 instead of passing a
        // check for 0 or 1.
        qint64 n = -1;
        db_->QueryInteger(sql, {}, &n);
        return n;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        dbPath_ = LibraryDatabase::PathIn(dir_->path());
        db_ = std::make_unique<LibraryDatabase>(dbPath_);
        QString message;
        // Every test relies on this succeeding before any fixture row is inserted; the message
        // says why it failed.
        QVERIFY2(LibrarySession::PrepareDatabase(*db_, &message), qPrintable(message));
    }
    void cleanup() {
        // The connection is dropped before the folder, so the database file is closed when the
        // temporary folder is removed.
        db_.reset();
        dir_.reset();
    }

    void emptyLibrary() {
        Library lib;
        QStringList stages;
        // Load is called directly here so a callback can collect each stage label in the order
        // reported.
        const LibraryLoadReport report =
            LibraryLoader::Load(*db_, lib, [&](const QString& s) { stages << s; });
        QVERIFY(report.ok);
        QCOMPARE(report.messages, QStringList());
        QVERIFY(lib.filesMatched());
        QVERIFY(lib.videoFilesAr().empty() && lib.videoEntriesAr().empty() && lib.snapshotsAr().empty());
        // Even with no rows at all, all four stages report and the library counts as matched.
        QCOMPARE(stages, QStringList({"Loading video file records (1/4)", "Loading video entry records (2/4)",
                                      "Matching Files To Entries (3/4)", "Loading snapshots (4/4)"}));
    }

    void loadsAndMatchesInListOrder() {
        const QByteArray s1 = FakeChecksum(100, 1), s2 = FakeChecksum(200, 2);
        // The video rows go in opposite to the file order, so the entries' file lists below show
        // file insertion order, not video order or name order.
        InsertVideoRow(*db_, s2, "second video");
        InsertVideoRow(*db_, s1, "first video");
        InsertFileRow(*db_, "b copy.avi", "/x/", 100, s1, true);
        InsertFileRow(*db_, "Bob's.avi", "/y/", 200, s2, true);
        // a.avi is the one file inserted with false, and it is the one left out of
        // processedFilesSl below.
        InsertFileRow(*db_, "a.avi", "/z/", 100, s1, false);
        InsertFileRow(*db_, "Apple.avi", "/z/", 100, s1, true);
        // An empty type is read back as 'S', as checked below.
        InsertSnapshotRow(*db_, "", "a.avi_000_p1,0000000.png");
        InsertSnapshotRow(*db_, "M", "a.avi_001_p2,0000000.png", "auto", "mark");
        InsertSnapshotRow(*db_, "X", "a.avi_002_p3,0000000.png", "12:00", "it's");

        Library lib;
        const LibraryLoadReport report = load(lib);
        QVERIFY2(report.ok, qPrintable(report.error));
        QCOMPARE(lib.videoFilesAr().size(), size_t(4));
        QCOMPARE(lib.videoEntriesAr().size(), size_t(2));
        TVideoEntry* first = lib.FindVideoEntryByChecksum(s1);
        QCOMPARE(first->Title, QString("first video"));
        QCOMPARE(first->VideoFilesAr.size(), 3);
        QCOMPARE(first->VideoFilesAr[0]->FileName, QString("b copy.avi"));
        QCOMPARE(first->VideoFilesAr[1]->FileName, QString("a.avi"));
        QCOMPARE(first->VideoFilesAr[2]->FileName, QString("Apple.avi"));
        for (const TVideoFile* f : std::as_const(first->VideoFilesAr))
            QCOMPARE(f->ChecksumK.constData(), first->VideoChecksumId.constData()); // one shared buffer
        // The name look-up ignores the folder and letter case.
        QCOMPARE(lib.FindVideoFileByName("/q/BOB'S.AVI")->VideoEntryIdx->Title, QString("second video"));
        // Processed names come back sorted without regard to case, so Apple.avi precedes b
        // copy.avi.
        QCOMPARE(lib.processedFilesSl(), QStringList({"Apple.avi", "b copy.avi", "Bob's.avi"}));

        QCOMPARE(lib.snapshotsAr().size(), size_t(3));
        QCOMPARE(lib.snapshotsAr()[0]->SnapshotType, QChar('S'));
        QCOMPARE(lib.snapshotsAr()[1]->Position, QString("auto")); // memory keeps it,
        QCOMPARE(count("SELECT count(*) FROM video_snapshots WHERE position = 'auto'"), 0); // the row not
        QCOMPARE(count("SELECT count(*) FROM video_snapshots WHERE position = '12:00'"), 1);
        QCOMPARE(lib.snapshotsAr()[2]->Comments, QString("it's"));
    }

    void missingVideoRowsAreCreatedOnce() {
        const QByteArray s1 = FakeChecksum(100, 1), s2 = FakeChecksum(200, 2);
        InsertFileRow(*db_, "one.avi", "/a/", 100, s1);
        InsertFileRow(*db_, "one again.avi", "/b/", 100, s1);
        InsertFileRow(*db_, "two.avi", "/a/", 200, s2);
        // The second round must find the rows the first round created instead of adding more, so
        // both rounds expect two rows.
        for (int round = 0; round < 2; ++round) {
            Library lib;
            QVERIFY(load(lib).ok);
            QCOMPARE(lib.videoEntriesAr().size(), size_t(2));
            QCOMPARE(count("SELECT count(*) FROM video_details"), 2);
            // A created row takes its title from the first file with that checksum, here one.avi
            // rather than one again.avi.
            QCOMPARE(lib.FindVideoEntryByChecksum(s1)->Title, QString("one.avi"));
            QCOMPARE(lib.FindVideoEntryByChecksum(s1)->VideoFilesAr.size(), 2);
        }
        qint64 n = 0;
        // The checksum is bound as Latin-1 text to find the row created for two.avi.
        QVERIFY(db_->QueryInteger("SELECT count(*) FROM video_details WHERE CheckSum = ? AND Title = ?",
                                  {QString::fromLatin1(s2), "two.avi"}, &n));
        QCOMPARE(n, 1);
    }

    void filesWithoutChecksumStaySeparate() {
        // One file keeps an empty checksum and the other gets NULL from the update below; both
        // must load unlinked.
        InsertFileRow(*db_, "broken one.avi", "/a/", 0, QByteArray());
        InsertFileRow(*db_, "broken two.avi", "/b/", 0, QByteArray());
        QVERIFY(db_->Exec("UPDATE video_files SET CheckSum = NULL WHERE Filename = 'broken two.avi'"));
        // This row still loads as an entry, but no file links to it and no extra row is created.
        InsertVideoRow(*db_, QByteArray(), "an old row without checksum");
        Library lib;
        QVERIFY(load(lib).ok);
        QCOMPARE(lib.videoFilesAr().size(), size_t(2));
        for (const auto& f : lib.videoFilesAr()) {
            QVERIFY(!f->FileName.isEmpty());
            QCOMPARE(f->VideoEntryIdx, nullptr);
        }
        QCOMPARE(lib.videoEntriesAr().size(), size_t(1));
        QVERIFY(lib.videoEntriesAr()[0]->VideoFilesAr.isEmpty());
        QCOMPARE(count("SELECT count(*) FROM video_details"), 1);
    }

    void sizeAndDateAreFixedOnceWithOneSummary() {
        // Real files on disk give the loader a size and a date to read back.
        const QString folder = dir_->path() + "/videos/";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WritePatternFile(folder + "no size.avi", 1234));
        QVERIFY(WritePatternFile(folder + "no date.avi", 99));
        const qint64 noSize =
            InsertFileRow(*db_, "no size.avi", folder, 0, FakeChecksum(1234, 1), false, 45000.25);
        const qint64 noDate = InsertFileRow(*db_, "no date.avi", folder, 99, FakeChecksum(99, 2), false, 0);
        const qint64 missing = InsertFileRow(*db_, "missing.avi", folder, 0, FakeChecksum(5, 3), false, 0);

        Library lib;
        LibraryLoadReport report = load(lib);
        QVERIFY(report.ok);
        QCOMPARE(report.fixedSizes, 1);
        QCOMPARE(report.fixedDates, 1);
        QCOMPARE(report.messages.size(), 1);
        // Both kinds of fix are summed up in one message rather than one per file.
        QVERIFY(report.messages[0].contains("the size of 1 and the date of 1"));
        QCOMPARE(lib.FindVideoFileByName("no size.avi")->Size, qint64(1234));
        QCOMPARE(lib.FindVideoFileByName("no size.avi")->DateM, 45000.25);
        // Only checks that a date read from disk replaced the 0.
        QVERIFY(lib.FindVideoFileByName("no date.avi")->DateM > 40000);
        QCOMPARE(lib.FindVideoFileByName("missing.avi")->Size, qint64(0));

        // The fixes must be in the rows too, not just in memory; the missing file's row stays 0.
        const auto rows = Rows(*db_, "video_files", {"ID", "Size", "File_Modified"});
        QCOMPARE(rows[0], QVariantList({noSize, 1234, 45000.25}));
        QCOMPARE(rows[1][2].toDouble(), lib.FindVideoFileByName("no date.avi")->DateM);
        QCOMPARE(rows[2], QVariantList({missing, 0, 0.0}));
        Q_UNUSED(noDate);

        Library again;
        // Because the first load wrote its fixes back, this load finds nothing to fix and reports
        // no message.
        report = load(again);
        QVERIFY(report.ok);
        QCOMPARE(report.messages, QStringList());
    }

    void failedLoadLeavesLibraryReadOnly() {
        InsertFileRow(*db_, "a.avi", "/a/", 10, FakeChecksum(10, 1));
        InsertSnapshotRow(*db_, "S", "a.avi_000_p1,0000000.png");
        // With video_details gone, loading fails at the step that reads it, after step 1 has read
        // the file rows.
        QVERIFY(db_->Exec("DROP TABLE video_details"));
        Library lib;
        AppContext context;
        context.settingsFolder = dir_->path() + "/";
        QString error;
        QStringList messages;
        // Open still returns true; the failure shows up as a message and the read-only flag
        // instead.
        QVERIFY(LibrarySession::Open(context, *db_, lib, &error, &messages));
        QVERIFY(context.libraryReadOnly);
        QVERIFY2(messages.value(0).startsWith("The library could not be loaded: "),
                 qPrintable(messages.join('|')));
        QVERIFY(messages.value(0).contains("video_details"));
        QCOMPARE(lib.videoFilesAr().size(), size_t(1)); // step 1 ran,
        QVERIFY(lib.snapshotsAr().empty());             // the steps after the failure did not
        QVERIFY(!lib.filesMatched());
    }

    void prepareRefusesWhatIsNotADatabase() {
        const QString path = dir_->path() + "/junk/Lumivault.db";
        QVERIFY(QDir().mkpath(dir_->path() + "/junk"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 5000 bytes of one repeated value, which is not a database file.
        f.write(QByteArray(5000, '\x5A'));
        f.close();
        LibraryDatabase db(path);
        QString message;
        int code = 0;
        QVERIFY(!LibrarySession::PrepareDatabase(db, &message, &code));
        // The failure code and the exit message are checked together.
        QCOMPARE(code, 101);
        QCOMPARE(message, QString("Could not initialize database (code#101). Program will now exit"));
    }
};

QTEST_GUILESS_MAIN(LibraryLoaderTest)
#include "library_loader_test.moc"
