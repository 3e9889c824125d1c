// lumivault-cli list: the library view's rows after search, date range and sort.
#include <QtTest>

#include <QSqlQuery>
#include <QTemporaryDir>

#include "library/LibraryDatabase.h"
#include "support/LibraryFixtures.h"
#include "support/TestSupport.h"
#include "util/Formats.h"

using namespace TestSupport;

namespace {
// Day-count value for a date and minute, used to place files inside and outside the --from/--to
// range.
double Days(int y, int m, int d, int hh, int mm) {
    return Formats::DateTimeToDays(QDateTime(QDate(y, m, d), QTime(hh, mm)));
}
} // namespace

// Runs the command-line tool as a separate process against a database in a temporary settings
// folder, which initTestCase fills directly through SQL.
class ListCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString settings_;

    // Prepends the settings folder and the list command. A status other than the expected one
    // gives the single line "<status>", so the comparison fails instead of passing on empty
    // output.
    QStringList list(const QStringList& args, int expectedStatus = 0) {
        QString out, err;
        const int rc =
            RunProgram(CliPath(), QStringList{"--settings-dir", settings_, "list"} + args, &out, &err);
        if (rc != expectedStatus) qWarning() << "status" << rc << err;
        return rc == expectedStatus ? out.split('\n', Qt::SkipEmptyParts) : QStringList{"<status>"};
    }
    // Keeps the first tab-separated field of each line. The file name holding a tab is printed
    // with a blank, so it stays one field.
    static QStringList names(const QStringList& lines) {
        QStringList n;
        for (const QString& l : lines)
            n << l.section('\t', 0, 0);
        return n;
    }

private slots:
    void initTestCase() {
        settings_ = dir_.filePath("settings");
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings_, "info"}), 0);
        LibraryDatabase db(LibraryDatabase::PathIn(settings_ + "/"), "list-cli-test");
        QVERIFY(db.Open());
        using LibraryFixtures::FakeChecksum;
        using LibraryFixtures::InsertFileRow;
        using LibraryFixtures::InsertVideoRow;
        // "no video.mp4" has an empty checksum and gets no video row; the other four files each
        // get one.
        QVERIFY(InsertFileRow(db, "tom & jerry.mp4", "/v/", 100, FakeChecksum(100, 1), false,
                              Days(2020, 3, 1, 0, 5)));
        QVERIFY(InsertFileRow(db, "red car.mp4", "/v/", 800, FakeChecksum(800, 2), false,
                              Days(2020, 3, 31, 23, 0)));
        QVERIFY(InsertFileRow(db, "old car.avi", "/w/", 900, FakeChecksum(900, 3), false,
                              Days(2020, 4, 5, 9, 0)));
        QVERIFY(InsertFileRow(db, "no video.mp4", "/w/", 50, QByteArray(), false, Days(2020, 3, 10, 9, 0)));
        QVERIFY(InsertFileRow(db, "tab\tname.mp4", "/w/", 60, FakeChecksum(60, 4), false,
                              Days(2020, 2, 10, 9, 0)));
        for (auto [size, seed] : {std::pair{100, 1}, {800, 2}, {900, 3}, {60, 4}})
            QVERIFY(InsertVideoRow(db, FakeChecksum(size, quint32(seed)), "t"));
        // Only red car.mp4 gets keywords, URL, rating, dimensions and length, which
        // printsTheViewTexts checks field by field.
        QSqlQuery q(db.connection());
        QVERIFY(q.prepare("UPDATE video_details SET keywords = ?, URL = ?, rating = 4, VideoWidth = 640, "
                          "VideoHeight = 360, VideoLength = '00:01:05' WHERE CheckSum = ?"));
        q.addBindValue("fast, shiny");
        q.addBindValue("http://example.org/red");
        q.addBindValue(QString::fromLatin1(FakeChecksum(800, 2)));
        QVERIFY(q.exec());
    }

    // Default order is insertion order, and "no video.mp4" is left out because tags are on. Fields
    // are name, size, rating, dimensions, length, date, path, keywords, URL.
    void printsTheViewTexts() {
        const QStringList lines = list({});
        QCOMPARE(names(lines),
                 QStringList({"tom & jerry.mp4", "red car.mp4", "old car.avi", "tab name.mp4"}));
        QCOMPARE(lines[1], QString("red car.mp4\t800 b\t4\t640x360\t00:01:05\t2020-03-31 23:00:00\t/v/\t"
                                   "fast, shiny\thttp://example.org/red"));
    }

    void searchRangeAndSort_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("word") << QStringList{"--search", "car"} << QStringList{"red car.mp4", "old car.avi"};
        QTest::newRow("exclusion") << QStringList{"--search", "car -old"} << QStringList{"red car.mp4"};
        // "d car" matches inside "red car" and "old car".
        QTest::newRow("phrase") << QStringList{"--search", "\"d car\""}
                                << QStringList{"red car.mp4", "old car.avi"};
        QTest::newRow("tags searched") << QStringList{"--search", "shiny"} << QStringList{"red car.mp4"};
        QTest::newRow("tags not searched") << QStringList{"--search", "shiny", "--no-tags"} << QStringList{};
        QTest::newRow("no tags lists files without a video")
            << QStringList{"--no-tags", "--search", "video"} << QStringList{"no video.mp4"};
        // Both boundary files are kept: 00:05 on the first day and 23:00 on the last day.
        QTest::newRow("both ends of the range") << QStringList{"--from", "2020-03-01", "--to", "2020-03-31"}
                                                << QStringList{"tom & jerry.mp4", "red car.mp4"};
        // Size puts the biggest first: 900 before 800.
        QTest::newRow("sort by size")
            << QStringList{"--search", "car", "--sort", "Size"} << QStringList{"old car.avi", "red car.mp4"};
        QTest::newRow("sort reversed")
            << QStringList{"--sort", "Size", "--desc"}
            << QStringList{"tab name.mp4", "tom & jerry.mp4", "red car.mp4", "old car.avi"};
        // Only red car.mp4 has keywords; the rest stay in insertion order after it.
        QTest::newRow("tags, empty last both ways")
            << QStringList{"--sort", "Tags", "--desc"}
            << QStringList{"red car.mp4", "tom & jerry.mp4", "old car.avi", "tab name.mp4"};
    }
    void searchRangeAndSort() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        QCOMPARE(names(list(args)), expected);
    }

    // Each bad argument line must exit with status 1 and print nothing: an unknown column, month
    // 13, --desc without --sort, and an extra word.
    void usageErrors() {
        QCOMPARE(list({"--sort", "Bogus"}, 1), QStringList());
        QCOMPARE(list({"--from", "2020-13-01"}, 1), QStringList());
        QCOMPARE(list({"--desc"}, 1), QStringList());
        QCOMPARE(list({"extra"}, 1), QStringList());
    }
};

QTEST_GUILESS_MAIN(ListCliTest)
#include "list_cli_test.moc"
