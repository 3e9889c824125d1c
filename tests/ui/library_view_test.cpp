// The library page's widget: refilter with selection kept, the current video, the Search
// button, header sorting, the saved column layout, the date controls and the timers.
#include <QtTest>

#include <optional>

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTimer>

#include "browse/ui/LibraryTableModel.h"
#include "browse/ui/LibraryView.h"
#include "library/Library.h"
#include "support/BrowseFixtures.h"
#include "util/Formats.h"

namespace {

// File names in the view's current display order, read from the row list rather than from the
// model.
QStringList Names(const LibraryView& view) {
    QStringList names;
    for (const TVideoFile* f : view.rows().rows())
        names << f->FileName;
    return names;
}

// Selects whole rows through their column-0 index after clearing, so the selection holds exactly
// the given rows.
void SelectRows(LibraryView& view, const QList<int>& rows) {
    QItemSelectionModel* sm = view.lvMainView()->selectionModel();
    sm->clearSelection();
    for (int r : rows)
        sm->select(view.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class LibraryViewTest : public QObject {
    Q_OBJECT

    Library library_;
    // A fixed clock, given to each view, so that the default date range and the bar positions are
    // the same on every run.
    const QDateTime now_{QDate(2026, 6, 15), QTime(12, 0)};

private slots:
    void initTestCase() {
        // QSignalSpy can store arguments of these pointer types only once they are registered.
        qRegisterMetaType<TVideoFile*>();
        qRegisterMetaType<TVideoEntry*>();
        using BrowseFixtures::Add;
        // The sizes are 300, 100, 200 and 400 in insertion order, so sorting by size gives green,
        // red, tom, blue.
        Add(library_, {.fileName = "red car.mp4", .size = 300});
        Add(library_, {.fileName = "blue car.mp4", .size = 100});
        Add(library_, {.fileName = "tom & jerry.mp4", .size = 200});
        Add(library_, {.fileName = "green bus.mp4", .size = 400});
        // Match runs after all the adds; as the count test shows, before a library is matched the
        // view shows the loading text.
        BrowseFixtures::Match(library_);
    }

    void refilterKeepsSelectionAndCurrentVideo() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        QCOMPARE(view.lblFilteredVideosCount()->text(), QString("4 videos"));
        SelectRows(view, {1, 2}); // blue car, tom & jerry
        QCOMPARE(view.selectedVideoFile()->FileName, QString("blue car.mp4"));
        QCOMPARE(view.selectedVideoFn(), QString("/videos/blue car.mp4"));

        // The first selected row leaves: the current video becomes the first that stays.
        view.edSearch()->setText("-blue");
        view.RefilterNoDelay();
        QCOMPARE(Names(view), QStringList({"red car.mp4", "tom & jerry.mp4", "green bus.mp4"}));
        QCOMPARE(view.SelectedRowCount(), 1);
        QCOMPARE(view.GetSelectedVideoFiles().first()->FileName, QString("tom & jerry.mp4"));
        QVERIFY(view.selectedVideoFile());
        QCOMPARE(view.selectedVideoFile()->FileName, QString("tom & jerry.mp4"));
        QVERIFY(view.timerSelectVideo()->isActive());

        // The same video stays current without restarting the selection timer.
        view.timerSelectVideo()->stop();
        view.edSearch()->setText("");
        view.RefilterNoDelay();
        QCOMPARE(view.selectedVideoFile()->FileName, QString("tom & jerry.mp4"));
        QVERIFY(!view.timerSelectVideo()->isActive());

        // Nothing selected stays: no current video.
        view.edSearch()->setText("bus");
        view.RefilterNoDelay();
        QCOMPARE(view.SelectedRowCount(), 0);
        QVERIFY(!view.selectedVideoFile());
        QVERIFY(view.selectedVideoFn().isEmpty());
        // The count text has no singular form.
        QCOMPARE(view.lblFilteredVideosCount()->text(), QString("1 videos"));
    }

    void searchButtonRunsTheWholeRefresh() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        // On its first click the Size column puts the largest first, so row 1 is red car (300).
        view.lvMainViewColumnClick(LibraryColumn::Size); // largest first
        SelectRows(view, {1});                           // red car
        view.edSearch()->setText("car");
        // Typing starts the delayed search. The Search button stops that timer and refilters at
        // once.
        QVERIFY(view.timerSearchVideos()->isActive());
        view.findChild<QPushButton*>("bSearchVideos")->click();
        QVERIFY(!view.timerSearchVideos()->isActive());
        QCOMPARE(Names(view), QStringList({"red car.mp4", "blue car.mp4"})); // sorted by size
        QCOMPARE(view.lblFilteredVideosCount()->text(), QString("2 videos"));
        view.edSearch()->setText("");
        view.findChild<QPushButton*>("bSearchVideos")->click();
        // Clearing the search brings back all four rows, still in size order, and red car stays
        // selected.
        QCOMPARE(Names(view),
                 QStringList({"green bus.mp4", "red car.mp4", "tom & jerry.mp4", "blue car.mp4"}));
        QCOMPARE(view.GetSelectedVideoFiles().size(), 1);
        QCOMPARE(view.GetSelectedVideoFiles().first()->FileName, QString("red car.mp4"));
    }

    void searchTimerFiresAfterTyping() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        QSignalSpy spy(&view, &LibraryView::refiltered);
        QTest::keyClicks(view.edSearch(), "bus");
        // No refilter happens right after typing, which shows that the search waits for the 500 ms
        // timer.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(view.timerSearchVideos()->interval(), 500);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 3000);
        QCOMPARE(Names(view), QStringList({"green bus.mp4"}));
    }

