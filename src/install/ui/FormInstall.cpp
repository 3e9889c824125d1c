/*
 * A Qt dialog that runs the program's installation wizard, its uninstall page and a portable copy
 * for drag and drop, with all pages built up front in a stacked widget and switched by showPage.
 * showEvent fills the header and uninstall folder once, applies the command-line switches and,
 * with AutoStart, clicks Install or Uninstall by itself. bInstallClick and bUninstallClick either
 * call the Installer functions directly or rerun this executable through pkexec and read its exit
 * code, then finish the menu shortcuts in this process. needsElevation, runElevated and launch are
 * replaceable function members that every rights check, elevated run and program start goes
 * through. The portable folder path is shared by bManualClick, closeEvent and the destructor,
 * which remove it.
 */
#include "install/ui/FormInstall.h"

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "settings/CommandLine.h"
#include "update/BuildInfo.h"
#include "settings/DataLocations.h"
#include "util/LateExecute.h"
#include "util/Messages.h"

namespace {

// Shown when pkexec is missing or refused, and when a forced automatic run still lacks rights; in
// each case nothing was installed or removed.
const QString kNoElevation = QStringLiteral("Could not start installer as administrator.\r\nPlease choose a folder "
                                            "that does not require administrator access rights.");

// Trims whitespace and appends a slash when absent, e.g. " /opt/Lumivault" becomes
// "/opt/Lumivault/"; an empty field becomes "/", which RefusedLocation then refuses as the
// filesystem root.
QString withSlash(QString folder) {
    folder = folder.trimmed();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// The text is HTML-escaped so labels such as "advanced >>" show literally; the "#" target is never
// followed, callers react to linkActivated instead.
QLabel* link(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return l;
}

} // namespace

// The source tree is looked up once here, so the normal install and the portable copy both copy
// the same file list.
FormInstall::FormInstall(const Installer::Identity& identity, const QStringList& args, bool uninstallPage,
                         QWidget* parent)
    : QDialog(parent), identity_(identity), args_(args), uninstallPage_(uninstallPage) {
    setObjectName(QStringLiteral("FormInstall"));
    setWindowTitle(QStringLiteral("Installation Wizard"));
    needsElevation = [](const QString& f) { return Installer::NeedsElevation(f); };
    runElevated = [](const QString& exe, const QStringList& a) { return Installer::RunElevated(exe, a); };
    sourceTree = Installer::FindSourceTree(DataLocations::GetAppFolder());
    // Detached, with the executable's folder as working directory, so the started program outlives
    // the wizard, which closes right after launching it.
    launch = [](const QString& exe) {
        QProcess::startDetached(exe, {}, QFileInfo(exe).path());
    };

    auto* outer = new QVBoxLayout(this);
    // The placeholder is replaced once in showEvent; showPage later sets the header outright for
    // the welcome and uninstall pages.
    labelHeader_ = new QLabel(QStringLiteral("Installing %PROGRAM_NAME%"), this);
    labelHeader_->setObjectName(QStringLiteral("labelHeader"));
    QFont big = labelHeader_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    labelHeader_->setFont(big);
    labelVersion_ = new QLabel(BuildInfo::GetVersionText(), this);
    labelVersion_->setObjectName(QStringLiteral("LabelVersion"));
    auto* header = new QHBoxLayout;
    header->addWidget(labelHeader_, 1);
    header->addWidget(labelVersion_);
    outer->addLayout(header);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(pages_, 1);

    // Welcome: the folder and the shortcuts.
    tsWelcome_ = new QWidget(pages_);
    tsWelcome_->setObjectName(QStringLiteral("tsWelcome"));
    {
        auto* v = new QVBoxLayout(tsWelcome_);
        v->addWidget(new QLabel(QStringLiteral("Installation path:"), tsWelcome_));
        edInstallationPath1_ = new QLineEdit(identity_.installationPath, tsWelcome_);
        edInstallationPath1_->setObjectName(QStringLiteral("edInstallationPath1"));
        v->addWidget(edInstallationPath1_);
        cbDesktopIcon_ = new QCheckBox(QStringLiteral("create desktop icon"), tsWelcome_);
        cbDesktopIcon_->setObjectName(QStringLiteral("cbDesktopIcon"));
        cbDesktopIcon_->setChecked(true);
        cbStartMenuIcon_ = new QCheckBox(QStringLiteral("create start menu entry"), tsWelcome_);
        cbStartMenuIcon_->setObjectName(QStringLiteral("cbStartMenuIcon"));
        cbStartMenuIcon_->setChecked(true);
        v->addWidget(cbDesktopIcon_);
        v->addWidget(cbStartMenuIcon_);
        auto* advanced = link(QStringLiteral("advanced >>"), QStringLiteral("lblAdvanced"), tsWelcome_);
        connect(advanced, &QLabel::linkActivated, this, [this] { lblAdvancedClick(); });
        v->addWidget(advanced);
        panelAdvanced_ = new QWidget(tsWelcome_);
        panelAdvanced_->setObjectName(QStringLiteral("panelAdvanced"));
        auto* a = new QHBoxLayout(panelAdvanced_);
        a->setContentsMargins(0, 0, 0, 0);
        a->addWidget(new QLabel(QStringLiteral("Store Settings in:"), panelAdvanced_));
        comboBox2_ = new QComboBox(panelAdvanced_);
        comboBox2_->setObjectName(QStringLiteral("ComboBox2"));
        comboBox2_->addItems({QStringLiteral("User data folder (%1)").arg(DataLocations::UserDataFolder()),
                              QStringLiteral("Program folder")});
        // Only displays the outcome: updateStorageChoice sets its index, and choices() derives the
        // roaming flag from index 0, not from cbRoaming.
        comboBox2_->setEnabled(false);
        a->addWidget(comboBox2_, 1);
        cbRoaming_ = new QCheckBox(QStringLiteral("keep settings in the user data folder"), panelAdvanced_);
        cbRoaming_->setObjectName(QStringLiteral("cbRoaming"));
        // This default is overwritten in showEvent from the roaming marker of the current
        // installation, then possibly by the LocalProfile switch.
        cbRoaming_->setChecked(true);
        a->addWidget(cbRoaming_);
        panelAdvanced_->hide();
        v->addWidget(panelAdvanced_);
        v->addStretch(1);
        // Re-evaluated on every edit, so needsElevation runs for each character typed into the
        // path.
        connect(edInstallationPath1_, &QLineEdit::textChanged, this, [this] { updateStorageChoice(); });
        // Return in the path field starts the install like the Install button; the buttons have
        // autoDefault off so Return does not also press one.
        connect(edInstallationPath1_, &QLineEdit::returnPressed, this, [this] { bInstallClick(); });
        connect(cbRoaming_, &QCheckBox::toggled, this, [this] { updateStorageChoice(); });
    }
    pages_->addWidget(tsWelcome_);

    tsInstalling_ = new QWidget(pages_);
    tsInstalling_->setObjectName(QStringLiteral("tsInstalling"));
    (new QVBoxLayout(tsInstalling_))->addWidget(new QLabel(QStringLiteral("Installation in progress. Please wait..."),
                                                           tsInstalling_));
    pages_->addWidget(tsInstalling_);

    tsError_ = new QWidget(pages_);
    tsError_->setObjectName(QStringLiteral("tsError"));
    {
        auto* v = new QVBoxLayout(tsError_);
        v->addWidget(new QLabel(QStringLiteral("Problems encountered during the Installation.\n"
                                               "Please make sure other program instances are not running.\n"
                                               "If the problem persists, you may need to log out, log in again "
                                               "and try again."),
                                tsError_));
        edErrorMessage2_ = new QLabel(tsError_);
        edErrorMessage2_->setObjectName(QStringLiteral("edErrorMessage2"));
        edErrorMessage2_->setWordWrap(true);
        edErrorMessage2_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->addWidget(edErrorMessage2_);
        v->addStretch(1);
    }
    pages_->addWidget(tsError_);

    tsCompleted_ = new QWidget(pages_);
    tsCompleted_->setObjectName(QStringLiteral("tsCompleted"));
    edInstallationComplete_ = new QPlainTextEdit(tsCompleted_);
    edInstallationComplete_->setObjectName(QStringLiteral("edInstallationComplete"));
    edInstallationComplete_->setReadOnly(true);
    (new QVBoxLayout(tsCompleted_))->addWidget(edInstallationComplete_);
    pages_->addWidget(tsCompleted_);

    tsUninstall_ = new QWidget(pages_);
    tsUninstall_->setObjectName(QStringLiteral("tsUninstall"));
    {
        auto* v = new QVBoxLayout(tsUninstall_);
        v->addWidget(new QLabel(QStringLiteral("The program's files are removed from the folder below, with its menu "
                                               "entries and desktop icon. Your library, frames and settings stay."),
                                tsUninstall_));
        v->addWidget(new QLabel(QStringLiteral("Installation path:"), tsUninstall_));
        edInstallationPath2_ = new QLineEdit(tsUninstall_);
        edInstallationPath2_->setObjectName(QStringLiteral("edInstallationPath2"));
        edInstallationPath2_->setReadOnly(true);
        v->addWidget(edInstallationPath2_);
        cbUninstallProgramSettings_ = new QCheckBox(QStringLiteral("also delete program settings"), tsUninstall_);
        cbUninstallProgramSettings_->setObjectName(QStringLiteral("cbUninstallProgramSettings"));
        // The user cannot change this box; only the switch RemoveSettings=1 checks it, and its
        // state goes into the elevated uninstall arguments.
        cbUninstallProgramSettings_->setEnabled(false);
        v->addWidget(cbUninstallProgramSettings_);
        v->addStretch(1);
    }
    pages_->addWidget(tsUninstall_);

    tsManual_ = new QWidget(pages_);
    tsManual_->setObjectName(QStringLiteral("tsManual"));
    {
        auto* v = new QVBoxLayout(tsManual_);
        v->addWidget(new QLabel(QStringLiteral("Drag and drop the following files into a folder of your choice."),
                                tsManual_));
        manualView_ = new QListView(tsManual_);
        manualView_->setObjectName(QStringLiteral("manualView"));
        manualView_->setDragEnabled(true);
        // Files are only dragged out of this view; its model is set in bManualClick once the
        // portable copy exists.
        manualView_->setDragDropMode(QAbstractItemView::DragOnly);
        manualView_->setViewMode(QListView::IconMode);
        v->addWidget(manualView_, 1);
        v->addWidget(new QLabel(QStringLiteral("A portable copy keeps all settings in the destination folder,\n"
                                               "rather than in the user data folder."),
                                tsManual_));
        auto* open = link(QStringLiteral("Open the folder"), QStringLiteral("lblOpenPortable"), tsManual_);
        // portableFolder_ stays empty until bManualClick built the copy.
        connect(open, &QLabel::linkActivated, this,
                [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(portableFolder_)); });
        v->addWidget(open);
    }
    pages_->addWidget(tsManual_);

