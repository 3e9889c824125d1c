/*
 * Builds the "Online services" group of two editable https addresses on the General settings page,
 * and binds "Check for Updates..." and "Feedback" to them. It also schedules a one-time background
 * update check for the WindowShown phase of the start-up sequence. Each action and the check read
 * the edit's current, trimmed text when they run, so a changed address takes effect at once. The
 * LiveUpdateWindow is fed through hooks built here, and both the manual and the background path
 * open it.
 */
#include "app/WireUpdate.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "scan/FileOperations.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"
#include "settings/StartupFiles.h"
#include "update/BuildInfo.h"
#include "update/Feedback.h"
#include "update/HttpsRequest.h"
#include "update/UpdateCheck.h"
#include "update/UpdateReply.h"
#include "update/ui/FeedbackWindow.h"
#include "update/ui/LiveUpdateWindow.h"
#include "util/Messages.h"
#include "util/Paths.h"

namespace {

// The edit starts with the build's default address, so clearing it is the only way to turn the
// service off; the object name lets the edit be found with findChild.
QLineEdit* addressEdit(QWidget* parent, const QString& name, const QString& defaultUrl) {
    auto* e = new QLineEdit(defaultUrl, parent);
    e->setObjectName(name);
    e->setPlaceholderText(QStringLiteral("https://"));
    return e;
}

// Gathers everything LiveUpdateWindow needs: the service address, the program's name and version,
// where downloads go, the marker file in the settings folder and the publisher key used to verify
// a download.
LiveUpdateHooks updateHooks(MainWindow& window, AppContext& context, const QString& serviceUrl) {
    LiveUpdateHooks h;
    h.serviceUrl = serviceUrl;
    h.programName = QStringLiteral("Lumi Vault");
    h.versionText = BuildInfo::GetVersionText();
    h.downloadFolder = DataLocations::GetDownloadFolder();
    h.markerPath = Paths::JoinPath(context.settingsFolder, StartupFiles::UpdateMarkerName());
    h.publicKey = BuildInfo::PublisherKey();
    // A QPointer, because the install hook can run after the main window has been destroyed; the
    // close is then skipped.
    QPointer<MainWindow> w(&window);
    // No per-user installer is part of this build: the verified file is shown in the file
    // manager, and the program closes so that it can be replaced.
    h.install = [w](const QString& file) {
        FileManager::LocateInFileManager(file);
        if (w) w->close();
    };
    // Only addresses for which HttpsRequest::RefusalOf gives no refusal text are opened; any other
    // address is dropped without a message.
    h.openUrl = [](const QString& url) {
        if (HttpsRequest::RefusalOf(QUrl(url)).isEmpty()) QDesktopServices::openUrl(QUrl(url));
    };
    return h;
}

void showLiveUpdate(MainWindow& window, AppContext& context, const QString& serviceUrl, const QString& response) {
    // Parented to the main window so it is deleted with it, but flagged Qt::Window so it is a
    // separate top-level window; it is shown without blocking. An empty response is passed for a
    // manual check.
    auto* form = new LiveUpdateWindow(updateHooks(window, context, serviceUrl), true, response, &window);
    form->setWindowFlag(Qt::Window);
    form->show();
}

} // namespace

QGroupBox* InstallUpdateAndFeedback(MainWindow& window, AppContext& context, StartupSequence& sequence) {
    // The group is appended only when the page's layout is a QBoxLayout; otherwise it stays a
    // child of the page without being placed in any layout.
    QWidget* page = window.settingsPage(SettingsPageId::General);
    auto* group = new QGroupBox(QStringLiteral("Online services"), page);
    group->setObjectName(QStringLiteral("gbOnlineServices"));
    auto* form = new QFormLayout(group);
    QLineEdit* updateUrl =
        addressEdit(group, QStringLiteral("edUpdateServiceUrl"), BuildInfo::DefaultUpdateServiceUrl());
    QLineEdit* feedbackUrl =
        addressEdit(group, QStringLiteral("edFeedbackServiceUrl"), BuildInfo::DefaultFeedbackServiceUrl());
    form->addRow(QStringLiteral("Update service:"), updateUrl);
    form->addRow(QStringLiteral("Feedback service:"), feedbackUrl);
    if (auto* l = qobject_cast<QBoxLayout*>(page->layout())) l->addWidget(group);

    // The captured edit pointer stays valid as long as the group, a child of the settings page
    // inside the window, exists.
    window.enableAction(QStringLiteral("miCheckForUpdates"), [&window, &context, updateUrl] {
        const QString url = updateUrl->text().trimmed();
        if (url.isEmpty()) {
            Messages::ShowInfo(QStringLiteral("No update service is configured. Its https address can be entered "
                                              "under Settings, General."));
            return;
        }
        showLiveUpdate(window, context, url, QString());
    });
    window.enableAction(QStringLiteral("miFeedback"), [&window, feedbackUrl] {
        const QString url = feedbackUrl->text().trimmed();
        if (url.isEmpty()) {
            Messages::ShowInfo(QStringLiteral("No feedback service is configured. Its https address can be entered "
                                              "under Settings, General."));
            return;
        }
        FeedbackHooks hooks;
        hooks.serviceUrl = url;
        hooks.userName = Feedback::LoginName();
        hooks.versionText = BuildInfo::GetVersionText();
        hooks.programId = Feedback::ProgramId();
        // Modal: exec blocks this action until the feedback window is closed.
        FeedbackWindow dialog(hooks, &window);
        dialog.exec();
    });

    // Once, 5 s after the first show, silent on every failure; an empty address turns it off.
    sequence.add(StartupSequence::Phase::WindowShown, "update check", [&window, &context, updateUrl](QString*) {
        const QString url = updateUrl->text().trimmed();
        if (url.isEmpty()) return true;
        const QString version = BuildInfo::GetVersionText();
        // The predicate lets the check give up once shutdown has begun or the window is hidden.
        // Because the check is parented to the window, it is freed with the window even if done
        // never fires.
        auto* check = new BackgroundUpdateCheck(CheckRequestUrl(url, version, BuildInfo::InstallationReport()), version,
                                                [&context, &window] { return context.appTerminating.load() || !window.isVisible(); },
                                                &window);
        QObject::connect(check, &BackgroundUpdateCheck::newerBuildFound, &window,
                         [&window, &context, url](const QString& response) {
                             // Tested again when the signal arrives, because the answer can come
                             // in after the window was hidden or shutdown began.
                             if (!context.appTerminating && window.isVisible())
                                 showLiveUpdate(window, context, url, response);
                         });
        QObject::connect(check, &BackgroundUpdateCheck::done, check, &QObject::deleteLater);
        // The delay is in milliseconds, so the request goes out 5 s after this step.
        check->start(5000);
        return true;
    });
    // Returned so callers can add further service rows to the same form.
    return group;
}