    void headerClickSortsAndReverses() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        view.resize(1200, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        SelectRows(view, {1}); // blue car
        QHeaderView* header = view.lvMainView()->horizontalHeader();
        // Clicking 5 px inside the Size section's left edge lands on that header section rather
        // than on its border.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(int(LibraryColumn::Size)) + 5, 5));
        QCOMPARE(Names(view),
                 QStringList({"green bus.mp4", "red car.mp4", "tom & jerry.mp4", "blue car.mp4"}));
        // A second click on the same column reverses the order, and the selected blue car stays
        // both selected and current.
        view.lvMainViewColumnClick(LibraryColumn::Size);
        QCOMPARE(Names(view),
                 QStringList({"blue car.mp4", "tom & jerry.mp4", "red car.mp4", "green bus.mp4"}));
        QCOMPARE(view.GetSelectedVideoFiles().first()->FileName, QString("blue car.mp4"));
        QCOMPARE(view.selectedVideoFile()->FileName, QString("blue car.mp4"));
    }

    void cellsArePlainText() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        const QModelIndex idx = view.model()->index(2, int(LibraryColumn::Filename));
        // The '&' comes back as written, so cell text is not treated as markup or a mnemonic.
        QCOMPARE(idx.data().toString(), QString("tom & jerry.mp4"));
        QCOMPARE(view.model()->headerData(int(LibraryColumn::Url), Qt::Horizontal).toString(),
                 QString("URL"));
        QCOMPARE(view.model()->index(0, int(LibraryColumn::Size)).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
    }

    void savedColumnLayout() {
        LibraryView view(nullptr, [this] { return now_; });
        // The default layout has one line per column, ten in all.
        QCOMPARE(view.columnsLines().size(), 10);
        QCOMPARE(view.columnsLines().first(), QString("*:25"));
        // An unknown name is dropped. The listed columns appear in the given order, and the
        // columns not listed are hidden, Path among them.
        view.applyColumnsLines({"Size:120", "Bogus:33", "Filename:300"});
        QCOMPARE(view.columnsLines(), QStringList({"Size:120", "Filename:300"}));
        QHeaderView* header = view.lvMainView()->horizontalHeader();
        QCOMPARE(header->logicalIndex(0), int(LibraryColumn::Size));
        QCOMPARE(header->logicalIndex(1), int(LibraryColumn::Filename));
        QVERIFY(header->isSectionHidden(int(LibraryColumn::Path)));
        // Resizing and moving header sections show up in columnsLines straight away.
        header->resizeSection(int(LibraryColumn::Filename), 222);
        QCOMPARE(view.columnsLines(), QStringList({"Size:120", "Filename:222"}));
        header->moveSection(1, 0);
        QCOMPARE(view.columnsLines(), QStringList({"Filename:222", "Size:120"}));
        // Reset brings back all ten default lines, with Size at 90.
        view.piResetColumnsClick();
        QCOMPARE(view.columnsLines().size(), 10);
        QCOMPARE(view.columnsLines()[2], QString("Size:90"));
    }

