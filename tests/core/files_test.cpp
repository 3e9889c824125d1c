// Text files with retries, atomic writes, path helpers and the alerts file.
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/DataLocations.h"
#include "util/Messages.h"
#include "util/Paths.h"
#include "util/TextFiles.h"

namespace {
// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty one compare the same.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Creates missing parent folders first, so fixtures can name nested paths; a failed open records a
// test failure and returns from this helper only. The default content is one byte.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Each slot builds its own temporary folder, but the alerts path and the popup slots are
// process-wide, so those slots put them back as they found them.
class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void retryStopsAtFirstSuccess() {
        int calls = 0;
        // Retry is expected to call the predicate until it returns true, at most 11 times: here
        // the third call succeeds, so the count stops at 3.
        QVERIFY(TextFiles::Retry(11, 1, [&] { return ++calls == 3; }));
        QCOMPARE(calls, 3);
        calls = 0;
        // A predicate that never succeeds is called exactly 11 times, and Retry then returns
        // false.
        QVERIFY(!TextFiles::Retry(11, 1, [&] { return ++calls < 0; }));
        QCOMPARE(calls, 11);
    }

    void saveRetriesUntilTheTargetFrees() {
        QTemporaryDir dir;
        const QString path = dir.path() + "/out.txt";
        // A folder in the way makes the rename fail until another thread removes it.
        QVERIFY(QDir().mkpath(path + "/inner"));
        // The folder goes away only after about 350 ms, so the save below, given 100 attempts,
        // must still be trying then and has to wait between attempts.
        std::thread freer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            QDir(path).removeRecursively();
        });
        QString error;
        // The empty last item gives no line of its own: the expected bytes end with "b" and CRLF,
        // after the byte order mark.
        const bool ok = TextFiles::SaveStringListRetry({"a", "b", ""}, path, 100, &error);
        // Joined before any check: if a failed check returned first, the still-joinable thread
        // would end the process.
        freer.join();
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBF"
                                             "a\r\nb\r\n"));
        // No temporary files are left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.txt"}));
    }

    void saveGivesUpAndSaysWhy() {
        QTemporaryDir dir;
        const QString path = dir.path() + "/blocked";
        QVERIFY(QDir().mkpath(path + "/inner"));
        QString error;
        // With one attempt the folder is still there, so the save fails, fills the error text and
        // leaves no temporary file behind.
        QVERIFY(!TextFiles::SaveStringListRetry({"a"}, path, 1, &error));
        QVERIFY(!error.isEmpty());
        // The list is empty because the blocked entry is a folder, which QDir::Files leaves out.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void appendCreatesFolderAndBom() {
        QTemporaryDir dir;
        const QString path = dir.path() + "/new/folder/log.txt";
        // The missing folders are created and the first append writes the byte order mark; the
        // second append adds text and CRLF without a second mark.
        TextFiles::AppendToFile_5x(path, QString::fromUtf8("caf\xC3\xA9"));
        TextFiles::AppendLineToFile(path, "x");
        QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBF"
                                             "caf\xC3\xA9x\r\n"));
        // Reading drops the byte order mark and the line end, giving one line.
        QCOMPARE(TextFiles::ReadFromFile_s_5x(path), QStringList({QString::fromUtf8("caf\xC3\xA9x")}));
    }

    void appendWaitsForAnotherWriter() {
        QTemporaryDir dir;
        const QString path = dir.path() + "/shared.log";
        touch(path, "\xEF\xBB\xBF");
        // A second descriptor takes an exclusive flock on the file, which the append is expected
        // to wait on.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        // The descriptor is captured by value; this thread both unlocks and closes it, so the main
        // thread must not close it.
        std::thread releaser([fd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ::flock(fd, LOCK_UN);
            ::close(fd);
        });
        QElapsedTimer t;
        t.start();
        TextFiles::AppendToFile_5x(path, "line", 100);
        releaser.join();
        // The bound is 50 ms under the release delay, so the check allows for coarse timers while
        // still proving the append waited.
        QVERIFY(t.elapsed() >= 200);
        QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBF"
                                             "line"));
        // Held for good: the helper gives up with its message.
        const int fd2 = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        // This lock is never released before the append, so with one attempt the helper throws
        // FileError; closing fd2 afterwards drops the lock.
        QCOMPARE(::flock(fd2, LOCK_EX), 0);
        QVERIFY_THROWS_EXCEPTION(TextFiles::FileError, TextFiles::AppendToFile_5x(path, "more", 1));
        ::close(fd2);
    }

    void readMissingFileAtOnce() {
        QElapsedTimer t;
        t.start();
        // A missing path gives an empty list, and the time bound shows the read does not keep
        // retrying a file that does not exist.
        QVERIFY(TextFiles::ReadFromFile_s_5x("/nonexistent/lumivault/x.txt").isEmpty());
        QVERIFY(t.elapsed() < 500);
        QTemporaryDir dir;
        touch(dir.path() + "/t.txt", "\xEF\xBB\xBF  hello \r\nworld\r\n\r\n");
        // Trimming applies to the text as a whole: leading spaces and trailing blank lines go,
        // while the space before the inner CRLF stays.
        QCOMPARE(TextFiles::ReadTextFromFile_s_5x(dir.path() + "/t.txt"), QString("hello \r\nworld"));
        // The length 8 is passed because the data holds zero bytes, which would otherwise end the
        // literal early.
        touch(dir.path() + "/u16.txt", QByteArray("\xFF\xFE"
                                                  "a\0\n\0b\0",
                                                  8));
        QCOMPARE(TextFiles::ReadFromFile_s_5x(dir.path() + "/u16.txt"), QStringList({"a", "b"}));
    }

    void parentFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::newRow("file") << "/a/b/c.txt"
                              << "/a/b/";
        QTest::newRow("folder") << "/a/b/"
                                << "/a/";
        QTest::newRow("top") << "/a/"
                             << "/";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("bare name") << "name"
                                   << "name";
    }
    // As the rows show, the parent keeps its trailing slash, the root stays the root, and a name
    // with no slash comes back unchanged.
    void parentFolder() {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QCOMPARE(Paths::ParentFolder(path), parent);
    }

    void stampedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stamped");
        QTest::newRow("plain") << "list.txt"
                               << "list_20130915_142501_007.txt";
        QTest::newRow("two dots") << "a.b.c"
                                  << "a.b_20130915_142501_007.c";
        QTest::newRow("no extension") << "name"
                                      << "name_20130915_142501_007";
        QTest::newRow("underscore kept single") << "x_.txt"
                                                << "x_20130915_142501_007.txt";
    }
    void stampedNames() {
        QFETCH(QString, name);
        QFETCH(QString, stamped);
        // The stamp goes before the last dot, or at the end without one, as date, time and
        // three-digit milliseconds (7 ms gives 007); an underscore already ending the base is not
        // doubled.
        QCOMPARE(Paths::DateStampedName(name, QDateTime(QDate(2013, 9, 15), QTime(14, 25, 1, 7))), stamped);
    }

    // File names between bytes and text: every byte string comes back unchanged, plain UTF-8
    // reads as Qt reads it, and a byte that is not UTF-8 is kept instead of becoming U+FFFD.
    void namesRoundTrip_data() {
        // plainUtf8 marks rows whose decoded text must equal Qt's own UTF-8 decoding; for the
        // others only the round trip and the absence of U+FFFD are checked.
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<bool>("plainUtf8");
        QTest::newRow("ASCII") << QByteArray("clip [1]; -x.avi") << true;
        QTest::newRow("UTF-8 e acute") << QByteArray("caf\xC3\xA9.avi") << true;
        QTest::newRow("4-byte character") << QByteArray("\xF0\x9F\x98\x80.mp4") << true;
        QTest::newRow("U+FFFD itself") << QByteArray("a\xEF\xBF\xBD.avi") << true;
        QTest::newRow("Latin-1 e acute") << QByteArray("caf\xE9.avi") << false;
        QTest::newRow("two stray bytes") << QByteArray("\xFF\xFE") << false;
        QTest::newRow("truncated sequence") << QByteArray("a\xC3") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF.avi") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80.avi") << false;
        QTest::newRow("character of the escape range") << QByteArray("x\xEF\x9F\xA9.avi") << false;
    }
    void namesRoundTrip() {
        QFETCH(QByteArray, native);
        QFETCH(bool, plainUtf8);
        // The round trip must give back the exact bytes for every row, including those that are
        // not UTF-8.
        const QString text = Paths::DecodeName(native);
        QCOMPARE(Paths::EncodeName(text), native);
        if (plainUtf8)
            QCOMPARE(text, QString::fromUtf8(native));
        else
            QVERIFY(!text.contains(QChar(0xFFFD)));
        // Folder and name joined as text still give the bytes of the joined path.
        QCOMPARE(Paths::EncodeName(Paths::DecodeName("/m\xE9" "dia/") + text), QByteArray("/m\xE9" "dia/") + native);
    }

    void fileOperations() {
        QTemporaryDir dir;
        const QString d = dir.path() + "/";
        touch(d + "v.mp4");
        QCOMPARE(Paths::UniqueFileName(d + "w.mp4"), d + "w.mp4");
        // A taken name gets an underscore and a five-digit counter before the extension, using the
        // first free number: v_00001, then v_00002 once that exists.
        QCOMPARE(Paths::UniqueFileName(d + "v.mp4"), d + "v_00001.mp4");
        touch(d + "v_00001.mp4");
        QCOMPARE(Paths::UniqueFileName(d + "v.mp4"), d + "v_00002.mp4");

        // A rename never replaces an existing file.
        touch(d + "keep.txt", "keep");
        // The rename fails because keep.txt exists; the next check shows its content is untouched.
        QVERIFY(!Paths::RenameFileEnsure(d + "v.mp4", d + "keep.txt"));
        QCOMPARE(readBytes(d + "keep.txt"), QByteArray("keep"));
        // The missing folders sub/dir are created by the rename itself.
        QVERIFY(Paths::RenameFileEnsure(d + "v.mp4", d + "sub/dir/v.mp4"));
        QVERIFY(QFile::exists(d + "sub/dir/v.mp4"));

        // Unlike the rename, the copy onto the existing v_00001.mp4 succeeds and replaces its
        // content.
        QVERIFY(Paths::CopyFileEnsure(d + "keep.txt", d + "v_00001.mp4"));
        QCOMPARE(readBytes(d + "v_00001.mp4"), QByteArray("keep"));
        QCOMPARE(Paths::FileSize64(d + "keep.txt"), qint64(4));
        // A missing file gives size 0 and date 0.0 instead of an error.
        QCOMPARE(Paths::FileSize64(d + "none"), qint64(0));
        QCOMPARE(Paths::FileDateTime(d + "none"), 0.0);
        QVERIFY(Paths::FileDateTime(d + "keep.txt") > 40000.0);
        QVERIFY(Paths::DeleteFileEx(d + "keep.txt", true));
        // Deleting a file that is already gone still counts as success.
        QVERIFY(Paths::DeleteIfExists(d + "keep.txt"));
    }

    void listings() {
        QTemporaryDir dir;
        const QString d = dir.path() + "/";
        touch(d + "a.png");
        touch(d + "b.txt");
        touch(d + "sub/c.png");
        touch(d + "thumbs/t.png");
        touch(d + "Thumbs/u.png");
        touch(d + ".hidden/h.png");
        // Only bare names of the top folder are listed; subfolders and their files are not.
        QCOMPARE(Paths::ListFiles(d, "*.png"), QStringList({"a.png"}));
        QCOMPARE(Paths::ListFiles(d, "*.*"), QStringList({"a.png", "b.txt"}));
        // Paths come back relative to d; thumbs and .hidden are skipped while Thumbs is kept, and
        // sorting is needed because the order is not part of the check.
        QStringList deep = Paths::ListFilesDeep(d, "*.png");
        deep.sort();
        QCOMPARE(deep, QStringList({"Thumbs/u.png", "a.png", "sub/c.png"}));
    }

    void alertsGoToTheLogWithoutAWindow() {
        QTemporaryDir dir;
        // Alerts go to this file, and the path is cleared again before the checks so later slots
        // do not write there.
        Messages::SetPendingAlertsPath(dir.path() + "/pending_alerts.log");
        Messages::PostAlert("Could not load picture");
        Messages::PostAlert("second");
        Messages::SetPendingAlertsPath(QString());
        const QByteArray bytes = readBytes(dir.path() + "/pending_alerts.log");
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        // Each alert is a timestamp, a colon and space, the message and CRLF, in posting order,
        // after the byte order mark.
        const QRegularExpression line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: Could not load picture\r\n)"
                                      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: second\r\n$)");
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    }

    void popupSlots() {
        QList<int> taken;
        // Ten slots are handed out as 1 to 10; an eleventh Take while all are held gives 1 again
        // instead of failing.
        for (int i = 0; i < 11; ++i)
            taken << FadingPopupSlots::Take();
        QCOMPARE(taken, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
        // A released slot is the one handed out next.
        FadingPopupSlots::Release(4);
        QCOMPARE(FadingPopupSlots::Take(), 4);
        // Releasing every slot makes the next Take give 1 again; the final Release leaves slot 1
        // free.
        for (int i = 1; i <= 10; ++i)
            FadingPopupSlots::Release(i);
        QCOMPARE(FadingPopupSlots::Take(), 1);
        FadingPopupSlots::Release(1);
    }
};

// Runs the tests without a GUI application; the moc include is needed because a Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(FilesTest)
#include "files_test.moc"
