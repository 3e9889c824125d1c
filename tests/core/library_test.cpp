// The in-memory library: look-ups by name and checksum, processed names, matching files to
// videos.
#include <thread>

#include <QTemporaryDir>
#include <QtTest>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "support/LibraryFixtures.h"

using namespace LibraryFixtures;

class LibraryTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<LibraryDatabase> db_;

    qint64 videoRowCount() {
        qint64 n = -1;
        db_->QueryInteger("SELECT count(*) FROM video_details", {}, &n);
        return n;
    }

private slots:
    void init() {
        const QString path = LibraryDatabase::PathIn(dir_.path());
        QFile::remove(path);
        QVERIFY(LibraryDatabase::CreateIfMissing(path));
        db_ = std::make_unique<LibraryDatabase>(path);
        QVERIFY(db_->Open());
    }
    void cleanup() { db_.reset(); }

    void findFileByNameGivesFirstInListOrder() {
        Library lib;
        TVideoFile* a = lib.AddVideoFile("Clip.AVI", "/a/", 1, 0, "x");
        TVideoFile* b = lib.AddVideoFile("clip.avi", "/b/", 1, 0, "x");
        TVideoFile* c = lib.AddVideoFile("clip.avi.mp4", "/b/", 1, 0, "y");
        TVideoFile* d = lib.AddVideoFile("Été.avi", "/b/", 1, 0, "y");
        QCOMPARE(lib.FindVideoFileByName("/elsewhere/CLIP.avi"), a);
        QCOMPARE(lib.FindVideoFileByName("clip.avi.MP4"), c);
        QCOMPARE(lib.FindVideoFileByName("clip"), nullptr);
        QCOMPARE(lib.FindVideoFileByName("Été.AVI"), d);
        QCOMPARE(lib.FindVideoFileByName("/a/"), nullptr);

        // Removing or renaming the first one hands the name to the next in list order.
        lib.RemoveVideoFile(a);
        QCOMPARE(lib.FindVideoFileByName("clip.avi"), b);
        QCOMPARE(a->FileName, QString());
        lib.RenameVideoFile(c, "CLIP.avi");
        QCOMPARE(lib.FindVideoFileByName("clip.avi"), b);
        lib.RenameVideoFile(b, "other.avi");
        QCOMPARE(lib.FindVideoFileByName("clip.avi"), c);
        QCOMPARE(lib.FindVideoFileByName("clip.avi.mp4"), nullptr);
        lib.RenameVideoFile(b, "clip.avi"); // back: b precedes c in the list again
        QCOMPARE(lib.FindVideoFileByName("clip.avi"), b);
    }

    void findEntryByChecksumIsExactAndFirst() {
        Library lib;
        const QByteArray sum = FakeChecksum(5000, 1);
        auto make = [&](const QByteArray& s, const QString& title) {
            auto e = std::make_unique<TVideoEntry>();
            e->VideoChecksumId = s;
            e->Title = title;
            return lib.AddVideoEntry(std::move(e));
        };
        TVideoEntry* first = make(sum, "first");
        make(sum, "second");
        TVideoEntry* lower = make(sum.toLower(), "lower");
        make(QByteArray(), "empty");
        QCOMPARE(lib.FindVideoEntryByChecksum(sum), first);
        QCOMPARE(lib.FindVideoEntryByChecksum(sum.toLower()), lower);
        QCOMPARE(lib.FindVideoEntryByChecksum(QByteArray()), nullptr);
        QCOMPARE(lib.FindVideoEntryByChecksum(sum.left(2018)), nullptr);
        lib.SetVideoChecksum(first, FakeChecksum(5000, 2));
        QCOMPARE(lib.FindVideoEntryByChecksum(sum)->Title, QString("second"));
        QCOMPARE(lib.FindVideoEntryByChecksum(FakeChecksum(5000, 2)), first);

        // Checksums that differ in one digit only, wherever it lies, are other videos.
        QByteArray other = sum;
        for (const int at : {100, 19 + 400 + 150, 2000}) {
            other[at] = other[at] == '0' ? '1' : '0';
            TVideoEntry* e = make(other, QString::number(at));
            QCOMPARE(lib.FindVideoEntryByChecksum(other), e);
        }
        QCOMPARE(lib.FindVideoEntryByChecksum(sum)->Title, QString("second"));
    }

    // Interning from two threads at once (as the loader does) over overlapping texts, with the
    // pool growing as it goes: every text ends up with one buffer, equal texts share it, and
    // texts that differ in one digit (same sampled hash windows or not) stay apart.
    void internedChecksumsShareOneBufferPerText() {
        Library lib;
        const int n = 20000;
        QList<QByteArray> texts;
        for (int i = 0; i < n; ++i) {
            const int k = i % 15000; // the last 5,000 repeat the first
            QByteArray t = FakeChecksum(1000 + k % 5000 % 7, quint32(k % 5000));
            // Outside the hash's windows: only the full compare tells these apart.
            t[19 + 300] = char('a' + k / 5000);
            texts << t;
        }
        QList<QByteArray> first(n), second(n);
        std::thread other([&] {
            for (int i = n - 1; i >= 0; --i)
                second[i] = lib.InternChecksum(QByteArray(texts[i]));
        });
        for (int i = 0; i < n; ++i)
            first[i] = lib.InternChecksum(QByteArray(texts[i]));
        other.join();
        QHash<QByteArray, const char*> bufferOf;
        for (int i = 0; i < n; ++i) {
            QCOMPARE(first[i], texts[i]);
            QCOMPARE(first[i].constData(), second[i].constData());
            const auto it = bufferOf.constFind(texts[i]);
            if (it == bufferOf.constEnd())
                bufferOf.insert(texts[i], first[i].constData());
            else
                QCOMPARE(first[i].constData(), it.value());
        }
        QSet<const char*> buffers;
        for (const char* b : std::as_const(bufferOf))
            buffers.insert(b);
        QCOMPARE(bufferOf.size(), 15000);
        QCOMPARE(buffers.size(), bufferOf.size()); // distinct texts, distinct buffers
        QCOMPARE(lib.InternChecksum(QByteArray()), QByteArray());
    }

    void processedNamesStaySorted() {
        Library lib;
        const QStringList names{"b.avi",     "A.avi",  "c.avi",   "a.avi",
                                "Bob's.avi", "_x.avi", "Été.avi", "10.avi"};
        for (const QString& n : names)
            lib.AddProcessedName(n);
        QStringList sorted = lib.processedFilesSl();
        Library bulk;
        for (const QString& n : names)
            bulk.AppendProcessedNameUnsorted(n);
        bulk.SortProcessedNames();
        QCOMPARE(bulk.processedFilesSl(), sorted); // insertion and bulk sort agree
        for (int i = 1; i < sorted.size(); ++i)
            QVERIFY(Library::FoldName(sorted[i - 1]) <= Library::FoldName(sorted[i]));

        QVERIFY(lib.FindProcessedName("/some/folder/BOB'S.AVI") >= 0);
        QCOMPARE(lib.FindProcessedName("bob.avi"), qsizetype(-1));
        QVERIFY(lib.RemoveProcessedName("/x/C.AVI"));
        QVERIFY(!lib.RemoveProcessedName("c.avi"));
        QCOMPARE(lib.processedFilesSl().size(), names.size() - 1);
        QVERIFY(lib.RemoveProcessedName("a.avi"));
        QVERIFY(lib.RemoveProcessedName("a.avi")); // the two case variants, one at a time
        QVERIFY(!lib.RemoveProcessedName("a.avi"));
    }

    // "two halves": on a large library the look-ups run in two halves at once; the files of
    // interest sit across the boundary between them.
    void matchingLinksByChecksum_data() {
        QTest::addColumn<int>("fillers");
        QTest::newRow("small") << 0;
        QTest::newRow("two halves") << 15000;
    }
    void matchingLinksByChecksum() {
        QFETCH(int, fillers);
        Library lib;
        const auto addFillers = [&lib](int from, int count) {
            for (int i = from; i < from + count; ++i) {
                auto entry = std::make_unique<TVideoEntry>();
                entry->VideoChecksumId = lib.InternChecksum("filler " + QByteArray::number(i));
                lib.AddVideoFile(QString("filler %1.avi").arg(i), "/f/", 1, 0, entry->VideoChecksumId);
                lib.AddVideoEntry(std::move(entry));
            }
        };
        addFillers(0, fillers);
        const QByteArray s1 = FakeChecksum(10, 1), s2 = FakeChecksum(20, 2);
        auto existing = std::make_unique<TVideoEntry>();
        existing->VideoChecksumId = lib.InternChecksum(s1);
        existing->Title = "known";
        TVideoEntry* known = lib.AddVideoEntry(std::move(existing));
        QVERIFY(InsertVideoRow(*db_, s1, "known"));

        TVideoFile* f1 = lib.AddVideoFile("one.avi", "/a/", 10, 0, lib.InternChecksum(QByteArray(s1)));
        TVideoFile* f2 = lib.AddVideoFile("new.avi", "/a/", 20, 0, s2);
        TVideoFile* f3 = lib.AddVideoFile("one copy.avi", "/b/", 10, 0, QByteArray(s1));
        TVideoFile* f4 = lib.AddVideoFile("new again.avi", "/c/", 20, 0, QByteArray(s2));
        TVideoFile* e1 = lib.AddVideoFile("nochecksum.avi", "/a/", 0, 0, QByteArray());
        TVideoFile* e2 = lib.AddVideoFile("nochecksum2.avi", "/b/", 0, 0, QByteArray());
        addFillers(fillers, fillers);

        QString message;
        QCOMPARE(lib.GetVideoEntryOfFile(f1, &message), nullptr);
        QCOMPARE(message, QString("MatchFilesToVideos not initialized"));

        QStringList messages;
        QVERIFY(lib.MatchFilesToVideos(*db_, &messages));
        QVERIFY(lib.filesMatched());
        QCOMPARE(messages, QStringList());
        QCOMPARE(known->VideoFilesAr, QList<TVideoFile*>({f1, f3}));
        TVideoEntry* made = lib.FindVideoEntryByChecksum(s2);
        QVERIFY(made);
        QCOMPARE(made->Title, QString("new.avi"));
        QCOMPARE(made->VideoFilesAr, QList<TVideoFile*>({f2, f4}));
        QCOMPARE(lib.videoEntriesAr().size(), size_t(2 + 2 * fillers));
        QCOMPARE(videoRowCount(), 2); // one new row, for s2 only
        // A file and its video share one checksum buffer.
        QCOMPARE(f3->ChecksumK.constData(), known->VideoChecksumId.constData());
        QCOMPARE(f4->ChecksumK.constData(), made->VideoChecksumId.constData());

        // Files without a checksum stay unlinked, each its own row in the library.
        QCOMPARE(e1->VideoEntryIdx, nullptr);
        QCOMPARE(e2->VideoEntryIdx, nullptr);
        QCOMPARE(e1->FileName, QString("nochecksum.avi"));
        QCOMPARE(lib.GetVideoEntryByFileName("nochecksum2.avi"), nullptr);
        QCOMPARE(lib.GetVideoEntryByFileName("/x/NEW AGAIN.avi"), made);
        QCOMPARE(lib.GetVideoEntryByFileName("gone.avi", &message), nullptr);
        QCOMPARE(message, QString("File gone.avi not found in library"));

        // Matching again: same lists, no empty slots, no duplicates, no new rows.
        lib.RemoveVideoFile(f1);
        QVERIFY(lib.MatchFilesToVideos(*db_, &messages));
        QVERIFY(lib.MatchFilesToVideos(*db_, &messages));
        QCOMPARE(known->VideoFilesAr, QList<TVideoFile*>({f3}));
        QCOMPARE(made->VideoFilesAr, QList<TVideoFile*>({f2, f4}));
        QCOMPARE(lib.videoEntriesAr().size(), size_t(2 + 2 * fillers));
        QCOMPARE(videoRowCount(), 2);
        for (const auto& entry : lib.videoEntriesAr())
            if (entry.get() != known && entry.get() != made)
                QVERIFY(entry->VideoFilesAr.size() == 1 && entry->VideoFilesAr.front()->VideoEntryIdx == entry.get());
    }

    // The rescan reads the whole (Path, Filename) index only when the records cannot rule
    // duplicate rows out; a wrong "no" would leave duplicate rows in the database.
    void duplicateRowsRuledOutOnlyWhenRecordsVouch() {
        struct Row {
            const char* name;
            const char* path;
            qint64 id;
        };
        const struct {
            const char* label;
            QList<Row> rows;
            bool removeFirst;
            bool expected;
        } cases[] = {
            {"distinct", {{"a.avi", "/a/", 1}, {"b.avi", "/a/", 2}, {"a.avi", "/b/", 3}}, false, false},
            {"letter case differs", {{"a.avi", "/a/", 1}, {"A.avi", "/a/", 2}}, false, false},
            {"folder case differs", {{"a.avi", "/a/", 1}, {"a.avi", "/A/", 2}}, false, false},
            {"same folder and name", {{"b.avi", "/a/", 1}, {"a.avi", "/a/", 2}, {"a.avi", "/a/", 3}}, false, true},
            {"record without a row ID", {{"a.avi", "/a/", 1}, {"a.avi", "/b/", 0}}, false, true},
            {"row read without a name", {{"a.avi", "/a/", 1}, {"", "/a/", 2}}, false, true},
            {"a record was removed", {{"a.avi", "/a/", 1}, {"b.avi", "/a/", 2}}, true, true},
        };
        for (const auto& c : cases) {
            Library lib;
            for (const Row& r : c.rows)
                lib.AddVideoFile(r.name, r.path, 1, 0, "x", r.id);
            if (c.removeFirst) lib.RemoveVideoFile(lib.videoFilesAr().front().get());
            QVERIFY2(lib.MayHaveDuplicateRows() == c.expected, c.label);
        }
        // Renames keep the answer current.
        Library lib;
        TVideoFile* a = lib.AddVideoFile("a.avi", "/a/", 1, 0, "x", 1);
        lib.AddVideoFile("b.avi", "/a/", 1, 0, "x", 2);
        QVERIFY(!lib.MayHaveDuplicateRows());
        lib.RenameVideoFile(a, "b.avi");
        QVERIFY(lib.MayHaveDuplicateRows());
        lib.RenameVideoFile(a, "c.avi");
        QVERIFY(!lib.MayHaveDuplicateRows());
    }

    // The rescan trusts the record after the last one it matched only when no other live
    // record has that name (ASCII case folded): the name look-up could then give no other.
    void filesWithSharedNames() {
        Library lib;
        lib.AddVideoFile("a.avi", "/a/", 1, 0, "x", 1);
        TVideoFile* b = lib.AddVideoFile("B.avi", "/a/", 1, 0, "x", 2);
        lib.AddVideoFile("b.avi", "/b/", 1, 0, "x", 3);
        lib.AddVideoFile("c.avi", "/a/", 1, 0, "x", 4);
        lib.AddVideoFile("", "/a/", 1, 0, "x", 5);
        QCOMPARE(lib.FilesWithSharedNames(), std::vector<bool>({false, true, true, false, false}));
        lib.RemoveVideoFile(b);
        QCOMPARE(lib.FilesWithSharedNames(), std::vector<bool>({false, false, false, false, false}));
    }

    void failedVideoRowLeavesFilesUnlinked() {
        Library lib;
        TVideoFile* f = lib.AddVideoFile("a.avi", "/a/", 10, 0, FakeChecksum(10, 3));
        QVERIFY(db_->Exec("DROP TABLE video_details"));
        QStringList messages;
        QString error;
        QVERIFY(!lib.MatchFilesToVideos(*db_, &messages, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(f->VideoEntryIdx, nullptr);
        QCOMPARE(lib.videoEntriesAr().size(), size_t(0));
        QCOMPARE(messages, QStringList{"Could not find video association for file: /a/a.avi"});
    }
};

QTEST_GUILESS_MAIN(LibraryTest)
#include "library_test.moc"
