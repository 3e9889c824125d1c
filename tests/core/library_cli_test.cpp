// lumivault-cli checksum and info.
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "library/VideoChecksum.h"
#include "support/LibraryFixtures.h"
#include "support/TestSupport.h"

using namespace TestSupport;

// Runs the lumivault-cli program as a child process through RunProgram and checks its exit code,
// standard output and standard error for the checksum, info, dev-make-library and generate
// commands. Expected checksums come from ComputeVideoChecksum in the test process, so the command
// line must print exactly what that function returns. All cases share one temporary folder and
// keep apart by giving each its own file names or settings folder. The last case builds a library,
// damages its database through Qt's SQLite driver, and then checks that no command writes to it.
class LibraryCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void checksumPrintsPathTabChecksum() {
        // The quote, the brackets and ' -x' check that names reach the program as plain arguments,
        // without being split or read as options.
        const QString a = dir_.filePath("Bob's clip [1] -x.avi");
        const QString b = dir_.filePath("-leading dash.mp4");
        QVERIFY(LibraryFixtures::WritePatternFile(a, 5000));
        QVERIFY(LibraryFixtures::WritePatternFile(b, 150));
        QString out, err;
        // The '--' ends option parsing, so the path after it that begins with a dash is still
        // taken as a file; the run succeeds with exit code 0.
        QCOMPARE(RunProgram(CliPath(), {"checksum", a, "--", b}, &out, &err), 0);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], a + "\t" + QString::fromLatin1(ComputeVideoChecksum(a)));
        QCOMPARE(lines[1], b + "\t" + QString::fromLatin1(ComputeVideoChecksum(b)));
        // The 150-byte file is shorter than the checksum wants to read: a warning goes to stderr,
        // but its line is still printed and the exit code stays 0.
        QVERIFY(err.contains("Could only read 150 out of 1000"));
    }

    void checksumOfMissingFileFailsThatItem() {
        const QString a = dir_.filePath("ok.avi");
        QVERIFY(LibraryFixtures::WritePatternFile(a, 300));
        QString out, err;
        // The missing file and the folder both fail, yet every argument still gets its line in
        // order; a run where some item fails ends with exit code 2.
        QCOMPARE(
            RunProgram(CliPath(), {"checksum", dir_.filePath("missing.avi"), a, dir_.path()}, &out, &err), 2);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // A failed item prints its path, a tab and nothing after it.
        QCOMPARE(lines[0], dir_.filePath("missing.avi") + "\t");
        // For a 300-byte file the checksum text starts with the size right-aligned, then ' - '.
        QVERIFY(lines[1].startsWith(a + "\t             300 - "));
        QCOMPARE(lines[2], dir_.path() + "\t");
        QVERIFY(err.contains("missing.avi"));
        // With no path at all the command is a usage error, exit code 1.
        QCOMPARE(RunProgram(CliPath(), {"checksum"}), 1);
    }

    void infoCountsAFreshLibrary() {
        QString out, err;
        const QString settings = dir_.filePath("fresh");
        // The settings folder does not exist yet: info creates the database in it and reports four
        // zero counts.
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "info"}, &out, &err), 0);
        QCOMPARE(out, QString("files: 0\nvideos: 0\nuser frames: 0\nprocessed: 0\n"));
        QVERIFY(QFileInfo::exists(settings + "/Lumivault.db"));

        // Fills the fresh library with generated rows; the next info prints the counts these
        // options ask for, with 15 processed.
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "dev-make-library", "--files", "30",
                                        "--videos", "20", "--frames", "7"}),
                 0);
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "info"}, &out, &err), 0);
        QCOMPARE(out, QString("files: 30\nvideos: 20\nuser frames: 7\nprocessed: 15\n"));
        // The generator never adds to a library that has rows.
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "dev-make-library", "--files", "1"}), 1);
    }

    void infoRefusesWhatIsNotADatabase() {
        const QString settings = dir_.filePath("junk");
        QVERIFY(QDir().mkpath(settings));
        QFile f(settings + "/Lumivault.db");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a database at all, just some text to fill a page");
        f.close();
        QString out, err;
        // Text where the database should be is refused at start-up with code 101 and exit code 1,
        // and nothing reaches stdout.
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "info"}, &out, &err), 1);
        QVERIFY(err.contains("Could not initialize database (code#101). Program will now exit"));
        QCOMPARE(out, QString());
    }

    // A database that passes the start-up checks but cannot be loaded (a table gone, a page
    // of the video rows overwritten: "database disk image is malformed") is written by no
    // command: generate refuses it as info does, and the file keeps every byte.
    void unloadableLibraryIsNeverWritten_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("table missing") << "drop";
        QTest::newRow("malformed page") << "garbage";
    }
    void unloadableLibraryIsNeverWritten() {
        QFETCH(QString, damage);
        const QString settings = dir_.filePath("unloadable-" + damage);
        // Builds a normal library first, so the damage below is the only thing wrong with it.
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "dev-make-library", "--files", "30",
                                        "--videos", "20", "--frames", "7"}),
                 0);
        const QString video = dir_.filePath("in library " + damage + ".avi");
        // A real file whose row is inserted below, so generate finds it in the library.
        QVERIFY(LibraryFixtures::WritePatternFile(video, 5000));
        const QString dbPath = settings + "/Lumivault.db";
        // Read before any damage: the page size and the first page of the video_details table
        // locate the bytes to overwrite.
        qint64 pageSize = 0, rootPage = 0;
        {
            const QString name = "damage-" + damage;
            // A connection with its own name, so it can be removed below without touching Qt's
            // default connection.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(dbPath);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA page_size") && q.next());
            pageSize = q.value(0).toLongLong();
            QVERIFY(q.exec("SELECT rootpage FROM sqlite_master WHERE name = 'video_details'") && q.next());
            rootPage = q.value(0).toLongLong();
            QVERIFY(
                q.prepare("INSERT INTO video_files (Filename, Path, Size, CheckSum) VALUES (?, ?, 5000, ?)"));
            q.addBindValue(QFileInfo(video).fileName());
            q.addBindValue(dir_.path() + "/");
            q.addBindValue(QString::fromLatin1(ComputeVideoChecksum(video)));
            QVERIFY(q.exec());
            // Only the 'drop' case loses the table; the 'garbage' case damages the file after this
            // connection is closed.
            if (damage == "drop") QVERIFY(q.exec("DROP TABLE video_details"));
            q.finish();
            db.close();
        }
        // Called after the block, once db and q are destroyed, since Qt warns when a connection
        // still in use is removed.
        QSqlDatabase::removeDatabase("damage-" + damage);
        // An absent or empty write-ahead log means every change is in the main file, which the
        // page overwrite and the byte snapshot act on.
        QVERIFY(!QFileInfo::exists(dbPath + "-wal") || QFileInfo(dbPath + "-wal").size() == 0);
        if (damage == "garbage") {
            QFile f(dbPath);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // SQLite numbers pages from 1, so page N starts at byte (N - 1) * pageSize; with
            // 4096-byte pages, root page 3 starts at byte 8192.
            QVERIFY(f.seek((rootPage - 1) * pageSize));
            // The whole page is filled with one byte value, while the header and the schema stay
            // readable so the start-up checks still pass.
            QCOMPARE(f.write(QByteArray(pageSize, '\xA5')), pageSize);
            f.close();
        }
        // Reads the whole file, or gives an empty array if it cannot be opened; the isEmpty check
        // keeps two failed reads from comparing equal.
        const auto bytes = [&] {
            QFile f(dbPath);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        QVERIFY(!before.isEmpty());

        QString out, err;
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "info"}, &out, &err), 1);
        QVERIFY2(err.contains("The library could not be loaded"), qPrintable(err));
        // generate must fail and say why; afterwards the file is byte-for-byte unchanged, its log
        // still empty, and no PNG frame exists anywhere under the settings folder.
        QVERIFY(RunProgram(CliPath(), {"--settings-dir", settings, "generate", "--frames", "3", video}, &out,
                           &err) != 0);
        QVERIFY2(err.contains("The library was not loaded, so nothing is written to it"), qPrintable(err));
        QCOMPARE(bytes(), before);
        QVERIFY(!QFileInfo::exists(dbPath + "-wal") || QFileInfo(dbPath + "-wal").size() == 0);
        QDirIterator frames(settings, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!frames.hasNext());
    }
};

QTEST_GUILESS_MAIN(LibraryCliTest)
#include "library_cli_test.moc"