    // The bottom strip.
    auto* strip = new QHBoxLayout;
    bManual_ = link(QStringLiteral("Manual Installation"), QStringLiteral("bManual"), this);
    bUninstall2_ = link(QStringLiteral("Uninstall"), QStringLiteral("bUninstall2"), this);
    connect(bManual_, &QLabel::linkActivated, this, [this] { bManualClick(); });
    // Carries the typed folder to the uninstall page; setting uninstallPage_ keeps Launch program
    // hidden on the completed page that follows.
    connect(bUninstall2_, &QLabel::linkActivated, this, [this] {
        uninstallPage_ = true;
        edInstallationPath2_->setText(edInstallationPath1_->text());
        showPage(tsUninstall_);
    });
    strip->addWidget(bManual_);
    strip->addWidget(bUninstall2_);
    // Shows "(A)" when the effective user id is root and "(S)" otherwise.
    auto* rights = new QLabel(::geteuid() == 0 ? QStringLiteral("(A)") : QStringLiteral("(S)"), this);
    rights->setObjectName(QStringLiteral("labelRights"));
    strip->addWidget(rights);
    strip->addStretch(1);
    auto button = [this, strip](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        strip->addWidget(b);
        return b;
    };
    bManualBack_ = button(QStringLiteral("<< Back"), QStringLiteral("bManualBack"));
    bTryAgain_ = button(QStringLiteral("Try again"), QStringLiteral("bTryAgain"));
    bLaunchProgram_ = button(QStringLiteral("Launch program"), QStringLiteral("bLaunchProgram"));
    bUninstall_ = button(QStringLiteral("Uninstall"), QStringLiteral("bUninstall"));
    bInstall_ = button(QStringLiteral("Install >>"), QStringLiteral("bInstall"));
    bExit_ = button(QStringLiteral("Exit"), QStringLiteral("bExit"));
    outer->addLayout(strip);
    connect(bInstall_, &QPushButton::clicked, this, [this] { bInstallClick(); });
    connect(bUninstall_, &QPushButton::clicked, this, [this] { bUninstallClick(); });
    connect(bManualBack_, &QPushButton::clicked, this, [this] { bManualBackClick(); });
    connect(bTryAgain_, &QPushButton::clicked, this, [this] { bTryAgainClick(); });
    connect(bLaunchProgram_, &QPushButton::clicked, this, [this] { bLaunchProgramClick(); });
    connect(bExit_, &QPushButton::clicked, this, [this] { close(); });

