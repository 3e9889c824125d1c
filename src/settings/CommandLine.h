#pragma once

#include <QString>
#include <QStringList>

// The program's command-line switches: noinstall, ForceInstall, uninstall, debug, is_admin.
namespace CommandLine {

// A switch is present when an argument equals its name exactly (case-sensitive), or equals it
// once both carry a leading "/" ("debug" and "/debug" give debug; "-debug" gives nothing).
// args excludes the program name.
bool HasSwitch(const QStringList& args, const QString& name);

// The value of a valued switch, given as "/Name=value" (or "Name=value"); the first one wins.
// Empty when absent; *present tells them apart from an empty value.
QString SwitchValue(const QStringList& args, const QString& name, bool* present = nullptr);

// The process's own arguments (without the program name), set once by main().
void SetArguments(const QStringList& args);
QStringList Arguments();
bool HasSwitch(const QString& name);

} // namespace CommandLine
