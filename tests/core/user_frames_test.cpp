// User frames: snapshot and mark names, the record-after-complete-image rule, duplicates,
// favourites, the delete and comment panels' tables, and exact SQL rows touched, over a real
// database with hostile names; one snapshot through each real engine.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/UserFrameGrab.h"
#include "frames/engines/VideoEngine.h"
#include "library/FrameFiles.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/UserFrames.h"
#include "support/LibraryFixtures.h"
#include "support/MediaFixtures.h"

namespace {

// A library with its database and the two user-frame folders in a temporary folder.
struct World {
    QTemporaryDir dir;
    QString dbPath;
    std::unique_ptr<LibraryDatabase> db;
    // Declared before the store so the store can be built over it; members are destroyed in
    // reverse order, so the store and database go before the temporary folder is removed.
    Library library;
    std::unique_ptr<UserFrameStore> store;
    // One entry per change notice from the store, holding the kinds it reports; tests compare the
    // whole list, so a missing or extra notice fails them.
    QStringList changes;

    // The database file must exist and be open before the store is built over it; both frame
    // folders are given with a trailing slash.
    World() {
        dbPath = dir.filePath("Lumivault.db");
        LibraryDatabase::CreateIfMissing(dbPath);
        db = std::make_unique<LibraryDatabase>(dbPath);
        db->Open();
        store = std::make_unique<UserFrameStore>(library, *db, dir.filePath("zr_snapshots/"),
                                                 dir.filePath("zr_videomarks/"));
        store->addListener([this](const QString& types) { changes << types; });
    }
    // A record in the database and in memory, as the loader would have made it.
    void addRecord(QChar type, const QString& name, const QString& comment = QString()) {
        LibraryFixtures::AddSnapshotRecord(*db, library, type, name, comment);
    }
    // "type|filename|comments" of every row, by ID.
    QStringList rows() {
        return LibraryFixtures::SnapshotRows(*db);
    }
    // Records whose FileName is empty are skipped: a deleted record keeps its slot in memory with
    // an empty name, so this lists only the live ones, as "type|name".
    QStringList liveNames() {
        QStringList out;
        for (const auto& r : library.snapshotsAr())
            if (!r->FileName.isEmpty()) out << QString(r->SnapshotType) + "|" + r->FileName;
        return out;
    }
};

// A writer that writes a small complete PNG.
bool writePng(const QString& path, QString* error) {
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::green);
    if (img.save(path, "PNG")) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

// Makes a red 4×4 source frame and returns its path so a call can be used inline; a failed save is
// not checked here.
QString png(const QString& path) {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(path, "PNG");
    return path;
}

} // namespace

// Every slot that touches storage builds its own World, so no case sees another's rows, files or
// notices.
class UserFramesTest : public QObject {
    Q_OBJECT
private slots:
    void namesAndPositions_data();
    void namesAndPositions();
    void snapshotWritesFileThenRecordAndRefusesDuplicate();
    void failedWriteLeavesNeitherFileNorRow();
    void failedRowLeavesNoFile();
    void hostileVideoNamesStayInsideTheFolder();
    void marksAreSeparateFromSnapshots();
    void namesHoldingTheLineSeparator();
    void favourites();
    void deletePanelAndDelete_data();
    void deletePanelAndDelete();
    void commentPanel_data();
    void commentPanel();
    void commentCreatesThenUpdatesX();
    void listCommandsTouchExactRows();
    void readOnlyLibraryChangesNothing();
    void snapshotThroughEngines_data();
    void snapshotThroughEngines();
};

