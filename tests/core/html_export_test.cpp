// The "Export/Print" file: byte for byte, with hostile names and an empty view, and its name.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include "browse/HtmlExport.h"
#include "library/Library.h"
#include "support/BrowseFixtures.h"
#include "util/Formats.h"

namespace {

// The fixed text before any data row, compared line by line, so even the trailing spaces after the
// nth-child rules must match; its nine header cells set the column order every row below follows.
const QStringList kHeader = {
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
    "<!--<meta http-equiv=\"X-UA-Compatible\" content=\"IE=8\" />-->",
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">",
    "",
    "<head>",
    "",
    "  <style>",
    " th { font-family: Verdana; font-size: 10px; background: gray; color: white; }",
    " td { font-family: Verdana; font-size: 10px; white-space: nowrap; }",
    " table#table1 tr td:nth-child(odd) { background: #eeeeff } ",
    " table#table1 tr td:nth-child(even) { background: #f2f2ff } ",
    " table#table1 tr td:nth-child(2) { text-align: right }",
    "</style>",
    "<body>",
    "<table id=\"table1\">",
    "<tr>",
    "<th>Name",
    "<th>Size",
    "<th>Rating",
    "<th>Dimensions",
    "<th>Length",
    "<th>Date Modified",
    "<th>Path",
    "<th>Tags",
    "<th>Url",
};
const QStringList kFooter = {"</table>", "</body>", "</html>"};

// Builds the exact bytes expected on disk: a UTF-8 byte order mark, then the lines joined by CRLF,
// with a CRLF after the last one too, so {"a","b"} gives BOM + "a\r\nb\r\n".
QByteArray fileOf(const QStringList& lines) {
    return QByteArray("\xEF\xBB\xBF") + (lines.join("\r\n") + "\r\n").toUtf8();
}

} // namespace

class HtmlExportTest : public QObject {
    Q_OBJECT
private slots:
    // Fixes the default locale so the expected "1,023b" and "1.50KB" do not depend on the machine
    // running the test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void emptyViewHasTheHeaderRowOnly() {
        // With no rows the output is the header run straight into the footer, with no <tr> line at
        // all.
        QCOMPARE(HtmlExport::Build({}), fileOf(kHeader + kFooter));
    }

    // Names, folders, tags and URLs holding markup, ampersands, quotes and non-ASCII letters;
    // two tags running over two lines; a file without a video.
    void hostileRowsByteForByte() {
        Library library;
        // One shared local time for all three rows, so each expects the same "2024-05-06 12:34:56"
        // cell.
        const double when = Formats::DateTimeToDays(QDateTime(QDate(2024, 5, 6), QTime(12, 34, 56)));
        std::vector<TVideoFile*> rows;
        // 1023 is below 1024 and stays in bytes as "1,023b"; the CRLF inside the tags splits that
        // cell over two lines of the file.
        rows.push_back(BrowseFixtures::Add(library, {.fileName = "<b>bold</b> & \"quoted\" 'x'.mp4",
                                                     .path = "/v/a&b <c>/",
                                                     .size = 1023,
                                                     .dateM = when,
                                                     .keywords = "a<b\r\nc&d",
                                                     .url = "https://x/?a=1&b=2",
                                                     .rating = 7,
                                                     .width = 1920,
                                                     .height = 1080,
                                                     .length = "01:02:03"}));
        // 1536 / 1024 = 1.5, shown as "1.50KB"; with no rating, size or length given, rating reads
        // "0" while dimensions and length stay empty, and a bare "\n" also splits the tags.
        rows.push_back(BrowseFixtures::Add(library, {.fileName = "Été 東京.mkv",
                                                     .path = "/v/",
                                                     .size = 1536,
                                                     .dateM = when,
                                                     .keywords = "solo\nline"}));
        // Without a video every video-derived cell is empty, rating included, unlike the row above
        // where it reads "0".
        rows.push_back(BrowseFixtures::Add(library, {.fileName = "orphan.avi",
                                                     .path = "/v/",
                                                     .size = 5,
                                                     .dateM = when,
                                                     .withVideo = false}));
        BrowseFixtures::Match(library);
        // Quotes become &quot; and &#39;, while &, < and > become entities; non-ASCII letters pass
        // through unchanged.
        const QStringList body = {
            "<tr>",
            "<td>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; &#39;x&#39;.mp4",
            "<td>1,023b",
            "<td>7",
            "<td>1920x1080",
            "<td>01:02:03",
            "<td>2024-05-06 12:34:56",
            "<td>/v/a&amp;b &lt;c&gt;/",
            "<td>a&lt;b",
            "c&amp;d",
            "<td>https://x/?a=1&amp;b=2",
            "<tr>",
            "<td>Été 東京.mkv",
            "<td>1.50KB",
            "<td>0",
            "<td>",
            "<td>",
            "<td>2024-05-06 12:34:56",
            "<td>/v/",
            "<td>solo",
            "line",
            "<td>",
            "<tr>",
            "<td>orphan.avi",
            "<td>5b",
            "<td>",
            "<td>",
            "<td>",
            "<td>2024-05-06 12:34:56",
            "<td>/v/",
            "<td>",
            "<td>",
        };
        const QByteArray expected = fileOf(kHeader + body + kFooter);
        QCOMPARE(HtmlExport::Build(rows), expected);

        QTemporaryDir dir;
        // The "sub" folder does not exist yet, so Write has to create it.
        const QString path = dir.filePath("sub/export.html");
        QString error;
        QVERIFY2(HtmlExport::Write(rows, path, &error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The written file must equal Build's output byte for byte, byte order mark included.
        QCOMPARE(f.readAll(), expected);
    }

    // The date text read straight from the day count is the list's "Date modified" text.
    void dateTextIsTheListsText() {
        // Values sit near midnight, carry tiny fractions either way, are negative or very large,
        // so rounding in either path would show up as a mismatch.
        const QList<double> days = {0.0, 1.5, 45000.5, 45000.999999999, 45000.0000001, 45417.52425925926,
                                    -1.25, -700.75, 2958465.99998843, 36526.0416666667};
        for (double d : days)
            QCOMPARE(HtmlExport::DateText(d), Formats::FormatTimestamp(Formats::DaysToDateTime(d)));
        // A NaN day count gives an empty string rather than a date.
        QCOMPARE(HtmlExport::DateText(std::nan("")), QString());
    }

    // The name carries the time down to milliseconds, and a taken name is never written over.
    void exportNames() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        const QDateTime t(QDate(2013, 10, 15), QTime(14, 22, 33, 45));
        // The name reads date_time_milliseconds, with 45 ms padded to "045".
        QCOMPARE(HtmlExport::NewExportPath(folder, t), folder + "export_20131015_142233_045.html");
        // One millisecond apart already gives a different name.
        QVERIFY(HtmlExport::NewExportPath(folder, t) != HtmlExport::NewExportPath(folder, t.addMSecs(1)));
        QFile taken(folder + "export_20131015_142233_045.html");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        // Once that name exists on disk, the same time must yield another path.
        QVERIFY(HtmlExport::NewExportPath(folder, t) != taken.fileName());
        // Points the cache location into the temporary folder; the variable stays set for the rest
        // of the process.
        qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
        QCOMPARE(HtmlExport::ExportFolder(), dir.path() + "/Lumivault/temp/");
    }
};

QTEST_GUILESS_MAIN(HtmlExportTest)
#include "html_export_test.moc"
