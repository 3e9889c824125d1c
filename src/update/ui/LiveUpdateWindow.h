#pragma once

#include <functional>

#include <QByteArray>
#include <QDialog>
#include <QString>

#include "update/UpdateCheck.h"
#include "update/UpdateReply.h"

class InstallerDownload;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

// What the "Live Update" window needs from the program.
struct LiveUpdateHooks {
    QString serviceUrl;                 // the update service's https address
    QString programName;                // for the title strip "LiveUpdate - %program_name%"
    QString versionText;                // this build's version text
    QString downloadFolder;             // where installers are kept
    QString markerPath;                 // the clean-up marker
    QByteArray publicKey;               // the publisher's Ed25519 key
    std::function<void(const QString&)> install; // "Install" with the verified file
    std::function<void(const QString&)> openUrl; // the manual-download link
    int attempts = 4;                   // of the check
    int retryDelayMs = 1000;
    int timeoutMs = 90000;              // of each request; the download's longest silence
};

// The "Live Update" window: checks the update service (or shows a reply the background check
// received), gives its verdict, downloads and verifies the installer with a progress display,
// and hands it to the installer hook. Three pages with hidden tabs: status, download, install.
// Closing while a request runs asks first. Not modal; deletes itself when closed.
class LiveUpdateWindow : public QDialog {
    Q_OBJECT
public:
    // responseStr: a reply received earlier (the background check); empty: ask the service.
    LiveUpdateWindow(const LiveUpdateHooks& hooks, bool showProgress, const QString& responseStr,
                     QWidget* parent = nullptr);
    ~LiveUpdateWindow() override;

    // 0 no error, 2 no answer (the window then closes after saying so).
    int errorCode() const { return errorCode_; }
    bool newVersionFound() const { return newVersionFound_; }
    bool requestRunning() const;
    QString downloadedFile() const { return newFilename_; }

signals:
    // The check has ended (verdict shown, or error reported).
    void checkDone();
    // The download has ended, kept or not.
    void downloadDone(bool kept);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildStatusPage();
    void buildDownloadPage();
    void buildInstallPage();
    void onCheckFinished(const UpdateCheck::Result& result);
    void showReply(const QString& response, const QString& errorDetail);
    void startDownload();
    void onDownloadProgress(qint64 received, qint64 total);
    void growForNotes(const QString& notes);
    QPlainTextEdit* makeMemo(const QString& name, QWidget* parent);

    LiveUpdateHooks hooks_;
    bool showProgress_;
    int errorCode_ = 0;
    bool newVersionFound_ = false;
    bool closing_ = false;
    QString newVersionUrl_;
    QString newFilename_;
    UpdateReply reply_;

    UpdateCheck* check_ = nullptr;
    InstallerDownload* download_ = nullptr;
    QTimer* timer1_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* labelTitle_ = nullptr;
    // status page
    QLabel* labelStatus_ = nullptr;
    QProgressBar* progressCheckNewVersion_ = nullptr;
    QLabel* labelThisVersion_ = nullptr;
    QLabel* labelRemoteVersion_ = nullptr;
    QLabel* labelRemoteUrl_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QLabel* labelManualDownload_ = nullptr;
    QPushButton* bDownload_ = nullptr;
    QPushButton* bClose_ = nullptr;
    // download page
    QProgressBar* progressDownload_ = nullptr;
    QLabel* labelDownloadPerc_ = nullptr;
    QLabel* labelDownloadProgress_ = nullptr;
    QPlainTextEdit* memo3_ = nullptr;
    QPushButton* bCancelDownload_ = nullptr;
    QPushButton* bCloseDownload_ = nullptr;
    // install page
    QPlainTextEdit* memo2_ = nullptr;
    QPushButton* bInstall_ = nullptr;
    QPushButton* bCloseInstall_ = nullptr;
};