// Positions are counted in units of 10^-7 s: 83.04 s gives 830,400,000. The name is the video's
// file name, "_000_p", the seconds with a comma decimal mark and seven fraction digits, then
// ".png".
void UserFramesTest::namesAndPositions_data() {
    QTest::addColumn<QString>("video");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("name");
    QTest::newRow("83.04") << "/v/Holiday.avi" << 83.04 << qint64(830400000) << "Holiday.avi_000_p83,0400000.png";
    // A truncating conversion gives 80,399,999 here.
    QTest::newRow("8.04") << "Holiday.avi" << 8.04 << qint64(80400000) << "Holiday.avi_000_p8,0400000.png";
    // 10.033333335 × 10^7 is 100,333,333.35, which comes back as 100,333,333: the fraction of a
    // unit is dropped here, not carried up.
    QTest::newRow("one frame at 30 fps") << "a.mp4" << 10.033333335 << qint64(100333333)
                                         << "a.mp4_000_p10,0333333.png";
    QTest::newRow("zero") << "a.mp4" << 0.0 << qint64(0) << "a.mp4_000_p0,0000000.png";
    // A negative time gives position 0, not a negative count.
    QTest::newRow("negative is 0") << "a.mp4" << -0.5 << qint64(0) << "a.mp4_000_p0,0000000.png";
    // Only the last part of the path is kept, taken as it stands: the ".." is not resolved against
    // the folders before it.
    QTest::newRow("folder dropped") << "/x/../.." << 1.0 << qint64(10000000) << ".._000_p1,0000000.png";
    // A path ending in a slash has no file name, so no frame name is made and the parse-back check
    // below is skipped.
    QTest::newRow("no name") << "/x/" << 1.0 << qint64(10000000) << "";
}

// Converts seconds to units, builds the name, then parses the name back; the round trip must give
// the same units the name was built from.
void UserFramesTest::namesAndPositions() {
    QFETCH(QString, video);
    QFETCH(double, seconds);
    QFETCH(qint64, units);
    QFETCH(QString, name);
    QCOMPARE(UserFrameStore::PositionUnits(seconds), units);
    QCOMPARE(UserFrameStore::FrameNameFor(video, units), name);
    if (!name.isEmpty()) QCOMPARE(FrameFiles::ParseFrameFileName(name).position, units);
}

void UserFramesTest::snapshotWritesFileThenRecordAndRefusesDuplicate() {
    World w;
    const qint64 p = UserFrameStore::PositionUnits(83.04);
    QString seenDuringWrite;
    // The writer reports how many rows and live records exist while it runs.
    auto out = w.store->TakeSnapshot("/videos/Holiday.avi", p, [&](const QString& path, QString* e) {
        // No record exists while the picture is being written.
        seenDuringWrite = QString::number(w.rows().size()) + "/" + QString::number(w.liveNames().size());
        return writePng(path, e);
    });
    QVERIFY2(out.ok, qPrintable(out.message));
    // "0/0": neither the database row nor the record in memory exists until the picture has been
    // written in full.
    QCOMPARE(seenDuringWrite, QString("0/0"));
    // The file goes into the snapshot folder under the video's file name alone; the video's folder
    // is not part of it.
    QCOMPARE(out.path, w.dir.filePath("zr_snapshots/Holiday.avi_000_p83,0400000.png"));
    QVERIFY(!QImage(out.path).isNull());
    QCOMPARE(w.rows(), QStringList{"S|Holiday.avi_000_p83,0400000.png|"});
    QCOMPARE(w.liveNames(), QStringList{"S|Holiday.avi_000_p83,0400000.png"});
    QCOMPARE(w.changes, QStringList{"S"});

    bool wrote = false;
    // The same file name from another folder at the same position is a duplicate: it is refused
    // before the writer is called, so no file is touched.
    out = w.store->TakeSnapshot("/other/Holiday.avi", p, [&](const QString& path, QString* e) {
        wrote = true;
        return writePng(path, e);
    });
    QVERIFY(!out.ok);
    QCOMPARE(out.message, QString("A snapshot at this position already exists"));
    QVERIFY(!wrote);
    QCOMPARE(w.rows().size(), 1);

    // A favourite or comment of the same name blocks a snapshot too; 1/30 s later is free.
    out = w.store->TakeSnapshot("Holiday.avi", UserFrameStore::PositionUnits(83.04 + 0.033333335), writePng);
    QVERIFY2(out.ok, qPrintable(out.message));
    // An X record named for position 10,000,000 (1 s) makes a snapshot of the same video at 1 s a
    // duplicate.
    w.addRecord('X', "Holiday.avi_000_p1,0000000.png", "note");
    out = w.store->TakeSnapshot("Holiday.avi", 10000000, writePng);
    QCOMPARE(out.message, QString("A snapshot at this position already exists"));
}

