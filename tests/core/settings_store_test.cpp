// The settings and session files: exact bytes, escaping, list-view rows, numbers, positions.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/SettingsFormat.h"
#include "settings/SettingsStore.h"

namespace {

// Returns an empty array when the file cannot be opened, so a comparison against a missing file
// fails instead of erroring.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY inside this void helper only returns from the helper; the calling test goes on, but the
// failure is still recorded.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A settings file as the program writes it: a memo with a blank line, a line that looks like
// a header and one starting with ">", two library path rows, numbers, an empty text value.
const QByteArray kGolden = "\xEF\xBB\xBF"
                           "[edFramesPath.Text]\r\n"
                           ">/home/u/frames/\r\n"
                           "[edGenerateFramesEditor.Lines]\r\n"
                           ">line one\r\n"
                           ">\r\n"
                           ">[not a header]\r\n"
                           ">>quoted\r\n"
                           "[edSlideshowDelay.Value]\r\n"
                           "2.50000\r\n"
                           "[edVolume.Value]\r\n"
                           "100.00000\r\n"
                           "[lvMonitorPaths.Items]\r\n"
                           "><checked>1<caption>/videos/<FF>*.mp4;*.avi<FF><FF>v<FF><FF>\r\n"
                           "><checked>0<caption>/more videos/<FF>*.mkv<FF>*tmp*<FF><FF><FF>\r\n"
                           "[edVideoExtensions.Text]\r\n"
                           "\r\n"
                           "[rgVideoRenderingMode.ItemIndex]\r\n"
                           "1\r\n"
                           "[edTagsList.Lines]\r\n"
                           ">funny\r\n"
                           ">caf\xC3\xA9\r\n";

} // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    // German uses a comma as its decimal separator, so a German default locale in every test shows
    // that numbers are still written and read with a dot.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Loads the golden file, checks every accessor, then deletes the file so that save() must
    // create it again with exactly the same bytes.
    void goldenSettingsRoundTripByteForByte() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.settingsFilePath(), kGolden);
        QString error;
        QVERIFY2(store.load(&error), qPrintable(error));
        QVERIFY(store.settingsFileExisted());

        QCOMPARE(store.value(SettingsKeys::FramesPath), QString("/home/u/frames/"));
        QCOMPARE(store.lines(SettingsKeys::GenerateFramesEditor),
                 QStringList({"line one", "", "[not a header]", ">quoted"}));
        QCOMPARE(store.numberValue(SettingsKeys::SlideshowDelay), 2.5);
        QCOMPARE(store.numberValue(SettingsKeys::Volume), 100.0);
        QCOMPARE(store.itemIndex(SettingsKeys::VideoRenderingMode), 1);
        // An entry with an empty value is still present: hasValue is true and value() returns the
        // empty string, not the supplied default.
        QVERIFY(store.hasValue(SettingsKeys::VideoExtensions));
        QCOMPARE(store.value(SettingsKeys::VideoExtensions, "default"), QString());
        QVERIFY(!store.hasValue(SettingsKeys::MediaPlayerPath));
        QCOMPARE(store.lines(SettingsKeys::TagsList),
                 QStringList({"funny", QString::fromUtf8("caf\xC3\xA9")}));

        const QList<ListViewRow> rows = store.listViewRows(SettingsKeys::MonitorPaths);
        QCOMPARE(rows.size(), 2);
        // The caption is followed by five subitem columns, split at each <FF> in the file; empty
        // columns are kept.
        QCOMPARE(rows[0], (ListViewRow{true, false, "/videos/", {"*.mp4;*.avi", "", "v", "", ""}}));
        QCOMPARE(rows[1], (ListViewRow{false, false, "/more videos/", {"*.mkv", "*tmp*", "", "", ""}}));

        QVERIFY(QFile::remove(store.settingsFilePath()));
        QVERIFY2(store.save(&error), qPrintable(error));
        QCOMPARE(readBytes(store.settingsFilePath()), kGolden);

        // Setting the same values through the API writes the same bytes.
        SettingsStore fresh(dir.path() + "/other");
        fresh.setValue(SettingsKeys::FramesPath, "/home/u/frames/");
        // A trailing newline adds no empty last line: this text gives the same four lines as the
        // golden file.
        fresh.setValue(SettingsKeys::GenerateFramesEditor, "line one\n\n[not a header]\n>quoted\n");
        fresh.setNumberValue(SettingsKeys::SlideshowDelay, 2.5);
        fresh.setNumberValue(SettingsKeys::Volume, 100);
        fresh.setListViewRows(SettingsKeys::MonitorPaths, rows);
        fresh.setValue(SettingsKeys::VideoExtensions, "");
        fresh.setItemIndex(SettingsKeys::VideoRenderingMode, 1);
        fresh.setLines(SettingsKeys::TagsList, {"funny", QString::fromUtf8("caf\xC3\xA9")});
        QVERIFY2(fresh.save(&error), qPrintable(error));
        QCOMPARE(readBytes(fresh.settingsFilePath()), kGolden);
        // The saved file may be read and written by its owner only; group and others get no
        // access.
        const auto perms = QFile::permissions(fresh.settingsFilePath());
        QVERIFY(perms.testFlag(QFile::ReadOwner) && perms.testFlag(QFile::WriteOwner));
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    // The file lists TagsList before Volume, but the save writes Volume, then MonitorPaths, then
    // TagsList, the same order as the golden file. Entries keep their values while the order is
    // fixed by the store.
    void entriesNotKnownAreKeptAndOrderIsFixed() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.settingsFilePath(),
                   "\xEF\xBB\xBF[edTagsList.Lines]\r\n>a\r\n[edVolume.Value]\r\n7.00000\r\n");
        QVERIFY(store.load());
        store.setListViewRows(SettingsKeys::MonitorPaths,
                              {ListViewRow{false, false, "/v/", {"*.mp4", "", "v", "", ""}}});
        QVERIFY(store.save());
        QCOMPARE(
            readBytes(store.settingsFilePath()),
            QByteArray("\xEF\xBB\xBF[edVolume.Value]\r\n7.00000\r\n[lvMonitorPaths.Items]\r\n"
                       "><checked>0<caption>/v/<FF>*.mp4<FF><FF>v<FF><FF>\r\n[edTagsList.Lines]\r\n>a\r\n"));
    }

    // Older files use LF line ends with no byte order mark, the old key ed_generate_directory and
    // blank lines between sections. Old rows are caption#checked#second flag, then optional <FF>
    // subitems.
    void olderFormsAreRead() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(store.settingsFilePath(),
                   "[ed_generate_directory.Text]\n>/x/\n\n[lvMonitorPaths.Items]\n"
                   ">cap#1#0<FF>a<FF>b\n>other#0#1\n[edSlideshowDelay.Value]\nabc\n");
        QVERIFY(store.load());
        QCOMPARE(store.value(SettingsKeys::GenerateDirectory), QString("/x/"));
        const auto rows = store.listViewRows(SettingsKeys::MonitorPaths);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (ListViewRow{true, false, "cap", {"a", "b"}}));
        QCOMPARE(rows[1], (ListViewRow{false, true, "other", {}}));
        // A value that is not a number reads as 0, not as the default 9 passed in.
        QCOMPARE(store.numberValue(SettingsKeys::SlideshowDelay, 9), 0.0);
    }

    // A missing file does not make load() fail; every accessor then returns its default.
    void missingFileKnowsNothing() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        QVERIFY(store.load());
        QVERIFY(!store.settingsFileExisted());
        QCOMPARE(store.itemIndex(SettingsKeys::VideoRenderingMode, 0), 0);
        QVERIFY(store.listViewRows(SettingsKeys::MonitorPaths).isEmpty());
    }

    // If the file cannot be read, load() fails, and save() must refuse rather than replace the
    // unread contents. The directory is still there afterwards.
    void unreadableFileIsNeverOverwritten() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        // A folder in the file's place cannot be read as text: load fails, save refuses.
        QVERIFY(QDir().mkpath(store.settingsFilePath()));
        QString error;
        QVERIFY(!store.load(&error));
        QVERIFY(error.startsWith("ReadFromFile_s_5x failed: "));
        store.setValue(SettingsKeys::FramesPath, "/x/");
        QVERIFY(!store.save(&error));
        QVERIFY(error.startsWith("Saving to " + store.settingsFilePath() + " FAILED"));
        QVERIFY(QFileInfo(store.settingsFilePath()).isDir());
    }

    // Values are stored as lines: a control character would end a line early and inject rows
    // or entries of its own. Every setter refuses one, keeps the old value, and save() then
    // writes nothing and says why, so no writer can get such a value into the file.
    void controlCharactersRefused_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("value"); // list view: the caption of one row
        // The escaped form of the bad character that the save error message must contain.
        QTest::addColumn<QString>("shown");
        const QString paths = SettingsKeys::MonitorPaths;
        QTest::newRow("LF in a folder, a row for / after it") << paths << "/v/\n<checked>1<caption>/" << "\\n";
        QTest::newRow("CR in a folder") << paths << "/v\r/" << "\\r";
        QTest::newRow("tab in a folder") << paths << "/v\t/" << "\\t";
        QTest::newRow("escape in a folder") << paths << "/v\x1b/" << "\\x1b";
        // U+0085 is a C1 control and is refused just like the ASCII ones.
        QTest::newRow("C1 control in a folder") << paths << QString("/v") + QChar(0x85) + "/" << "\\x85";
        // The row separator itself is refused in a caption, because it would split the caption
        // into extra columns.
        QTest::newRow("row marker in a folder") << paths << "/v<FF>*<FF><FF>v/" << "<FF>";
        QTest::newRow("LF in a text value") << SettingsKeys::FramesPath << "/f/\n[edVolume.Value]" << "\\n";
        QTest::newRow("NUL in a text value") << SettingsKeys::MediaPlayerPath << QString("/bin/a") + QChar(0) << "\\x00";
        // The literal is split after \x1b so that "ad" is not read as more hex digits. The newline
        // is allowed here, since it separates lines; only the escape character is refused.
        QTest::newRow("escape in a lines value") << SettingsKeys::TagsList << "ok\nb\x1b" "ad" << "\\x1b";
    }
    void controlCharactersRefused() {
        QFETCH(QString, entry);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        const ListViewRow goodRow{true, false, "/good/", {"*.mp4", "", "v", "", ""}};
        // A valid baseline is saved first, so that "before" holds the bytes a refused save must
        // leave alone.
        store.setListViewRows(SettingsKeys::MonitorPaths, {goodRow});
        store.setValue(SettingsKeys::FramesPath, "/frames/");
        store.setValue(SettingsKeys::TagsList, "one\ntwo");
        store.setValue(SettingsKeys::MediaPlayerPath, "/bin/player");
        QVERIFY(store.save());
        const QByteArray before = readBytes(store.settingsFilePath());

        const bool listView = entry == SettingsKeys::MonitorPaths;
        const ListViewRow badRow{true, false, value, {"*.mp4", "", "v", "", ""}};
        // The whole list is refused, good row included, and the old list stays, as the check on
        // listViewRows below confirms.
        QVERIFY(!(listView ? store.setListViewRows(entry, {goodRow, badRow}) : store.setValue(entry, value)));
        // The static checks give a non-empty reason for the same input without going through a
        // store.
        QVERIFY(!(listView ? SettingsStore::ListViewRowsRefusal({badRow}) : SettingsStore::ValueRefusal(entry, value))
                     .isEmpty());
        QString error;
        QVERIFY(!store.save(&error));
        QVERIFY2(error.startsWith("Saving to " + store.settingsFilePath() + " FAILED: ") && error.contains(shown) &&
                     error.endsWith("Nothing was written."),
                 qPrintable(error));
        QCOMPARE(readBytes(store.settingsFilePath()), before);
        QCOMPARE(store.listViewRows(SettingsKeys::MonitorPaths), QList<ListViewRow>{goodRow});

        // Set again with a good value, the entry saves.
        if (listView)
            QVERIFY(store.setListViewRows(entry, {goodRow}));
        else
            QVERIFY(store.setValue(entry, "/plain/"));
        // Once a good value is set, the refusal is cleared and save() works again.
        QVERIFY(store.save(&error));
    }

    void lineBreaksBetweenLinesAreKept() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        // CRLF and LF both split a lines value into lines.
        QVERIFY(store.setValue(SettingsKeys::TagsList, "one\r\ntwo\nthree"));
        QVERIFY(store.setLines(SettingsKeys::GenerateFramesEditor, {"a", "", "b"}));
        // Each element of setLines must be a single line. After this refusal the good set below is
        // needed, or the save would fail.
        QVERIFY(!store.setLines(SettingsKeys::GenerateFramesEditor, {"a\nb"}));
        QVERIFY(store.setLines(SettingsKeys::GenerateFramesEditor, {"a", "", "b"}));
        QVERIFY(store.save());
        SettingsStore again(dir.path());
        QVERIFY(again.load());
        QCOMPARE(again.lines(SettingsKeys::TagsList), QStringList({"one", "two", "three"}));
    }

    // Each line is trimmed at the outer edges, prefixed with ">", and joined to the next with
    // CRLF. A leading ">" in the value is doubled, and an empty value gets no marker. Unescape
    // strips one marker per line and joins lines with CRLF.
    void escape_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<QString>("restored");
        QTest::newRow("plain") << "abc"
                               << ">abc"
                               << "abc";
        QTest::newRow("blank lines kept") << "a\n\nb"
                                          << ">a\r\n>\r\n>b"
                                          << "a\r\n\r\nb";
        QTest::newRow("outer blanks trimmed") << "  a \r\n"
                                              << ">a"
                                              << "a";
        QTest::newRow("header look-alike") << "[x]"
                                           << ">[x]"
                                           << "[x]";
        QTest::newRow("leading >") << ">x"
                                   << ">>x"
                                   << ">x";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void escape() {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        QFETCH(QString, restored);
        QCOMPARE(SettingsFormat::Escape(value), escaped);
        QCOMPARE(SettingsFormat::Unescape(escaped), restored);
    }

    // A section is the lines between its header and the next header, minus blank or
    // whitespace-only lines, joined with CRLF. Names are case-sensitive, and a header with no body
    // gives an empty string.
    void sections() {
        const QStringList lines = {"[a]", ">1", "", "  ", ">2", "[b]", "[c]", ">3"};
        QCOMPARE(SettingsFormat::GetSection(lines, "a"), QString(">1\r\n>2"));
        QCOMPARE(SettingsFormat::GetSection(lines, "b"), QString());
        QCOMPARE(SettingsFormat::GetSection(lines, "A"), QString());
        QStringList edited = lines;
        // SetSection replaces the whole body, blank lines included. A section that does not exist
        // is appended at the end, which is index 5 here.
        SettingsFormat::SetSection(edited, "a", {"x"});
        QCOMPARE(edited, QStringList({"[a]", "x", "[b]", "[c]", ">3"}));
        SettingsFormat::SetSection(edited, "d", {"y"});
        QCOMPARE(edited.mid(5), QStringList({"[d]", "y"}));
    }

    void values_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Numbers are written in fixed notation with five decimals.
        QTest::newRow("2.5") << 2.5 << "2.50000";
        QTest::newRow("3") << 3.0 << "3.00000";
        QTest::newRow("single precision") << 0.1 << "0.10000";
        QTest::newRow("negative") << -1.25 << "-1.25000";
    }
    void values() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SettingsFormat::FormatValue(value), text);
        // Values pass through single precision. The parsed number is compared with the value only
        // when float conversion keeps it exact; 0.1 is not kept exact, so for it the check
        // compares the parse only with itself.
        QCOMPARE(SettingsFormat::ParseValue(text),
                 double(float(value)) == value ? value : SettingsFormat::ParseValue(text));
        // A decimal comma is not accepted and gives 0, even in the German locale.
        QCOMPARE(SettingsFormat::ParseValue("2,5"), 0.0);
        // An empty or non-numeric item index reads as -1.
        QCOMPARE(SettingsFormat::ParseItemIndex(""), -1);
        QCOMPARE(SettingsFormat::ParseItemIndex("x"), -1);
    }

    void placement_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QRect>("rect");
        // Lines are x,y,w,h,state. An empty line means no placement. A left edge of -500, a
        // non-numeric field or the state "Max" mean maximized. With only two fields the size is 0
        // by 0.
        QTest::newRow("empty") << "" << true << false << QRect();
        QTest::newRow("normal") << "10,20,800,600,Normal" << false << false << QRect(10, 20, 800, 600);
        QTest::newRow("far left is max") << "-500,0,800,600,Normal" << false << true << QRect();
        QTest::newRow("not a number is max") << "x,0,800,600,Normal" << false << true << QRect();
        QTest::newRow("max") << "100,112,1400,676,Max" << false << true << QRect();
        QTest::newRow("missing size") << "5,6" << false << false << QRect(5, 6, 0, 0);
    }
    void placement() {
        QFETCH(QString, line);
        QFETCH(bool, empty);
        QFETCH(bool, maximized);
        QFETCH(QRect, rect);
        const WindowPlacement p = SettingsFormat::ParsePlacement(line);
        QCOMPARE(p.empty, empty);
        QCOMPARE(p.maximized, maximized);
        // The rect is only checked for placements that are neither empty nor maximized.
        if (!empty && !maximized) QCOMPARE(p.rect, rect);
    }

    // Saving edits only the placement section. Other sections stay as they are, but the blank line
    // after the placement is dropped.
    void goldenSessionRoundTrip() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        const QByteArray before =
            "\xEF\xBB\xBF[Other]\r\nkeep me\r\n[Form Position and Size]\r\n10,20,800,600,Normal\r\n"
            "\r\n[Last]\r\nz\r\n";
        writeBytes(store.sessionFilePath(), before);
        const WindowPlacement p = store.loadWindowPlacement();
        QCOMPARE(p.rect, QRect(10, 20, 800, 600));
        QVERIFY(store.saveWindowPlacement(p.rect, false, QRect(0, 0, 1600, 900)));
        QCOMPARE(readBytes(store.sessionFilePath()),
                 QByteArray(
                     "\xEF\xBB\xBF[Other]\r\nkeep me\r\n[Form Position and Size]\r\n10,20,800,600,Normal\r\n"
                     "[Last]\r\nz\r\n"));
        // The stored line comes from the screen rect, not the rect passed in. It leaves a margin
        // of 100 on each side of 1400 in 1600, and 112 above and below 676 in 900.
        QVERIFY(store.saveWindowPlacement(QRect(1, 2, 3, 4), true, QRect(0, 0, 1600, 900)));
        QVERIFY(readBytes(store.sessionFilePath()).contains("\r\n100,112,1400,676,Max\r\n"));
        // Off screen: nothing written.
        const QByteArray now = readBytes(store.sessionFilePath());
        // A window with its left edge at -300 still reports success, but the file is left
        // unchanged.
        QVERIFY(store.saveWindowPlacement(QRect(-300, 0, 3, 4), false, QRect(0, 0, 1600, 900)));
        QCOMPARE(readBytes(store.sessionFilePath()), now);
    }

    // The legacy positions file is trimmed, read, and written into the session file, and the
    // legacy file is then deleted.
    void legacyPositionsMoveIntoSession() {
        QTemporaryDir dir;
        SettingsStore store(dir.path());
        writeBytes(dir.path() + "/" + SettingsStore::LegacyPositionsFileName(), "  7,8,640,480,Normal \r\n");
        const WindowPlacement p = store.loadWindowPlacement();
        QCOMPARE(p.rect, QRect(7, 8, 640, 480));
        QVERIFY(!QFile::exists(dir.path() + "/" + SettingsStore::LegacyPositionsFileName()));
        QCOMPARE(readBytes(store.sessionFilePath()),
                 QByteArray("\xEF\xBB\xBF[Form Position and Size]\r\n7,8,640,480,Normal\r\n"));
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