    resize(620, 380);
    // The dialog opens on the uninstall page when the caller asked for it, otherwise on the
    // welcome page.
    showPage(uninstallPage_ ? tsUninstall_ : tsWelcome_);
}

FormInstall::~FormInstall() {
    // The dialog can also end through done(), so the portable copy is removed here as well; a
    // second call does nothing because the path is cleared.
    deletePortableFolder();
}

QString FormInstall::currentPageName() const {
    return pages_->currentWidget()->objectName();
}

// The only place that decides button visibility: Install, Manual Installation and the Uninstall
// link only on welcome, and Exit everywhere except the installing page so the copy cannot be
// interrupted. Only three pages change the title; the others keep the previous one.
void FormInstall::showPage(QWidget* page) {
    pages_->setCurrentWidget(page);
    const bool welcome = page == tsWelcome_, uninstall = page == tsUninstall_;
    bInstall_->setVisible(welcome);
    bUninstall_->setVisible(uninstall);
    bTryAgain_->setVisible(page == tsError_);
    bLaunchProgram_->setVisible(page == tsCompleted_ && !uninstallPage_);
    bManualBack_->setVisible(page == tsManual_);
    bManual_->setVisible(welcome);
    bUninstall2_->setVisible(welcome);
    bExit_->setVisible(page != tsInstalling_);
    if (uninstall) {
        setWindowTitle(QStringLiteral("Uninstall/Remove"));
        labelHeader_->setText(QStringLiteral("Removing ") + identity_.displayName);
    } else if (page == tsManual_) {
        setWindowTitle(QStringLiteral("Portable installation"));
    } else if (welcome) {
        setWindowTitle(QStringLiteral("Installation Wizard"));
        labelHeader_->setText(QStringLiteral("Installing ") + identity_.displayName);
    }
}

