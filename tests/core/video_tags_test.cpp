// Tags of videos: the same-tag rule, the common tags of a selection, and tag changes over many
// videos written in one transaction through a real database file.
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "browse/VideoTags.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "support/BrowseFixtures.h"
#include "support/LibraryFixtures.h"

namespace {

// A library of n videos (one file each) whose rows are in a real database file.
struct TagWorld {
    QTemporaryDir dir;
    std::unique_ptr<LibraryDatabase> db;
    Library library;
    QList<TVideoFile*> files;

    explicit TagWorld(const QStringList& keywords) {
        const QString path = dir.filePath("Lumivault.db");
        LibraryDatabase::CreateIfMissing(path);
        db = std::make_unique<LibraryDatabase>(path);
        db->Open();
        db->connection().transaction();
        for (int i = 0; i < keywords.size(); ++i) {
            const QByteArray sum = LibraryFixtures::FakeChecksum(1000 + i, quint32(i + 1));
            QSqlQuery q(db->connection());
            q.prepare("INSERT INTO video_details (CheckSum, Title, keywords) VALUES (?, ?, ?)");
            q.addBindValue(QString::fromLatin1(sum));
            q.addBindValue(QStringLiteral("v%1").arg(i));
            q.addBindValue(keywords[i]);
            q.exec();
            auto entry = std::make_unique<TVideoEntry>();
            entry->VideoChecksumId = sum;
            entry->Keywords = keywords[i];
            library.AddVideoEntry(std::move(entry));
            files << library.AddVideoFile(QStringLiteral("v%1.mp4").arg(i), "/videos/", 1000 + i, 45000.5, sum, i + 1);
        }
        db->connection().commit();
        library.MatchFilesToVideos(*db);
    }
    // keywords column of every video_details row, by ID.
    QStringList rows() {
        QStringList out;
        QSqlQuery q(db->connection());
        q.exec("SELECT keywords FROM video_details ORDER BY ID");
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QStringList memory() const {
        QStringList out;
        for (const auto& e : library.videoEntriesAr())
            out << e->Keywords;
        return out;
    }
};

} // namespace

class VideoTagsTest : public QObject {
    Q_OBJECT
private slots:
    void sameTagRule_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("add");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("expected");
        QTest::newRow("add to empty") << "" << "holiday" << "" << "holiday";
        QTest::newRow("add appends with CR LF") << "a\r\nb" << "c" << "" << "a\r\nb\r\nc";
        QTest::newRow("add trims keywords and tag") << "a\r\n\r\n" << "  c  " << "" << "a\r\nc";
        QTest::newRow("Holiday on holiday: no change") << "holiday" << "Holiday" << "" << "holiday";
        QTest::newRow("blank around: same tag") << " holiday \r\nx" << "HOLIDAY" << "" << " holiday \r\nx";
        QTest::newRow("blank tag ignored") << "a" << "   " << "" << "a";
        QTest::newRow("non-ASCII letters keep case") << "été" << "ÉTÉ" << "" << "été\r\nÉTÉ";
        QTest::newRow("remove leaves CR LF after each") << "a\r\nb\r\nc" << "" << "B" << "a\r\nc\r\n";
        QTest::newRow("remove every copy, any case") << "x\nX\r\n x \ry" << "" << "x" << "y\r\n";
        QTest::newRow("remove absent: unchanged") << "a\nb" << "" << "z" << "a\nb";
        QTest::newRow("remove last tag") << "a" << "" << "a" << "";
    }
    void sameTagRule() {
        QFETCH(QString, keywords);
        QFETCH(QString, add);
        QFETCH(QString, remove);
        QFETCH(QString, expected);
        QString k = VideoTags::KeywordsWithTag(keywords, add);
        k = VideoTags::KeywordsWithoutTag(k, remove);
        QCOMPARE(k, expected);
    }

    // The panel's assigned list: tags every selected video has; copies of one video count once;
    // a file without a video is left out.
    void commonTags() {
        Library library;
        using BrowseFixtures::Add;
        TVideoFile* ab = Add(library, {.fileName = "ab.mp4", .keywords = "a\r\nb"});
        TVideoFile* bc = Add(library, {.fileName = "bc.mp4", .keywords = "B\r\nc\r\nb"});
        TVideoFile* none = Add(library, {.fileName = "none.mp4", .withVideo = false});
        TVideoFile* zb = Add(library, {.fileName = "zb.mp4", .keywords = " z \r\nb\r\nA"});
        BrowseFixtures::Match(library);
        QCOMPARE(VideoTags::CommonTags({ab, bc}), QStringList{"b"});
        QCOMPARE(VideoTags::CommonTags({ab, none}), (QStringList{"a", "b"}));
        QCOMPARE(VideoTags::CommonTags({ab, zb}), (QStringList{"a", "b"}));
        QCOMPARE(VideoTags::CommonTags({zb}), (QStringList{"A", "b", "z"}));
        QCOMPARE(VideoTags::CommonTags({none}), QStringList());
        QCOMPARE(VideoTags::CommonTags({}), QStringList());
    }