void UserFramesTest::failedWriteLeavesNeitherFileNorRow() {
    World w;
    // The writer leaves half a file under the final name and fails.
    auto out = w.store->TakeSnapshot("clip.avi", 50000000, [](const QString& path, QString* e) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("\x89PNG half");
        *e = "The video ended before the picture arrived";
        return false;
    });
    QVERIFY(!out.ok);
    // The refusal is "Could not save the picture: " followed by the writer's own error text.
    QCOMPARE(out.message, QString("Could not save the picture: The video ended before the picture arrived"));
    // The partial file is removed, no record is added and no change notice is sent.
    QVERIFY(!QFileInfo::exists(out.path));
    QVERIFY(w.rows().isEmpty());
    QVERIFY(w.liveNames().isEmpty());
    QVERIFY(w.changes.isEmpty());
}

void UserFramesTest::failedRowLeavesNoFile() {
    World w;
    // With the table gone, the row insert fails after the picture has already been written.
    QSqlQuery(w.db->connection()).exec("DROP TABLE video_snapshots");
    // The writer succeeds here, so the only failure is the database row; the picture written for
    // it must be removed.
    auto out = w.store->AddVideoMark("clip.avi", 50000000, "00:00:05", "c", writePng);
    QVERIFY(!out.ok);
    QVERIFY(out.message.startsWith("Could not add the frame to the library: "));
    QVERIFY(!QFileInfo::exists(out.path));
    QVERIFY(w.liveNames().isEmpty());
}

void UserFramesTest::hostileVideoNamesStayInsideTheFolder() {
    World w;
    // Adds backslashes, slash look-alikes, names starting with a dot or a dash, a line break and a
    // private-use character to the shared hostile names.
    QStringList names = LibraryFixtures::HostileNames();
    names << "back\\slash.avi" << QString::fromUtf8("look\u2215alike\uFF0Fslash.avi") << "..avi" << "-x.avi"
          << "line\nbreak.avi" << QString(QChar(0xF7E9)) + "latin1.avi";
    const QString folder = QDir(w.dir.filePath("zr_snapshots")).absolutePath();
    // One position for all names, so every file name differs only in its video part.
    qint64 p = 10000000;
    for (const QString& n : names) {
        auto out = w.store->TakeSnapshot("/videos/" + n, p, writePng);
        QVERIFY2(out.ok, qPrintable(n + ": " + out.message));
        // Each file lands directly in the snapshot folder, compared as absolute paths, whatever
        // separators or dots the video name holds.
        QCOMPARE(QFileInfo(out.path).absolutePath(), folder);
        QVERIFY2(QFileInfo(out.path).isFile(), qPrintable(out.path));
        const QString name = w.library.snapshotsAr().back()->FileName;
        // The record name is the video's name followed by the frame suffix, kept character for
        // character with nothing escaped or removed.
        QCOMPARE(name, n + FrameFiles::FrameSuffix(0, p));
        QCOMPARE(FrameFiles::ParseFrameFileName(name).position, p);
        QVERIFY(w.rows().last().contains(name));
    }
    // QDir::Hidden counts names starting with a dot such as "..avi"; one file per name shows none
    // went elsewhere or overwrote another.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), names.size());
    QCOMPARE(w.rows().size(), names.size());
}

void UserFramesTest::marksAreSeparateFromSnapshots() {
    World w;
    // A snapshot at 2 s exists first; the mark at the same position is still accepted, since marks
    // have their own folder and kind.
    QVERIFY(w.store->TakeSnapshot("m.avi", 20000000, writePng).ok);
    // The comment holds a quote, a semicolon and two dashes; the row below shows it stored as
    // given.
    auto out = w.store->AddVideoMark("m.avi", 20000000, "00:00:02", "the 'start'; --", writePng);
    QVERIFY2(out.ok, qPrintable(out.message));
    QCOMPARE(out.path, w.dir.filePath("zr_videomarks/m.avi_000_p2,0000000.png"));
    // A second mark at the same position is refused even with other position text and comment.
    out = w.store->AddVideoMark("m.avi", 20000000, "x", "y", writePng);
    QCOMPARE(out.message, QString("A video mark at this position already exists"));
    QCOMPARE(w.rows(), (QStringList{"S|m.avi_000_p2,0000000.png|", "M|m.avi_000_p2,0000000.png|the 'start'; --"}));
    // The record's Position holds the text passed to AddVideoMark, not one built from the units.
    QCOMPARE(w.library.snapshotsAr().back()->Position, QString("00:00:02"));
}