void FormInstall::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent fires on every show; the guard keeps the set-up and the AutoStart click to the
    // first one.
    if (shown_) return;
    shown_ = true;
    labelHeader_->setText(labelHeader_->text().replace(QStringLiteral("%PROGRAM_NAME%"), identity_.displayName));
    if (uninstallPage_) {
        // The copy being run is the one to remove: its tree is the folder above bin/.
        const QString app = DataLocations::GetAppFolder();
        // Example: app folder "/opt/Lumivault/bin/" gives cleanPath("/opt/Lumivault/bin/..") plus
        // "/" = "/opt/Lumivault/"; a folder not ending in "/bin/", such as a build folder, is used
        // as it is.
        const QString tree = app.endsWith(QStringLiteral("/bin/")) ? QDir::cleanPath(app + QStringLiteral("..")) + u'/'
                                                                   : app;
        identity_.installationPath = tree;
        edInstallationPath2_->setText(tree);
    }
    // The marker is looked up in the installation's bin folder, which on the uninstall page is the
    // running tree set just above.
    cbRoaming_->setChecked(
        QFileInfo::exists(DataLocations::RoamingMarkerPath(identity_.installationPath + QStringLiteral("bin/"))));
    // Switches come after the marker so LocalProfile overrides it, and before updateStorageChoice
    // so the combo box shows the final choice.
    applySwitches();
    updateStorageChoice();
    if (CommandLine::HasSwitch(args_, QStringLiteral("AutoStart"))) {
        // The click is deferred through TLateExecute instead of running inside the show event; the
        // Uninstall switch picks which button is clicked.
        TLateExecute::Run(100, this, [this] {
            if (CommandLine::HasSwitch(args_, QStringLiteral("Uninstall"))) bUninstallClick();
            else bInstallClick();
        });
    }
}

