// The CLI's common rules: help, settings folder choice, usage errors.
#include <QTemporaryDir>
#include <QtTest>

#include "support/TestSupport.h"

using namespace TestSupport;

class CliTest : public QObject {
    Q_OBJECT
private slots:
    void helpListsCommands() {
        QString out;
        QCOMPARE(RunProgram(CliPath(), {"--help"}, &out), 0);
        QVERIFY(out.contains("Usage: lumivault-cli"));
        QVERIFY(out.contains("settings-dir"));
    }
    // The commands that need the media libraries run in a second program (lumivault-cli-media):
    // help lists them with the others, and they keep the global options and exit statuses.
    void mediaCommandsAreHandedOn() {
        QString out;
        QCOMPARE(RunProgram(CliPath(), {"--help"}, &out), 0);
        for (const char* command : {"generate", "grab", "scan", "rescan", "info"})
            QVERIFY2(out.contains(QString("\n  ") + command), command);
        QTemporaryDir dir;
        QString err;
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", dir.path() + "/sub", "grab"}, &out, &err), 1);
        QVERIFY2(err.contains("Usage: lumivault-cli grab"), qPrintable(err));
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", dir.path() + "/sub", "no-such-command"}, &out, &err), 1);
        QVERIFY2(err.contains("Unknown command: no-such-command"), qPrintable(err));
    }
    void settingsDirOptionWinsOverEnvironment() {
        QTemporaryDir dir;
        QString out;
        QCOMPARE(RunProgram(CliPath(), {"--settings-dir", dir.path() + "/sub", "settings-dir"}, &out), 0);
        QCOMPARE(out.trimmed(), dir.path() + "/sub/");
        QVERIFY(QFileInfo(dir.path() + "/sub").isDir());
    }
    void usageErrorsExitOne() {
        QCOMPARE(RunProgram(CliPath(), {"no-such-command"}), 1);
        QCOMPARE(RunProgram(CliPath(), {"--bogus"}), 1);
        QCOMPARE(RunProgram(CliPath(), {}), 1);
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
