// The library database open in this process while another process opens and closes it (the
// CLI beside the desktop program): writes made after that are still seen by everyone.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "library/LibraryDatabase.h"
#include "support/LibraryFixtures.h"
#include "support/TestSupport.h"

using namespace TestSupport;

class DatabaseSharingTest : public QObject {
    Q_OBJECT
private slots:
    // A second connection of this process opening the file must not take away the first one's
    // locks: without them the other process, closing last as it thinks, checkpoints and deletes
    // the write-ahead log, and every later write of this process goes into the deleted log.
    void writesSurviveAnotherProcess() {
        QTemporaryDir dir;
        const QString settings = dir.filePath("settings");
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "info"}), 0);
        const QString path = LibraryDatabase::PathIn(settings + "/");
        const QByteArray sum = LibraryFixtures::FakeChecksum(100, 1);

        LibraryDatabase first(path, "sharing-first");
        QVERIFY(first.Open());
        QVERIFY(LibraryFixtures::InsertFileRow(first, "a.mp4", "/v/", 100, sum));
        QVERIFY(LibraryFixtures::InsertVideoRow(first, sum, "before"));
        LibraryDatabase second(path, "sharing-second"); // the player's or the loader's connection
        QVERIFY(second.Open());

        QString out, err;
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "list"}, &out, &err), 0);
        QVERIFY(first.Exec("UPDATE video_details SET Title = 'after'"));

        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings, "details", "show", "a.mp4"}, &out, &err), 0);
        QVERIFY2(out.startsWith("Title\tafter\n"), qPrintable(out + err));
        QVERIFY(QFileInfo::exists(path + "-wal"));
    }
};

QTEST_GUILESS_MAIN(DatabaseSharingTest)
#include "database_sharing_test.moc"
