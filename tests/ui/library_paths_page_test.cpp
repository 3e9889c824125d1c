// The settings page "Library Paths": the editor's add/update rules, moves, delete, preview and
// the rows stored in the settings file.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "scan/ui/LibraryPathsPage.h"
#include "settings/SettingsStore.h"
#include "support/ScanFixtures.h"
#include "util/Messages.h"

namespace {

// Records what the page shows and answers its questions as scripted.
class ScriptedSink : public MessageSink {
public:
    QStringList shown;
    // This answer is returned by every askYesNoCancel call; a test sets it before triggering a
    // question, and Cancel is the default.
    MessageAnswer answer = MessageAnswer::Cancel;
    void showInfo(const QString& text, bool) override { shown << text; }
    void showError(const QString& text) override { shown << text; }
    // Always answers false and records nothing in shown.
    bool askOkCancel(const QString&) override { return false; }
    MessageAnswer askYesNoCancel(const QString& text) override {
        shown << text;
        return answer;
    }
    void showFadingPopup(const QString&, int, int) override {}
    bool isFullScreenForeground() override { return false; }
};

} // namespace

class LibraryPathsPageTest : public QObject {
    Q_OBJECT
private:
    // One sink serves every test function; init empties it and installs it, and cleanup uninstalls
    // it.
    ScriptedSink sink_;
    // The temporary folder lasts for the whole test object, so folders made by earlier test
    // functions still exist; each test uses its own folder names.
    QTemporaryDir tmp_;
    // Creates the folder on disk and returns its path with no trailing slash. QFile::encodeName
    // turns the path into the local 8-bit encoding that the fixture expects.
    QString dir(const QString& name) {
        const QString d = tmp_.path() + "/" + name;
        ScanFixtures::MakeDir(QFile::encodeName(d));
        return d;
    }
    // Drives the editor the way a user would: open it with Add, type the folder, optionally
    // replace the include masks, then press the Add/Update button. A null include keeps the
    // default masks, while an empty string clears them. The return value is true when the editor
    // closed, meaning the row was accepted.
    bool addRow(LibraryPathsPage& page, const QString& folder, const QString& include = QString()) {
        page.bLibraryPaths_AddClick();
        page.edLibraryPath_Directory->setText(folder);
        if (!include.isNull()) page.edLibraryPath_Include->setText(include);
        page.bLibraryPaths_UpdatePath->click();
        return !page.editorVisible();
    }
    // Strips the temporary folder and the slash after it, so "<tmp>/two/" becomes "two/"; the
    // stored folder keeps its trailing slash.
    QStringList folders(const LibraryPathsPage& page) {
        QStringList out;
        for (const LibraryPathRow& r : page.rows())
            out << r.folder.mid(tmp_.path().size() + 1);
        return out;
    }

private slots:
    void init() {
        sink_.shown.clear();
        Messages::SetSink(&sink_);
    }
    void cleanup() { Messages::SetSink(nullptr); }