    // The design widths are kept where this font fits in them and widened where it does not,
    // so a length or a date is never cut in the default layout (nor after "Reset columns").
    void defaultColumnsShowWholeTexts() {
        LibraryView view(nullptr, [this] { return now_; });
        QHeaderView* header = view.lvMainView()->horizontalHeader();
        const QFontMetrics cells = view.lvMainView()->fontMetrics();
        // QCOMPARE and QVERIFY inside the lambda only return from the lambda, so each call is
        // followed by a currentTestFailed check that ends the test.
        const auto check = [&] {
            QCOMPARE(view.columnsLines()[1], QString("Filename:450"));
            const QList<QPair<LibraryColumn, QString>> samples = {
                {LibraryColumn::Length, "00:00:00"},
                {LibraryColumn::DateModified, "0000-00-00 00:00:00"},
                {LibraryColumn::Dimensions, "0000x0000"},
            };
            for (const auto& [column, text] : samples)
                QVERIFY2(header->sectionSize(int(column)) >= cells.horizontalAdvance(text) + 8,
                         qPrintable(text));
            QVERIFY(header->sectionSize(int(LibraryColumn::Length)) >= 50);
        };
        check();
        if (QTest::currentTestFailed()) return;
        view.applyColumnsLines({"Size:120", "Length:40"});
        // Widths the user stored are kept even where they are narrower than the text, as with
        // Length at 40.
        QCOMPARE(view.columnsLines(), QStringList({"Size:120", "Length:40"})); // stored widths stay
        view.piResetColumnsClick();
        check();
        if (QTest::currentTestFailed()) return;
        // An empty list also yields the default layout.
        view.applyColumnsLines({});
        check();
    }

    void dateControls() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        // The From date starts at 2000-01-01 and the To date at the clock's day, with the bars at
        // 0 and 100.
        QCOMPARE(view.videoDateTimeFrom()->date(), QDate(2000, 1, 1));
        QCOMPARE(view.videoDateTimeTo()->date(), QDate(2026, 6, 15));
        QCOMPARE(view.slideBar1()->value(), 0);
        QCOMPARE(view.slideBar2()->value(), 100);
        QCOMPARE(view.labelRangeDays2()->text(), QString("0s"));

        // Bar 69 is 31 days back (2026-05-15), bar 99 one day back and bar 68 forty days back, so
        // the bar scale is not linear in days.
        view.slideBar1()->setValue(69);
        QCOMPARE(view.videoDateTimeFrom()->date(), QDate(2026, 5, 15));
        QVERIFY(view.timerSearchVideos()->isActive());
        // The timer is stopped after each step, so the next isActive check shows that the new edit
        // started it.
        view.timerSearchVideos()->stop();

