// lumivault-cli paths, scan and frames.
#include <QTemporaryDir>
#include <QtTest>

#include "library/FrameFiles.h"
#include "scan/LibraryPath.h"
#include "support/ScanFixtures.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using ScanFixtures::WriteFile;

class ScanCliTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir tmp_;
    QString settings() const { return tmp_.path() + "/settings"; }
    // Runs the CLI binary with --settings-dir set to the temporary settings folder ahead of the
    // given arguments, so no run reads or writes settings outside tmp_; returns the exit code and
    // fills out and err with stdout and stderr when they are given.
    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        return RunProgram(CliPath(), QStringList{"--settings-dir", settings()} + args, out, err);
    }

private slots:
    void pathsAndScan() {
        const QString v = tmp_.path() + "/videos";
        // A folder name holding ';' and '|' checks that such characters pass unchanged through the
        // paths list and scan output.
        const QString odd = tmp_.path() + "/a;b|c";
        QVERIFY(WriteFile(QFile::encodeName(v + "/one.avi")));
        QVERIFY(WriteFile(QFile::encodeName(v + "/sub/two.MP4")));
        // None of these three may show up in the scan: two.avi.png ends in .png, empty.avi has
        // zero bytes, and notes.txt has no video extension.
        QVERIFY(WriteFile(QFile::encodeName(v + "/sub/two.avi.png")));
        QVERIFY(WriteFile(QFile::encodeName(v + "/empty.avi"), ""));
        QVERIFY(WriteFile(QFile::encodeName(v + "/notes.txt")));
        QVERIFY(WriteFile(QFile::encodeName(odd + "/three.mkv")));
        QVERIFY(WriteFile(QFile::encodeName(odd + "/sub/four.mkv")));
        QVERIFY(WriteFile(QFile::encodeName(odd + "/tmp.mkv")));

        QCOMPARE(cli({"paths", "add", v}), 0);
        // With only *.mkv included, "tmp" excluded and no recursion, the scan should list
        // three.mkv but neither sub/four.mkv nor tmp.mkv.
        QCOMPARE(cli({"paths", "add", odd, "--include", "*.mkv", "--exclude", "tmp", "--no-recursive"}), 0);
        QString err;
        // A trailing slash still names the same directory, so adding it again fails with exit code
        // 1.
        QCOMPARE(cli({"paths", "add", v + "/"}, nullptr, &err), 1);
        QVERIFY(err.contains("Directory is already in the list"));
        QCOMPARE(cli({"paths", "add", tmp_.path() + "/missing"}, nullptr, &err), 1);
        QVERIFY(err.contains("No such directory"));

        QString out;
        QCOMPARE(cli({"paths", "list"}, &out), 0);
        // Each row is folder with trailing slash, include patterns (the default extensions when
        // none were given), exclude, and recursive as 1 or 0, all separated by tabs.
        QCOMPARE(out,
                 v + "/\t" + LibraryPaths::DefaultVideoExtensions() + "\t\t1\n" + odd + "/\t*.mkv\ttmp\t0\n");

        QCOMPARE(cli({"scan"}, &out), 0);
        // Matching is case-insensitive (two.MP4), and results follow the order of the folders in
        // the list.
        QCOMPARE(out, v + "/one.avi\n" + v + "/sub/two.MP4\n" + odd + "/three.mkv\n");

        QCOMPARE(cli({"paths", "remove", v}), 0);
        QCOMPARE(cli({"paths", "list"}, &out), 0);
        QCOMPARE(out, odd + "/\t*.mkv\ttmp\t0\n");
        // Removing a folder that is no longer listed fails, and so does an unknown subcommand.
        QCOMPARE(cli({"paths", "remove", v}), 1);
        QCOMPARE(cli({"paths", "bogus"}), 1);
    }

    void framesByIndex() {
        const QString frames = settings() + "/zr_frames/";
        // The indices are written out of order, and each timestamp is index times 1000.
        // FrameSuffix(3, 3000) becomes "_003_p0,0003000.png", as the expected output shows.
        for (int i : {12, 3, 1000})
            QVERIFY(WriteFile(
                QFile::encodeName(frames + "cl/clip.avi" + FrameFiles::FrameSuffix(i, i * 1000LL))));
        // This frame starts with "clip.avi" but belongs to clip.avi.mp4, so it must not be listed
        // for clip.avi.
        QVERIFY(WriteFile(QFile::encodeName(frames + "cl/clip.avi.mp4" + FrameFiles::FrameSuffix(1, 0))));
        QString out;
        // Only the file name picks the frames; the folder part of the argument plays no part.
        QCOMPARE(cli({"frames", "/any/folder/clip.avi"}, &out), 0);
        QCOMPARE(out, frames + "cl/clip.avi_003_p0,0003000.png\n" + frames +
                          "cl/clip.avi_012_p0,0012000.png\n" + frames + "cl/clip.avi_1000_p0,1000000.png\n");
        // A video with no frames still exits 0, with empty output.
        QCOMPARE(cli({"frames", "nothing.avi"}, &out), 0);
        QVERIFY(out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ScanCliTest)
#include "scan_cli_test.moc"
