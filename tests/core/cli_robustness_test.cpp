// lumivault-cli against careless and hostile use, with real processes: commands started at
// once on a fresh settings folder, lock files left by killed commands, who holds the lock,
// control characters in folder names, numbers out of range, an empty settings folder name.
#include <csignal>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

using TestSupport::CliPath;
using TestSupport::RunProgram;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class CliRobustnessTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    int cli(const QString& settings, const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        return RunProgram(CliPath(), QStringList{"--settings-dir", settings} + args, out, err);
    }

    struct Outcome {
        int status = -1;
        QByteArray err;
    };

    // Starts one lumivault-cli per command on the settings folder at the same moment: the
    // children wait at a barrier between fork and exec and all go when it opens, so they
    // really race instead of starting one fork after the other. Waits for all of them.
    std::vector<Outcome> startTogether(const QString& settings, const QStringList& commands) {
        int barrier[2];
        if (::pipe(barrier) != 0) return {};
        const QByteArray program = QFile::encodeName(CliPath());
        const QByteArray folder = QFile::encodeName(settings);
        std::vector<std::pair<pid_t, QString>> children;
        for (int k = 0; k < commands.size(); ++k) {
            const QString errPath = dir_.filePath(QStringLiteral("starter-%1.err").arg(k));
            const QByteArray errName = QFile::encodeName(errPath);
            const QByteArray command = commands[k].toUtf8();
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(barrier[1]);
                char c;
                [[maybe_unused]] const auto n = ::read(barrier[0], &c, 1); // returns at EOF
                const int fd = ::open(errName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(fd, STDERR_FILENO);
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDOUT_FILENO);
                const char* argv[] = {program.constData(), "--settings-dir", folder.constData(), command.constData(),
                                      nullptr};
                ::execv(program.constData(), const_cast<char**>(argv));
                ::_exit(127);
            }
            children.emplace_back(pid, errPath);
        }
        ::close(barrier[0]);
        ::close(barrier[1]);
        std::vector<Outcome> outcomes;
        for (const auto& [pid, errPath] : children) {
            int wstatus = 0;
            Outcome o;
            if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
            o.err = readAll(errPath);
            outcomes.push_back(o);
        }
        return outcomes;
    }