void FormInstall::applySwitches() {
    bool given = false;
    // given separates an absent switch from an empty value, so each box changes only when its
    // switch appears; on the uninstall page the path also fills the uninstall field.
    QString v = CommandLine::SwitchValue(args_, QStringLiteral("InstallationPath"), &given);
    if (given) {
        edInstallationPath1_->setText(v);
        if (uninstallPage_) edInstallationPath2_->setText(v);
    }
    v = CommandLine::SwitchValue(args_, QStringLiteral("DesktopIcon"), &given);
    // Only the value "1" checks the box; any other given value, such as "0" or "yes", unchecks it.
    if (given) cbDesktopIcon_->setChecked(v == QStringLiteral("1"));
    v = CommandLine::SwitchValue(args_, QStringLiteral("StartMenuEntry"), &given);
    if (given) cbStartMenuIcon_->setChecked(v == QStringLiteral("1"));
    v = CommandLine::SwitchValue(args_, QStringLiteral("LocalProfile"), &given);
    // Inverted: LocalProfile=1 keeps settings with the program, so the roaming box is unchecked.
    if (given) cbRoaming_->setChecked(v != QStringLiteral("1"));
    v = CommandLine::SwitchValue(args_, QStringLiteral("RemoveSettings"), &given);
    // This switch can only check the box, never uncheck it.
    if (given && v == QStringLiteral("1")) cbUninstallProgramSettings_->setChecked(true);
}

void FormInstall::lblAdvancedClick() {
    panelAdvanced_->setVisible(!panelAdvanced_->isVisible());
}

void FormInstall::updateStorageChoice() {
    // A protected folder (under /usr or /opt, or not writable) always keeps the settings in the
    // user data folder, as start-up does; elsewhere the box chooses.
    const QString folder = withSlash(edInstallationPath1_->text());
    // Example: "/opt/Lumivault/" counts as protected whatever the rights; "/home/u/apps/" only
    // when needsElevation says the folder is not writable. A protected folder hides the box and
    // forces index 0.
    const bool protectedFolder = folder.startsWith(QStringLiteral("/usr/")) || folder.startsWith(QStringLiteral("/opt/")) ||
                                 folder.startsWith(QStringLiteral("/snap/")) || needsElevation(folder);
    cbRoaming_->setVisible(!protectedFolder);
    comboBox2_->setCurrentIndex(protectedFolder || cbRoaming_->isChecked() ? 0 : 1);
}

Installer::Choices FormInstall::choices() const {
    Installer::Choices c;
    c.folder = withSlash(edInstallationPath1_->text());
    c.desktopIcon = cbDesktopIcon_->isChecked();
    c.startMenu = cbStartMenuIcon_->isChecked();
    // Read from the combo box, so a protected folder gets roaming settings even when cbRoaming is
    // unchecked.
    c.roaming = comboBox2_->currentIndex() == 0;
    return c;
}

void FormInstall::showError(const QString& message) {
    edErrorMessage2_->setText(message);
    showPage(tsError_);
}

void FormInstall::showCompleted(const QString& text) {
    edInstallationComplete_->setPlainText(text);
    showPage(tsCompleted_);
    if (bLaunchProgram_->isVisible()) bLaunchProgram_->setFocus();
}

// Writes the remembered folder and the shortcuts in this process, then points installationPath at
// the new folder so Launch program starts c.folder + "bin/" + the executable name. The desktop
// sentence appears only when an icon was chosen and CreateShortcuts returned at least one file.
void FormInstall::finishAfterElevatedInstall(const Installer::Choices& c) {
    QString error;
    Installer::RememberInstallation(identity_, c, &error);
    const QStringList made = Installer::CreateShortcuts(identity_, c, &error);
    identity_.installationPath = c.folder;
    QString text = QStringLiteral("\nInstallation completed.\n\n");
    if (c.desktopIcon && !made.isEmpty())
        text += QStringLiteral("An icon has been created on your desktop, which you can use to run the Application.");
    showCompleted(text);
}