    void addEditAndRefuse() {
        LibraryPathsPage page;
        // The provider supplies the include text that a new row starts with.
        page.setDefaultExtensionsProvider([] { return QStringLiteral("*.mkv; *.avi"); });
        page.resize(800, 600);
        page.show();

        page.bLibraryPaths_AddClick();
        QVERIFY(page.editorVisible());
        // While the editor is open, the list is disabled.
        QVERIFY(!page.lvMonitorPaths->isEnabled());
        QCOMPARE(page.bLibraryPaths_UpdatePath->text(), QString("Add"));
        QCOMPARE(page.edLibraryPath_Include->text(), QString("*.mkv; *.avi"));
        QVERIFY(page.cbLibraryPath_Subdirectories->isChecked());
        page.bCloseEditLibraryPath->click();
        QVERIFY(!page.editorVisible() && page.lvMonitorPaths->isEnabled());

        // A folder name containing ';' and '|' is accepted and kept exactly as written.
        QVERIFY(addRow(page, dir("a;b|c")));
        QVERIFY(addRow(page, dir("two"), "*.mp4;"));
        QCOMPARE(folders(page), (QStringList{"a;b|c/", "two/"}));
        // The default text "*.mkv; *.avi" is split on ';' with the spaces trimmed, which gives two
        // masks.
        QCOMPARE(page.rows()[0].includeMasks, (QStringList{"*.mkv", "*.avi"}));
        QCOMPARE(page.lvMonitorPaths->topLevelItem(0)->text(3), QString("v"));

        // Already listed (with or without the slash), or missing: the panel stays open.
        QVERIFY(!addRow(page, dir("two") + "/"));
        QCOMPARE(sink_.shown.last(), QString("Directory is already in the list"));
        page.bCloseEditLibraryPath->click();
        QVERIFY(!addRow(page, tmp_.path() + "/missing"));
        QCOMPARE(sink_.shown.last(), QString("No such directory"));
        page.bCloseEditLibraryPath->click();
        // A line break in the name would write rows of its own into the settings file.
        QVERIFY(!addRow(page, dir("line\n<checked>1<caption>")));
        QVERIFY2(sink_.shown.last().contains("\\n<checked>1<caption>/\" contains a line break or another control "
                                             "character, which the settings file cannot keep"),
                 qPrintable(sink_.shown.last()));
        page.bCloseEditLibraryPath->click();
        // None of the three refused attempts added a row.
        QCOMPARE(page.rows().size(), 2);

        // Editing a row and saving it unchanged succeeds; the fields come from the row.
        page.selectRow(1);
        // Edit fills the editor from the selected row. The masks are joined by "; ", so "*.mp4;"
        // is shown again as "*.mp4; ".
        page.bLibraryPaths_EditClick();
        QCOMPARE(page.bLibraryPaths_UpdatePath->text(), QString("Update"));
        QCOMPARE(page.edLibraryPath_Include->text(), QString("*.mp4; "));
        page.cbLibraryPath_Subdirectories->setChecked(false);
        page.edLibraryPath_Exclude->setText("sample");
        // Saving a row under its own folder is not treated as a duplicate, and the row is replaced
        // in place rather than added again.
        page.bLibraryPaths_UpdatePath->click();
        QVERIFY(!page.editorVisible());
        QCOMPARE(page.rows().size(), 2);
        QVERIFY(!page.rows()[1].recursive);
        QCOMPARE(page.rows()[1].excludeMasks, QStringList{"sample"});
        // Editing onto another row's folder is refused.
        page.selectRow(1);
        page.bLibraryPaths_EditClick();
        // The folder of row 0 is put into row 1, so the duplicate check refuses it and the panel
        // stays open.
        page.edLibraryPath_Directory->setText(dir("a;b|c"));
        page.bLibraryPaths_UpdatePath->click();
        QVERIFY(page.editorVisible());
        page.bCloseEditLibraryPath->click();
    }

    void moveAndDelete() {
        LibraryPathsPage page;
        QSignalSpy changed(&page, &LibraryPathsPage::rowsChanged);
        for (const char* n : {"r1", "r2", "r3"})
            QVERIFY(addRow(page, dir(n)));
        page.selectRow(0);
        // The false call does nothing here. The true call moves row 0 one place down, and the
        // selection follows it to row 1.
        page.bLibraryPaths_MoveFolderUpClick(false); // at the top: nothing
        page.bLibraryPaths_MoveFolderUpClick(true);
        QCOMPARE(folders(page), (QStringList{"r2/", "r1/", "r3/"}));
        QCOMPARE(page.selectedRow(), 1);
        page.selectRow(2);
        page.bLibraryPaths_MoveFolderUpClick(true); // at the bottom: nothing
        QCOMPARE(folders(page), (QStringList{"r2/", "r1/", "r3/"}));

        // With the answer No, the question is shown and nothing is deleted. With Yes, the selected
        // row (r3, at index 2) is removed.
        sink_.answer = MessageAnswer::No;
        page.bLibraryPaths_DeleteClick();
        QCOMPARE(sink_.shown.last(), QString("Are you sure you want to delete the selected record?"));
        QCOMPARE(page.rows().size(), 3);
        sink_.answer = MessageAnswer::Yes;
        page.bLibraryPaths_DeleteClick();
        QCOMPARE(folders(page), (QStringList{"r2/", "r1/"}));
        // The moves that did nothing and the declined delete emit no rowsChanged.
        QCOMPARE(changed.size(), 5); // three adds, one move, one delete
    }

    void preview() {
        const QString d = dir("prev");
        for (const char* f : {"a.avi", "b.png.avi", "c.lock.avi", "d.txt", "sub/e.avi"})
            QVERIFY(ScanFixtures::WriteFile(QFile::encodeName(d + "/" + f)));
        // The empty file is written separately; it is listed like any other file.
        QVERIFY(ScanFixtures::WriteFile(QFile::encodeName(d + "/zero.avi"), ""));
        LibraryPathsPage page;
        // An empty include string clears the masks, so every extension is listed, d.txt included.
        // Subdirectories stay on by default, so sub/e.avi is listed too.
        QVERIFY(addRow(page, d, ""));
        QCOMPARE(page.rows()[0].includeMasks, QStringList{}); // empty include: every file
        page.selectRow(0);
        QSignalSpy done(&page, &LibraryPathsPage::previewFinished);
        page.bLibraryPaths_PreviewClick();
        // The preview finishes asynchronously, so the test waits up to ten seconds for
        // previewFinished.
        QVERIFY(done.wait(10000));
        QStringList lines = page.memoCatalog->toPlainText().split('\n');
        // The order of the listed files is not fixed, so the lines are sorted before comparing.
        lines.sort();
        // b.png.avi and c.lock.avi are not listed; the summary counts them as frame pictures or
        // lock files.
        QCOMPARE(lines, (QStringList{d + "/a.avi", d + "/d.txt", d + "/sub/e.avi", d + "/zero.avi"}));
        QCOMPARE(page.lblPreviewSummary->text(),
                 QString("4 files listed. 2 frame pictures or lock files are not listed."));
    }