        // Editing the To date by hand moves its bar and restarts the filter timer.
        view.videoDateTimeTo()->setDate(QDate(2026, 6, 14));
        QCOMPARE(view.slideBar2()->value(), 99);
        QVERIFY(view.timerSearchVideos()->isActive());
        view.timerSearchVideos()->stop();
        view.videoDateTimeFrom()->setDate(QDate(2026, 5, 6));
        QCOMPARE(view.slideBar1()->value(), 68);
        QVERIFY(view.timerSearchVideos()->isActive());
    }

    // The To end on today moves on with the clock past midnight, so a file of the new day
    // is shown; a To day the user picked in the past stays where it was put.
    void toDateFollowsTheDay() {
        Library library;
        using BrowseFixtures::Add;
        Add(library, {.fileName = "late.mp4",
                      .dateM = Formats::DateTimeToDays(QDateTime(QDate(2026, 6, 15), QTime(23, 50)))});
        Add(library, {.fileName = "after midnight.mp4",
                      .dateM = Formats::DateTimeToDays(QDateTime(QDate(2026, 6, 16), QTime(0, 20)))});
        BrowseFixtures::Match(library);
        // At 23:55 the file dated 00:20 the next day is still in the future, so only late.mp4 is
        // shown.
        QDateTime clock(QDate(2026, 6, 15), QTime(23, 55));
        // The clock is captured by reference, so assigning to it below moves the view's "now".
        LibraryView view(nullptr, [&clock] { return clock; });
        view.setLibrary(&library);
        view.RefilterNoDelay();
        QCOMPARE(Names(view), QStringList{"late.mp4"});

        // Once the clock passes midnight, the next refilter moves the To date to the new day, and
        // the new file appears.
        clock = QDateTime(QDate(2026, 6, 16), QTime(0, 30));
        view.RefilterNoDelay();
        QCOMPARE(view.videoDateTimeTo()->date(), QDate(2026, 6, 16));
        QCOMPARE(view.slideBar2()->value(), 100);
        QCOMPARE(view.labelRangeDays2()->text(), QString("0s"));
        QCOMPARE(Names(view).size(), 2);
        QVERIFY(Names(view).contains("after midnight.mp4"));

        // Set back by hand: it no longer follows.
        view.videoDateTimeTo()->setDate(QDate(2026, 6, 14));
        clock = QDateTime(QDate(2026, 6, 17), QTime(9, 0));
        view.RefilterNoDelay();
        QCOMPARE(view.videoDateTimeTo()->date(), QDate(2026, 6, 14));
        QVERIFY(Names(view).isEmpty());
        // Moved to today again: it follows again.
        view.slideBar2()->setValue(100);
        QCOMPARE(view.videoDateTimeTo()->date(), QDate(2026, 6, 17));
        clock = QDateTime(QDate(2026, 6, 18), QTime(0, 1));
        view.RefilterNoDelay();
        QCOMPARE(view.videoDateTimeTo()->date(), QDate(2026, 6, 18));
    }

    void selectionSettlesAfterTheTimer() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        bool busy = true;
        // While this check returns true, the selection timer fires and tries again instead of
        // emitting selectionSettled.
        view.setBusyCheck([&busy] { return busy; });
        QSignalSpy spy(&view, &LibraryView::selectionSettled);
        SelectRows(view, {3});
        QCOMPARE(view.timerSelectVideo()->interval(), 300);
        // 700 ms is more than two 300 ms intervals, yet nothing is emitted while busy.
        QTest::qWait(700);
        QCOMPARE(spy.count(), 0); // a strip is filling: the timer keeps trying
        QVERIFY(view.timerSelectVideo()->isActive());
        busy = false;
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2000);
        // Argument 0 of the signal is the file and argument 2 its full path.
        QCOMPARE(spy.first().at(2).toString(), QString("/videos/green bus.mp4"));
        QVERIFY(view.selectedVideoEntry());
        // The settled entry is the one the selected file points to.
        QCOMPARE(view.selectedVideoEntry(), view.selectedVideoFile()->VideoEntryIdx);

        // Deselecting one row of several clears the current video and stops the timer until
        // the next selection.
        SelectRows(view, {1, 3});
        QVERIFY(view.timerSelectVideo()->isActive());
        view.lvMainView()->selectionModel()->select(view.model()->index(1, 0),
                                                    QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        QVERIFY(!view.selectedVideoFile());
        QVERIFY(!view.timerSelectVideo()->isActive());

        // The selection becoming empty settles on no video, whether the last row is deselected
        // or a refilter drops it.
        spy.clear();
        view.lvMainView()->selectionModel()->clearSelection();
        QVERIFY(!view.selectedVideoFile());
        // An empty selection clears the current video and later emits one signal carrying a null
        // file and an empty path.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2000);
        QCOMPARE(spy.first().at(0).value<TVideoFile*>(), nullptr);
        QCOMPARE(spy.first().at(2).toString(), QString());

        SelectRows(view, {Names(view).indexOf("green bus.mp4")});
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 2000);
        QCOMPARE(spy.last().at(2).toString(), QString("/videos/green bus.mp4"));
        view.edSearch()->setText("car");
        // The "car" search drops the selected green bus, which empties the selection and settles
        // on no file.
        view.RefilterNoDelay();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 2000);
        QCOMPARE(spy.last().at(0).value<TVideoFile*>(), nullptr);
        // A refilter that had nothing selected settles nothing.
        view.edSearch()->setText("");
        view.RefilterNoDelay();
        QVERIFY(!view.timerSelectVideo()->isActive());
        // 400 ms is more than the 300 ms interval, so a signal from the timer would have arrived
        // by now.
        QTest::qWait(400);
        QCOMPARE(spy.count(), 3);
    }

    void showVideoInLibraryAppendsFilteredFile() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.edSearch()->setText("bus");
        view.RefilterNoDelay();
        TVideoFile* red = library_.FindVideoFileByName("red car.mp4");
        // Red car is hidden by the "bus" search, yet it is added to the end of the list, selected
        // and made current, and the count includes it.
        view.ShowVideoInLibrary(red, false);
        QCOMPARE(Names(view), QStringList({"green bus.mp4", "red car.mp4"}));
        QCOMPARE(view.GetSelectedVideoFiles(), QList<TVideoFile*>({red}));
        QCOMPARE(view.selectedVideoFile(), red);
        QCOMPARE(view.lblFilteredVideosCount()->text(), QString("2 videos"));
    }

    // Until the library is loaded the count shows the wait state, never "0 videos"; the count's
    // changing width never moves the search row's buttons.
    void countWaitsForTheLoadAndKeepsTheRowStill() {
        Library unloaded; // not matched yet: the loader is still at work
        LibraryView view(nullptr, [this] { return now_; });
        view.resize(1000, 400);
        view.setLibrary(&unloaded);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.RefilterNoDelay();
        QCOMPARE(view.lblFilteredVideosCount()->text(), LibraryView::LoadingText());
        const auto* search = view.findChild<QPushButton*>("bSearchVideos");
        const auto* go = view.findChild<QPushButton*>("bFilter_Delayed");
        // The positions of the buttons and the checkbox and the search field's width, taken while
        // the loading text is shown.
        const QList<int> before = {search->x(), go->x(), view.chkSearchInTags()->x(), view.edSearch()->width()};

        view.setLibrary(&library_);
        view.RefilterNoDelay();
        QCOMPARE(view.lblFilteredVideosCount()->text(), QString("4 videos"));
        // Both a short count and a seven-digit count are tried, and the layout is activated before
        // each comparison.
        for (const QString& text : {QString("4 videos"), LibraryRows::CountText(1'234'567)}) {
            view.lblFilteredVideosCount()->setText(text);
            view.layout()->activate();
            QCOMPARE((QList<int>{search->x(), go->x(), view.chkSearchInTags()->x(), view.edSearch()->width()}),
                     before);
        }
    }

    // The header's arrow shows how the values run: up for A to Z (a text column's first click),
    // down for largest first (a number column's first click), and the other way after a second click.
    void sortArrowShowsTheRowsDirection() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        view.resize(1200, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHeaderView* header = view.lvMainView()->horizontalHeader();
        // Which way the drawn triangle points: the widths of its dark rows grow towards its base.
        const auto drawnArrowPointsUp = [header](LibraryColumn column) -> std::optional<bool> {
            const QImage image = header->grab().toImage();
            QStyleOptionHeader opt;
            opt.initFrom(header);
            opt.state |= QStyle::State_Horizontal;
            opt.orientation = Qt::Horizontal;
            opt.rect = QRect(header->sectionViewportPosition(int(column)), 0, header->sectionSize(int(column)),
                             header->height());
            const QRect arrow = header->style()->subElementRect(QStyle::SE_HeaderArrow, &opt, header);
            QList<int> widths;
            for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
                int dark = 0;
                for (int x = arrow.left(); x <= arrow.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 160) ++dark;
                if (dark > 0) widths << dark;
            }
            if (widths.size() < 2 || widths.first() == widths.last()) return std::nullopt;
            return widths.first() < widths.last();
        };
        struct Step {
            LibraryColumn column;
            QString firstRow;
            bool up;
        };
        // A text column starts A to Z (arrow up), and a number column starts largest first (arrow
        // down); a second click flips each.
        const QList<Step> steps = {
            {LibraryColumn::Filename, "blue car.mp4", true},
            {LibraryColumn::Filename, "tom & jerry.mp4", false},
            {LibraryColumn::Size, "green bus.mp4", false}, // largest first
            {LibraryColumn::Size, "blue car.mp4", true},
        };
        for (const Step& step : steps) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(int(step.column)) + 5, 5));
            QCOMPARE(Names(view).first(), step.firstRow);
            QCOMPARE(view.sortArrowPointsUp(), step.up);
            QCOMPARE(drawnArrowPointsUp(step.column), std::optional<bool>(step.up));
        }
    }

    // After the load the names are ranked on a worker, so the first "Filename" click only
    // compares numbers; a name changed after the ranking is not sorted by its old rank.
    void filenameSortIsPreparedAfterTheLoad() {
        Library library;
        using BrowseFixtures::Add;
        Add(library, {.fileName = "delta.mp4"});
        TVideoFile* renamed = Add(library, {.fileName = "alpha.mp4"});
        Add(library, {.fileName = "Charlie.mp4"});
        Add(library, {.fileName = "bravo.mp4"});
        BrowseFixtures::Match(library);
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library);
        // Before the first refilter no Filename sort key exists; the ranking runs on a worker, and
        // preparingSort is polled until it ends.
        QVERIFY(!view.rows().sortKeys().has(LibraryColumn::Filename));
        view.RefilterNoDelay();
        QTRY_VERIFY(!view.preparingSort());
        QVERIFY(view.rows().sortKeys().has(LibraryColumn::Filename));
        view.lvMainViewColumnClick(LibraryColumn::Filename);
        // Charlie falls between bravo and delta, so the order ignores letter case.
        QCOMPARE(Names(view), QStringList({"alpha.mp4", "bravo.mp4", "Charlie.mp4", "delta.mp4"}));
        renamed->FileName = "echo.mp4";
        // The renamed file sorts as echo, not by the rank alpha had, so a changed name is sorted
        // by its current text.
        view.lvMainViewColumnClick(LibraryColumn::Filename); // descending
        QCOMPARE(Names(view), QStringList({"echo.mp4", "delta.mp4", "Charlie.mp4", "bravo.mp4"}));
    }

    // A selection of many scattered rows is painted from one pass over its ranges: the picture
    // is the table's own, pixel for pixel, focus and current row included.
    void scatteredSelectionPaintsAsTheTableDoes() {
        Library library;
        for (int i = 0; i < 700; ++i)
            BrowseFixtures::Add(library, {.fileName = QString("clip %1.mp4").arg(i, 3, 10, QChar('0')),
                                          .size = 1000 + i,
                                          .length = "00:01:00"});
        BrowseFixtures::Match(library);
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library);
        view.RefilterNoDelay();
        view.resize(1000, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* list = view.lvMainView();
        QItemSelection selection;
        // Every even row is selected across columns 0 to 9, giving 350 separate ranges.
        for (int row = 0; row < 700; row += 2)
            selection.append(QItemSelectionRange(view.model()->index(row, 0), view.model()->index(row, 9)));
        list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        list->setFocus();
        list->selectionModel()->setCurrentIndex(view.model()->index(4, 1), QItemSelectionModel::NoUpdate);
        list->scrollTo(view.model()->index(300, 0));
        QCoreApplication::processEvents();
        const QImage fast = list->viewport()->grab().toImage();
        // A threshold of one million makes the table do its own painting for the same scrolled
        // view.
        view.setSelectionPaintThreshold(1'000'000);
        const QImage table = list->viewport()->grab().toImage();
        QCOMPARE(fast, table);
        list->scrollTo(view.model()->index(0, 0));
        QCoreApplication::processEvents();
        const QImage tableTop = list->viewport()->grab().toImage();
        // With the threshold back at 256, the top of the list is compared with the table's own
        // picture of it.
        view.setSelectionPaintThreshold(256);
        QCOMPARE(list->viewport()->grab().toImage(), tableTop);
    }

    // Home and End go to the first and last row (not along the row), selecting it; with Shift they
    // extend the selection.
    void homeAndEndGoToTheFirstAndLastRow() {
        LibraryView view(nullptr, [this] { return now_; });
        view.setLibrary(&library_);
        view.RefilterNoDelay();
        view.resize(1200, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* list = view.lvMainView();
        list->setFocus();
        // The current cell is row 1, column 3, so a Home or End that moved along the row would
        // stay on row 1.
        list->selectionModel()->setCurrentIndex(view.model()->index(1, 3),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // End goes to the last of the four rows and selects that row alone.
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), 3);
        QCOMPARE(view.GetSelectedVideoFiles(), QList<TVideoFile*>({view.rows().at(3)}));
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(view.GetSelectedVideoFiles(), QList<TVideoFile*>({view.rows().at(0)}));
        // With Shift, End extends the selection from row 0 to the last row, covering all four.
        QTest::keyClick(list, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view.SelectedRowCount(), 4);
    }
};

QTEST_MAIN(LibraryViewTest)
#include "library_view_test.moc"
