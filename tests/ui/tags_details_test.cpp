// The tags panel and the "Video Details" page over a library view and a real database file:
// typed text saved into the video it was typed for when the selection moves, the rating box,
// the star, "Videos Variations", files without a video, and the panel's lists, keys and "OK".
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include "browse/VideoTags.h"
#include "browse/ui/LibraryTableModel.h"
#include "browse/ui/LibraryView.h"
#include "browse/ui/TagsPanel.h"
#include "browse/ui/VideoDetailsPage.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "support/LibraryFixtures.h"
#include "support/ScriptedMessages.h"

using VideoDetailsFields::Field;
using LibraryFixtures::FakeChecksum;

namespace {

// Five files in a database file, loaded as at start: a.mp4 {a, b}, b.mp4 {b, c}, one video
// found in two folders (c.mp4), and a file without a checksum.
struct World {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<LibraryDatabase> db;
    Library library;
    LibraryView view;

    World() {
        path = dir.filePath("Lumivault.db");
        LibraryDatabase::CreateIfMissing(path);
        {
            LibraryDatabase setup(path, "tags-details-setup");
            setup.Open();
            struct Row {
                const char* name;
                const char* folder;
                int seed;
                const char* keywords;
            };
            for (const Row& r : {Row{"a.mp4", "/v/", 1, "a\r\nb"}, Row{"b.mp4", "/v/", 2, "b\r\nc"},
                                 Row{"c.mp4", "/v/", 3, ""}, Row{"c.mp4", "/w/", 3, ""}}) {
                LibraryFixtures::InsertFileRow(setup, r.name, r.folder, 100 * r.seed, FakeChecksum(100 * r.seed, r.seed));
                if (r.folder == QString("/w/")) continue;
                LibraryFixtures::InsertVideoRow(setup, FakeChecksum(100 * r.seed, r.seed), r.name);
                setup.Exec("UPDATE video_details SET keywords = ? WHERE Title = ?", {r.keywords, r.name});
            }
            LibraryFixtures::InsertFileRow(setup, "orphan.mp4", "/v/", 7, QByteArray());
        }
        LibrarySession::LoadOnWorkerThread(path, library);
        db = std::make_unique<LibraryDatabase>(path);
        db->Open();
        view.setLibrary(&library);
        view.chkSearchInTags()->setChecked(false); // files without a video are listed too
        view.RefilterNoDelay();
    }
    int row(const QString& name, const QString& folder = "/v/") const {
        for (int i = 0; i < view.rows().count(); ++i)
            if (view.rows().at(i)->FileName == name && view.rows().at(i)->Path == folder) return i;
        return -1;
    }
    void select(const QList<int>& rows) {
        QItemSelectionModel* sm = view.lvMainView()->selectionModel();
        sm->clearSelection();
        for (int r : rows)
            sm->select(view.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    TVideoEntry* entry(int seed) const { return library.FindVideoEntryByChecksum(FakeChecksum(100 * seed, seed)); }
    QString column(int seed, const QString& column) {
        QSqlQuery q(db->connection());
        q.prepare("SELECT " + column + " FROM video_details WHERE CheckSum = ?");
        q.addBindValue(QString::fromLatin1(FakeChecksum(100 * seed, seed)));
        q.exec();
        return q.next() ? q.value(0).toString() : "<none>";
    }
};

} // namespace

class TagsDetailsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qRegisterMetaType<TVideoFile*>();
        qRegisterMetaType<TVideoEntry*>();
    }

