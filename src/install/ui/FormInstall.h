#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>

#include "install/Installer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

// The installation wizard (`TFormInstall`): install into a folder of the user's choice with
// menu entries and a desktop icon, uninstall, or make a portable copy to drag elsewhere.
class FormInstall : public QDialog {
    Q_OBJECT
public:
    // args: the process's switches; uninstallPage: started with `uninstall`.
    FormInstall(const Installer::Identity& identity, const QStringList& args, bool uninstallPage,
                QWidget* parent = nullptr);
    ~FormInstall() override;

    // The exit code the process ends with once the wizard closes (1 after a failed elevated run).
    int processExitCode() const { return exitCode_; }

    // Seams for tests: whether a folder needs elevation, and the elevated run (exit code, or -1
    // when it could not start). Default: Installer::NeedsElevation and Installer::RunElevated.
    std::function<bool(const QString&)> needsElevation;
    std::function<int(const QString& executable, const QStringList& args)> runElevated;
    // The install tree to copy; default: the running program's.
    Installer::SourceTree sourceTree;
    // The program "Launch program" starts; default: the installed executable.
    std::function<void(const QString&)> launch;

    void bInstallClick();
    void bUninstallClick();
    void bManualClick();
    void bManualBackClick();
    void bLaunchProgramClick();
    void bTryAgainClick();
    void lblAdvancedClick();
    void updateStorageChoice();

    QString currentPageName() const;
    QString portableFolder() const { return portableFolder_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showPage(QWidget* page);
    void showError(const QString& message);
    void showCompleted(const QString& text);
    Installer::Choices choices() const;
    void applySwitches();
    void finishAfterElevatedInstall(const Installer::Choices& c);
    void deletePortableFolder();

    Installer::Identity identity_;
    QStringList args_;
    bool uninstallPage_;
    int exitCode_ = 0;
    bool shown_ = false;
    QString portableFolder_;

    QLabel* labelHeader_ = nullptr;
    QLabel* labelVersion_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* tsWelcome_ = nullptr;
    QWidget* tsInstalling_ = nullptr;
    QWidget* tsError_ = nullptr;
    QWidget* tsCompleted_ = nullptr;
    QWidget* tsUninstall_ = nullptr;
    QWidget* tsManual_ = nullptr;
    QLineEdit* edInstallationPath1_ = nullptr;
    QLineEdit* edInstallationPath2_ = nullptr;
    QCheckBox* cbDesktopIcon_ = nullptr;
    QCheckBox* cbStartMenuIcon_ = nullptr;
    QCheckBox* cbRoaming_ = nullptr;
    QCheckBox* cbUninstallProgramSettings_ = nullptr;
    QComboBox* comboBox2_ = nullptr;
    QWidget* panelAdvanced_ = nullptr;
    QLabel* edErrorMessage2_ = nullptr;
    QPlainTextEdit* edInstallationComplete_ = nullptr;
    QListView* manualView_ = nullptr;
    QPushButton* bInstall_ = nullptr;
    QPushButton* bExit_ = nullptr;
    QPushButton* bUninstall_ = nullptr;
    QPushButton* bTryAgain_ = nullptr;
    QPushButton* bLaunchProgram_ = nullptr;
    QPushButton* bManualBack_ = nullptr;
    QLabel* bManual_ = nullptr;
    QLabel* bUninstall2_ = nullptr;
};

namespace Installer {
// At start-up, before the single-instance guard: shows the wizard when this start is an
// installation run (or the uninstall page with `uninstall`). Returns true when it was one;
// *exitCode is then what the process ends with.
bool RunInstallerIfWanted(const QStringList& args, int* exitCode);
} // namespace Installer