void FormInstall::bInstallClick() {
    const Installer::Choices c = choices();
    const bool autoStart = CommandLine::HasSwitch(args_, QStringLiteral("AutoStart"));
    const bool forced = CommandLine::HasSwitch(args_, QStringLiteral("ForceInstall"));
    // The location check comes before any rights check, elevated run or folder question.
    const QString refused = Installer::RefusedLocation(c.folder, identity_);
    if (!refused.isEmpty()) {
        Messages::ShowInfo(refused);
        return;
    }
    if (needsElevation(c.folder)) {
        // A run with ForceInstall and AutoStart that still lacks rights stops here instead of
        // starting yet another elevated copy.
        if (forced && autoStart) {
            Messages::ShowInfo(kNoElevation);
            return;
        }
        // Reruns this same executable through pkexec with the install switches and blocks until it
        // exits.
        const int code = runElevated(QCoreApplication::applicationFilePath(), Installer::ElevatedInstallArguments(c));
        // pkexec missing (-1), or the user or policy refused (126, 127): nothing was done.
        if (code == -1 || code == 126 || code == 127) {
            Messages::ShowInfo(kNoElevation);
            showPage(tsWelcome_);
            return;
        }
        // Any other code, such as 1 from a failed headless run, means the elevated copy ran but
        // did not install; the wizard ends with exit code 1 instead of showing the error page.
        if (code != Installer::ExitInstalled) {
            exitCode_ = 1;
            done(QDialog::Rejected);
            return;
        }
        finishAfterElevatedInstall(c);
        return;
    }
    // A missing folder needs confirmation; Cancel leaves the welcome page as it was.
    if (!QFileInfo(c.folder).isDir() &&
        !Messages::AskOkCancel(QStringLiteral("Destination location does not exist.\r\nCreate directory ") + c.folder +
                               QStringLiteral("?")))
        return;
    showPage(tsInstalling_);
    // Paints the installing page now, since InstallFiles blocks and no events are processed until
    // it returns.
    repaint();
    QString error;
    if (!Installer::InstallFiles(sourceTree, c, &error)) {
        showError(error);
        return;
    }
    Installer::RememberInstallation(identity_, c, &error);
    // With AutoExit the run ends after the files and the remembered folder, returning 10;
    // shortcuts and the completed page are skipped.
    if (CommandLine::HasSwitch(args_, QStringLiteral("AutoExit"))) {
        exitCode_ = Installer::ExitInstalled;
        done(QDialog::Accepted);
        return;
    }
    finishAfterElevatedInstall(c);
}

void FormInstall::bUninstallClick() {
    const bool autoStart = CommandLine::HasSwitch(args_, QStringLiteral("AutoStart"));
    const QString folder = withSlash(edInstallationPath2_->text());
    // The running check and the confirmation are only for interactive runs; an AutoStart uninstall
    // goes straight on.
    if (!autoStart) {
        if (Installer::InstallationRunning(folder)) {
            Messages::ShowInfo(QStringLiteral("The program is already running. Please close all instanses before "
                                              "uninstalling"));
            return;
        }
        if (!Messages::AskOkCancel(QStringLiteral("Are you sure you want to uninstall ") + identity_.displayName +
                                   QStringLiteral("?")))
            return;
    }
    // The uninstall folder also becomes the welcome page's path, so Try again returns there
    // showing it.
    edInstallationPath1_->setText(folder);
    if (needsElevation(folder)) {
        if (CommandLine::HasSwitch(args_, QStringLiteral("ForceInstall")) && autoStart) {
            Messages::ShowInfo(kNoElevation);
            return;
        }
        const int code = runElevated(QCoreApplication::applicationFilePath(),
                                     Installer::ElevatedUninstallArguments(folder, cbUninstallProgramSettings_->isChecked()));
        // Unlike the install path, a refused elevation leaves the uninstall page showing.
        if (code == -1 || code == 126 || code == 127) {
            Messages::ShowInfo(kNoElevation);
            return;
        }
        if (code != Installer::ExitUninstalled) {
            exitCode_ = 1;
            done(QDialog::Rejected);
            return;
        }
    } else {
        QString error;
        if (!Installer::UninstallFiles(folder, &error)) {
            showError(error);
            return;
        }
        // With AutoExit the run ends with 11 before the shortcuts are touched; in the window run
        // they are removed below, after either a direct uninstall or an elevated copy that
        // returned 11.
        if (CommandLine::HasSwitch(args_, QStringLiteral("AutoExit"))) {
            exitCode_ = Installer::ExitUninstalled;
            done(QDialog::Accepted);
            return;
        }
    }
    // Only shortcuts whose installation key names this folder are removed; those of other
    // installations stay.
    Installer::RemoveShortcuts(identity_, folder);
    showCompleted(QStringLiteral("\nUninstallation completed.\n"));
    bInstall_->hide();
    bUninstall_->hide();
}

