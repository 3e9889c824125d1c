// lumivault-cli checksum and info.
#include <QTemporaryDir>
#include <QtTest>

#include "library/VideoChecksum.h"
#include "support/LibraryFixtures.h"
#include "support/TestSupport.h"

using namespace TestSupport;

class LibraryCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void checksumPrintsPathTabChecksum() {
        const QString a = dir_.filePath("Bob's clip [1] -x.avi");
        const QString b = dir_.filePath("-leading dash.mp4");
        QVERIFY(LibraryFixtures::WritePatternFile(a, 5000));
        QVERIFY(LibraryFixtures::WritePatternFile(b, 150));
        QString out, err;
        QCOMPARE(RunProgram(CliPath(), {"checksum", a, "--", b}, &out, &err), 0);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], a + "\t" + QString::fromLatin1(ComputeVideoChecksum(a)));
        QCOMPARE(lines[1], b + "\t" + QString::fromLatin1(ComputeVideoChecksum(b)));
        QVERIFY(err.contains("Could only read 150 out of 1000"));
    }

    void checksumOfMissingFileFailsThatItem() {
        const QString a = dir_.filePath("ok.avi");
        QVERIFY(LibraryFixtures::WritePatternFile(a, 300));
        QString out, err;
        QCOMPARE(
            RunProgram(CliPath(), {"checksum", dir_.filePath("missing.avi"), a, dir_.path()}, &out, &err), 2);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], dir_.filePath("missing.avi") + "\t");
        QVERIFY(lines[1].startsWith(a + "\t             300 - "));
        QCOMPARE(lines[2], dir_.path() + "\t");
        QVERIFY(err.contains("missing.avi"));
        QCOMPARE(RunProgram(CliPath(), {"checksum"}), 1);
    }

    void infoCountsAFreshLibrary() {
        QString out, err;
        const QString settings = dir_.filePath("fresh");
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "info"}, &out, &err), 0);
        QCOMPARE(out, QString("files: 0\nvideos: 0\nuser frames: 0\nprocessed: 0\n"));
        QVERIFY(QFileInfo::exists(settings + "/Lumivault.db"));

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
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "info"}, &out, &err), 1);
        QVERIFY(err.contains("Could not initialize database (code#101). Program will now exit"));
        QCOMPARE(out, QString());
    }
};

QTEST_GUILESS_MAIN(LibraryCliTest)
#include "library_cli_test.moc"
