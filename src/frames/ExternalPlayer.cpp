/*
 * Picks the media player, builds its command line for a video and a start time, and launches it
 * detached. ChooseProgram resolves the program and Start calls Arguments. Start uses QProcess when
 * every argument's native bytes are plain UTF-8; otherwise it forks and execs with the raw bytes,
 * reporting exec failure through a close-on-exec pipe.
 */
#include "frames/ExternalPlayer.h"

#include <cmath>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "util/Formats.h"
#include "util/Paths.h"

namespace ExternalPlayer {

QString DefaultPlayer() {
    // Preference order: the first one found on PATH wins.
    for (const char* name : {"vlc", "mpv", "celluloid", "totem"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty()) return found;
    }
    return QString();
}

QString ResolveProgram(const QString& configured) {
    const QString text = configured.trimmed();
    if (text.isEmpty()) return QString();
    // Text containing "/" is taken as a path and must be an existing executable file. Anything
    // else is looked up on PATH.
    if (text.contains(u'/')) {
        const QFileInfo info(text);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(text);
}

QString VlcProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("vlc"));
}

QString ChooseProgram(const QString& configured, bool vlcMode) {
    const QString vlc = VlcProgram();
    // VLC mode overrides the configured program whenever vlc is found. Otherwise vlc serves as the
    // fallback.
    if (vlcMode && !vlc.isEmpty()) return vlc;
    const QString program = ResolveProgram(configured);
    return program.isEmpty() ? vlc : program;
}

QStringList Arguments(const QString& program, const QString& path, double seconds) {
    const QString name = QFileInfo(program).fileName().toLower();
    const QString file = QFileInfo(path).absoluteFilePath();
    // NaN, infinity and negative times start at 0.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Matches "vlc" anywhere in the file name, such as cvlc. Seconds are truncated, so 8.9 gives
    // "--start-time=8".
    if (name.contains(QLatin1String("vlc")))
        return {QStringLiteral("--start-time=") + QString::number(qint64(std::trunc(seconds))), file};
    if (name == QLatin1String("mpv") || name.startsWith(QLatin1String("mpv.")))
    {
        // Through whole 100-ns units: 8.04 s is 8.040, not the binary fraction's 8.039.
        const qint64 ms = Formats::SecondsToTicks(seconds) / 10000;
        // Example: 8.04 s becomes 80,400,000 ticks, then 8040 ms, giving "--start=8.040".
        return {QStringLiteral("--start=%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QChar(u'0')), file};
    }
    return {file};
}

namespace {

// fork, setsid, fork again and exec with the arguments' own bytes; the middle process is
// reaped here, so the player is nobody's child.
bool spawnDetached(const QByteArray& program, const QList<QByteArray>& args, QString* error) {
    // The pointers refer to program's and args' buffers, which outlive the exec call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    int pipeFds[2];
    // With O_CLOEXEC, the grandchild's copy of the write end closes when exec succeeds.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (error) *error = QStringLiteral("Could not start ") + QString::fromLocal8Bit(program);
        return false;
    }
    const pid_t child = ::fork();
    // The middle process starts a new session and forks the player. If exec fails, the grandchild
    // writes one byte and exits with 127, while the middle process exits at once.
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            ::execvp(argv[0], argv.data());
            const char failed = 1;
            (void)!::write(pipeFds[1], &failed, 1);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // A failed fork yields a negative child, which is reported as not started.
    bool ok = child > 0;
    if (ok) {
        int status = 0;
        ::waitpid(child, &status, 0);
        char failed = 0;
        // The pipe closes on a successful exec (close-on-exec) or carries one byte on failure.
        ok = ::read(pipeFds[0], &failed, 1) != 1;
    }
    ::close(pipeFds[0]);
    if (!ok && error) *error = QStringLiteral("Could not start ") + QString::fromLocal8Bit(program);
    return ok;
}

} // namespace

bool Start(const QString& program, const QString& path, double seconds, QString* error) {
    const QStringList args = Arguments(program, path, seconds);
    QList<QByteArray> native;
    bool plain = true;
    for (const QString& a : args) {
        native << Paths::EncodeName(a);
        // plain stays true only while every argument's native encoding equals its UTF-8. QProcess
        // is used in that case; otherwise the raw bytes are passed to spawnDetached.
        plain = plain && native.last() == a.toUtf8();
    }
    if (!plain) return spawnDetached(Paths::EncodeName(program), native, error);
    if (QProcess::startDetached(program, args)) return true;
    if (error) *error = QStringLiteral("Could not start ") + program;
    return false;
}

} // namespace ExternalPlayer