private slots:
    // Commands started at once on a folder without a database: whichever creates it, no other
    // one sees (or makes) a database without tables, none fails for it, and every folder stays
    // usable. Six starters a folder make the race likely enough to show in 40 folders (before creation
    // was made safe, one run in two had a folder fail).
    void concurrentStartsOnFreshFolders() {
        const QStringList commands = {"list", "info", "list", "list", "list", "list"};
        QStringList broken;
        for (int i = 0; i < 40; ++i) {
            const QString settings = dir_.filePath(QStringLiteral("fresh-%1").arg(i));
            QStringList failures;
            for (const Outcome& o : startTogether(settings, commands))
                // A second command that writes (info fixes sizes up) is refused by the lock
                // while the first runs, which is no fault.
                if (o.status != 0 && !o.err.contains("is writing to this library"))
                    failures << QStringLiteral("%1: %2").arg(o.status).arg(QString::fromUtf8(o.err.trimmed()));
            QString out, err;
            const int status = cli(settings, {"info"}, &out, &err);
            if (status != 0 || out != "files: 0\nvideos: 0\nuser frames: 0\nprocessed: 0\n" || !failures.isEmpty())
                broken << QStringLiteral("%1: starters said [%2]; info then: %3 %4")
                              .arg(settings, failures.join(" | "))
                              .arg(status)
                              .arg(err.trimmed());
            QCOMPARE(QDir(settings).entryList({".Lumivault.db*"}, QDir::Files | QDir::Hidden), QStringList());
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join('\n')));
    }

    // A lock file left behind by a killed command (empty when the kill came between creating
    // and writing it, unreadable, or naming a process that is gone) locks nothing.
    void leftoverLockFilesDoNotBlock_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not text") << QByteArray("\xff\xfe\x00\x01", 4);
        QTest::newRow("process gone") << QByteArray("2147483600\nlumivault\nsomehost\n");
        QTest::newRow("cli gone") << QByteArray("2147483600\nlumivault-cli\nsomehost\ngenerate\n");
    }
    void leftoverLockFilesDoNotBlock() {
        QFETCH(QByteArray, content);
        const QString settings = dir_.filePath("leftover-" + QString(QTest::currentDataTag()));
        const QString videos = dir_.filePath("leftover-videos");
        QVERIFY(QDir().mkpath(settings));
        QVERIFY(QDir().mkpath(videos));
        writeFile(settings + "/lumivault.lock", content);
        QString out, err;
        QCOMPARE(cli(settings, {"paths", "add", videos}, &out, &err), 0);
        QCOMPARE(cli(settings, {"paths", "list"}, &out, &err), 0);
        QVERIFY(out.startsWith(videos + "/\t"));
        QCOMPARE(cli(settings, {"rescan"}, &out, &err), 0);
    }

    // A refused command is told which command holds the library, also when that is the
    // media helper running `generate`.
    void lockHolderIsNamed() {
        const QString settings = dir_.filePath("held");
        const QString clip = dir_.filePath("held clip.mp4");
        QVERIFY(MediaFixtures::MakeNumberedClip(clip, 30, 5, MediaFixtures::H264Encoder(5)));
        QProcess generate;
        generate.start(CliPath(), {"--settings-dir", settings, "generate", "--frames", "120", clip});
        QVERIFY(generate.waitForStarted());
        const qint64 pid = generate.processId();
        // Stopped while it holds the lock, so the check does not race its end.
        QByteArray holder;
        while (!holder.contains("generate") && generate.state() == QProcess::Running) {
            QTest::qWait(5);
            holder = readAll(settings + "/lumivault.lock");
        }
        QVERIFY2(::kill(pid_t(pid), SIGSTOP) == 0, "generate ended before it could be held");
        QString out, err;
        const int status = cli(settings, {"paths", "add", dir_.path()}, &out, &err);
        ::kill(pid_t(pid), SIGCONT);
        QVERIFY(generate.waitForFinished(120000));
        QCOMPARE(status, 1);
        QVERIFY2(err.contains(QStringLiteral("lumivault-cli generate (process %1)").arg(pid)),
                 qPrintable(err));
        QVERIFY(!err.contains("Lumi Vault is running"));
    }

    // A folder name with a line break (or another control character, or the row markers of
    // the settings file) would add rows of its own to the settings file: refused, the file
    // left as it was.
    void controlCharactersInFolderNamesRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("LF and a row for /") << "a\n<checked>1<caption>" << "\\n<checked>1<caption>";
        QTest::newRow("CR") << "b\rc" << "b\\rc";
        QTest::newRow("escape") << "d\x1b[2Je" << "d\\x1b[2Je";
        QTest::newRow("row marker") << "e<FF>*.*<FF><FF>v" << "<FF>";
    }
    void controlCharactersInFolderNamesRefused() {
        QFETCH(QString, name);
        QFETCH(QString, said);
        const QString settings = dir_.filePath("ctrl-" + QString(QTest::currentDataTag()));
        const QString good = dir_.filePath("ctrl-good");
        const QString bad = dir_.filePath("ctrl-dirs/" + name);
        QVERIFY(QDir().mkpath(good));
        QVERIFY(QDir().mkpath(bad));
        QString out, err;
        QCOMPARE(cli(settings, {"paths", "add", good}, &out, &err), 0);
        const QByteArray before = readAll(settings + "/lumivault.ini");
        QCOMPARE(cli(settings, {"paths", "add", bad}, &out, &err), 1);
        QVERIFY2(err.contains(said) && err.contains("settings file cannot keep") == !name.contains("<FF>"),
                 qPrintable(err));
        QCOMPARE(readAll(settings + "/lumivault.ini"), before);
        QCOMPARE(cli(settings, {"paths", "list"}, &out, &err), 0);
        QCOMPARE(out, good + "/\t" + out.section('\t', 1, 2) + "\t1\n");
    }

    // Numbers out of their range are refused before anything is touched: the strip made
    // before stays, and grab writes no picture.
    void numbersOutOfRangeRefused() {
        const QString settings = dir_.filePath("numbers");
        const QString clip = dir_.filePath("numbers clip.mp4");
        QVERIFY(MediaFixtures::MakeNumberedClip(clip, 3, 5, MediaFixtures::H264Encoder(5)));
        QString out, err;
        QCOMPARE(cli(settings, {"generate", "--frames", "3", clip}, &out, &err), 0);
        QCOMPARE(cli(settings, {"frames", clip}, &out, &err), 0);
        const QString strip = out;
        QCOMPARE(strip.count('\n'), 3);

        const QList<QStringList> refused = {
            {"--frames", "1e9"},       {"--frames", "nan"},         {"--frames", "inf"},
            {"--frames", "1e300"},     {"--frames", "-inf"},        {"--frames", "10001"},
            {"--frames", "4.5"},       {"--interval", "nan"},       {"--interval", "inf"},
            {"--interval", "1e300"},   {"--interval", "0.5"},       {"--interval-minutes", "nan"},
            {"--interval-minutes", "1e300"},
        };
        for (const QStringList& option : refused) {
            QCOMPARE(cli(settings, QStringList{"generate"} + option + QStringList{clip}, &out, &err), 1);
            QVERIFY2(err.contains(option[0] + " must be") && err.contains(option[1]), qPrintable(err));
            QCOMPARE(cli(settings, {"frames", clip}, &out), 0);
            QCOMPARE(out, strip);
        }
        const QString picture = dir_.filePath("grabbed.png");
        for (const QString seconds : {"1e12", "nan", "inf", "-1", "-0.5", "1e300"}) {
            QCOMPARE(cli(settings, {"grab", "--", clip, seconds, picture}, &out, &err), 1);
            QVERIFY2(err.contains("SECONDS must be a number from 0 to"), qPrintable(err));
            QVERIFY(!QFileInfo::exists(picture));
        }
        QCOMPARE(cli(settings, {"grab", clip, "1.2", picture}, &out, &err), 0);
        QVERIFY(QFileInfo::exists(picture));
    }

    // A settings folder that cannot be written is named as such, with the assurance that
    // nothing was changed, instead of "could not initialize database ... will now exit".
    void readOnlySettingsFolderIsSaid() {
        const QString settings = dir_.filePath("read-only");
        QVERIFY(QDir().mkpath(settings));
        // root writes through the mode bits; the immutable flag stops root too.
        const bool immutable = ::geteuid() == 0;
        if (immutable) {
            if (RunProgram("chattr", {"+i", settings}) != 0) QSKIP("chattr +i is not available here");
        } else {
            QFile::setPermissions(settings, QFile::ReadOwner | QFile::ExeOwner);
        }
        QString out, listErr, infoErr;
        const int listStatus = cli(settings, {"list"}, &out, &listErr);
        const int infoStatus = cli(settings, {"info"}, &out, &infoErr);
        if (immutable)
            RunProgram("chattr", {"-i", settings});
        else
            QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(listStatus, 1);
        QVERIFY2(listErr.contains("The settings folder " + settings) && listErr.contains("is read-only") &&
                     listErr.contains("Nothing was changed") && !listErr.contains("code#101"),
                 qPrintable(listErr));
        QCOMPARE(infoStatus, 1);
        QVERIFY2(infoErr.contains("is read-only") && infoErr.contains("nothing was changed"), qPrintable(infoErr));
        QCOMPARE(QDir(settings).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Frames are kept by file name: a file outside the library named like a library file of
    // another folder is refused, and the library video's strip stays; the library file itself
    // is still generated by its path.
    void outsideFileNamedLikeALibraryFileRefused() {
        const QString settings = dir_.filePath("clash");
        const QString library = dir_.filePath("clash-library");
        const QString elsewhere = dir_.filePath("clash-elsewhere");
        QVERIFY(QDir().mkpath(library) && QDir().mkpath(elsewhere));
        QVERIFY(MediaFixtures::MakeNumberedClip(library + "/walk.mp4", 3, 5, MediaFixtures::H264Encoder(5)));
        QVERIFY(MediaFixtures::MakeNumberedClip(elsewhere + "/Walk.mp4", 4, 5, MediaFixtures::H264Encoder(5)));
        QString out, err;
        QCOMPARE(cli(settings, {"paths", "add", library}, &out, &err), 0);
        QCOMPARE(cli(settings, {"rescan", "--yes"}, &out, &err), 0);
        QCOMPARE(cli(settings, {"generate", "--frames", "3", "--pending"}, &out, &err), 0);
        QCOMPARE(cli(settings, {"frames", "walk.mp4"}, &out, &err), 0);
        const QString strip = out;
        QCOMPARE(strip.count('\n'), 3);

        QCOMPARE(cli(settings, {"generate", "--frames", "5", elsewhere + "/Walk.mp4"}, &out, &err), 1);
        QVERIFY2(err.contains("Refused: " + elsewhere + "/Walk.mp4 has the file name of the library's " + library +
                              "/walk.mp4"),
                 qPrintable(err));
        QCOMPARE(cli(settings, {"frames", "walk.mp4"}, &out, &err), 0);
        QCOMPARE(out, strip);
        QCOMPARE(cli(settings, {"generate", "--pending"}, &out, &err), 0);
        QVERIFY2(!out.contains("walk.mp4"), qPrintable(out)); // neither locked nor pending again

        QCOMPARE(cli(settings, {"generate", "--frames", "4", library + "/walk.mp4"}, &out, &err), 0);
        QCOMPARE(cli(settings, {"frames", "walk.mp4"}, &out, &err), 0);
        QCOMPARE(out.count('\n'), 4);
    }

    // An empty settings folder name is refused, not taken as the program's own folder.
    void emptySettingsFolderRefused() {
        for (const QStringList& args : {QStringList{"--settings-dir", "", "info"}, QStringList{"--settings-dir=", "info"},
                                        QStringList{"--settings-dir", " ", "paths", "list"}}) {
            QString out, err;
            QCOMPARE(RunProgram(CliPath(), args, &out, &err), 1);
            QVERIFY2(err.contains("--settings-dir needs a folder"), qPrintable(err));
            QCOMPARE(out, QString());
        }
    }
};

QTEST_GUILESS_MAIN(CliRobustnessTest)
#include "cli_robustness_test.moc"