    // The preview says how many files the row's masks leave out, by extension, so that a
    // container missing from the masks does not go unnoticed.
    void previewCountsWhatTheMasksLeaveOut() {
        const QString d = dir("masks");
        for (const char* f :
             {"a.avi", "b.mkv", "sub/c.MKV", "d.mov", "e.txt", "README", "f.png.avi", "skip.avi"})
            QVERIFY(ScanFixtures::WriteFile(QFile::encodeName(d + "/" + f)));
        LibraryPathsPage page;
        QVERIFY(addRow(page, d, "*.avi"));
        // Edit here works on the row just added, adding the exclude mask "skip*".
        page.bLibraryPaths_EditClick();
        page.edLibraryPath_Exclude->setText("skip*");
        page.bLibraryPaths_UpdatePath->click();
        page.selectRow(0);
        QSignalSpy done(&page, &LibraryPathsPage::previewFinished);
        page.bLibraryPaths_PreviewClick();
        QVERIFY(done.wait(10000));
        QCOMPARE(page.memoCatalog->toPlainText(), d + "/a.avi");
        // Of the eight files, only a.avi is listed and f.png.avi is not listed. The six left out
        // are b.mkv and sub/c.MKV (counted together under ".mkv"), README (no extension), skip.avi
        // (dropped by the exclude mask), d.mov and e.txt. Groups are given largest first, and ties
        // appear in the order shown.
        QCOMPARE(page.lblPreviewSummary->text(),
                 QString("1 file listed. 6 files are left out by the masks (2 .mkv, 1 without extension, "
                         "1 .avi, 1 .mov, 1 .txt). 1 frame picture or lock file is not listed."));

        // Every extension beyond the sixth is summed up as "...".
        LibraryPathsPage::Preview many;
        // Eight extensions get counts 8 down to 1, and leftOutByMasks is their sum, 36. Only the
        // six largest are named before "...".
        for (int i = 0; i < 8; ++i)
            many.leftOutBy[QString(".x%1").arg(i)] = 8 - i;
        many.leftOutByMasks = 36;
        QCOMPARE(
            LibraryPathsPage::PreviewSummary(many),
            QString("0 files listed. 36 files are left out by the masks (8 .x0, 7 .x1, 6 .x2, 5 .x3, 4 .x4, "
                    "3 .x5, ...)."));
    }

    // "Refresh" and "Rescan" ask the window's rescan commands.
    void refreshAndRescanButtons() {
        LibraryPathsPage page;
        QSignalSpy refresh(&page, &LibraryPathsPage::refreshRequested);
        QSignalSpy rescan(&page, &LibraryPathsPage::rescanRequested);
        // The button named Rescan shows "Refresh", and the one named GenerateFrames shows
        // "Rescan"; each click emits one signal.
        QCOMPARE(page.bLibraryPaths_Rescan->text(), QString("Refresh"));
        QCOMPARE(page.bGenerateFrames->text(), QString("Rescan"));
        page.bLibraryPaths_Rescan->click();
        page.bGenerateFrames->click();
        page.bGenerateFrames->click();
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(rescan.size(), 2);
    }

    void storedRows() {
        QTemporaryDir settings;
        SettingsStore store(settings.path());
        // The first row has five fields with an empty include, and the second row has only two.
        store.setListViewRows(SettingsKeys::MonitorPaths,
                              {ListViewRow{false, false, "/videos/", {"", "tmp", "v", "", ""}},
                               ListViewRow{false, false, "/old/", {"*.avi", ""}}});
        LibraryPathsPage page;
        page.loadFrom(store);
        // Loading both rows shows a single message, yet both rows are kept.
        QCOMPARE(sink_.shown, QStringList{"Invalid entry in MonitorPaths"});
        QCOMPARE(page.rows().size(), 2);
        QCOMPARE(page.rows()[0].includeText(), LibraryPaths::DefaultVideoExtensions());
        SettingsStore saved(settings.path());
        // On saving, the first row's empty include is replaced by the default extensions, while
        // the two-field row is written back unchanged.
        page.saveTo(saved);
        QCOMPARE(
            saved.listViewRows(SettingsKeys::MonitorPaths),
            (QList<ListViewRow>{
                ListViewRow{
                    false, false, "/videos/", {LibraryPaths::DefaultVideoExtensions(), "tmp", "v", "", ""}},
                ListViewRow{false, false, "/old/", {"*.avi", ""}}}));
    }
};

QTEST_MAIN(LibraryPathsPageTest)
#include "library_paths_page_test.moc"