void FormInstall::bManualClick() {
    showPage(tsManual_);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Example: a cache location "/home/u/.cache/lumivault" gives the base
    // "/home/u/.cache/Lumivault/portable/"; without a cache location the temp folder is used.
    const QString base = (cache.isEmpty() ? QDir::tempPath() : QFileInfo(cache).path()) + QStringLiteral("/Lumivault/portable/");
    // The first visit builds the copy, clearing any leftovers at the base first; later visits
    // after Back reuse the existing copy.
    if (portableFolder_.isEmpty()) {
        QDir(base).removeRecursively();
        if (!QDir().mkpath(base)) {
            Messages::ShowError(QStringLiteral("Could not create folder: ") + base);
            return;
        }
        Installer::Choices c;
        // The files go into a single "Lumivault" subfolder so one folder can be dragged out;
        // roaming is off because the portable copy keeps its settings beside itself.
        c.folder = base + QStringLiteral("Lumivault/");
        c.roaming = false;
        QString error;
        if (!Installer::InstallFiles(sourceTree, c, &error)) {
            Messages::ShowError(QStringLiteral("Could not generate temp file: ") + error);
            QDir(base).removeRecursively();
            return;
        }
        // A portable copy carries no uninstall list: it is removed by deleting its folder.
        QFile::remove(Installer::ManifestPath(c.folder));
        portableFolder_ = base;
    }
    // A new model on every visit, parented to the view so it is deleted with it; it lists the base
    // folder holding the copy.
    auto* model = new QFileSystemModel(manualView_);
    model->setRootPath(portableFolder_);
    manualView_->setModel(model);
    manualView_->setRootIndex(model->index(portableFolder_));
}

void FormInstall::bManualBackClick() {
    showPage(tsWelcome_);
}

void FormInstall::bLaunchProgramClick() {
    // targetExecutable is built from installationPath, which finishAfterElevatedInstall set to the
    // folder just installed.
    launch(identity_.targetExecutable());
    close();
}

void FormInstall::bTryAgainClick() {
    showPage(tsWelcome_);
}

void FormInstall::deletePortableFolder() {
    // Clearing the path after removal makes the later calls from closeEvent and the destructor do
    // nothing.
    if (!portableFolder_.isEmpty()) QDir(portableFolder_).removeRecursively();
    portableFolder_.clear();
}

void FormInstall::closeEvent(QCloseEvent* event) {
    deletePortableFolder();
    QDialog::closeEvent(event);
}

namespace Installer {

// Returns false on a normal start, letting the program continue; otherwise runs the wizard modally
// and hands back the exit code the wizard recorded, such as 10, 11 or 1.
bool RunInstallerIfWanted(const QStringList& args, int* exitCode) {
    // Checked at every start: the identity (which reads the remembered folder) only when wanted.
    const bool uninstall = CommandLine::HasSwitch(args, QStringLiteral("uninstall"));
    if (!uninstall && !IsInstallationWanted(args, QCoreApplication::applicationFilePath(),
                                            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)))
        return false;
    FormInstall form(InitInstaller(), args, uninstall);
    form.exec();
    if (exitCode) *exitCode = form.processExitCode();
    return true;
}

} // namespace Installer
