// lumivault-cli tag, details and export-html over a real settings folder.
#include <QtTest>

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "browse/HtmlExport.h"
#include "browse/LibraryRows.h"
#include "browse/DateRange.h"
#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/LibrarySession.h"
#include "support/LibraryFixtures.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using LibraryFixtures::FakeChecksum;

// Runs the command-line program against one settings folder built in initTestCase. QtTest runs
// slots in declaration order, and the database is shared, so later slots see earlier writes:
// export-html counts all five file rows.
class TagsCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The folder passed through --settings-dir on every call.
    QString settings_;

    // Prepends --settings-dir to the arguments and returns the program's exit status.
    int cli(const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        return RunProgram(CliPath(), QStringList{"--settings-dir", settings_} + args, out, err);
    }
    // "details show" prints tab-separated field and value lines. The method returns "<status>" on
    // a nonzero exit and "<missing>" when no line names the field. section(1) keeps any later tabs
    // in the value.
    QString detail(const QString& file, const QString& field) {
        QString out;
        if (cli({"details", "show", file}, &out) != 0) return "<status>";
        for (const QString& line : out.split('\n'))
            if (line.section('\t', 0, 0) == field) return line.section('\t', 1);
        return "<missing>";
    }
    QString keywordsRow(int seed) {
        LibraryDatabase db(LibraryDatabase::PathIn(settings_ + "/"), "tags-cli-read");
        db.Open();
        QSqlQuery q(db.connection());
        q.prepare("SELECT group_concat(coalesce(keywords, ''), '|') FROM video_details WHERE CheckSum = ?");
        q.addBindValue(QString::fromLatin1(FakeChecksum(100 * seed, quint32(seed))));
        q.exec();
        return q.next() ? q.value(0).toString() : "<none>";
    }

