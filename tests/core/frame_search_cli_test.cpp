// lumivault-cli frames search / frames random: what the two frame searches would show, the
// same order for the same --seed, and usage errors.
#include <QtTest>

#include <QImage>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "library/FrameFiles.h"
#include "library/LibraryDatabase.h"
#include "support/TestSupport.h"

using namespace TestSupport;

// All slots share one settings folder that initTestCase fills once, so each test's expected counts
// depend on those 50 records and 24 generated frames.
class FrameSearchCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Ends in "/" so folder names can be appended directly. Every run passes it as --settings-dir.
    QString settings_;

    // Runs "frames" with the given arguments and returns the standard output lines with empty
    // lines dropped. errOut always gets standard error.
    QStringList run(const QStringList& args, int expectedStatus = 0, QString* errOut = nullptr) {
        QString out, err;
        const int rc =
            RunProgram(CliPath(), QStringList{"--settings-dir", settings_, "frames"} + args, &out, &err);
        if (errOut) *errOut = err;
        if (rc != expectedStatus) qWarning() << "status" << rc << err;
        // A wrong exit status gives the single line "<status>", so any list comparison fails and
        // the warning shows the status and standard error.
        return rc == expectedStatus ? out.split('\n', Qt::SkipEmptyParts) : QStringList{"<status>"};
    }
    // The parent folders are created first because saving the picture does not create them.
    static bool writePng(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        return img.save(path, "PNG");
    }

private slots:
    void initTestCase() {
        settings_ = dir_.filePath("settings") + "/";
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings_, "info"}), 0);
        LibraryDatabase db(LibraryDatabase::PathIn(settings_), "frame-search-cli-test");
        QVERIFY(db.Open());
        QSqlQuery q(db.connection());
        QVERIFY(
            q.prepare("INSERT INTO video_snapshots (type, filename, position, date_added, comments, rating)"
                      " VALUES (?, ?, '', 45000, ?, 0)"));
        // Records 0 to 2 are marks with pictures in zr_videomarks and the rest are snapshots.
        // Records 0 to 3 say "cake", so a comment search finds 3 marks plus 1 snapshot. Every name
        // holds "party", so a file name search finds all 50.
        for (int i = 0; i < 50; ++i) {
            const QString name = QString("party %1.mp4").arg(i) + FrameFiles::FrameSuffix(i, 20'000'000);
            q.addBindValue(i < 3 ? "M" : "S");
            q.addBindValue(name);
            q.addBindValue(i < 4 ? "cake" : "music");
            QVERIFY(q.exec());
            QVERIFY(writePng((i < 3 ? settings_ + "zr_videomarks/" : settings_ + "zr_snapshots/") + name));
        }
        // Generated frames with names a shell would trip over.
        for (const QString& video : {QString("-a 'b'; c*.mp4"), QString("clip.avi"), QString("clip.avi.mp4")})
            for (int i = 0; i < 8; ++i)
                QVERIFY(writePng(settings_ + "zr_frames/" + FrameFiles::FrameBucket(video) + "/" + video +
                                 FrameFiles::FrameSuffix(i, i * 10'000'000LL)));
    }

    // An empty text matches all 50 records, yet only 11 distinct paths are shown, and the order
    // depends on the seed.
    void searchShowsCountPlusOne() {
        const QStringList all = run({"search", "--seed", "7", ""});
        QCOMPARE(all.size(), 11);
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 11);
        QCOMPARE(run({"search", "--seed", "7", ""}), all);
        QVERIFY(run({"search", "--seed", "8", ""}) != all);
        // With 50 matches and a count of 200, every match is shown.
        QCOMPARE(run({"search", "--count", "200", "--seed", "1", "PARTY"}).size(), 50);

        const QStringList cake = run({"search", "--mode", "comments", "--seed", "1", "cake"});
        QCOMPARE(cake.size(), 4);
        for (const QString& p : cake)
            QVERIFY(QFileInfo::exists(p));
        QCOMPARE(cake.filter("/zr_videomarks/").size(), 3);
        // "party" appears only in file names and "cake" only in comments, so the wrong mode finds
        // nothing.
        QCOMPARE(run({"search", "--mode", "comments", "party"}).size(), 0);
        QCOMPARE(run({"search", "--mode", "filename", "cake"}).size(), 0);
    }

    // Draws only from the 3 × 8 frames under zr_frames, never from snapshots or marks.
    void randomDrawsGeneratedFrames() {
        const QStringList all = run({"random", "--count", "200", "--seed", "3"});
        QCOMPARE(all.size(), 24);
        QVERIFY(
            all.contains(settings_ + "zr_frames/-a/-a 'b'; c*.mp4" + FrameFiles::FrameSuffix(2, 20'000'000)));
        QCOMPARE(run({"random", "--count", "200", "--seed", "3"}), all);
        QCOMPARE(run({"random", "--seed", "3"}).size(), 11);
        QCOMPARE(run({"random", "--count", "200", "clip.avi.mp4"}).size(), 8);
        // "clip.avi" occurs in both clip.avi and clip.avi.mp4, giving 8 + 8 frames.
        QCOMPARE(run({"random", "--count", "200", "clip.avi"}).size(), 16); // a mask: contained anywhere
        // No frame name holds a backslash, and the name containing "c*.mp4_" is not matched
        // either.
        QCOMPARE(run({"random", "--count", "200", "*c\\*.mp4_*"}).size(), 0);
        // The quotes and semicolon are ordinary characters, matching the 8 frames of the odd name.
        QCOMPARE(run({"random", "--count", "200", "*'b';*"}).size(), 8);
        // The "frames VIDEO" form is still there.
        QCOMPARE(run({"clip.avi"}).size(), 8);
    }

    // The rows show that a count of 9 or 201 and a non-numeric count are rejected, as are an
    // unknown mode, a negative seed and two texts.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("count too small") << QStringList{"search", "--count", "9", "x"};
        QTest::newRow("count too large") << QStringList{"random", "--count", "201"};
        QTest::newRow("count not a number") << QStringList{"random", "--count", "ten"};
        QTest::newRow("bad mode") << QStringList{"search", "--mode", "tags", "x"};
        QTest::newRow("bad seed") << QStringList{"random", "--seed", "-1"};
        QTest::newRow("two texts") << QStringList{"search", "a", "b"};
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QString err;
        // Exit 1 with nothing on standard output and a message on standard error.
        QCOMPARE(run(args, 1, &err), QStringList());
        QVERIFY(!err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FrameSearchCliTest)
#include "frame_search_cli_test.moc"
