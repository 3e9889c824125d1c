// The installation wizard's pages and buttons: install with and without elevation (the
// elevated copy replaced by a recorder), refusals, the storage choice, uninstall and the
// portable copy, all inside a throw-away home.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "install/ui/FormInstall.h"
#include "support/InstallFixtures.h"
#include "support/ScriptedMessages.h"

namespace {

// QVERIFY returns from this helper only, so a failed open skips the write without ending the
// calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Holds the recorded side effects of elevation and launch, plus the answers the stubs give back.
struct Fixture {
    QTemporaryDir dir;
    Installer::Identity identity;
    Installer::SourceTree tree;
    QStringList elevatedArgs;
    int elevatedExit = Installer::ExitInstalled;
    bool elevate = false;
    QString launched;

    // The fake identity puts the home, menu and desktop folders under the temporary directory. A
    // minimal source tree of two binaries and a desktop entry is written there.
    Fixture() : identity(InstallFixtures::FakeIdentity(dir.path())) {
        writeFile(dir.path() + "/tree/bin/lumivault", "gui");
        writeFile(dir.path() + "/tree/bin/lumivault-cli", "cli");
        writeFile(dir.path() + "/tree/share/applications/lumivault.desktop", "[Desktop Entry]\n");
        tree = Installer::FindSourceTree(dir.path() + "/tree/bin/");
        // Redirects the cache folder into the throw-away directory for the whole process.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + "/cache"));
    }
    // Builds a visible wizard whose elevation check, elevated run and program launch are replaced
    // by recorders using the fixture's fields.
    std::unique_ptr<FormInstall> form(const QStringList& args = {}, bool uninstall = false) {
        auto f = std::make_unique<FormInstall>(identity, args, uninstall);
        f->sourceTree = tree;
        f->needsElevation = [this](const QString&) { return elevate; };
        f->runElevated = [this](const QString& exe, const QStringList& a) {
            // The executable is stored first and the switches after it, which is why the checks
            // compare mid(1).
            elevatedArgs = QStringList{exe} + a;
            return elevatedExit;
        };
        f->launch = [this](const QString& exe) { launched = exe; };
        f->show();
        return f;
    }
};

} // namespace

class InstallWizardTest : public QObject {
    Q_OBJECT
private slots:
    // A missing folder is created after one confirmation. The files, menu entry and desktop entry
    // appear, and the launch button starts the installed binary without elevation.
    void installIntoNewFolder() {
        Fixture fx;
        ScriptedMessages messages;
        messages.okAnswers = {true}; // "Create directory ...?"
        auto form = fx.form();
        const QString folder = fx.identity.homeFolder + "apps/Lumi Vault/";
        form->findChild<QLineEdit*>("edInstallationPath1")->setText(folder);
        form->bInstallClick();
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY(messages.asked.first().startsWith("Destination location does not exist.\r\nCreate directory "));
        QCOMPARE(form->currentPageName(), QString("tsCompleted"));
        QVERIFY(QFileInfo::exists(folder + "bin/lumivault"));
        QVERIFY(QFileInfo::exists(fx.identity.menuFolder + "lumivault.desktop"));
        QVERIFY(QFileInfo::exists(fx.identity.desktopFolder + "lumivault.desktop"));
        QVERIFY(form->findChild<QPlainTextEdit*>("edInstallationComplete")
                    ->toPlainText()
                    .contains("An icon has been created on your desktop"));
        auto* launch = form->findChild<QPushButton*>("bLaunchProgram");
        QVERIFY(launch->isVisible());
        launch->click();
        QCOMPARE(fx.launched, folder + "bin/lumivault");
        QVERIFY(fx.elevatedArgs.isEmpty());
    }

