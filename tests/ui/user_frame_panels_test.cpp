// The delete and comment panels and the favourites / video-marks lists over a real database:
// what each offers for a frame's records and which rows their buttons and keys change.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "frames/ui/UserFrameLists.h"
#include "frames/ui/UserFramePanels.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/UserFrames.h"
#include "support/LibraryFixtures.h"

namespace {

// Members are destroyed in reverse order, so the store, which is given the library and the
// database, goes before them, and the database before the temporary folder that holds its file.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<LibraryDatabase> db;
    Library library;
    std::unique_ptr<UserFrameStore> store;
    World() {
        const QString path = dir.filePath("Lumivault.db");
        // The file is created first and then opened; the store keeps its snapshot and video-mark
        // folders inside the same temporary folder.
        LibraryDatabase::CreateIfMissing(path);
        db = std::make_unique<LibraryDatabase>(path);
        db->Open();
        store = std::make_unique<UserFrameStore>(library, *db, dir.filePath("zr_snapshots/"), dir.filePath("zr_videomarks/"));
    }
    void add(QChar type, const QString& name, const QString& comment = QString()) {
        LibraryFixtures::AddSnapshotRecord(*db, library, type, name, comment);
    }
    // The checks below read each row as kind|frame name|comment, in the order the records were
    // added.
    QStringList rows() {
        return LibraryFixtures::SnapshotRows(*db);
    }
};

const QString kFrame = "v.avi_000_p5,0000000.png";

} // namespace

class UserFramePanelsTest : public QObject {
    Q_OBJECT
private slots:
    void deletePanelDeletesTickedKinds() {
        World w;
        w.add('S', kFrame, "snap");
        w.add('M', kFrame, "<b>mark</b>");
        // The panel gets a full path with a folder in front, yet it still finds the records stored
        // under the bare frame name.
        DeleteFramePanel panel(*w.store, "/somewhere/" + kFrame);
        QVERIFY(panel.hasRecords());
        // Only boxes 0 and 2, the kinds that have an S and an M record here, can be ticked.
        QVERIFY(panel.boxes[0]->isEnabled() && !panel.boxes[1]->isEnabled() && panel.boxes[2]->isEnabled() &&
                !panel.boxes[3]->isEnabled());
        QCOMPARE(panel.labels[2]->text(), QString("<b>mark</b>"));
        // The comment is shown as plain text, so its markup appears literally and is not rendered.
        QCOMPARE(panel.labels[2]->textFormat(), Qt::PlainText);
        // Ticking only box 2 removes only the M row, and the S row of the same frame stays.
        panel.boxes[2]->setChecked(true);
        panel.bDeleteFrameClick();
        QCOMPARE(w.rows(), QStringList{"S|" + kFrame + "|snap"});
        DeleteFramePanel empty(*w.store, "/x/other.avi_001_p1,0000000.png");
        QVERIFY(!empty.hasRecords());
    }

    void commentPanelPreselectsAndStores() {
        World w;
        w.add('S', kFrame, "snap");
        w.add('M', kFrame, "mark");
        FrameCommentPanel panel(*w.store, kFrame);
        // The first kind that has a record is preselected and its comment is loaded into the edit
        // box.
        QVERIFY(panel.buttons[0]->isChecked());
        QVERIFY(!panel.buttons[3]->isEnabled());
        QCOMPARE(panel.edNewComment->text(), QString("snap"));
        // Switching the choice reloads the edit box with that record's comment; OK then writes the
        // edited text to the chosen row only.
        panel.buttons[2]->setChecked(true);
        QCOMPARE(panel.edNewComment->text(), QString("mark"));
        panel.edNewComment->setText("new mark");
        panel.bFrameComment_OKClick();
        QCOMPARE(w.rows(), (QStringList{"S|" + kFrame + "|snap", "M|" + kFrame + "|new mark"}));
    }

    void listsFilterCommentAndDelete() {
        World w;
        w.add('S', kFrame, "red car");
        w.add('F', "w.avi_002_p9,0000000.png", "blue sky");
        w.add('M', "w.avi_000_p3,0000000.png", "start");
        QStringList asked;
        bool answer = true;
        UserFrameLists::Hooks hooks;
        // Every question is recorded, and the reply comes from answer, which is captured by
        // reference so the test can flip it between key presses.
        hooks.askYes = [&](const QString& text) {
            asked << text;
            return answer;
        };
        hooks.showInfo = [](const QString&) {};
        UserFrameLists lists(*w.store, hooks);
        // The favourites list holds the S and F records, and the marks list holds the single M
        // record.
        QCOMPARE(lists.lbFavoriteFrames->count(), 2);
        QCOMPARE(lists.lbVideoMarksFrames->count(), 1);
        // The filter matches comment text and applies on RefreshNow: of "red car" and "blue sky",
        // only "blue sky" stays.
        lists.edFilterXFS->setText("sky");
        lists.RefreshNow();
        QCOMPARE(lists.lbFavoriteFrames->count(), 1);
        lists.lbFavoriteFrames->setCurrentRow(0);
        // The index is the record's position among all records, since the F row was added second,
        // not its row 0 in the filtered list.
        QCOMPARE(lists.CurrentSnapshotIdx, 1);
        QVERIFY(!lists.panel_update_frame_comment->isHidden());
        QCOMPARE(lists.edFrameComments->text(), QString("blue sky"));
        lists.edFrameComments->setText("grey sky");
        lists.bUpdateFrameCommentClick();
        QCOMPARE(asked, QStringList{"Update record?"});
        QVERIFY(lists.panel_update_frame_comment->isHidden());
        QCOMPARE(w.rows().at(1), "F|w.avi_002_p9,0000000.png|grey sky");

        // Marks: the Edit row, then Delete with No and with Yes.
        lists.lbVideoMarksFrames->setCurrentRow(0);
        QCOMPARE(lists.edFrameCommentsX2->text(), QString("start"));
        lists.edFrameCommentsX2->setText("opening");
        lists.bUpdateVideoMark->click();
        QCOMPARE(w.rows().at(2), "M|w.avi_000_p3,0000000.png|opening");
        answer = false;
        // Delete on the marks list asks first: No keeps all three rows, and Yes removes the mark
        // and empties the list.
        QTest::keyClick(lists.lbVideoMarksFrames, Qt::Key_Delete);
        QCOMPARE(w.rows().size(), 3);
        answer = true;
        QTest::keyClick(lists.lbVideoMarksFrames, Qt::Key_Delete);
        QCOMPARE(w.rows().size(), 2);
        QCOMPARE(lists.lbVideoMarksFrames->count(), 0);
    }
};

QTEST_MAIN(UserFramePanelsTest)
#include "user_frame_panels_test.moc"
