// Library view rules without a window: search words, date range, column sorts, slider dates,
// column layout lines and the count and cell texts.
#include <QtTest>

#include "browse/DateRange.h"
#include "browse/LibraryColumns.h"
#include "browse/LibraryRows.h"
#include "browse/LibrarySearch.h"
#include "library/Library.h"
#include "support/BrowseFixtures.h"
#include "util/Formats.h"

using BrowseFixtures::VideoSpec;

namespace {

// Collects the file names in row order, so each comparison checks which files are listed and also
// their order.
QStringList Names(const std::vector<TVideoFile*>& rows) {
    QStringList names;
    for (const TVideoFile* f : rows)
        names << f->FileName;
    return names;
}

// Turns a calendar date and time into the library's day-count value, so a test can put a file one
// second inside or outside a range boundary.
double Days(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return Formats::DateTimeToDays(QDateTime(QDate(y, m, d), QTime(hh, mm, ss)));
}

} // namespace

// Both libraries are built once in initTestCase and shared by the tests that follow; tests needing
// other data build their own Library.
class LibraryViewRulesTest : public QObject {
    Q_OBJECT

    Library searchLibrary_;
    // Five files with a different value in each sorted column; echo.mp4 has no video, so the
    // columns that read the video leave it last.
    Library sortLibrary_;

private slots:
    // Match is called on each library after all of its files are added and before any test reads
    // it. The removed file is added and matched first and only then removed, so the search test
    // can show that removal takes it out of the results.
    void initTestCase() {
        using namespace BrowseFixtures;
        for (const char* name :
             {"my old car.avi", "old red car.avi", "car.avi", "old car.avi", "Oscar.mp4", "VACATION.mkv"})
            Add(searchLibrary_, {.fileName = QString::fromUtf8(name)});
        // Accented name for the rows that check that only ASCII capitals are folded.
        Add(searchLibrary_, {.fileName = QString::fromUtf8("été.mp4")});
        Add(searchLibrary_, {.fileName = QStringLiteral("say \"hi\".mp4")});
        Add(searchLibrary_, {.fileName = QStringLiteral("tagged.mp4"),
                             .keywords = QStringLiteral("beach"),
                             .performers = QStringLiteral("Ann"),
                             .url = QStringLiteral("http://example.org/u")});
        // Keyword "sun" and summary "set" let the "sunset" row show that the tag fields are
        // searched as one joined text.
        Add(searchLibrary_,
            {.fileName = QStringLiteral("cross.mp4"), .keywords = QStringLiteral("sun"), .summary = "set"});
        // A file without a video, which is listed only when tags are off.
        Add(searchLibrary_, {.fileName = QStringLiteral("noentry.mp4"), .withVideo = false});
        TVideoFile* removed = Add(searchLibrary_, {.fileName = QStringLiteral("removed car.mp4")});
        Match(searchLibrary_);
        searchLibrary_.RemoveVideoFile(removed);

        Add(sortLibrary_, {.fileName = "beta.mp4",
                           .path = "/b/",
                           .size = 300,
                           .dateM = 45000.25,
                           .keywords = "zoo",
                           .url = "http://b",
                           .rating = 2,
                           .width = 640,
                           .height = 480,
                           .length = "00:10:00"});
        Add(sortLibrary_, {.fileName = "Alpha.mp4",
                           .path = "/a/",
                           .size = 5000,
                           .dateM = 45001.5,
                           .rating = 5,
                           .starred = true,
                           .width = 1920,
                           .height = 1080,
                           .length = "01:00:00"});
        Add(sortLibrary_, {.fileName = "gamma.mp4",
                           .path = "/C/",
                           .size = 10,
                           .dateM = 45000.75,
                           .keywords = "apple",
                           .rating = 0,
                           .width = 320,
                           .height = 240,
                           .length = "00:00:59"});
        // 170 microseconds after beta: the date order must still tell them apart.
        Add(sortLibrary_, {.fileName = "delta.mp4",
                           .path = "/d/",
                           .size = 70,
                           .dateM = 45000.25 + 2e-9,
                           .keywords = "mango",
                           .url = "http://a",
                           .rating = 3,
                           .length = "100:00:00"});
        Add(sortLibrary_,
            {.fileName = "echo.mp4", .path = "/e/", .size = 1, .dateM = 45000.5, .withVideo = false});
        Match(sortLibrary_);
    }