void UserFramesTest::namesHoldingTheLineSeparator() {
    // A display line is "position comment --- name": a name holding " --- " must never be
    // read back as a line, or a duplicate slips through and a panel finds another frame.
    World w;
    // Cut at " --- ", the name snapshotted below would end in exactly this name, so a loose
    // reading would take this record as the duplicate.
    w.addRecord('S', "b.avi_000_p1,0000000.png", "other video");
    QVERIFY(w.store->TakeSnapshot("/v/a --- b.avi", 10000000, writePng).ok);
    auto out = w.store->TakeSnapshot("/v/a --- b.avi", 10000000, writePng);
    QCOMPARE(out.message, QString("A snapshot at this position already exists"));
    // Kind index 0 is S; the panel finds the new record, with its empty comment, not this one's
    // "other video".
    const auto panel = w.store->DeletePanel(w.dir.filePath("zr_snapshots/a --- b.avi_000_p1,0000000.png"));
    QVERIFY(panel.enabled[0]);
    QCOMPARE(panel.comment[0], QString());
    // Deleting the new snapshot leaves only the record that shares the name's tail.
    QVERIFY(w.store->DeleteFrame("a --- b.avi_000_p1,0000000.png", "S").ok);
    QCOMPARE(w.rows(), QStringList{"S|b.avi_000_p1,0000000.png|other video"});

    // The lists keep each row's record beside its line.
    w.addRecord('F', "x --- y.avi_000_p2,0000000.png", "a --- b");
    // Record 1 was deleted above and is skipped; 0 and 2 are the live S and F records.
    const std::vector<int> rows = w.store->ListRecords("FSX", "");
    QCOMPARE(rows, (std::vector<int>{0, 2}));
    // The line joins position text, comment and name with " --- ", so the separator appears three
    // times, yet the list still knows the line is record 2.
    QCOMPARE(w.store->ListLine(2), QString("00:00:02~ a --- b --- x --- y.avi_000_p2,0000000.png"));
    // The filter "other" matches only record 0, whose comment is "other video".
    QCOMPARE(w.store->ListRecords("FSX", "other"), std::vector<int>{0});
}

void UserFramesTest::favourites() {
    World w;
    // Source frames live in a folder of their own; a favourite is a copy of one.
    QDir().mkpath(w.dir.filePath("zr_frames/cl"));
    const QString frame = png(w.dir.filePath("zr_frames/cl/clip.avi_003_p3,0000000.png"));
    auto out = w.store->AddFavorite(frame);
    QVERIFY2(out.ok, qPrintable(out.message));
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The favourite is a byte-for-byte copy of the source, saved in the snapshot folder under the
    // same file name.
    QCOMPARE(bytes(out.path), bytes(frame));
    QVERIFY(QFileInfo(w.dir.filePath("zr_snapshots/clip.avi_003_p3,0000000.png")).isFile());
    QCOMPARE(w.rows(), QStringList{"F|clip.avi_003_p3,0000000.png|"});
    // Adding the same frame again is refused by file name, and no second row is written.
    QCOMPARE(w.store->AddFavorite(frame).message,
             QString("Frame clip.avi_003_p3,0000000.png already in favorites list"));

    // A frame with a comment record (X) counts as in the list; a missing source adds nothing.
    const QString other = png(w.dir.filePath("zr_frames/cl/clip.avi_004_p4,0000000.png"));
    w.addRecord('X', "clip.avi_004_p4,0000000.png", "c");
    QCOMPARE(w.store->AddFavorite(other).message, QString("Frame clip.avi_004_p4,0000000.png already in favorites list"));
    // A source that does not exist gives a "Source frame: " error; no file is created and the row
    // count stays at the F and X rows.
    out = w.store->AddFavorite(w.dir.filePath("zr_frames/cl/clip.avi_005_p5,0000000.png"));
    QVERIFY(!out.ok);
    QVERIFY(out.message.startsWith("Source frame: "));
    QVERIFY(!QFileInfo::exists(w.dir.filePath("zr_snapshots/clip.avi_005_p5,0000000.png")));
    QCOMPARE(w.rows().size(), 2);
    // A path ending in ".." names no frame and is refused.
    QVERIFY(!w.store->AddFavorite(w.dir.path() + "/..").ok);
}

