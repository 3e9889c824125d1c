// A video's details: reading the page's boxes (refusals name the box), and saving through a
// real database file that is read again as at the next start.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "browse/VideoDetailsFields.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "support/LibraryFixtures.h"

using VideoDetailsFields::Field;

class VideoDetailsTest : public QObject {
    Q_OBJECT
private slots:
    // Ratings are whole numbers from 0 to 10 after trimming blanks; Starred accepts 1 but not 2;
    // Year takes any text.
    void boxTexts_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("named"); // the box the refusal names
        QTest::newRow("rating 0: not rated") << int(Field::Rating) << "0" << true << "";
        QTest::newRow("rating 10") << int(Field::Rating) << "10" << true << "";
        QTest::newRow("rating with blanks") << int(Field::Rating) << " 7 " << true << "";
        QTest::newRow("rating 11") << int(Field::Rating) << "11" << false << "Video rating";
        QTest::newRow("rating -1") << int(Field::Rating) << "-1" << false << "Video rating";
        QTest::newRow("rating text") << int(Field::Rating) << "abc" << false << "Video rating";
        QTest::newRow("rating empty") << int(Field::Rating) << "" << false << "Video rating";
        QTest::newRow("rating 7.5") << int(Field::Rating) << "7.5" << false << "Video rating";
        QTest::newRow("width") << int(Field::VideoWidth) << "1920" << true << "";
        QTest::newRow("width text") << int(Field::VideoWidth) << "12px" << false << "Video width";
        QTest::newRow("height huge") << int(Field::VideoHeight) << "99999999999" << false << "Video height";
        QTest::newRow("starred 1") << int(Field::Starred) << "1" << true << "";
        QTest::newRow("starred 2") << int(Field::Starred) << "2" << false << "Starred";
        QTest::newRow("year is free text") << int(Field::Year) << "ca. 1990" << true << "";
    }
    void boxTexts() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, named);
        // The entry starts with known values so a refusal can be checked to change none of them.
        TVideoEntry e;
        e.Rating = 3;
        e.VideoWidth = 640;
        e.VideoHeight = 480;
        QString error;
        QCOMPARE(VideoDetailsFields::SetText(e, Field(field), text, &error), accepted);
        if (accepted) {
            // Accepted text reads back as its trimmed form: " 7 " shows as "7".
            QCOMPARE(VideoDetailsFields::Text(e, Field(field)), text.trimmed());
        } else {
            // A refusal starts with the box's name and a colon and says nothing was saved.
            QVERIFY2(error.startsWith(named + ":"), qPrintable(error));
            QVERIFY(error.contains("Nothing was saved"));
            QCOMPARE(e.Rating, 3);
            QCOMPARE(e.VideoWidth, 640);
            QCOMPARE(e.VideoHeight, 480);
        }
    }

    void columnsByName() {
        // FindByColumn ignores letter case; the checksum column is not an editable field, and text
        // with SQL after a name matches nothing.
        QCOMPARE(VideoDetailsFields::All().size(), 12);
        QCOMPARE(VideoDetailsFields::FindByColumn("RATING")->field, Field::Rating);
        QCOMPARE(VideoDetailsFields::FindByColumn("url")->field, Field::Url);
        QVERIFY(!VideoDetailsFields::FindByColumn("CheckSum"));
        QVERIFY(!VideoDetailsFields::FindByColumn("rating; --"));
    }

    // Every field with hostile text, saved, then read by a fresh load of the file: the video's
    // first row holds them, its twin row and the other video's row are untouched.
    void roundTripThroughRestart() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Lumivault.db");
        QVERIFY(LibraryDatabase::CreateIfMissing(path));
        const QByteArray sumA = LibraryFixtures::FakeChecksum(100, 1);
        const QByteArray sumB = LibraryFixtures::FakeChecksum(200, 2);
        {
            LibraryDatabase db(path);
            QVERIFY(db.Open());
            // Two videos, each with a file row and a details row, keyed by checksum.
            QVERIFY(LibraryFixtures::InsertFileRow(db, "a.mp4", "/v/", 100, sumA));
            QVERIFY(LibraryFixtures::InsertFileRow(db, "b.mp4", "/v/", 200, sumB));
            QVERIFY(LibraryFixtures::InsertVideoRow(db, sumA, "a"));
            QVERIFY(LibraryFixtures::InsertVideoRow(db, sumB, "b"));
        }
        TVideoEntry values;
        // The text holds quotes, SQL, HTML, accented and CJK letters and a CR LF line break, all
        // of which must come back unchanged.
        const QString hostile = "x'); DELETE FROM video_details; -- \"<b>&\" Été 東京\r\nline 2";
        {
            Library library;
            // The library is loaded from the file the same way as at start.
            LibrarySession::LoadOnWorkerThread(path, library);
            LibraryDatabase db(path);
            QVERIFY(db.Open());
            TVideoEntry* a = library.FindVideoEntryByChecksum(sumA);
            QVERIFY(a);
            // The edits go into a copy, so the record a still holds the old values until Save
            // succeeds.
            values = *a;
            QVERIFY(VideoDetailsFields::SetText(values, Field::Title, "T " + hostile));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Year, "1999"));
            QVERIFY(VideoDetailsFields::SetText(values, Field::VideoLength, "01:02:03"));
            QVERIFY(VideoDetailsFields::SetText(values, Field::VideoWidth, "1280"));
            QVERIFY(VideoDetailsFields::SetText(values, Field::VideoHeight, "720"));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Rating, "0"));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Starred, "1"));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Keywords, "k1\r\nk2"));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Summary, "S " + hostile));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Performers, "P " + hostile));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Html, "<p>" + hostile));
            QVERIFY(VideoDetailsFields::SetText(values, Field::Url, "https://x/?a=1&b='2'"));
            QString message;
            // After a successful save, the record in memory takes the saved values.
            QCOMPARE(VideoDetailsFields::Save(db, *a, values, &message), DbResult::Ok);
            QCOMPARE(a->Title, values.Title);
            // A second row of the same checksum, added later, is not the one written.
            QVERIFY(LibraryFixtures::InsertVideoRow(db, sumA, "twin"));
        }
        // The first block has closed its connection; a fresh library is loaded from the same file.
        Library library;
        LibrarySession::LoadOnWorkerThread(path, library);
        const TVideoEntry* a = library.FindVideoEntryByChecksum(sumA);
        const TVideoEntry* b = library.FindVideoEntryByChecksum(sumB);
        QVERIFY(a && b);
        for (const auto& info : VideoDetailsFields::All())
            QCOMPARE(VideoDetailsFields::Text(*a, info.field), VideoDetailsFields::Text(values, info.field));
        QCOMPARE(b->Title, QString("b"));
        // The other video's row keeps its title, a rating of 0 and no star.
        QCOMPARE(b->Rating, 0);
        QVERIFY(!b->Starred);
        LibraryDatabase db(path);
        QVERIFY(db.Open());
        qint64 twins = 0;
        // The twin row still has its own title and a NULL summary.
        QVERIFY(db.QueryInteger("SELECT count(*) FROM video_details WHERE Title = 'twin' AND summary IS NULL", {},
                                &twins));
        QCOMPARE(twins, 1);
    }

    // No row for the video: "Video not found in database", and the record keeps its values.
    void saveWithoutRowKeepsRecord() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Lumivault.db");
        QVERIFY(LibraryDatabase::CreateIfMissing(path));
        LibraryDatabase db(path);
        QVERIFY(db.Open());
        TVideoEntry entry;
        entry.VideoChecksumId = LibraryFixtures::FakeChecksum(5, 5);
        entry.Title = "kept";
        TVideoEntry values = entry;
        values.Title = "typed";
        QString message;
        // With no details row for the checksum, Save returns NotFound and the record keeps "kept",
        // not the typed value.
        QCOMPARE(VideoDetailsFields::Save(db, entry, values, &message), DbResult::NotFound);
        QCOMPARE(message, QString("Video not found in database"));
        QCOMPARE(entry.Title, QString("kept"));
    }
};

QTEST_GUILESS_MAIN(VideoDetailsTest)
#include "video_details_test.moc"