    // Text typed on the page for a.mp4, then the selection moves to b.mp4 without leaving the
    // box: the text is a.mp4's, in memory and on disk; b.mp4 is shown with its own title.
    void switchSelectionWithUnsavedText() {
        ScriptedMessages messages;
        World w;
        VideoDetailsPage page([&w] { return w.db.get(); });
        page.followView(w.view);
        w.select({w.row("a.mp4")});
        QTRY_COMPARE(page.shownEntry(), w.entry(1));
        auto* title = qobject_cast<QLineEdit*>(page.control(Field::Title));
        auto* summary = qobject_cast<QPlainTextEdit*>(page.control(Field::Summary));
        title->setText("");
        QTest::keyClicks(title, "typed for A");
        summary->setPlainText("about A\nsecond line");
        QVERIFY(page.isDirty());

        w.select({w.row("b.mp4")});
        QCOMPARE(w.entry(1)->Title, QString("typed for A"));
        QCOMPARE(w.column(1, "Title"), QString("typed for A"));
        QCOMPARE(w.column(1, "summary"), QString("about A\r\nsecond line"));
        QCOMPARE(w.column(2, "Title"), QString("b.mp4"));
        QTRY_COMPARE(page.shownEntry(), w.entry(2));
        QCOMPARE(title->text(), QString("b.mp4"));
        QCOMPARE(summary->toPlainText(), QString());
        QCOMPARE(w.entry(2)->Title, QString("b.mp4"));
        QVERIFY(messages.shown.isEmpty());

        // Emptying the selection keeps the page on its video.
        w.view.lvMainView()->selectionModel()->clearSelection();
        QTest::qWait(400);
        QCOMPARE(page.shownEntry(), w.entry(2));
    }

    // Rating 0 is "not rated" and is stored as 0; the star picture follows the star; a video in
    // two folders lists both; a file without a video shows empty, read-only boxes.
    void ratingStarVariationsAndOrphan() {
        ScriptedMessages messages;
        World w;
        VideoDetailsPage page([&w] { return w.db.get(); });
        page.show();
        QSignalSpy stars(&page, &VideoDetailsPage::starChanged);
        auto* rating = qobject_cast<QSpinBox*>(page.control(Field::Rating));
        QCOMPARE(rating->minimum(), 0);
        QCOMPARE(rating->maximum(), 10);

        page.ShowVideoDetails(w.entry(1));
        QVERIFY(page.imageNoStar()->isVisible() && !page.imageStar()->isVisible());
        QVERIFY(!page.edVideoVariations()->isVisible());
        rating->setValue(7);
        QVERIFY(page.SaveDetails());
        QCOMPARE(w.column(1, "rating"), QString("7"));
        rating->setValue(0);
        QVERIFY(page.SaveDetails());
        QCOMPARE(w.column(1, "rating"), QString("0"));
        QCOMPARE(w.entry(1)->Rating, 0);

        page.SetStarred(true);
        QCOMPARE(w.column(1, "starred"), QString("1"));
        QVERIFY(w.entry(1)->Starred);
        QVERIFY(page.imageStar()->isVisible() && !page.imageNoStar()->isVisible());
        QCOMPARE(stars.size(), 1);
        QTest::mouseClick(page.imageStar(), Qt::LeftButton);
        QCOMPARE(w.column(1, "starred"), QString("0"));
        QVERIFY(!page.imageStar()->isVisible());
        QCOMPARE(stars.size(), 2);

        page.ShowVideoDetails(w.entry(3));
        QVERIFY(page.edVideoVariations()->isVisible());
        QCOMPARE(page.edVideoVariations()->toPlainText(), QString("/v/c.mp4\n/w/c.mp4"));

        page.ShowVideoDetails(nullptr);
        auto* title = qobject_cast<QLineEdit*>(page.control(Field::Title));
        QCOMPARE(title->text(), QString());
        QVERIFY(title->isReadOnly());
        QVERIFY(!page.control(Field::Rating)->isEnabled());
        QVERIFY(page.SaveDetails()); // nothing to save, nothing written
        QVERIFY(messages.shown.isEmpty());
    }