void UserFramesTest::deletePanelAndDelete_data() {
    QTest::addColumn<QString>("types");   // records of the frame, in order
    QTest::addColumn<QString>("enabled"); // delete panel boxes enabled, S F M X
    QTest::addColumn<QString>("tick");    // boxes ticked for "Delete"
    QTest::addColumn<QString>("left");    // types left afterwards
    // Enabled boxes follow the kind order S F M X, not the order the records were added: "XM"
    // gives "MX" below.
    QTest::newRow("S and M, delete M") << "SM" << "SM" << "M" << "S";
    QTest::newRow("S and M, delete both") << "SM" << "SM" << "SM" << "";
    QTest::newRow("F") << "F" << "F" << "F" << "";
    QTest::newRow("X and M, delete X") << "XM" << "MX" << "X" << "M";
    QTest::newRow("nothing ticked") << "S" << "S" << "" << "S";
    // Ticking S with no records succeeds yet changes nothing: success here depends only on a box
    // being ticked.
    QTest::newRow("no records") << "" << "" << "S" << "";
}

void UserFramesTest::deletePanelAndDelete() {
    QFETCH(QString, types);
    QFETCH(QString, enabled);
    QFETCH(QString, tick);
    QFETCH(QString, left);
    World w;
    // The name holds a quote and SQL text, so a delete built by pasting it into SQL would fail or
    // take other rows.
    const QString name = "a'b; DROP TABLE x.avi_000_p1,0000000.png";
    for (QChar t : types)
        w.addRecord(t, name, QString("comment ") + t);
    // Neighbours that a loose delete would take: another letter case, another name.
    w.addRecord('S', "A'B; DROP TABLE X.AVI_000_p1,0000000.png");
    w.addRecord('M', "a'b; DROP TABLE x.avi_000_p2,0000000.png");
    // The frame's own records were added first, so every row after them is a neighbour.
    const QStringList neighbours = w.rows().mid(types.size());

    // The panel is given a full path in an unrelated folder and still finds the records, so only
    // the file name counts.
    const auto panel = w.store->DeletePanel("/some/folder/" + name);
    QString on;
    for (int k = 0; k < UserFrameStore::kKinds; ++k)
        if (panel.enabled[k]) {
            on += UserFrameStore::KindLetter(k);
            // Each enabled box carries the comment of the record of that kind.
            QCOMPARE(panel.comment[k], QString("comment ") + UserFrameStore::KindLetter(k));
        }
    QCOMPARE(on, enabled);

    const auto out = w.store->DeleteFrame(name, tick);
    // The delete succeeds exactly when at least one box is ticked.
    QCOMPARE(out.ok, !tick.isEmpty());
    if (tick.isEmpty()) QCOMPARE(out.message, QString("Select the frame you want to delete"));
    QString leftRows;
    for (const QString& r : w.rows())
        if (r.section('|', 1, 1) == name) leftRows += r.at(0);
    QCOMPARE(leftRows, left);
    QString leftLive;
    for (const QString& r : w.liveNames())
        if (r.section('|', 1) == name) leftLive += r.at(0);
    QCOMPARE(leftLive, left);
    // Rows stay in ID order, so the frame's remaining rows come first and the rest must equal the
    // neighbours unchanged.
    QCOMPARE(w.rows().mid(left.size()), neighbours);
}