    // With no scripted answer the folder question is declined, so the wizard stays on the welcome
    // page and creates nothing.
    void cancelledFolderCreationInstallsNothing() {
        Fixture fx;
        ScriptedMessages messages; // Cancel
        auto form = fx.form();
        const QString folder = fx.identity.homeFolder + "nowhere/";
        form->findChild<QLineEdit*>("edInstallationPath1")->setText(folder);
        form->bInstallClick();
        QCOMPARE(form->currentPageName(), QString("tsWelcome"));
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The home folder itself, the desktop, the root and /usr/bin are each refused with the same
    // message, without elevation.
    void refusedFolders() {
        Fixture fx;
        ScriptedMessages messages;
        auto form = fx.form();
        for (const QString& folder : {fx.identity.homeFolder, fx.identity.desktopFolder, QString("/"), QString("/usr/bin/")}) {
            form->findChild<QLineEdit*>("edInstallationPath1")->setText(folder);
            form->bInstallClick();
        }
        // One message per refused folder, four in all.
        QCOMPARE(messages.shown, QStringList(4, "Cannot install at this location"));
        QCOMPARE(form->currentPageName(), QString("tsWelcome"));
        QVERIFY(fx.elevatedArgs.isEmpty());
    }

    // A folder the user cannot write: the elevated copy gets the switches; after its 10 the
    // menu entries are made by this process.
    void elevatedInstall_data() {
        // exitCode is what the elevated run returns. page is the expected page when the process
        // does not exit. processExit is the wizard's own exit code, and told says whether the
        // "could not start" message appears.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("processExit");
        QTest::addColumn<bool>("told");
        QTest::newRow("installed") << 10 << "tsCompleted" << 0 << false;
        QTest::newRow("pkexec missing") << -1 << "tsWelcome" << 0 << true;
        QTest::newRow("dismissed") << 126 << "tsWelcome" << 0 << true;
        QTest::newRow("not authorised") << 127 << "tsWelcome" << 0 << true;
        // A plain failure sets the wizard's exit code to 1, so the page is not compared for this
        // row.
        QTest::newRow("failed") << 1 << "tsWelcome" << 1 << false;
    }
    void elevatedInstall() {
        QFETCH(int, exitCode);
        QFETCH(QString, page);
        QFETCH(int, processExit);
        QFETCH(bool, told);
        Fixture fx;
        fx.elevate = true;
        fx.elevatedExit = exitCode;
        ScriptedMessages messages;
        auto form = fx.form();
        // The space and quotes check that the path reaches the elevated copy as one unquoted
        // switch value.
        form->findChild<QLineEdit*>("edInstallationPath1")->setText("/opt/Lumi \"Vault\"/");
        // A protected folder keeps the settings in the user data folder.
        QVERIFY(form->findChild<QCheckBox*>("cbRoaming")->isHidden());
        QCOMPARE(form->findChild<QComboBox*>("ComboBox2")->currentIndex(), 0);
        form->bInstallClick();
        QCOMPARE(fx.elevatedArgs.mid(1),
                 QStringList({"/ForceInstall", "/AutoStart", "/AutoExit", "/InstallationPath=/opt/Lumi \"Vault\"/",
                              "/DesktopIcon=1", "/QuickLaunchIcon=0", "/StartMenuEntry=1", "/LocalProfile=0"}));
        QCOMPARE(form->processExitCode(), processExit);
        if (processExit == 0) QCOMPARE(form->currentPageName(), page);
        QCOMPARE(messages.shown.contains("Could not start installer as administrator.\r\nPlease choose a folder that "
                                         "does not require administrator access rights."),
                 told);
        // Menu entries exist only when the elevated copy reported success with 10.
        QCOMPARE(QFileInfo::exists(fx.identity.menuFolder + "lumivault.desktop"), exitCode == 10);
    }

    // The elevated copy itself never starts another.
    void elevatedCopyDoesNotElevateAgain() {
        Fixture fx;
        fx.elevate = true;
        ScriptedMessages messages;
        // These switches mark the form as the elevated copy. Even with elevation reported as
        // needed, runElevated is never called and the message is shown instead.
        auto form = fx.form({"/ForceInstall", "/AutoStart", "/AutoExit", "/InstallationPath=/opt/x/"});
        form->bInstallClick();
        QVERIFY(fx.elevatedArgs.isEmpty());
        QVERIFY(messages.shown.first().startsWith("Could not start installer as administrator."));
    }

    // A folder in the home directory offers the roaming checkbox, which switches the storage
    // choice between 1 and 0. A system folder hides the checkbox and resets the choice to 0.
    void storageChoiceFollowsFolder() {
        Fixture fx;
        auto form = fx.form();
        auto* path = form->findChild<QLineEdit*>("edInstallationPath1");
        auto* roaming = form->findChild<QCheckBox*>("cbRoaming");
        auto* combo = form->findChild<QComboBox*>("ComboBox2");
        path->setText(fx.identity.homeFolder + "apps/lv/");
        QVERIFY(!roaming->isHidden());
        roaming->setChecked(false);
        QCOMPARE(combo->currentIndex(), 1); // beside the program
        roaming->setChecked(true);
        QCOMPARE(combo->currentIndex(), 0);
        path->setText("/usr/local/lumivault/");
        QVERIFY(roaming->isHidden());
        QCOMPARE(combo->currentIndex(), 0);
    }

    // Files and shortcuts are installed directly first. The uninstall page then confirms once and
    // removes the folder, the menu entry and the desktop entry.
    void uninstallPage() {
        Fixture fx;
        ScriptedMessages messages;
        const QString folder = fx.identity.homeFolder + "apps/lv/";
        Installer::Choices c;
        c.folder = folder;
        QString error;
        QVERIFY(Installer::InstallFiles(fx.tree, c, &error));
        QVERIFY(!Installer::CreateShortcuts(fx.identity, c, &error).isEmpty());
        messages.okAnswers = {true}; // "Are you sure ...?"
        auto form = fx.form({"uninstall", "/InstallationPath=" + folder}, true);
        QCOMPARE(form->currentPageName(), QString("tsUninstall"));
        QCOMPARE(form->windowTitle(), QString("Uninstall/Remove"));
        QVERIFY(!form->findChild<QPushButton*>("bInstall")->isVisible());
        form->bUninstallClick();
        QCOMPARE(messages.asked, QStringList({"Are you sure you want to uninstall Lumi Vault?"}));
        QCOMPARE(form->currentPageName(), QString("tsCompleted"));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(fx.identity.menuFolder + "lumivault.desktop"));
        QVERIFY(!QFileInfo::exists(fx.identity.desktopFolder + "lumivault.desktop"));
    }

    // The manual choice copies the program into a portable folder without a manifest. Going back
    // and closing the wizard deletes that folder.
    void portableCopyIsDeletedOnClose() {
        Fixture fx;
        auto form = fx.form();
        form->bManualClick();
        QCOMPARE(form->currentPageName(), QString("tsManual"));
        const QString folder = form->portableFolder();
        QVERIFY(QFileInfo::exists(folder + "Lumivault/bin/lumivault"));
        QVERIFY(!QFileInfo::exists(Installer::ManifestPath(folder + "Lumivault/")));
        form->bManualBackClick();
        QCOMPARE(form->currentPageName(), QString("tsWelcome"));
        form->close();
        QVERIFY(!QFileInfo::exists(folder));
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(InstallWizardTest)
#include "install_wizard_test.moc"
