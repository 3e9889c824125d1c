// The desktop program.
#include <QApplication>
#include <QIcon>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QHelpEvent>
#include <QSocketNotifier>
#include <QToolTip>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/StartupSteps.h"
#include "settings/AppContext.h"
#include "install/Installer.h"
#include "install/ui/FormInstall.h"
#include "settings/CommandLine.h"
#include "settings/DataLocations.h"
#include "settings/InstanceGuard.h"
#include "settings/StartupFiles.h"
#include "update/BuildInfo.h"
#include "util/Messages.h"
#include "util/ui/WidgetMessageSink.h"

Q_LOGGING_CATEGORY(lcMain, "lumivault.startup", QtInfoMsg)

namespace {

// SIGTERM and SIGINT close the window like the close button, so settings and session are
// saved; the handler only writes a byte that the window thread picks up.
int signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &b, 1);
}

void closeOnQuitSignals(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char b;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &b, 1);
        window->close();
    });
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

// Tooltips stay 15 s instead of the style's few seconds.
class LongToolTips : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->toolTip().isEmpty() || w->toolTipDuration() > 0) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), w->toolTip(), w, {}, 15000);
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Answered before a display is needed.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", qPrintable(BuildInfo::GetVersionText()));
            return 0;
        }
    // The elevated copy of the installation wizard runs without a window: pkexec gives it no
    // display. It installs or uninstalls as its switches say and ends with 10, 11 or 1.
    {
        QStringList args;
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        if (CommandLine::HasSwitch(args, "ForceInstall") && CommandLine::HasSwitch(args, "AutoStart") &&
            CommandLine::HasSwitch(args, "AutoExit")) {
            QCoreApplication core(argc, argv);
            return Installer::RunHeadlessIfElevated(args);
        }
    }
    QApplication app(argc, argv);
    // The lock file records the executable's name; the title shown is "Lumi Vault".
    QApplication::setApplicationName("lumivault");
    QApplication::setApplicationDisplayName("Lumi Vault");
    QApplication::setApplicationVersion(BuildInfo::GetVersionText());
    QApplication::setDesktopFileName(QStringLiteral("lumivault"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("lumivault"), QIcon(QStringLiteral(":/lumivault/lumivault.svg"))));
    CommandLine::SetArguments(app.arguments().mid(1));
    LongToolTips toolTips;
    app.installEventFilter(&toolTips);
    WidgetMessageSink messageSink;
    Messages::SetSink(&messageSink);

    // 1. Settings folder, current directory, settings files left in a protected program folder.
    const QString settingsFolder = DataLocations::GetSettingsFolder();
    QDir::setCurrent(settingsFolder);
    Messages::SetPendingAlertsPath(DataLocations::ResolveInSettingsFolder(QStringLiteral("pending_alerts.log")));
    const QString appFolder = DataLocations::GetAppFolder();
    if (qEnvironmentVariableIsEmpty("LUMIVAULT_SETTINGS_DIR") && !CommandLine::HasSwitch("noinstall") &&
        DataLocations::IsProtectedInstallFolder(appFolder)) {
        const bool canMove = CommandLine::HasSwitch("is_admin") ||
                             ::access(QFile::encodeName(appFolder).constData(), W_OK) == 0;
        StartupFiles::TransferSettingsFromProgramFolder(appFolder, settingsFolder, canMove);
    }

    // 2. What the updater left behind.
    StartupFiles::CleanUpAfterUpdate(settingsFolder, DataLocations::GetDownloadFolder());

    // 3. Installer hand-off: an installation run (or `uninstall`) shows the wizard and ends.
    if (int code = 0; Installer::RunInstallerIfWanted(CommandLine::Arguments(), &code)) return code;

    // 4. One desktop program per user and settings folder, unless `debug`.
    InstanceGuard guard(settingsFolder);
    if (!CommandLine::HasSwitch("debug")) {
        switch (guard.acquire(30000)) {
        case InstanceGuard::Result::Acquired:
            break;
        case InstanceGuard::Result::HeldByDesktop:
        case InstanceGuard::Result::HeldByOther:
            // The first copy may still be starting: give it a moment to listen.
            for (int i = 0; i < 10; ++i) {
                if (InstanceGuard::SendRaise(settingsFolder, 1000)) return 0;
                QThread::msleep(200);
            }
        {
            // Never end without a word: the user started a program and sees no window.
            const QString text = QStringLiteral("Lumi Vault is already running on this library (%1): %2 holds "
                                                "it, but did not answer the request to show its window.\n"
                                                "Close that program, or end it if it hangs, and start "
                                                "Lumi Vault again.")
                                     .arg(settingsFolder, InstanceGuard::DescribeHolder(guard.holder()));
            qCCritical(lcMain).noquote() << text;
            Messages::ShowError(text);
            return 1;
        }
        case InstanceGuard::Result::HeldByCli:
            Messages::ShowError(QStringLiteral("%1 is still working on this library (%2). Try again when it "
                                               "has finished.")
                                    .arg(InstanceGuard::DescribeHolder(guard.holder()), settingsFolder));
            return 1;
        case InstanceGuard::Result::Failed:
            Messages::ShowError(guard.errorString());
            return 1;
        }
        QString error;
        if (!guard.listen(&error)) qCWarning(lcMain).noquote() << "Instance socket:" << error;
    }

    // 5. The window; its first show runs the rest of start-up.
    AppContext context;
    context.settingsFolder = settingsFolder;
    StartupSequence sequence;
    int status = 0;
    {
        MainWindow window(context, sequence);
        RegisterStartupSteps(sequence, context, window);
        QObject::connect(&guard, &InstanceGuard::raiseRequested, &window, &MainWindow::bringToFront);
        closeOnQuitSignals(&window);
        window.show();
        status = app.exec();
    }
    // 6. Shut-down: wait for worker threads.
    context.appTerminating = true;
    sequence.run(StartupSequence::Phase::Shutdown, nullptr, false);
    Messages::SetSink(nullptr);
    guard.release();
    return status;
}