void UserFramesTest::commentPanel_data() {
    QTest::addColumn<QString>("types");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<int>("unknown");
    // "checked" is the kind selected when the panel opens; "unknown" is how many records had a
    // type the panel does not know.
    QTest::newRow("S and M: S, M, not X") << "SM" << "SM" << "S" << 0;
    QTest::newRow("F") << "F" << "F" << "F" << 0;
    // A mark alone also offers X, so a comment can be added without changing the mark.
    QTest::newRow("M alone offers X") << "M" << "MX" << "M" << 0;
    QTest::newRow("no record: X") << "" << "X" << "X" << 0;
    QTest::newRow("X") << "X" << "X" << "X" << 0;
    // With S and X records present, X is not offered and S is selected.
    QTest::newRow("S and X: X not offered") << "SX" << "S" << "S" << 0;
    // An unknown type gives no box but one message, and X is offered as for a frame with no
    // record.
    QTest::newRow("unknown type") << "Q" << "X" << "X" << 1;
}

void UserFramesTest::commentPanel() {
    QFETCH(QString, types);
    QFETCH(QString, enabled);
    QFETCH(QString, checked);
    QFETCH(int, unknown);
    World w;
    const QString name = "v.avi_007_p7,0000000.png";
    for (QChar t : types)
        w.addRecord(t, name, QString("about ") + t);
    const auto panel = w.store->CommentPanel(name);
    QString on;
    for (int k = 0; k < UserFrameStore::kKinds; ++k)
        if (panel.enabled[k]) on += UserFrameStore::KindLetter(k);
    QCOMPARE(on, enabled);
    // panel.checked is a kind index; KindLetter turns it into the letter the data row gives.
    QCOMPARE(QString(UserFrameStore::KindLetter(panel.checked)), checked);
    // Only a kind that has a record shows its comment; X offered without a record has none to
    // show.
    if (types.contains(checked)) QCOMPARE(panel.comment[panel.checked], "about " + checked);
    QCOMPARE(panel.unknownTypes.size(), unknown);
    if (unknown) QCOMPARE(panel.unknownTypes.first(), QString("Unknown frame type: Q"));
}

void UserFramesTest::commentCreatesThenUpdatesX() {
    World w;
    QDir().mkpath(w.dir.filePath("zr_frames/v_"));
    const QString frame = png(w.dir.filePath("zr_frames/v_/v.avi_002_p9,0000000.png"));
    // A comment of blanks only is refused like an empty one.
    QCOMPARE(w.store->SetComment(frame, 'X', "  ").message, QString("Please type a comment"));
    QCOMPARE(w.store->SetComment(frame, QChar(), "hi").message, QString("Please select a frame type"));
    // The first X comment on a frame with no record creates one, copying the frame into the
    // snapshot folder, and says so.
    auto out = w.store->SetComment(frame, 'X', "first ");
    QVERIFY(out.ok);
    QCOMPARE(out.message, QString("Creating frame in favorites list"));
    QVERIFY(QFileInfo(w.dir.filePath("zr_snapshots/v.avi_002_p9,0000000.png")).isFile());
    // The second comment updates that record in place: no message and still one row.
    out = w.store->SetComment(frame, 'X', "second");
    QVERIFY(out.ok);
    QVERIFY(out.message.isEmpty());
    QCOMPARE(w.rows(), QStringList{"X|v.avi_002_p9,0000000.png|second"});
    // The record in memory takes the new comment as well as the row.
    QCOMPARE(w.library.snapshotsAr().front()->Comments, QString("second"));

    // A comment on a mark updates the mark only; a frame whose image is gone gets no record.
    w.addRecord('M', "v.avi_000_p3,0000000.png", "old");
    // Given the bare file name of a mark, SetComment changes that mark's comment only.
    QVERIFY(w.store->SetComment("v.avi_000_p3,0000000.png", 'M', "new").ok);
    QCOMPARE(w.rows().last(), QString("M|v.avi_000_p3,0000000.png|new"));
    // The source frame does not exist, so no X record is created and the count stays at the X and
    // M rows.
    out = w.store->SetComment(w.dir.filePath("zr_frames/v_/v.avi_003_p9,5000000.png"), 'X', "c");
    QVERIFY(!out.ok);
    QVERIFY(out.message.startsWith("Source frame: "));
    QCOMPARE(w.rows().size(), 2);
}

