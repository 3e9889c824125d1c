#pragma once

#include <QString>
#include <QStringList>

class AppContext;
class LibraryView;
class MainWindow;
class QGroupBox;
class PlayerController;

// The window's own commands: Ctrl+S into the library search box, Ctrl+E with the video editor
// of "External Tools", "Support forums" (its address beside the other service addresses in
// services, when given) and "About".
void InstallWindowCommands(MainWindow& window, AppContext& context, LibraryView* view, PlayerController* player,
                           QGroupBox* services = nullptr);

namespace WindowCommands {
// The editors looked for on PATH, in this order, when no editor is set.
const QStringList& KnownVideoEditors();
// The first of KnownVideoEditors() found on PATH (its full path); empty when none is.
QString DefaultVideoEditor();
// The program a "Video editor location:" text names: an existing executable file, or a bare
// name looked up on PATH; empty when there is none.
QString ResolveProgram(const QString& location);
// The text of the "About" window: the version and the libraries in use with their versions.
QString AboutText();
} // namespace WindowCommands
