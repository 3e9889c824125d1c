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