    // The player fills in the picture size and length of the video on the page: a later save of
    // typed text keeps them instead of writing back the boxes' old, empty values.
    void saveKeepsValuesFilledBehindThePage() {
        ScriptedMessages messages;
        World w;
        VideoDetailsPage page([&w] { return w.db.get(); });
        page.ShowVideoDetails(w.entry(1));
        TVideoEntry* e = w.entry(1);
        e->VideoWidth = 640;
        e->VideoHeight = 360;
        e->VideoLength_hhmmss = "00:00:05";
        QVERIFY(w.db->Exec("UPDATE video_details SET VideoWidth = 640, VideoHeight = 360, VideoLength = '00:00:05'"
                           " WHERE Title = 'a.mp4'"));
        QTest::keyClicks(qobject_cast<QLineEdit*>(page.control(Field::Year)), "1999");
        QVERIFY(page.SaveDetails());
        QCOMPARE(w.column(1, "Year"), QString("1999"));
        QCOMPARE(w.column(1, "VideoWidth"), QString("640"));
        QCOMPARE(w.column(1, "VideoLength"), QString("00:00:05"));
        QCOMPARE(e->VideoWidth, 640);
        QCOMPARE(e->VideoLength_hhmmss, QString("00:00:05"));
    }

    // A save the database refuses is told, the record keeps its values, and the page stays on
    // its video once with the typed text.
    void refusedSaveKeepsRecordAndText() {
        ScriptedMessages messages;
        World w;
        VideoDetailsPage page([&w] { return w.db.get(); });
        page.ShowVideoDetails(w.entry(2));
        QSqlQuery(w.db->connection()).exec("DELETE FROM video_details WHERE Title = 'b.mp4'");
        auto* title = qobject_cast<QLineEdit*>(page.control(Field::Title));
        title->end(false);
        QTest::keyClicks(title, " more");
        page.ShowVideoDetails(w.entry(1));
        QCOMPARE(messages.shown, QStringList{"Video not found in database"});
        QCOMPARE(w.entry(2)->Title, QString("b.mp4"));
        QCOMPARE(page.shownEntry(), w.entry(2));
        QCOMPARE(title->text(), QString("b.mp4 more"));
        page.ShowVideoDetails(w.entry(1));
        QCOMPARE(page.shownEntry(), w.entry(1));
    }

    // {a, b} and {b, c} selected (and a file without a video): only b is assigned; "<<" with d
    // and "OK" give {a, b, d} and {b, c, d}; ">>" on b removes it from both.
    void panelCommonTagsAddAndRemove() {
        ScriptedMessages messages;
        World w;
        QWidget host;
        host.resize(900, 700);
        QStringList savedVocabulary;
        TagsPanelHooks hooks;
        hooks.selectedFiles = [&w] { return w.view.GetSelectedVideoFiles(); };
        hooks.vocabularyChanged = [&](const QStringList& v) { savedVocabulary = v; };
        hooks.apply = [&w](const QList<TVideoFile*>& files, const QStringList& add, const QStringList& remove) {
            VideoTags::ApplyChange(*w.db, files, add, remove, nullptr);
        };
        TagsPanel panel(&host, hooks);
        panel.setVocabulary({"holiday", "sea", "Seaside"});
        host.show();

        w.select({w.row("a.mp4"), w.row("b.mp4"), w.row("orphan.mp4")});
        panel.OpenTagsPanel();
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.assignedTags(), QStringList{"b"});
        QCOMPARE(panel.lbl2()->text(), QString("Editing 3 video files"));
        QVERIFY(!panel.lbTagsToBeRemoved()->isVisible());

        QTest::keyClicks(panel.edTagFilter(), "sea");
        QCOMPARE(panel.lbAllTagsFiltered()->count(), 2);
        panel.edTagFilter()->setText("d");
        panel.btnAddTagClick();
        panel.edTagFilter()->setText(" D ");
        panel.btnAddTagClick(); // the same tag: not added twice
        QCOMPARE(panel.assignedTags(), (QStringList{"b", "d"}));
        panel.edTagFilter()->clear();
        panel.bUpdateScreenshotTagClick();
        QVERIFY(!panel.isVisible());
        QVERIFY(messages.asked.isEmpty());
        QCOMPARE(w.column(1, "keywords"), QString("a\r\nb\r\nd"));
        QCOMPARE(w.column(2, "keywords"), QString("b\r\nc\r\nd"));