void UserFramesTest::listCommandsTouchExactRows() {
    World w;
    // Three records share a name up to letter case or type, so a loose match would touch more than
    // one.
    w.addRecord('S', "k.avi_000_p1,0000000.png");
    w.addRecord('S', "K.avi_000_p1,0000000.png", "other case");
    w.addRecord('M', "k.avi_000_p1,0000000.png", "mark");
    // Index 0 is the first record; only its row changes.
    QVERIFY(w.store->UpdateComment(0, "mine").ok);
    QCOMPARE(w.rows(), (QStringList{"S|k.avi_000_p1,0000000.png|mine", "S|K.avi_000_p1,0000000.png|other case",
                                    "M|k.avi_000_p1,0000000.png|mark"}));
    // The row is removed, but the record in memory stays at index 2 with an empty name, so later
    // indices do not shift.
    QVERIFY(w.store->DeleteRecord(2).ok);
    QCOMPARE(w.rows().size(), 2);
    QVERIFY(w.library.snapshotsAr()[2]->FileName.isEmpty());
    // A cleared slot is refused the same way as an index past the end.
    QCOMPARE(w.store->DeleteRecord(2).message, QString("invalid snapshot idx"));
    QCOMPARE(w.store->UpdateComment(7, "x").message, QString("invalid snapshot idx"));
}

void UserFramesTest::readOnlyLibraryChangesNothing() {
    World w;
    // With writes refused, the snapshot fails before its writer is called, and the message is the
    // library's read-only text.
    LibraryDatabase::RefuseWrites(w.dbPath);
    bool wrote = false;
    auto out = w.store->TakeSnapshot("r.avi", 1, [&](const QString& p, QString* e) {
        wrote = true;
        return writePng(p, e);
    });
    QVERIFY(!out.ok);
    QVERIFY(!wrote);
    QCOMPARE(out.message, LibraryDatabase::ReadOnlyText());
}

void UserFramesTest::snapshotThroughEngines_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("ffmpeg") << int(EngineKind::FFmpeg);
    QTest::newRow("vlc") << int(EngineKind::Vlc);
}

// Create returns no engine when one cannot be made, and the case is then skipped.
void UserFramesTest::snapshotThroughEngines() {
    QFETCH(int, kind);
    std::unique_ptr<VideoEngine> engine = Engines::Create(EngineKind(kind), false);
    if (!engine) QSKIP("libVLC is not available");
    World w;
    // 5 pictures a second: the picture on screen at 83.04 s is number 415.
    const QString clip = w.dir.filePath("-clip 'x'.mp4");
    QString error;
    QVERIFY2(MediaFixtures::MakeNumberedClip(clip, 84, 5, MediaFixtures::H264Encoder(5), {}, &error),
             qPrintable(error));
    QVERIFY2(engine->Open(clip, QDeadlineTimer(20000), &error), qPrintable(error));
    const qint64 p = UserFrameStore::PositionUnits(83.04);
    // The grab for position p is the writer, so the picture is written only once the engine has
    // delivered it.
    auto out = w.store->TakeSnapshot(clip, p, UserFrameGrab::FromEngine(engine.get(), p));
    QVERIFY2(out.ok, qPrintable(out.message));
    QCOMPARE(QFileInfo(out.path).fileName(), QString("-clip 'x'.mp4_000_p83,0400000.png"));
    const QImage picture(out.path);
    QCOMPARE(picture.size(), QSize(160, 120));
    // 83.04 × 5 = 415.2: the grab must give picture 415, the one still showing, not the next, 416.
    QCOMPARE(MediaFixtures::ReadFrameNumber(picture), 415);

    // A grab that cannot work (the video closed) leaves nothing.
    engine->Close();
    out = w.store->AddVideoMark(clip, p, "01:23", "", UserFrameGrab::FromEngine(engine.get(), p));
    QVERIFY(!out.ok);
    QVERIFY(!QFileInfo::exists(out.path));
    QCOMPARE(w.rows().size(), 1);
}

QTEST_GUILESS_MAIN(UserFramesTest)
#include "user_frames_test.moc"