    // Expected names follow library insertion order, because no sort column is clicked in these
    // rows.
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tags");
        QTest::addColumn<QStringList>("expected");
        const QStringList allWithVideo = {"my old car.avi",
                                          "old red car.avi",
                                          "car.avi",
                                          "old car.avi",
                                          "Oscar.mp4",
                                          "VACATION.mkv",
                                          QString::fromUtf8("été.mp4"),
                                          "say \"hi\".mp4",
                                          "tagged.mp4",
                                          "cross.mp4"};
        // With tags on, noentry.mp4 is left out. With tags off, it appears at the end, its place
        // in insertion order.
        QTest::newRow("empty, tags on: no file without a video") << "" << true << allWithVideo;
        QTest::newRow("empty, tags off: files without a video too")
            << "" << false << (QStringList(allWithVideo) << "noentry.mp4");
        QTest::newRow("blanks only") << "   " << true << allWithVideo;
        // A minus with no word after it excludes nothing.
        QTest::newRow("lone minus matches everything") << "-" << true << allWithVideo;
        QTest::newRow("phrase") << "\"old car\"" << true << QStringList{"my old car.avi", "old car.avi"};
        // Words match inside other words: "car" matches "Oscar.mp4". The three names holding "old"
        // are dropped, and "removed car.mp4" is already gone.
        QTest::newRow("word and exclusion") << "car -old" << true << QStringList{"car.avi", "Oscar.mp4"};
        // The minus sits inside the quotes, so only names holding the phrase "old car" are
        // excluded; "old red car.avi" stays.
        QTest::newRow("excluded phrase")
            << "car \"-old car\"" << true << QStringList{"old red car.avi", "car.avi", "Oscar.mp4"};
        QTest::newRow("words in any order") << "car old red" << true << QStringList{"old red car.avi"};
        QTest::newRow("ASCII capitals fold") << "vacation" << true << QStringList{"VACATION.mkv"};
        QTest::newRow("query capitals fold") << "OSCAR" << true << QStringList{"Oscar.mp4"};
        // "ÉTÉ" does not match "été.mp4", so non-ASCII capitals are compared as written.
        QTest::newRow("no Unicode folding") << QString::fromUtf8("ÉTÉ") << true << QStringList{};
        QTest::newRow("accented word")
            << QString::fromUtf8("été") << true << QStringList{QString::fromUtf8("été.mp4")};
        // Two quotes inside a phrase stand for one quote character, giving the phrase: say "hi".
        QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\"" << true << QStringList{"say \"hi\".mp4"};
        // Only "my old car.avi" matches, so the folder text and the file name are searched as one
        // string with a blank between them.
        QTest::newRow("phrase across folder and name")
            << "\"videos/ my\"" << true << QStringList{"my old car.avi"};
        QTest::newRow("tag word, tags on") << "beach" << true << QStringList{"tagged.mp4"};
        // With tags off, keywords, performers and URL are not searched.
        QTest::newRow("tag word, tags off") << "beach" << false << QStringList{};
        QTest::newRow("performer and URL") << "ann example.org" << true << QStringList{"tagged.mp4"};
        QTest::newRow("fields joined without separator") << "sunset" << true << QStringList{"cross.mp4"};
        QTest::newRow("removed file never listed") << "removed" << false << QStringList{};
        // tagged.mp4 holds "mp4" but is dropped for "beach". The .avi and .mkv files lack "mp4",
        // and noentry.mp4 is left out because tags are on.
        QTest::newRow("exclusion on tags")
            << "mp4 -beach" << true
            << QStringList{"Oscar.mp4", QString::fromUtf8("été.mp4"), "say \"hi\".mp4", "cross.mp4"};
    }
    // Null from and to dates are passed, so these rows test the words and the tags flag only.
    void search() {
        QFETCH(QString, text);
        QFETCH(bool, tags);
        QFETCH(QStringList, expected);
        LibraryRows rows;
        QVERIFY(rows.refilter(searchLibrary_, {text, tags, {}, {}}));
        QCOMPARE(Names(rows.rows()), expected);
    }

    // refilter on a library that was never matched returns false and keeps the rows from the
    // previous call, here those of searchLibrary_.
    void unmatchedLibraryLeavesRows() {
        Library lib;
        BrowseFixtures::Add(lib, {.fileName = "a.mp4"});
        LibraryRows rows;
        QVERIFY(rows.refilter(searchLibrary_, {}));
        const int before = rows.count();
        QVERIFY(!rows.refilter(lib, {}));
        QCOMPARE(rows.count(), before);
    }

    // Both ends of the range take in the whole day: 23:59:59 on the last day is kept, while
    // 00:00:00 the next day and 23:59:59 the day before the first are left out. The first day is a
    // leap day.
    void dateRangeInclusive() {
        Library lib;
        BrowseFixtures::Add(lib, {.fileName = "before.mp4", .dateM = Days(2020, 2, 29, 23, 59, 59)});
        BrowseFixtures::Add(lib, {.fileName = "onFrom.mp4", .dateM = Days(2020, 3, 1, 0, 0, 0)});
        BrowseFixtures::Add(lib, {.fileName = "middle.mp4", .dateM = Days(2020, 3, 15, 12, 0, 0)});
        BrowseFixtures::Add(lib, {.fileName = "onTo.mp4", .dateM = Days(2020, 3, 31, 23, 59, 59)});
        BrowseFixtures::Add(lib, {.fileName = "after.mp4", .dateM = Days(2020, 4, 1, 0, 0, 0)});
        BrowseFixtures::Add(lib, {.fileName = "y1999.mp4", .dateM = Days(1999, 12, 31, 12)});
        BrowseFixtures::Match(lib);
        LibraryRows rows;
        QVERIFY(rows.refilter(lib, {"", true, QDate(2020, 3, 1), QDate(2020, 3, 31)}));
        QCOMPARE(Names(rows.rows()), QStringList({"onFrom.mp4", "middle.mp4", "onTo.mp4"}));
        // The default range starts on 2000-01-01.
        QVERIFY(rows.refilter(lib, {"", true, DateRange::FirstDay(), QDate(2020, 3, 31)}));
        // A from date of FirstDay still filters, so the 1999 file stays out.
        QVERIFY(!Names(rows.rows()).contains("y1999.mp4"));
        // From and to on the same day list just that day.
        QVERIFY(rows.refilter(lib, {"", true, QDate(2020, 3, 31), QDate(2020, 3, 31)}));
        QCOMPARE(Names(rows.rows()), QStringList({"onTo.mp4"}));
    }

    // A to E are letters for the files and do not follow their names: A is beta.mp4 and B is
    // Alpha.mp4. In each row, the first list is the order after one click and the second the order
    // after a second click.
    void sort_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        const QString A = "beta.mp4", B = "Alpha.mp4", C = "gamma.mp4", D = "delta.mp4", E = "echo.mp4";
        // E has no video: last in both directions for the columns that read the video.
        QTest::newRow("*") << "*" << QStringList{B, A, C, D, E} << QStringList{A, C, D, B, E};
        // Case is ignored (Alpha before beta). echo.mp4 sorts by its name here, because this
        // column does not read the video.
        QTest::newRow("Filename") << "Filename" << QStringList{B, A, D, E, C} << QStringList{C, E, D, A, B};
        // The first click puts the biggest first: 5000, 300, 70, 10, 1. echo.mp4 leads the second
        // list, so Size does not read the video.
        QTest::newRow("Size") << "Size" << QStringList{B, A, D, C, E} << QStringList{E, C, D, A, B};
        // The first click puts the highest rating first: 5, 3, 2, 0. echo.mp4 is last both ways.
        QTest::newRow("Rating") << "Rating" << QStringList{B, D, A, C, E} << QStringList{C, A, D, B, E};
        // delta.mp4 has no width or height and sorts as the smallest: after 320x240 on the first
        // click, first on the second.
        QTest::newRow("Dimensions") << "Dimensions" << QStringList{B, A, C, D, E}
                                    << QStringList{D, C, A, B, E};
        // Lengths are compared as seconds: "100:00:00" (360000 s) beats "01:00:00" (3600 s), which
        // plain text order would not give.
        QTest::newRow("Length by seconds")
            << "Length" << QStringList{D, B, A, C, E} << QStringList{C, A, B, D, E};
        // The first click puts the newest first: 45001.5, 45000.75, 45000.5, delta, beta. delta
        // lies only 2e-9 days after beta and still sorts ahead of it.
        QTest::newRow("Date modified")
            << "Date modified" << QStringList{B, C, E, D, A} << QStringList{A, D, E, C, B};
        // Case is ignored, so "/C/" sorts between "/b/" and "/d/".
        QTest::newRow("Path") << "Path" << QStringList{B, A, C, D, E} << QStringList{E, D, C, A, B};
        // Only A, C and D have keywords (zoo, apple, mango). B and E have none and stay last in
        // library order both ways.
        QTest::newRow("Tags, empty last")
            << "Tags" << QStringList{C, D, A, B, E} << QStringList{A, D, C, B, E};
        // Only A and D have a URL. The three without one stay last in library order both ways.
        QTest::newRow("URL, empty last") << "URL" << QStringList{D, A, B, C, E} << QStringList{A, D, B, C, E};
    }
    // Runs the same click sequence for every column: one click, a second click, a refilter, then a
    // click on another column.
    void sort() {
        QFETCH(QString, caption);
        QFETCH(QStringList, ascending);
        QFETCH(QStringList, descending);
        LibraryColumn column;
        QVERIFY(LibraryColumns::FromCaption(caption, &column));
        LibraryRows rows;
        QVERIFY(rows.refilter(sortLibrary_, {"", false, {}, {}}));
        rows.columnClicked(column);
        QCOMPARE(Names(rows.rows()), ascending);
        rows.columnClicked(column); // the second click reverses
        QVERIFY(rows.sortDescending());
        QCOMPARE(Names(rows.rows()), descending);
        // A refilter keeps the sort.
        QVERIFY(rows.refilter(sortLibrary_, {"", false, {}, {}}));
        QCOMPARE(Names(rows.rows()), descending);
        // Another column starts ascending again.
        rows.columnClicked(column == LibraryColumn::Size ? LibraryColumn::Path : LibraryColumn::Size);
        QVERIFY(!rows.sortDescending());
    }

    // A large list: the keys are made in two halves at once and merged, and a folder's text
    // shared by its files gets one key. The result must be the one plain collation gives:
    // ranks by text (case ignored), equal texts in library order, both directions.
    void largeSortMatchesPlainCollation() {
        Library lib;
        // "alpha" and "Alpha" differ only in case, and "beta" is a prefix of "beta 2", so equal
        // ranks and prefix order both occur.
        const QStringList folders = {"/m/Zeta/", "/m/alpha/", "/m/Alpha/", "/m/beta/", "/m/beta 2/"};
        QStringList sharedFolders; // one buffer per folder, as the loader makes them
        for (const QString& f : folders)
            sharedFolders << f;
        // A fixed seed makes the 24000 rows the same on every run; the arithmetic wraps modulo
        // 2^32.
        quint32 seed = 7;
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        const int n = 24000;
        for (int i = 0; i < n; ++i) {
            const quint32 r = next();
            // Names repeat (and differ only in case) so that ties and equal ranks occur.
            const QString name = QStringLiteral("%1clip %2.mp4")
                                     .arg(r % 3 == 0 ? QStringLiteral("C") : QStringLiteral("c"))
                                     .arg((r >> 8) % 9000);
            // Some rows get a copy of the folder text in a buffer of their own.
            const QString folder = (r >> 4) % 4 == 0 ? QString(sharedFolders[int((r >> 12) % 5)].data(),
                                                                 sharedFolders[int((r >> 12) % 5)].size())
                                                       : sharedFolders[int((r >> 12) % 5)];
            BrowseFixtures::Add(lib, {.fileName = name, .path = folder});
        }
        BrowseFixtures::Match(lib);

        // In the C locale the test folds case itself before comparing, so the expected order still
        // ignores case there.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const bool fold = collator.locale().language() == QLocale::C;
        for (const LibraryColumn column : {LibraryColumn::Filename, LibraryColumn::Path}) {
            // expected starts in library order, and stable_sort keeps that order among equal
            // texts.
            std::vector<TVideoFile*> expected;
            for (const auto& f : lib.videoFilesAr())
                expected.push_back(f.get());
            const auto text = [&](const TVideoFile* f) {
                const QString& t = column == LibraryColumn::Path ? f->Path : f->FileName;
                return fold ? t.toCaseFolded() : t;
            };
            std::stable_sort(expected.begin(), expected.end(), [&](const TVideoFile* a, const TVideoFile* b) {
                return collator.compare(text(a), text(b)) < 0;
            });
            LibraryRows rows;
            QVERIFY(rows.refilter(lib, {"", false, {}, {}}));
            rows.columnClicked(column);
            QCOMPARE(rows.rows().size(), expected.size());
            // Compares the pointers one by one, so a different file of equal text in a tie
            // position also fails. The column caption is printed on failure.
            QVERIFY2(std::equal(expected.begin(), expected.end(), rows.rows().begin()),
                     qPrintable(LibraryColumns::Caption(column)));
            // Descending: texts reversed, equal texts still in library order.
            std::stable_sort(expected.begin(), expected.end(), [&](const TVideoFile* a, const TVideoFile* b) {
                // Flipping the comparison instead of reversing the vector keeps equal texts in
                // library order, as the view must.
                return collator.compare(text(a), text(b)) > 0;
            });
            // A second click on the same column gives the descending order.
            rows.columnClicked(column);
            QVERIFY2(std::equal(expected.begin(), expected.end(), rows.rows().begin()),
                     qPrintable(LibraryColumns::Caption(column)));
        }
    }

    // After a.mp4 is renamed to d.mp4, the refilter must sort by the new name. A kept key for
    // "a.mp4" would leave the file first.
    void keptSortKeysFollowRenames() {
        Library lib;
        BrowseFixtures::Add(lib, {.fileName = "b.mp4"});
        TVideoFile* a = BrowseFixtures::Add(lib, {.fileName = "a.mp4"});
        BrowseFixtures::Add(lib, {.fileName = "c.mp4"});
        BrowseFixtures::Match(lib);
        LibraryRows rows;
        QVERIFY(rows.refilter(lib, {}));
        rows.columnClicked(LibraryColumn::Filename);
        QCOMPARE(Names(rows.rows()), QStringList({"a.mp4", "b.mp4", "c.mp4"}));
        lib.RenameVideoFile(a, "d.mp4");
        QVERIFY(rows.refilter(lib, {}));
        QCOMPARE(Names(rows.rows()), QStringList({"b.mp4", "c.mp4", "d.mp4"}));
    }

    // With today at 2026-06-15: position 0 is the fixed first day, 1 is 710 days back, 68 is 40
    // days back (May 6), 69 is 31 days back (May 15), 99 is yesterday and 100 is today. Positions
    // outside 0..100 clamp to the nearest end.
    void sliderDates_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QDate>("day");
        QTest::newRow("0 is 2000-01-01") << 0 << QDate(2000, 1, 1);
        QTest::newRow("1 is 710 days ago") << 1 << QDate(2026, 6, 15).addDays(-710);
        QTest::newRow("68 is 40 days ago") << 68 << QDate(2026, 5, 6);
        QTest::newRow("69 is 31 days ago") << 69 << QDate(2026, 5, 15);
        QTest::newRow("99 is yesterday") << 99 << QDate(2026, 6, 14);
        QTest::newRow("100 is today") << 100 << QDate(2026, 6, 15);
        QTest::newRow("clamped above") << 150 << QDate(2026, 6, 15);
        QTest::newRow("clamped below") << -3 << QDate(2000, 1, 1);
    }
    void sliderDates() {
        QFETCH(int, position);
        QFETCH(QDate, day);
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 30));
        const QDateTime d = DateRange::SliderToDate(position, now);
        QCOMPARE(d.date(), day);
        // The time of day is carried over from now only for positions 1..100; position 0 is
        // checked by date alone.
        if (position > 0 && position <= 100) QCOMPARE(d.time(), now.time());
    }

    // Every position must map back to itself with either bound flag.
    void dateToSlider() {
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 30));
        for (int p = 0; p <= 100; ++p) {
            const QDate day = DateRange::SliderToDate(p, now).date();
            QCOMPARE(DateRange::DateToSlider(day, now, true), p);
            QCOMPARE(DateRange::DateToSlider(day, now, false), p);
        }
        // 35 days ago falls between 40 days (68) and 31 days (69): each bar keeps the day inside.
        QCOMPARE(DateRange::DateToSlider(QDate(2026, 5, 11), now, true), 68);
        // With false, the day rounds up to the next bar, 69, instead of down to 68.
        QCOMPARE(DateRange::DateToSlider(QDate(2026, 5, 11), now, false), 69);
        // A day before the first slider day clamps to 0, and a day after today clamps to 100.
        QCOMPARE(DateRange::DateToSlider(QDate(1990, 1, 1), now, true), 0);
        QCOMPARE(DateRange::DateToSlider(QDate(2030, 1, 1), now, false), 100);
        // Today gives "0s", a day after now gives "<expired>", and yesterday's label starts with
        // "1d".
        QCOMPARE(DateRange::RangeLabel(QDate(2026, 6, 15), now), QString("0s"));
        QCOMPARE(DateRange::RangeLabel(QDate(2026, 6, 16), now), QString("<expired>"));
        QVERIFY(DateRange::RangeLabel(QDate(2026, 6, 14), now).startsWith("1d"));
    }

    // "Bogus:40" has an unknown caption, "Size:10" repeats a caption already read so the first one
    // is kept, and ":5" has no caption, so these three are dropped. "URL:x" is kept with its
    // design width of 110.
    void columnLayout() {
        QStringList dropped;
        const QList<ColumnSpec> layout = LibraryColumns::FromSavedLines(
            {"Size:120", "Bogus:40", "Filename:300", "Size:10", "URL:x", ":5"}, &dropped);
        QCOMPARE(layout.size(), 3);
        // ToLine writes four fields, Size with R and the other columns with L; ToSavedLines writes
        // only caption and width.
        QCOMPARE(layout[0].ToLine(), QString("Size:120:R:0"));
        QCOMPARE(layout[1].ToLine(), QString("Filename:300:L:0"));
        QCOMPARE(layout[2].ToLine(), QString("URL:110:L:0")); // bad width: design width
        QCOMPARE(dropped, QStringList({"Bogus:40", "Size:10", ":5"}));
        QCOMPARE(LibraryColumns::ToSavedLines(layout), QStringList({"Size:120", "Filename:300", "URL:110"}));
        // An empty list, or one where no line survives, falls back to the 10-column design layout.
        QCOMPARE(LibraryColumns::FromSavedLines({}), LibraryColumns::Design());
        QCOMPARE(LibraryColumns::FromSavedLines({"Nope:3"}), LibraryColumns::Design());
        QCOMPARE(LibraryColumns::Design().size(), 10);
        QCOMPARE(LibraryColumns::Design()[6].ToLine(), QString("Date modified:115:L:0"));
    }

    // The default locale is saved and restored at the end, because setDefault changes it for the
    // whole process.
    void texts() {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The count keeps comma grouping even with a German default locale, so it does not follow
        // the default locale.
        QCOMPARE(LibraryRows::CountText(1234), QString("1,234 videos"));
        QCOMPARE(LibraryRows::CountText(0), QString("0 videos"));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(LibraryRows::CountText(1234567), QString("1,234,567 videos"));
        QCOMPARE(LibraryColumns::SizeText(800), QString("800 b"));
        // 1610612736 is 1.5 × 1024³, so sizes use 1024-based units with two decimals.
        QCOMPARE(LibraryColumns::SizeText(1610612736), QString("1.50 GB"));
        QCOMPARE(LibraryColumns::SizeUnit(2048), QString("KB"));
        QLocale::setDefault(saved);

        const TVideoFile* alpha = sortLibrary_.FindVideoFileByName("Alpha.mp4");
        QVERIFY(alpha);
        QCOMPARE(LibraryColumns::CellText(LibraryColumn::Dimensions, *alpha), QString("1920x1080"));
        QCOMPARE(LibraryColumns::CellText(LibraryColumn::Rating, *alpha), QString("5"));
        QCOMPARE(LibraryColumns::CellText(LibraryColumn::DateModified, *alpha),
                 Formats::FormatTimestamp(Formats::DaysToDateTime(45001.5)));
        const TVideoFile* echo = sortLibrary_.FindVideoFileByName("echo.mp4");
        // A file without a video shows an empty rating. delta.mp4, which has no width or height,
        // shows empty dimensions.
        QCOMPARE(LibraryColumns::CellText(LibraryColumn::Rating, *echo), QString());
        const TVideoFile* delta = sortLibrary_.FindVideoFileByName("delta.mp4");
        QCOMPARE(LibraryColumns::CellText(LibraryColumn::Dimensions, *delta), QString());
        QCOMPARE(LibraryColumns::LengthSeconds("100:00:00"), 360000);
        // Text that does not parse as a length gives -1.
        QCOMPARE(LibraryColumns::LengthSeconds("abc"), -1);
    }

    // Rows stay in library order because no column is clicked. Picks 0, 1, 3 and 4 form two runs,
    // each given as an inclusive first/last pair.
    void selectionRanges() {
        LibraryRows rows;
        QVERIFY(rows.refilter(sortLibrary_, {"", false, {}, {}}));
        QSet<const TVideoFile*> picked{rows.at(0), rows.at(1), rows.at(3), rows.at(4)};
        const auto ranges = rows.rowRanges(picked);
        QCOMPARE(ranges.size(), size_t(2));
        QCOMPARE(ranges[0], std::make_pair(0, 1));
        QCOMPARE(ranges[1], std::make_pair(3, 4));
        // An empty selection gives no ranges.
        QVERIFY(rows.rowRanges({}).empty());
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(LibraryViewRulesTest)
#include "library_view_rules_test.moc"