private slots:
    // Running "info" first creates the settings folder and database. Then four files with video
    // rows are added (seeds 1 to 4, two named twin.mp4 in different folders), plus one file with
    // no checksum and no video row.
    void initTestCase() {
        settings_ = dir_.filePath("settings");
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", settings_, "info"}), 0);
        LibraryDatabase db(LibraryDatabase::PathIn(settings_ + "/"), "tags-cli-test");
        QVERIFY(db.Open());
        const QStringList names = {"a.mp4", "<b>&\"x\".mp4", "twin.mp4", "twin.mp4"};
        const QStringList folders = {"/v/", "/v/", "/v/", "/w/"};
        for (int i = 0; i < names.size(); ++i) {
            const int seed = i + 1;
            QVERIFY(LibraryFixtures::InsertFileRow(db, names[i], folders[i], 100 * seed, FakeChecksum(100 * seed, seed)));
            QVERIFY(LibraryFixtures::InsertVideoRow(db, FakeChecksum(100 * seed, seed), names[i]));
        }
        QVERIFY(LibraryFixtures::InsertFileRow(db, "no video.mp4", "/v/", 7, QByteArray()));
    }

    void tagAddAndRemove() {
        QString err;
        // A file may be named by folder and name, or by its bare name when that name is unique.
        QCOMPARE(cli({"tag", "add", "Holiday", "/v/a.mp4", "<b>&\"x\".mp4"}, nullptr, &err), 0);
        // " holiday " is trimmed and matched against the existing Holiday without case, so no
        // duplicate is added. Tags are joined by CRLF.
        QCOMPARE(cli({"tag", "add", " holiday ", "a.mp4"}), 0);
        QCOMPARE(cli({"tag", "add", "sea", "a.mp4"}), 0);
        QCOMPARE(keywordsRow(1), QString("Holiday\r\nsea"));
        QCOMPARE(keywordsRow(2), QString("Holiday"));
        // "details show" writes CR and LF as \r and \n escapes.
        QCOMPARE(detail("a.mp4", "keywords"), QString("Holiday\\r\\nsea"));
        QCOMPARE(cli({"tag", "remove", "HOLIDAY", "/v/a.mp4"}), 0);
        // Removal ignores case and leaves a trailing CRLF behind.
        QCOMPARE(keywordsRow(1), QString("sea\r\n"));
        QCOMPARE(keywordsRow(2), QString("Holiday"));
    }

    // One unknown or ambiguous file: each named, nothing written, status 2.
    void tagWithUnknownFileWritesNothing() {
        QString err;
        // The whole list is checked before writing: each problem is reported, and the exit status
        // is 2.
        QCOMPARE(cli({"tag", "add", "zzz", "a.mp4", "nosuch.mp4", "twin.mp4"}, nullptr, &err), 2);
        QVERIFY(err.contains("nosuch.mp4: not in the library"));
        QVERIFY(err.contains("twin.mp4: 2 files have this name"));
        QVERIFY(err.contains("Nothing was written"));
        QVERIFY(!keywordsRow(1).contains("zzz"));
        QCOMPARE(cli({"tag", "add", "zzz", "/w/twin.mp4"}), 0);
        QCOMPARE(keywordsRow(4), QString("zzz"));
        // The twin in /v/ stays untouched; coalesce turns a missing keyword into "".
        QCOMPARE(keywordsRow(3), QString(""));
        // A file without a video is passed over and said.
        QCOMPARE(cli({"tag", "add", "q", "no video.mp4"}, nullptr, &err), 2);
        QVERIFY(err.contains("No video record"));
        // A blank tag or an unknown action gives status 1.
        QCOMPARE(cli({"tag", "add", "  ", "a.mp4"}), 1);
        QCOMPARE(cli({"tag", "paint", "x", "a.mp4"}), 1);
    }

    void detailsSetAndShow() {
        const QString hostile = "x'); DELETE FROM video_details; -- <i>Été</i>";
        QString err;
        // Values are stored verbatim, quotes and markup included. Field names match without case:
        // URL is set and url is shown. A multi-line summary comes back escaped.
        QCOMPARE(cli({"details", "set", "/v/a.mp4", "Title=" + hostile, "rating=0", "starred=1", "URL=https://e/?a&b",
                      "summary=two\nlines"},
                     nullptr, &err),
                 0);
        QCOMPARE(detail("a.mp4", "Title"), hostile);
        QCOMPARE(detail("a.mp4", "rating"), QString("0"));
        QCOMPARE(detail("a.mp4", "starred"), QString("1"));
        QCOMPARE(detail("a.mp4", "url"), QString("https://e/?a&b"));
        QCOMPARE(detail("a.mp4", "summary"), QString("two\\nlines"));
        // The fixture's title for the second file is its file name.
        QCOMPARE(detail("<b>&\"x\".mp4", "Title"), QString("<b>&\"x\".mp4"));

        // Refusals name the box or field, and nothing is written (the title stays).
        QCOMPARE(cli({"details", "set", "a.mp4", "Title=changed", "rating=11"}, nullptr, &err), 1);
        QVERIFY2(err.startsWith("Video rating:"), qPrintable(err));
        QCOMPARE(cli({"details", "set", "a.mp4", "Title=changed", "VideoWidth=wide"}, nullptr, &err), 1);
        QVERIFY2(err.startsWith("Video width:"), qPrintable(err));
        QCOMPARE(cli({"details", "set", "a.mp4", "Title=changed", "CheckSum=x"}, nullptr, &err), 1);
        QVERIFY(err.contains("CheckSum=x"));
        QCOMPARE(detail("a.mp4", "Title"), hostile);
        QCOMPARE(cli({"details", "show", "no video.mp4"}, nullptr, &err), 2);
        QVERIFY(err.contains("no video record"));
    }

    // The file is the one the window would write for the same rows.
    void exportHtmlWritesTheListRows() {
        const QString out = dir_.filePath("out.html");
        QString err;
        // The check below rebuilds the rows with the same choices as these flags: sort by file
        // name, no search in tags, all dates. It expects five rows, the file without a video
        // included.
        QCOMPARE(cli({"export-html", "--sort", "Filename", "--no-tags", out}, nullptr, &err), 0);
        Library library;
        LibrarySession::LoadOnWorkerThread(LibraryDatabase::PathIn(settings_ + "/"), library);
        LibraryRows rows;
        rows.setSort(LibraryColumn::Filename, false);
        LibraryFilterOptions options;
        options.searchInTags = false;
        options.from = DateRange::FirstDay();
        options.to = QDate::currentDate();
        QVERIFY(rows.refilter(library, options));
        QCOMPARE(rows.count(), 5);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes, HtmlExport::Build(rows.rows()));
        // Names are HTML-escaped, and lines end in CRLF.
        QVERIFY(bytes.contains("<td>&lt;b&gt;&amp;&quot;x&quot;.mp4\r\n"));
        // Two output paths give status 1.
        QCOMPARE(cli({"export-html", out, "extra.html"}), 1);
    }
};

QTEST_GUILESS_MAIN(TagsCliTest)
#include "tags_cli_test.moc"
