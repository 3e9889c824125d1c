#pragma once

#include <QString>
#include <QStringList>

// The external media player: which program, its arguments for a video at a position, and
// starting it detached with an argument list (never through a shell).
namespace ExternalPlayer {

// The first of vlc, mpv, celluloid and totem found on PATH (full path), else empty.
QString DefaultPlayer();
// The program to run for the "Media player location:" text: an existing file, or a name
// found on PATH; empty when neither.
QString ResolveProgram(const QString& configured);
// The vlc program on PATH (full path), else empty.
QString VlcProgram();
// The program a launch runs: in VLC mode vlc whenever it is on PATH, whatever the setting
// holds; otherwise the setting (ResolveProgram), and vlc when the setting names nothing that
// can run. Empty when there is none.
QString ChooseProgram(const QString& configured, bool vlcMode);
// The arguments for program (path or name) to play path from seconds, in the player's own
// syntax: VLC "--start-time=SECONDS" (whole seconds), mpv "--start=SECONDS.mmm", any other
// program the file alone. The file always comes last and as an absolute path, so a name
// beginning with "-" is never read as an option.
QStringList Arguments(const QString& program, const QString& path, double seconds);
// Starts program with Arguments(...), detached. A file name that is not UTF-8 (see
// Paths::EncodeName) is handed over with its own bytes. False with a message when it cannot
// be started.
bool Start(const QString& program, const QString& path, double seconds, QString* error = nullptr);

} // namespace ExternalPlayer
