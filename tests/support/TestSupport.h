#pragma once

#include <QString>
#include <QStringList>

// Helpers shared by the test executables.
namespace TestSupport {

// Runs a program with an argument list; returns its exit code (-1 when it could not start).
int RunProgram(const QString& program, const QStringList& args, QString* stdOut = nullptr,
               QString* stdErr = nullptr, int timeoutMs = 120000);

// Path of lumivault-cli as built next to the tests.
QString CliPath();

} // namespace TestSupport

namespace TestSupport {
// Path of the desktop program as built next to the tests.
QString BinPath();
} // namespace TestSupport
