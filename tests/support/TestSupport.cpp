/*
 * Starts a child program for the tests, returning its exit code and output, and reads the built
 * programs' paths from environment variables; RunProgram blocks for at most timeoutMs.
 */
#include "support/TestSupport.h"

#include <QProcess>

namespace TestSupport {

int RunProgram(const QString& program, const QStringList& args, QString* stdOut, QString* stdErr,
               int timeoutMs) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (stdOut) *stdOut = QString::fromUtf8(p.readAllStandardOutput());
    if (stdErr) *stdErr = QString::fromUtf8(p.readAllStandardError());
    // A crash also gives -1, just like a failed start or a timeout.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString CliPath() {
    return qEnvironmentVariable("LUMIVAULT_CLI");
}

} // namespace TestSupport

namespace TestSupport {
QString BinPath() {
    return qEnvironmentVariable("LUMIVAULT_BIN");
}
} // namespace TestSupport
