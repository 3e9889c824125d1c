// lumivault-cli snapshot, marks, favorites and comment over a real settings folder, a real
// clip with a hostile name and real engines.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

// Each CLI call in the test slot reads and writes the same settings folder, so its steps depend on
// the order of the calls before them.
class UserFramesCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        settings_ = dir_.filePath("settings");
        // The clip name starts with a dash and holds a quote, a semicolon and glob characters, so
        // it checks that arguments reach the program verbatim.
        clip_ = dir_.filePath("-it's; *[a].mp4");
        QString error;
        // Runs once, before the test slot, so every step below works on this one clip.
        QVERIFY2(MediaFixtures::MakeNumberedClip(clip_, 84, 5, MediaFixtures::H264Encoder(5), {}, &error),
                 qPrintable(error));
    }

    void snapshotsMarksFavouritesComments() {
        QString out, err;
        // The button's name at 83.04 s, the exact picture (number 415 at 5 a second), full size.
        QCOMPARE(run({"snapshot", clip_, "83.04"}, &out, &err), 0);
        // The snapshot name is the clip name, "_000_p", then the position with a comma decimal and
        // seven fraction digits: 83.04 becomes "83,0400000".
        const QString name = "-it's; *[a].mp4_000_p83,0400000.png";
        QCOMPARE(out.trimmed(), settings_ + "/zr_snapshots/" + name);
        const QImage picture(out.trimmed());
        QCOMPARE(picture.size(), QSize(160, 120));
        QCOMPARE(MediaFixtures::ReadFrameNumber(picture), 415);
        QCOMPARE(run({"snapshot", clip_, "83.04"}, &out, &err), 2);
        QVERIFY2(err.contains("A snapshot at this position already exists"), qPrintable(err));
        QCOMPARE(run({"snapshot", clip_, "1e3"}, &out, &err), 1);
        QCOMPARE(run({"snapshot", "--engine", "vlc", dir_.filePath("missing.mp4"), "1"}, &out, &err), 2);
        // The failed calls above leave no file behind, so only the first snapshot exists.
        QCOMPARE(QDir(settings_ + "/zr_snapshots").entryList(QDir::Files).size(), 1);

        QCOMPARE(run({"marks", "add", clip_, "2.5", "--comment", "it's \"here\"; --"}, &out, &err), 0);
        QCOMPARE(run({"marks", "add", clip_, "2.5"}, &out, &err), 2);
        QVERIFY(err.contains("A video mark at this position already exists"));
        QCOMPARE(run({"marks", "list", clip_}, &out, &err), 0);
        // A listed mark is its name, its time as hh:mm:ss and its comment, all separated by tabs;
        // the quotes, semicolon and "--" in the comment come back unchanged.
        QCOMPARE(out, "-it's; *[a].mp4_000_p2,5000000.png\t00:00:02\tit's \"here\"; --\n");
        // Listing marks for another clip prints nothing.
        QCOMPARE(run({"marks", "list", "other.mp4"}, &out, &err), 0);
        QCOMPARE(out, QString());

        QCOMPARE(run({"favorites", "list"}, &out, &err), 0);
        QCOMPARE(out, "S\t" + name + "\t00:01:23~\t\n");
        // "--" ends the options, so the name with a leading dash is read as a name and not as an
        // option.
        QCOMPARE(run({"comment", "--", name, "tab\there"}, &out, &err), 0);
        QCOMPARE(run({"favorites", "list"}, &out, &err), 0);
        // The tab inside the comment comes back as a space, which keeps the tab-separated columns
        // intact.
        QCOMPARE(out, "S\t" + name + "\t00:01:23~\ttab here\n");
        // The mark's own comment, through its type.
        QCOMPARE(run({"comment", "--type", "M", "--", "-it's; *[a].mp4_000_p2,5000000.png", "new"}, &out, &err), 0);
        QCOMPARE(run({"marks", "list"}, &out, &err), 0);
        QVERIFY2(out.endsWith("\tnew\n"), qPrintable(out));

        // A generated frame becomes a favourite (its own copy) and can be removed again.
        const QString frame = dir_.filePath("clip.mp4_003_p4,0000000.png");
        QImage(4, 4, QImage::Format_RGB32).save(frame);
        QCOMPARE(run({"favorites", "add", frame}, &out, &err), 0);
        // Adding a favourite copies the frame into the snapshot folder.
        QVERIFY(QFileInfo(settings_ + "/zr_snapshots/clip.mp4_003_p4,0000000.png").isFile());
        QCOMPARE(run({"favorites", "add", frame}, &out, &err), 2);
        QVERIFY(err.contains("already in favorites list"));
        QCOMPARE(run({"favorites", "add", dir_.filePath("nothing_001_p1,0000000.png")}, &out, &err), 2);
        QCOMPARE(run({"favorites", "remove", "clip.mp4_003_p4,0000000.png"}, &out, &err), 0);
        QCOMPARE(run({"favorites", "remove", "clip.mp4_003_p4,0000000.png"}, &out, &err), 2);
        QCOMPARE(run({"favorites", "list"}, &out, &err), 0);
        // After the removal, the favourites list holds only the snapshot again.
        QCOMPARE(out.count('\n'), 1);
        QCOMPARE(run({"info"}, &out, &err), 0);
        // The snapshot and the mark remain, so the count of user frames is two.
        QVERIFY2(out.contains("user frames: 2"), qPrintable(out));
    }

private:
    int run(const QStringList& args, QString* out, QString* err) {
        // Prepending --settings-dir points every run at the temporary settings folder, not at any
        // real user settings.
        return TestSupport::RunProgram(TestSupport::CliPath(), QStringList{"--settings-dir", settings_} + args, out,
                                       err);
    }
    QTemporaryDir dir_;
    QString settings_;
    QString clip_;
};

QTEST_GUILESS_MAIN(UserFramesCliTest)
#include "user_frames_cli_test.moc"
