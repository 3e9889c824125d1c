// The external player: its arguments in each player's own syntax, and the exact argv a fake
// player on PATH receives for hostile file names (quotes, blanks, ";", "*", "[", a leading
// "-", bytes that are not UTF-8), started detached without a shell.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "frames/ExternalPlayer.h"
#include "util/Paths.h"

namespace {

// Writes a fake player: a shell script that prints $0 and each argument, each ended by a NUL, into
// "$out.part" and then moves it to the FAKE_PLAYER_OUT path, so the final name appears only with
// its whole content. A failed QVERIFY here returns from this helper only.
void writeScript(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Each argument followed by a NUL, written whole before the file gets its name.
    f.write("#!/bin/sh\nout=\"$FAKE_PLAYER_OUT\"\n"
            "for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Polls every 20 ms, for up to 20 s; since the script moves a finished file into place, existence
// means the argv is complete. A timeout or read failure gives an empty array, which fails the
// caller's comparison.
QByteArray waitForFile(const QString& path) {
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ExternalPlayerTest : public QObject {
    Q_OBJECT
private slots:
    // Puts fake vlc, mpv and celluloid into bin/ and bin/ first on PATH for the whole process, so
    // later lookups find these scripts before any installed player.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        bin_ = dir_.filePath("bin");
        QDir().mkpath(bin_);
        for (const char* name : {"vlc", "mpv", "celluloid"})
            writeScript(bin_ + "/" + name);
        qputenv("PATH", QFile::encodeName(bin_) + ":" + qgetenv("PATH"));
    }

    // vlc takes whole seconds cut down (83.5 gives 83, 9.99 gives 9), also as cvlc in a VLC
    // folder; mpv takes three decimals (8.04 gives 8.040); other players get no option; negative
    // starts become 0.
    void arguments_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("vlc whole seconds") << "/usr/bin/vlc" << 83.5 << QStringList{"--start-time=83"};
        QTest::newRow("VLC in a folder name") << "/opt/VLC/cvlc" << 9.99 << QStringList{"--start-time=9"};
        QTest::newRow("mpv milliseconds") << "mpv" << 83.5 << QStringList{"--start=83.500"};
        QTest::newRow("mpv 8.04") << "/usr/bin/mpv" << 8.04 << QStringList{"--start=8.040"};
        QTest::newRow("other player") << "/usr/bin/totem" << 83.5 << QStringList{};
        QTest::newRow("negative is 0") << "mpv" << -3.0 << QStringList{"--start=0.000"};
    }
    void arguments() {
        QFETCH(QString, program);
        QFETCH(double, seconds);
        QFETCH(QStringList, options);
        QCOMPARE(ExternalPlayer::Arguments(program, "/v/clip.avi", seconds), options + QStringList{"/v/clip.avi"});
    }

    // Bare names are looked up on PATH, an existing full path comes back as given, and empty,
    // missing or unknown names give an empty string; the default is the fake vlc, first on PATH.
    void resolve() {
        QCOMPARE(ExternalPlayer::ResolveProgram("mpv"), bin_ + "/mpv");
        QCOMPARE(ExternalPlayer::ResolveProgram(bin_ + "/vlc"), bin_ + "/vlc");
        QVERIFY(ExternalPlayer::ResolveProgram("").isEmpty());
        QVERIFY(ExternalPlayer::ResolveProgram(bin_ + "/missing").isEmpty());
        QVERIFY(ExternalPlayer::ResolveProgram("no-such-player-here").isEmpty());
        QCOMPARE(ExternalPlayer::DefaultPlayer(), bin_ + "/vlc");
    }

    // In VLC mode vlc on PATH is the player whatever the setting holds; otherwise the setting,
    // and vlc only in place of a setting that names nothing that runs.
    void chooseProgram_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("vlcMode");
        QTest::addColumn<bool>("vlcOnPath");
        QTest::addColumn<QString>("expected"); // a name in bin/, or "" for none
        QTest::newRow("VLC mode, mpv set") << "mpv" << true << true << "vlc";
        QTest::newRow("VLC mode, full path set") << "$bin/celluloid" << true << true << "vlc";
        QTest::newRow("FFmpeg mode, mpv set") << "mpv" << false << true << "mpv";
        QTest::newRow("FFmpeg mode, missing set") << "$bin/none" << false << true << "vlc";
        QTest::newRow("FFmpeg mode, nothing set") << "" << false << true << "vlc";
        QTest::newRow("VLC mode without vlc, mpv set") << "mpv" << true << false << "mpv";
        QTest::newRow("VLC mode without vlc, missing set") << "$bin/none" << true << false << "";
    }
    void chooseProgram() {
        QFETCH(QString, configured);
        QFETCH(bool, vlcMode);
        QFETCH(bool, vlcOnPath);
        QFETCH(QString, expected);
        // "$bin" in a row becomes the fake folder's path, e.g. "$bin/none", a file that does not
        // exist.
        configured.replace("$bin", bin_);
        const QString vlc = bin_ + "/vlc";
        const QString hidden = bin_ + "/vlc.off";
        // Hides vlc by renaming it; it is renamed back before the comparison, so a failing row
        // still leaves vlc in place for later tests.
        if (!vlcOnPath) QVERIFY(QFile::rename(vlc, hidden));
        const QString chosen = ExternalPlayer::ChooseProgram(configured, vlcMode);
        if (!vlcOnPath) QVERIFY(QFile::rename(hidden, vlc));
        QCOMPARE(chosen, expected.isEmpty() ? QString() : bin_ + "/" + expected);
    }

    // The whole launch in VLC mode with another player set: vlc gets the start in its syntax.
    void vlcModeLaunchesVlc() {
        const QString video = dir_.filePath("-clip 'a'.mkv");
        // A new counter value per launch gives each run its own output file, never an earlier
        // one's.
        const QString out = dir_.filePath("argv-" + QString::number(++runs_));
        qputenv("FAKE_PLAYER_OUT", QFile::encodeName(out));
        const QString program = ExternalPlayer::ChooseProgram("mpv", true);
        QString error;
        QVERIFY2(ExternalPlayer::Start(program, video, 83.5, &error), qPrintable(error));
        // $0 is the resolved vlc path, then vlc's option, then the path with its leading "-" and
        // quotes unchanged, each ended by a NUL.
        QCOMPARE(waitForFile(out), QFile::encodeName(bin_ + "/vlc") + '\0' + "--start-time=83" + '\0' +
                                       QFile::encodeName(video) + '\0');
    }

    void argvOfHostileNames_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("option");
        // Quotes and a command substitution, shell operators and globs, an option-like name, a
        // name decoded from non-UTF-8 bytes and a double extension, each started with all three
        // players.
        const QStringList names = {"it's \"quoted\" $(touch x) name.avi", "-rf; *[x].mkv", "--help",
                                   Paths::DecodeName("caf\xE9 \xff.avi"), "clip.avi.mp4"};
        for (const QString& n : names) {
            QTest::newRow(qPrintable("vlc " + n)) << "vlc" << n << QByteArray("--start-time=83");
            QTest::newRow(qPrintable("mpv " + n)) << "mpv" << n << QByteArray("--start=83.500");
            QTest::newRow(qPrintable("celluloid " + n)) << "celluloid" << n << QByteArray();
        }
    }
    void argvOfHostileNames() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QByteArray, option);
        // The folder holds ";" and quotes too, so the whole path must arrive intact.
        const QString folder = dir_.filePath("my videos; 'x'");
        QDir().mkpath(folder);
        const QString video = folder + "/" + name;
        const QString out = dir_.filePath("argv-" + QString::number(++runs_));
        qputenv("FAKE_PLAYER_OUT", QFile::encodeName(out));
        QString error;
        QVERIFY2(ExternalPlayer::Start(program, video, 83.5, &error), qPrintable(error));
        // Expected argv: the script's path, the start option only for players that take one
        // (celluloid gets none), then the path as Paths::EncodeName encodes it.
        QByteArray expected = QFile::encodeName(bin_ + "/" + program) + '\0';
        if (!option.isEmpty()) expected += option + '\0';
        expected += Paths::EncodeName(video) + '\0';
        QCOMPARE(waitForFile(out), expected);
        // Checks that no x was created in the temporary folder by the "$(touch x)" in the first
        // name.
        QVERIFY(!QFile::exists(dir_.filePath("x")));
    }

    void missingProgramFails() {
        QString error;
        // Start fails for a program that does not exist, with a plain path and a decoded non-UTF-8
        // one; only the second error is checked.
        QVERIFY(!ExternalPlayer::Start(dir_.filePath("bin/none"), "/v/a.avi", 0, &error));
        QVERIFY(!ExternalPlayer::Start(dir_.filePath("bin/none"), Paths::DecodeName("/v/\xE9.avi"), 0, &error));
        QVERIFY(error.startsWith("Could not start "));
    }

private:
    QTemporaryDir dir_;
    QString bin_;
    int runs_ = 0;
};

QTEST_GUILESS_MAIN(ExternalPlayerTest)
#include "external_player_test.moc"
