// The folder scanner: mask rules, what a walk lists and skips, folder lists, the library scan.
#include <ctime>

#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "scan/FolderScanner.h"
#include "scan/LibraryPath.h"
#include "scan/LibraryScan.h"
#include "support/ScanFixtures.h"

using namespace ScanFixtures;

namespace {

QStringList fullNames(const TFileTypeList& files) {
    QStringList out;
    for (const TFileType& f : files)
        out << f.FullFileName();
    return out;
}

QStringList relative(const QString& root, const TFileTypeList& files) {
    return RelativeSorted(root, fullNames(files));
}

QByteArray nat(const QString& s) {
    return QFile::encodeName(s);
}

} // namespace

class FolderScannerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Dates are local time; a fixed zone makes the expected day counts exact.
        qputenv("TZ", "UTC");
        tzset();
    }

    void masks_data() {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        const QString def = LibraryPaths::DefaultVideoExtensions();
        QTest::newRow("default, upper-case extension") << def << ""
                                                       << "Holiday.AVI" << true;
        QTest::newRow("default, partial download") << def << ""
                                                   << "holiday.avi.part" << false;
        for (const char* name : {"Holiday.MKV", "clip.webm", "phone.MOV", "a.m4v", "tv.ts", "cam.m2ts"})
            QTest::addRow("default, %s", name) << def << "" << QString(name) << true;
        QTest::newRow("default, .mpeg not .mpg") << def << ""
                                                 << "a.MpEg" << true;
        QTest::newRow("plain word anywhere, any case") << "holiday"
                                                       << ""
                                                       << "My HOLIDAY 2012.mkv" << true;
        QTest::newRow("plain word absent") << "holiday"
                                           << ""
                                           << "holi day.mkv" << false;
        QTest::newRow("brackets stand for one character") << "clip[1].avi"
                                                          << ""
                                                          << "clipX1Y.avi" << true;
        QTest::newRow("brackets match themselves too") << "clip[1].avi"
                                                       << ""
                                                       << "clip[1].avi" << true;
        QTest::newRow("brackets need a character") << "clip[1].avi"
                                                   << ""
                                                   << "clip1.avi" << false;
        QTest::newRow("empty item between ;; takes all") << "*.avi;;*.mpg"
                                                         << ""
                                                         << "notes.txt" << true;
        QTest::newRow("empty first item takes all") << "; *.avi"
                                                    << ""
                                                    << "notes.txt" << true;
        QTest::newRow("trailing ; changes nothing") << "*.avi;"
                                                    << ""
                                                    << "notes.txt" << false;
        QTest::newRow("trailing ; keeps the mask") << "*.avi; "
                                                   << ""
                                                   << "x.AVI" << true;
        QTest::newRow("only ; means no include list") << ";"
                                                      << "*.txt"
                                                      << "a.avi" << true;
        QTest::newRow("empty include, excluded") << ""
                                                 << "*.tmp; sample"
                                                 << "Clip.TMP" << false;
        QTest::newRow("empty include, word excluded") << ""
                                                      << "*.tmp; sample"
                                                      << "my SAMPLE.avi" << false;
        QTest::newRow("empty include, kept") << ""
                                             << "*.tmp; sample"
                                             << "clip.avi" << true;
        QTest::newRow("question mark is one character") << "?.avi*"
                                                        << ""
                                                        << "\u00e9.avi" << true;
        QTest::newRow("question mark not two") << "?.avi*"
                                               << ""
                                               << "ab.avi" << false;
        QTest::newRow("star matches nothing") << "a*b"
                                              << ""
                                              << "ab" << true;
        QTest::newRow("whole name with star") << "a*b"
                                              << ""
                                              << "abc" << false;
        QTest::newRow("non-ASCII letters keep their case") << "\u00c9t\u00e9"
                                                           << ""
                                                           << "\u00e9t\u00e9.avi" << false;
        QTest::newRow("non-ASCII letters match themselves") << "\u00e9t\u00e9"
                                                            << ""
                                                            << "x\u00e9t\u00e9.avi" << true;
        QTest::newRow("mask with dot literal") << "*.avi"
                                               << ""
                                               << "aviXavi" << false;
        QTest::newRow("semicolon-split masks trimmed") << "  *.mkv  ;  *.avi "
                                                       << ""
                                                       << "a.avi" << true;
    }
    void masks() {
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const MaskSet set(LibraryPaths::SplitMaskItems(include), LibraryPaths::SplitMaskItems(exclude));
        QCOMPARE(set.accepts(name), accepted);
        // The same through a real scan of a folder holding that one file.
        QTemporaryDir dir;
        QVERIFY(WriteFile(nat(dir.path() + "/" + name)));
        const TFileTypeList found = ScanFolders({dir.path()}, false, LibraryPaths::SplitMaskItems(include),
                                                LibraryPaths::SplitMaskItems(exclude));
        QCOMPARE(found.size(), accepted ? 1 : 0);
    }

    void maskTextRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("scanItems");
        QTest::newRow("default") << LibraryPaths::DefaultVideoExtensions()
                                 << QStringList{"*.avi", "*.mpg",  "*.mpeg", "*.wmv", "*.flv",
                                                "*.mp4", "*.mkv",  "*.webm", "*.mov", "*.m4v",
                                                "*.ts",  "*.m2ts", "*.mts",  "*.m2v", "*.3gp",
                                                "*.ogv", "*.vob",  "*.asf",  "*.divx"};
        QTest::newRow("trailing ;") << "*.avi;" << QStringList{"*.avi"};
        QTest::newRow("middle empty") << "*.avi;;*.mpg" << QStringList{"*.avi", "", "*.mpg"};
        QTest::newRow("only ;") << ";" << QStringList{};
        QTest::newRow("blank") << "   " << QStringList{};
    }
    void maskTextRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QStringList, scanItems);
        const QStringList items = LibraryPaths::SplitMaskItems(text);
        QCOMPARE(LibraryPaths::MaskItemsForScan(items), scanItems);
        // What the editor writes back reads as the same list.
        QCOMPARE(LibraryPaths::SplitMaskItems(LibraryPaths::JoinMaskItems(items)), items);
    }

    // Links, a loop, a FIFO, a sparse 5 GiB file, a name that is not UTF-8: only regular
    // files are listed, each once, with 64-bit sizes; the walk is depth first.
    void hostileTree() {
        QTemporaryDir tmp;
        const QByteArray root = nat(tmp.path()) + "/lib";
        const RemoveTreeLater cleanup(root); // QDir cannot remove a name that is not UTF-8
        QVERIFY(WriteFile(root + "/a.avi", "aaaa"));
        QVERIFY(WriteFile(root + "/sub/b.avi"));
        QVERIFY(WriteFile(root + "/sub/deeper/c.avi"));
        QVERIFY(WriteFile(root + "/sub2/d.avi"));
        QVERIFY(WriteFile(root + "/notes.txt"));
        QVERIFY(MakeSymlink(root, root + "/sub/loop"));              // folder link back to the root
        QVERIFY(MakeSymlink(root + "/sub2", root + "/linkdir.avi")); // folder link whose name matches
        QVERIFY(MakeSymlink(root + "/missing.avi", root + "/dangling.avi"));
        QVERIFY(MakeSymlink(root + "/a.avi", root + "/sub2/alias.avi")); // link to a file: listed
        QVERIFY(MakeFifo(root + "/pipe.avi"));
        QVERIFY(MakeSparse(root + "/big.avi", 5LL * 1024 * 1024 * 1024));
        QVERIFY(WriteFile(root + "/caf\xE9.avi", "latin-1 name"));
        const QString rootText = QFile::decodeName(root);

        const TFileTypeList found = ScanFolders({rootText}, true, {"*.avi"}, {});
        const QStringList names = relative(rootText, found);
        QCOMPARE(names.size(), 7);
        QVERIFY(names.contains("a.avi"));
        QVERIFY(names.contains("big.avi"));
        QVERIFY(names.contains("sub/b.avi"));
        QVERIFY(names.contains("sub/deeper/c.avi"));
        QVERIFY(names.contains("sub2/d.avi"));
        QVERIFY(names.contains("sub2/alias.avi"));
        QVERIFY(!names.contains("dangling.avi") && !names.contains("pipe.avi") &&
                !names.contains("linkdir.avi"));

        qint64 bigSize = -1;
        bool latin1Found = false;
        int indexOfA = -1, indexOfB = -1, indexOfC = -1;
        for (int i = 0; i < found.size(); ++i) {
            const TFileType& f = found[i];
            QVERIFY(f.Path.endsWith('/'));
            QVERIFY(f.CheckSumK.isEmpty());
            if (f.FileName == "big.avi") bigSize = f.Size;
            if (f.FileName == "a.avi") indexOfA = i;
            if (f.FileName == "b.avi") indexOfB = i;
            if (f.FileName == "c.avi") indexOfC = i;
            if (f.NativePath == root + "/caf\xE9.avi") {
                latin1Found = true;
                struct stat st;
                QCOMPARE(::stat(f.NativePath.constData(), &st), 0); // the bytes reach the file
                QCOMPARE(f.Size, qint64(12));
            }
        }
        QCOMPARE(bigSize, 5LL * 1024 * 1024 * 1024);
        QVERIFY(latin1Found);
        // Files of a folder come before those of its subfolders.
        QVERIFY(indexOfA < indexOfB && indexOfB < indexOfC);

        // Without recursion only the top folder's files.
        QCOMPARE(relative(rootText, ScanFolders({rootText}, false, {"*.avi"}, {})).size(), 3);
    }

    void dates() {
        QTemporaryDir tmp;
        const QByteArray file = nat(tmp.path()) + "/d.avi";
        QVERIFY(WriteFile(file));
        const qint64 when = 1700000000; // 2023-11-14 22:13:20 UTC
        QVERIFY(SetMTime(file, when));
        const TFileTypeList found = ScanFolders({tmp.path()}, false, {}, {});
        QCOMPARE(found.size(), 1);
        const QDateTime local = QDateTime::fromSecsSinceEpoch(when).toLocalTime();
        const double expected =
            QDate(1899, 12, 30).daysTo(local.date()) + local.time().msecsSinceStartOfDay() / 86400000.0;
        QVERIFY(qAbs(found[0].DateM - expected) < 1e-6);

        // Outside 1800 to 3000 the date is 0; before 1899-12-30 the day part counts down.
        QCOMPARE(ScanTime::UnixToDateM(-11644473600LL, 0), 0.0);                // 1601-01-01
        QCOMPARE(ScanTime::UnixToDateM(32535216000LL + 86400LL * 400, 0), 0.0); // year 3001
        const qint64 base = -2209161600LL;                                      // 1899-12-30 00:00
        QCOMPARE(ScanTime::UnixToDateM(base, 0), 0.0);
        QCOMPARE(ScanTime::UnixToDateM(base + 86400 + 21600, 500000000), 1.25 + 0.5 / 86400);
        QCOMPARE(ScanTime::UnixToDateM(base - 86400 / 2, 0), -1.5);  // 1899-12-29 12:00
        QCOMPARE(ScanTime::UnixToDateM(-5364662400LL, 0), -36522.0); // 1800-01-01 still counts
    }

    // The scan's cached offset from UTC gives exactly what the full conversion gives, also
    // across changes of the offset (summer time, a 30-minute change, one in the middle of a
    // quarter hour, a 45-minute zone) and at the ends of the range.
    void cachedLocalDaysMatchTheFullConversion() {
        const QByteArray saved = qgetenv("TZ");
        const struct {
            const char* zone;
            qint64 around; // a change of offset in that zone
        } zones[] = {
            {"Europe/Berlin", 1711846800},       // 2024-03-31 01:00 UTC, to summer time
            {"Europe/Berlin", 1729990800},       // 2024-10-27 01:00 UTC, back
            {"Australia/Lord_Howe", 1712417400}, // 2024-04-06 15:30 UTC, a 30-minute change
            {"Africa/Monrovia", 63593070},       // 1972-01-07 00:44:30 UTC, -00:44:30 to 0
            {"Asia/Kathmandu", 1700000000},      // +05:45, no change
            {"UTC", 1700000000},
        };
        for (const auto& z : zones) {
            qputenv("TZ", z.zone);
            tzset();
            ScanTime::LocalDays cached;
            // Steps that are no divisor of a quarter hour, in both directions through the change.
            for (qint64 t = z.around - 7200; t <= z.around + 7200; t += 61) {
                const qint64 ns = (t % 7) * 123456789;
                QVERIFY2(cached(t, ns) == ScanTime::UnixToDateM(t, ns), z.zone);
            }
            for (qint64 t = z.around + 7200; t >= z.around - 7200; t -= 97)
                QVERIFY2(cached(t, 0) == ScanTime::UnixToDateM(t, 0), z.zone);
            for (const qint64 t : {qint64(0), qint64(-1), -2209161600LL, -2209161600LL - 43200, -11644473600LL,
                                   32535216000LL + 86400LL * 400, 32503680000LL - 1})
                QVERIFY2(cached(t, 5) == ScanTime::UnixToDateM(t, 5), qPrintable(QString::number(t)));
        }
        qputenv("TZ", saved);
        tzset();
    }

    // A folder whose name holds ";" or "|" is one folder, never a list.
    void separatorsInFolderNames() {
        QTemporaryDir tmp;
        const QString odd = tmp.path() + "/a;b|c v";
        QVERIFY(WriteFile(nat(odd + "/x.avi")));
        QVERIFY(WriteFile(nat(tmp.path() + "/a/y.avi")));
        LibraryPathRow row{odd + "/", {"*.avi"}, {}, true};
        const TFileTypeList found = LibraryScan::ScanLibraryRows({row});
        QCOMPARE(fullNames(found), QStringList{odd + "/x.avi"});
        // And through the settings rows.
        const ListViewRow stored = LibraryPaths::ToListViewRow(row);
        QCOMPARE(LibraryPaths::FromListViewRow(stored, "*.mkv"), row);
    }

    void folderLists_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("inner first, recursive: inner dropped")
            << QStringList{"V/Sub", "V"} << true << QStringList{"V/Sub/s.avi", "V/Trash/t.avi", "V/v.avi"};
        QTest::newRow("inner first, flat: both walked")
            << QStringList{"V/Sub", "V"} << false << QStringList{"V/Sub/s.avi", "V/v.avi"};
        QTest::newRow("outer first, recursive: found twice")
            << QStringList{"V", "V/Sub"} << true
            << QStringList{"V/Sub/s.avi", "V/Sub/s.avi", "V/Trash/t.avi", "V/v.avi"};
        QTest::newRow("equal folders once") << QStringList{"V", "V/"} << false << QStringList{"V/v.avi"};
        QTest::newRow("excluded folder")
            << QStringList{"V", "-V/Trash"} << true << QStringList{"V/Sub/s.avi", "V/v.avi"};
        QTest::newRow("missing folder") << QStringList{"nothing here"} << true << QStringList{};
    }
    void folderLists() {
        QFETCH(QStringList, paths);
        QFETCH(bool, recursive);
        QFETCH(QStringList, expected);
        QTemporaryDir tmp;
        const QString r = tmp.path() + "/";
        QVERIFY(WriteFile(nat(r + "V/v.avi")));
        QVERIFY(WriteFile(nat(r + "V/Sub/s.avi")));
        QVERIFY(WriteFile(nat(r + "V/Trash/t.avi")));
        QStringList absolute;
        for (const QString& p : paths)
            absolute << (p.startsWith('-') ? "-" + r + p.mid(1) : r + p);
        QCOMPARE(relative(r, ScanFolders(absolute, recursive, {"*.avi"}, {})), expected);
    }

    // Walking subfolders on several threads gives the same files in the same order.
    void parallelWalkKeepsOrder() {
        QTemporaryDir tmp;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 5; ++b)
                for (int f = 0; f < 3; ++f)
                    QVERIFY(WriteFile(nat(tmp.path() + QString("/d%1/e%2/f%3.avi").arg(a).arg(b).arg(f))));
        QVERIFY(WriteFile(nat(tmp.path() + "/top.avi")));
        const QStringList one = fullNames(ScanFolders({tmp.path()}, true, {"*.avi"}, {}));
        QCOMPARE(one.size(), 61);
        QCOMPARE(fullNames(ScanFolders({tmp.path()}, true, {"*.avi"}, {}, {}, nullptr, true)), one);
    }

    void abortAndCallback() {
        QTemporaryDir tmp;
        for (int i = 0; i < 5; ++i)
            QVERIFY(WriteFile(nat(tmp.path() + QString("/f%1/x.avi").arg(i))));
        QStringList entered;
        std::atomic_bool abort{false};
        const TFileTypeList found = ScanFolders(
            {tmp.path()}, true, {}, {},
            [&](const QString& folder) {
                entered << folder;
                if (entered.size() == 3) abort = true;
            },
            &abort);
        QCOMPARE(entered.size(), 3);
        QCOMPARE(entered.first(), tmp.path() + "/");
        QCOMPARE(found.size(), 1); // the first subfolder's file; the third folder is not listed
        abort = true;
        QVERIFY(ScanFolders({tmp.path()}, true, {}, {}, {}, &abort).isEmpty());
    }

    // The library scan: defaults for an empty include list, no frames or lock files, no
    // empty files; overlapping rows.
    void libraryScan() {
        QTemporaryDir tmp;
        const QString r = tmp.path() + "/";
        QVERIFY(WriteFile(nat(r + "V/clip.avi")));
        QVERIFY(WriteFile(nat(r + "V/clip.png.avi")));
        QVERIFY(WriteFile(nat(r + "V/clip.lock.mpg")));
        QVERIFY(WriteFile(nat(r + "V/empty.avi"), ""));
        QVERIFY(WriteFile(nat(r + "V/doc.txt")));
        QVERIFY(WriteFile(nat(r + "V/Sub/inner.avi")));
        QVERIFY(WriteFile(nat(r + "V/Sub/inner.srt")));

        LibraryPathRow outer{r + "V/", {}, {}, true};
        // What is left out by name is logged.
        for (const char* name : {"clip.png.avi", "clip.lock.mpg"})
            QTest::ignoreMessage(QtInfoMsg,
                                 qPrintable("Left out, a frame picture or lock file: " + r + "V/" + name));
        QCOMPARE(relative(r, LibraryScan::ScanLibraryRows({outer})),
                 (QStringList{"V/Sub/inner.avi", "V/clip.avi"}));
        // ScanFolders itself lists what the library scan leaves out.
        QCOMPARE(ScanFolders({r + "V"}, false,
                             LibraryPaths::SplitMaskList(LibraryPaths::DefaultVideoExtensions()), {})
                     .size(),
                 4);

        // An inner row with the same masks is walked by the recursive outer row already.
        LibraryPathRow inner{r + "V/Sub/", {}, {}, false};
        QCOMPARE(LibraryScan::RowsToWalk({inner, outer}), QList<LibraryPathRow>{outer});
        QCOMPARE(LibraryScan::ScanLibraryRows({inner, outer}).size(), 2);
        // A flat outer row does not reach into the inner folder: both are walked.
        LibraryPathRow flatOuter = outer;
        flatOuter.recursive = false;
        QCOMPARE(relative(r, LibraryScan::ScanLibraryRows({inner, flatOuter})),
                 (QStringList{"V/Sub/inner.avi", "V/clip.avi"}));
        // Other masks on the inner row: its own files must not be lost.
        LibraryPathRow srt{r + "V/Sub/", {"*.srt"}, {}, false};
        QCOMPARE(relative(r, LibraryScan::ScanLibraryRows({srt, outer})),
                 (QStringList{"V/Sub/inner.avi", "V/Sub/inner.srt", "V/clip.avi"}));
        // Two identical rows are one walk.
        QCOMPARE(LibraryScan::ScanLibraryRows({outer, outer}).size(), 2);

        // Invalid rows stop the scan in the worker with the start-up message.
        LibraryPathRow bad = outer;
        bad.valid = false;
        LibraryScanWorker worker({outer, bad});
        QSignalSpy done(&worker, &LibraryScanWorker::finished);
        worker.start();
        QVERIFY(done.wait(10000));
        QCOMPARE(worker.errorMessage(), QString("Invalid entry in MonitorPaths"));
        QVERIFY(worker.takeResult().isEmpty());
    }

    // Coverage is decided on the real folders, and only where the outer walk really goes: a
    // row reached through a linked folder inside a recursive row is walked itself (the outer
    // walk never enters links), and a row spelled with ".." is the folder it names.
    void coverageOnRealFolders() {
        QTemporaryDir tmp;
        const QString r = tmp.path() + "/";
        QVERIFY(WriteFile(nat(r + "V/clip.avi")));
        QVERIFY(WriteFile(nat(r + "V/Sub/inner.avi")));
        QVERIFY(WriteFile(nat(r + "Elsewhere/far.avi")));
        QVERIFY(QFile::link(r + "Elsewhere", r + "V/Link"));

        const LibraryPathRow outer{r + "V/", {}, {}, true};
        const LibraryPathRow linked{r + "V/Link/", {}, {}, true};
        QCOMPARE(LibraryScan::RowsToWalk({linked, outer}), (QList<LibraryPathRow>{linked, outer}));
        QCOMPARE(relative(r, LibraryScan::ScanLibraryRows({linked, outer})),
                 (QStringList{"V/Link/far.avi", "V/Sub/inner.avi", "V/clip.avi"}));
        // The folder list of a plain scan follows the same rule.
        QCOMPARE(relative(r, ScanFolders({r + "V/Link", r + "V"}, true, {"*.avi"}, {})),
                 (QStringList{"V/Link/far.avi", "V/Sub/inner.avi", "V/clip.avi"}));

        // "V/Sub/../" is V: it reaches V/Sub/, which is not walked twice.
        const LibraryPathRow dotted{r + "V/Sub/../", {}, {}, true};
        const LibraryPathRow sub{r + "V/Sub/", {}, {}, false};
        QCOMPARE(LibraryScan::RowsToWalk({sub, dotted}), QList<LibraryPathRow>{dotted});
        QCOMPARE(LibraryScan::ScanLibraryRows({sub, dotted}).size(), 2);
        QCOMPARE(relative(r, ScanFolders({r + "V/Sub/..", r + "V/"}, true, {"*.avi"}, {})),
                 (QStringList{"V/Sub/inner.avi", "V/clip.avi"}));
    }

    void workerResultAndCancel() {
        QTemporaryDir tmp;
        for (int i = 0; i < 20; ++i)
            QVERIFY(WriteFile(nat(tmp.path() + QString("/d%1/v.avi").arg(i))));
        LibraryPathRow row{tmp.path() + "/", {}, {}, true};
        {
            LibraryScanWorker worker({row});
            QSignalSpy done(&worker, &LibraryScanWorker::finished);
            worker.start();
            QVERIFY(done.wait(10000));
            QVERIFY(!worker.isRunning());
            QCOMPARE(worker.takeResult().size(), 20);
            QVERIFY(worker.progress().step().isEmpty());
        }
        {
            LibraryScanWorker worker({row});
            QSignalSpy done(&worker, &LibraryScanWorker::finished);
            worker.start();
            worker.requestCancel();
            QVERIFY(done.wait(10000));
            QVERIFY(worker.takeResult().isEmpty());
        }
    }

    void settingsRows() {
        ListViewRow stored{true, false, "/videos/", {"", "*tmp*", "v", "", ""}};
        const LibraryPathRow row = LibraryPaths::FromListViewRow(stored, "*.mkv; *.avi");
        QCOMPARE(row.folder, QString("/videos/"));
        QCOMPARE(row.includeMasks, (QStringList{"*.mkv", "*.avi"})); // blank include takes the default
        QCOMPARE(row.excludeMasks, QStringList{"*tmp*"});
        QVERIFY(row.recursive && row.valid);
        const ListViewRow back = LibraryPaths::ToListViewRow(row);
        QCOMPARE(back.subItems, (QStringList{"*.mkv; *.avi", "*tmp*", "v", "", ""}));

        // Two sub-items: kept as they were, but not scannable.
        const ListViewRow shortRow{false, false, "/old/", {"*.avi", ""}};
        const LibraryPathRow invalid = LibraryPaths::FromListViewRow(shortRow, "*.mkv");
        QVERIFY(!invalid.valid);
        QCOMPARE(LibraryPaths::ToListViewRow(invalid).subItems, shortRow.subItems);

        QList<LibraryPathRow> rows{row};
        QVERIFY(LibraryPaths::IsDirectoryInPathList(rows, "/videos"));
        QVERIFY(!LibraryPaths::IsDirectoryInPathList(rows, "/Videos/"));    // names compare exactly
        QVERIFY(!LibraryPaths::IsDirectoryInPathList(rows, "/videos/", 0)); // the edited row itself
    }
};

QTEST_GUILESS_MAIN(FolderScannerTest)
#include "folder_scanner_test.moc"