        panel.OpenTagsPanel();
        QCOMPARE(panel.assignedTags(), (QStringList{"b", "d"}));
        // The list's selection moves while the panel is open: "OK" still means the files the
        // panel was opened for.
        w.select({w.row("c.mp4")});
        panel.lbScreenshotTags()->setCurrentRow(0);
        QTest::keyClick(panel.lbScreenshotTags(), Qt::Key_Delete);
        QCOMPARE(panel.assignedTags(), QStringList{"d"});
        QCOMPARE(panel.tagsToBeRemoved(), QStringList{"b"});
        QVERIFY(panel.lbTagsToBeRemoved()->isVisible());
        panel.bUpdateScreenshotTagClick();
        QCOMPARE(w.column(1, "keywords"), QString("a\r\nd\r\n"));
        QCOMPARE(w.column(2, "keywords"), QString("c\r\nd\r\n"));
        QCOMPARE(w.entry(1)->Keywords, QString("a\r\nd\r\n"));
        QCOMPARE(w.column(3, "keywords"), QString(""));
        QVERIFY(savedVocabulary.isEmpty());
    }

    // Enter with a new tag assigns it, adds it to the vocabulary (saved) and applies at once;
    // "OK" with a typed tag asks first; Delete in the vocabulary drops every spelling.
    void panelKeysAndVocabulary() {
        ScriptedMessages messages;
        World w;
        QWidget host;
        host.resize(900, 700);
        QStringList savedVocabulary;
        int closed = 0;
        TagsPanelHooks hooks;
        hooks.selectedFiles = [&w] { return w.view.GetSelectedVideoFiles(); };
        hooks.vocabularyChanged = [&](const QStringList& v) { savedVocabulary = v; };
        hooks.apply = [&w](const QList<TVideoFile*>& files, const QStringList& add, const QStringList& remove) {
            VideoTags::ApplyChange(*w.db, files, add, remove, nullptr);
        };
        hooks.closed = [&] { ++closed; };
        TagsPanel panel(&host, hooks);
        panel.setVocabulary({"holiday", "Sea"});
        host.show();
        w.select({w.row("a.mp4")});
        panel.OpenTagsPanel();
        QCOMPARE(panel.lbl2()->text(), QString("/v/a.mp4"));
        QTest::keyClicks(panel.edTagFilter(), "Family");
        QTest::keyClick(panel.edTagFilter(), Qt::Key_Return);
        QVERIFY(!panel.isVisible());
        QCOMPARE(closed, 1);
        QCOMPARE(savedVocabulary, (QStringList{"holiday", "Sea", "Family"}));
        QCOMPARE(w.column(1, "keywords"), QString("a\r\nb\r\nFamily"));

        panel.OpenTagsPanel();
        panel.edTagFilter()->setText("sea");
        messages.yncAnswers = {MessageAnswer::Yes};
        panel.bUpdateScreenshotTagClick();
        QCOMPARE(messages.asked, QStringList{"Add tag sea?"});
        QCOMPARE(savedVocabulary.size(), 3); // "sea" is "Sea"
        QCOMPARE(w.column(1, "keywords"), QString("a\r\nb\r\nFamily\r\nsea"));

        panel.OpenTagsPanel();
        panel.lbAllTagsFiltered()->setCurrentRow(1); // "Sea"
        QTest::keyClick(panel.lbAllTagsFiltered(), Qt::Key_Delete);
        QCOMPARE(savedVocabulary, (QStringList{"holiday", "Family"}));
        QCOMPARE(panel.lbAllTagsFiltered()->count(), 2);
        // Down in the filter box moves through the vocabulary.
        panel.lbAllTagsFiltered()->setCurrentRow(0);
        QTest::keyClick(panel.edTagFilter(), Qt::Key_Down);
        QCOMPARE(panel.lbAllTagsFiltered()->currentRow(), 1);
        panel.bCancelScreenshotTagClick();
        QCOMPARE(w.column(1, "keywords"), QString("a\r\nb\r\nFamily\r\nsea"));
    }
};

QTEST_MAIN(TagsDetailsTest)
#include "tags_details_test.moc"