    // {a, b} and {b, c}: adding d gives {a, b, d} and {b, c, d}; applying nothing writes nothing.
    void applyToTwoVideos() {
        TagWorld w({"a\r\nb", "b\r\nc"});
        VideoTags::ChangeReport report;
        QVERIFY(VideoTags::ApplyChange(*w.db, w.files, {}, {}, &report));
        QVERIFY(report.changed.isEmpty());
        QVERIFY(VideoTags::ApplyChange(*w.db, w.files, {"b"}, {}, &report));
        QVERIFY(report.changed.isEmpty());
        QVERIFY(VideoTags::ApplyChange(*w.db, w.files, {"d"}, {}, &report));
        QCOMPARE(report.changed.size(), 2);
        QCOMPARE(w.rows(), (QStringList{"a\r\nb\r\nd", "b\r\nc\r\nd"}));
        QCOMPARE(w.memory(), w.rows());
        QVERIFY(VideoTags::ApplyChange(*w.db, w.files, {}, {"B"}, &report));
        QCOMPARE(w.rows(), (QStringList{"a\r\nd\r\n", "c\r\nd\r\n"}));
        QCOMPARE(w.memory(), w.rows());
    }

    // Values travel bound; every row of the video's checksum changes and no other row; a file
    // without a video, a file whose video has another checksum and a video without a row are
    // passed over with a message, and their records keep what they had.
    void writesExactlyTheVideosRows() {
        TagWorld w({"", "", ""});
        const QString sum0 = QString::fromLatin1(w.files[0]->ChecksumK);
        QSqlQuery q(w.db->connection());
        q.prepare("INSERT INTO video_details (CheckSum, Title, keywords) VALUES (?, 'twin', 'old')");
        q.addBindValue(sum0);
        QVERIFY(q.exec());
        QVERIFY(q.exec("DELETE FROM video_details WHERE Title = 'v2'"));
        TVideoFile* noVideo = w.library.AddVideoFile("orphan.mp4", "/videos/", 1, 45000.5, QByteArray(), 99);
        TVideoFile* wrongSum = w.library.AddVideoFile("wrong.mp4", "/videos/", 1, 45000.5, "other", 100);
        wrongSum->VideoEntryIdx = w.files[1]->VideoEntryIdx;

        const QString hostile = "x'); DROP TABLE video_details; --\"<b>";
        VideoTags::ChangeReport report;
        QVERIFY(VideoTags::ApplyChange(*w.db, {noVideo, wrongSum, w.files[0], w.files[2]}, {hostile}, {}, &report));
        QCOMPARE(report.changed.size(), 1);
        QCOMPARE(w.rows(), (QStringList{hostile, "", hostile}));
        QCOMPARE(w.memory(), (QStringList{hostile, "", ""}));
        QCOMPARE(report.messages.size(), 3);
        QVERIFY(report.messages[0].contains("orphan.mp4"));
        QVERIFY(report.messages[1].startsWith("videoEntry.VideoChecksumId <> checksum"));
        QVERIFY(report.messages[2].startsWith("Could not locate file with checksum = "));
    }

    // 1,000 selected videos while another connection holds the write lock: the change fails,
    // no row is written and no record changes.
    void refusedBatchWritesNothing() {
        QStringList keywords;
        for (int i = 0; i < 1000; ++i)
            keywords << QStringLiteral("t%1").arg(i % 7);
        TagWorld w(keywords);
        const QStringList rowsBefore = w.rows();
        QSqlQuery(w.db->connection()).exec("PRAGMA busy_timeout = 50");

        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "tags-locker");
            other.setDatabaseName(w.db->filePath());
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY2(lock.exec("BEGIN IMMEDIATE"), qPrintable(lock.lastError().text()));

            VideoTags::ChangeReport report;
            QVERIFY(!VideoTags::ApplyChange(*w.db, w.files, {"new"}, {"t3"}, &report));
            QVERIFY(!report.error.isEmpty());
            QVERIFY(report.changed.isEmpty());
            QCOMPARE(w.memory(), keywords);
            QVERIFY(lock.exec("ROLLBACK"));
            lock.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase("tags-locker");
        QCOMPARE(w.rows(), rowsBefore);

        // With the lock gone the same change goes through whole.
        VideoTags::ChangeReport report;
        QVERIFY(VideoTags::ApplyChange(*w.db, w.files, {"new"}, {"t3"}, &report));
        QCOMPARE(report.changed.size(), 1000);
        QCOMPARE(w.memory(), w.rows());
        QCOMPARE(w.rows()[3], QString("new\r\n"));
        QCOMPARE(w.rows()[4], QString("t4\r\nnew"));
    }

    // A statement failing in the middle of the batch (here the 600th row) takes back the 599
    // before it: all or nothing, on disk and in memory.
    void failureMidBatchRollsBack() {
        QStringList keywords;
        for (int i = 0; i < 1000; ++i)
            keywords << QString();
        TagWorld w(keywords);
        QSqlQuery q(w.db->connection());
        QVERIFY(q.exec("CREATE TRIGGER refuse BEFORE UPDATE OF keywords ON video_details"
                       " WHEN OLD.Title = 'v599' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        VideoTags::ChangeReport report;
        QVERIFY(!VideoTags::ApplyChange(*w.db, w.files, {"x"}, {}, &report));
        QVERIFY(report.error.contains("refused"));
        QCOMPARE(w.rows(), keywords);
        QCOMPARE(w.memory(), keywords);
    }
};

QTEST_GUILESS_MAIN(VideoTagsTest)
#include "video_tags_test.moc"
