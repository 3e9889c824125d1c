/*
 * Builds the non-modal "Live Update" dialog with three stacked pages (status, download, install)
 * and moves through them in order. The constructor either shows a reply it was given or runs an
 * UpdateCheck, and showReply parses the reply, fills the labels and memos, and offers Download
 * only for a newer build. startDownload runs an InstallerDownload whose success moves to the
 * install page. closeEvent asks before cancelling a running request, and closing_ stops closes
 * caused by that cancel from asking or closing again.
 */
#include "update/ui/LiveUpdateWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "update/InstallerDownload.h"
#include "util/Messages.h"

namespace {

constexpr int kMemoHeight = 68; // four lines; more notes grow the window (ReleaseNotesHeight)

QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With autoDefault off, Enter never clicks whichever button has focus.
    b->setAutoDefault(false);
    return b;
}

QColor verdictColour(UpdateVerdict v) {
    switch (v) {
    case UpdateVerdict::PreRelease:
        return QColor(0, 0, 255);
    case UpdateVerdict::UpToDate:
        return QColor(0, 128, 0);
    case UpdateVerdict::NewVersion:
        break;
    }
    // New versions are shown in red, pre-releases in blue and up-to-date builds in green.
    return QColor(255, 0, 0);
}

} // namespace

LiveUpdateWindow::LiveUpdateWindow(const LiveUpdateHooks& hooks, bool showProgress, const QString& responseStr,
                                   QWidget* parent)
    : QDialog(parent), hooks_(hooks), showProgress_(showProgress) {
    setObjectName(QStringLiteral("FormUpgrade"));
    // The closed window deletes itself, taking its child check and download objects with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Live Update"));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    labelTitle_ = plainLabel(QStringLiteral("LiveUpdate - %program_name%"), QStringLiteral("LabelTitle"), this);
    // The program name replaces the placeholder, so the title reads "LiveUpdate - " plus that
    // name.
    labelTitle_->setText(labelTitle_->text().replace(QStringLiteral("%program_name%"), hooks_.programName));
    QFont titleFont = labelTitle_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    labelTitle_->setFont(titleFont);
    layout->addWidget(labelTitle_);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(pages_);
    buildStatusPage();
    buildDownloadPage();
    buildInstallPage();

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, [this] {
        // The bar counts 1 to 20, one step per second; a next value of 21 goes back to 1.
        const int next = progressCheckNewVersion_->value() + 1;
        progressCheckNewVersion_->setValue(next > progressCheckNewVersion_->maximum() ? 1 : next);
    });

    // The check (Algorithm of the window): labels at "-", the status page, then the request.
    labelThisVersion_->setText(QStringLiteral("-"));
    labelRemoteVersion_->setText(QStringLiteral("-"));
    labelRemoteUrl_->setText(QStringLiteral("-"));
    labelManualDownload_->hide();
    pages_->setCurrentIndex(0);
    labelStatus_->setText(QStringLiteral("Checking for Updates..."));
    labelStatus_->show();
    labelThisVersion_->setText(hooks_.versionText);
    if (showProgress_) {
        progressCheckNewVersion_->setValue(1);
        progressCheckNewVersion_->show();
        timer1_->start();
    }
    // The size is fixed to the layout's first hint and set again in showReply once the reply has
    // been laid out.
    setFixedSize(sizeHint());
    bClose_->setFocus();

    if (!responseStr.isEmpty()) {
        // A zero-delay timer defers showReply until after the constructor returns, because
        // showReply may show an error and close the window.
        QTimer::singleShot(0, this, [this, responseStr] { showReply(responseStr, QString()); });
    } else {
        check_ = new UpdateCheck(this);
        check_->setAttempts(hooks_.attempts, hooks_.retryDelayMs);
        check_->setTimeout(hooks_.timeoutMs);
        connect(check_, &UpdateCheck::finished, this, &LiveUpdateWindow::onCheckFinished);
        // This request address carries the build but no installation report.
        check_->start(CheckRequestUrl(hooks_.serviceUrl, hooks_.versionText));
    }
}

LiveUpdateWindow::~LiveUpdateWindow() = default;

QPlainTextEdit* LiveUpdateWindow::makeMemo(const QString& name, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setFixedHeight(kMemoHeight);
    // Release-note lines are not wrapped; long lines scroll horizontally.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

void LiveUpdateWindow::buildStatusPage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("tsStatus"));
    auto* v = new QVBoxLayout(page);
    labelStatus_ = plainLabel(QStringLiteral("Checking for updates..."), QStringLiteral("labelStatus"), page);
    QFont bold = labelStatus_->font();
    bold.setBold(true);
    labelStatus_->setFont(bold);
    v->addWidget(labelStatus_);
    progressCheckNewVersion_ = new QProgressBar(page);
    progressCheckNewVersion_->setObjectName(QStringLiteral("progressCheckNewVersion"));
    // The 0 to 20 range matches the wrap in timer1_'s handler.
    progressCheckNewVersion_->setRange(0, 20);
    progressCheckNewVersion_->setTextVisible(false);
    progressCheckNewVersion_->hide();
    v->addWidget(progressCheckNewVersion_);
    auto* grid = new QGridLayout;
    labelThisVersion_ = plainLabel(QString(), QStringLiteral("labelThisVersion"), page);
    labelRemoteVersion_ = plainLabel(QString(), QStringLiteral("labelRemoteVersion"), page);
    labelRemoteUrl_ = plainLabel(QString(), QStringLiteral("labelRemoteUrl"), page);
    labelRemoteUrl_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labelRemoteUrl_->setMinimumWidth(360);
    labelRemoteUrl_->setWordWrap(true);
    grid->addWidget(new QLabel(QStringLiteral("your version:"), page), 0, 0);
    grid->addWidget(labelThisVersion_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("latest version:"), page), 1, 0);
    grid->addWidget(labelRemoteVersion_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("url:"), page), 2, 0);
    grid->addWidget(labelRemoteUrl_, 2, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    memo1_ = makeMemo(QStringLiteral("Memo1"), page);
    memo1_->hide();
    v->addWidget(memo1_);
    // The link's text is fixed; the address it opens is the plain-text label's.
    labelManualDownload_ = new QLabel(
        QStringLiteral("<a href=\"download\">If you have problems downloading click here</a>"), page);
    labelManualDownload_->setObjectName(QStringLiteral("LabelManualDownload"));
    labelManualDownload_->setTextFormat(Qt::RichText);
    labelManualDownload_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(labelManualDownload_, &QLabel::linkActivated, this, [this] {
        // The label text is newVersionUrl_, set in showReply, so nothing opens before a reply with
        // an address.
        if (hooks_.openUrl && !newVersionUrl_.isEmpty()) hooks_.openUrl(labelRemoteUrl_->text());
    });
    labelManualDownload_->hide();
    v->addWidget(labelManualDownload_);
    v->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bDownload_ = button(QStringLiteral("Download"), QStringLiteral("bDownload"), page);
    bDownload_->hide();
    connect(bDownload_, &QPushButton::clicked, this, &LiveUpdateWindow::startDownload);
    bClose_ = button(QStringLiteral("Close"), QStringLiteral("bClose"), page);
    // close goes through closeEvent, which asks first while a request is running.
    connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(bDownload_);
    buttons->addWidget(bClose_);
    v->addLayout(buttons);
    pages_->addWidget(page);
}

void LiveUpdateWindow::buildDownloadPage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("tsDownload"));
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("Downloading"), page));
    auto* row = new QHBoxLayout;
    progressDownload_ = new QProgressBar(page);
    progressDownload_->setObjectName(QStringLiteral("progressDownload"));
    progressDownload_->setRange(0, 100);
    progressDownload_->setTextVisible(false);
    labelDownloadPerc_ = plainLabel(QStringLiteral("0%"), QStringLiteral("labelDownloadPerc"), page);
    labelDownloadPerc_->setMinimumWidth(40);
    row->addWidget(progressDownload_, 1);
    row->addWidget(labelDownloadPerc_);
    v->addLayout(row);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("Status:"), page));
    labelDownloadProgress_ = plainLabel(QStringLiteral("--"), QStringLiteral("labelDownloadProgress"), page);
    labelDownloadProgress_->setWordWrap(true);
    statusRow->addWidget(labelDownloadProgress_, 1);
    v->addLayout(statusRow);
    memo3_ = makeMemo(QStringLiteral("Memo3"), page);
    v->addWidget(memo3_);
    v->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bCancelDownload_ = button(QStringLiteral("Cancel"), QStringLiteral("bCancelDownload"), page);
    bCloseDownload_ = button(QStringLiteral("Close"), QStringLiteral("bCloseDownload"), page);
    // Cancel and Close on this page both close the window; closeEvent asks before cancelling.
    connect(bCancelDownload_, &QPushButton::clicked, this, &QWidget::close);
    connect(bCloseDownload_, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(bCancelDownload_);
    buttons->addWidget(bCloseDownload_);
    v->addLayout(buttons);
    pages_->addWidget(page);
}

void LiveUpdateWindow::buildInstallPage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("tsInstall"));
    auto* v = new QVBoxLayout(page);
    auto* ready = new QLabel(QStringLiteral("The program has been downloaded and it is ready to be installed."), page);
    ready->setWordWrap(true);
    v->addWidget(ready);
    v->addWidget(new QLabel(QStringLiteral("Release notes"), page));
    memo2_ = makeMemo(QStringLiteral("Memo2"), page);
    v->addWidget(memo2_);
    v->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bInstall_ = button(QStringLiteral("Install"), QStringLiteral("bInstall"), page);
    bCloseInstall_ = button(QStringLiteral("Close"), QStringLiteral("bCloseInstall"), page);
    connect(bInstall_, &QPushButton::clicked, this, [this] {
        // Install does nothing until a download has set the verified file's path.
        if (hooks_.install && !newFilename_.isEmpty()) hooks_.install(newFilename_);
    });
    connect(bCloseInstall_, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(bInstall_);
    buttons->addWidget(bCloseInstall_);
    v->addLayout(buttons);
    pages_->addWidget(page);
}

bool LiveUpdateWindow::requestRunning() const {
    // The question in closeEvent depends on this, covering both the check and the download.
    return (check_ && check_->isRunning()) || (download_ && download_->isRunning());
}

void LiveUpdateWindow::onCheckFinished(const UpdateCheck::Result& result) {
    if (result.cancelled) {
        // A cancel comes only from closeEvent, which has already set closing_, so the window is
        // not closed again from inside its own close.
        progressCheckNewVersion_->setValue(progressCheckNewVersion_->maximum());
        timer1_->stop();
        if (!closing_) close();
        return;
    }
    showReply(result.response, result.errorDetail);
}

void LiveUpdateWindow::showReply(const QString& response, const QString& errorDetail) {
    progressCheckNewVersion_->setValue(progressCheckNewVersion_->maximum());
    timer1_->stop();
    labelStatus_->show();
    reply_ = UpdateReply::Parse(response);
    // A reply with no "latest version" section counts as a failed contact. errorDetail is empty
    // when the reply was passed in by the caller.
    if (reply_.latestVersion.isEmpty()) {
        errorCode_ = 2;
        Messages::ShowError(QStringLiteral("Error while contacting server.\nDetais: %1\n\nPlease check your internet "
                                           "connection.")
                                .arg(errorDetail));
        emit checkDone();
        closing_ = true; // nothing runs any more: close without asking
        close();
        return;
    }
    labelManualDownload_->show();
    labelStatus_->clear();
    labelDownloadProgress_->clear();
    progressCheckNewVersion_->hide();
    newVersionUrl_ = reply_.url;
    // For example, this shows "3.1.0 build:412, 11.77 MB"; an unknown size of -1 shows as "0 KB".
    labelRemoteVersion_->setText(reply_.latestVersion + QStringLiteral(", ") + FormatInstallerSize(reply_.size));
    labelRemoteUrl_->setText(newVersionUrl_);
    // The same notes appear on all three pages, so they stay visible through download and install.
    for (QPlainTextEdit* memo : {memo1_, memo2_, memo3_})
        memo->setPlainText(reply_.releaseNotes);
    memo1_->show();
    growForNotes(reply_.releaseNotes);

    const UpdateVerdict verdict = CompareBuilds(hooks_.versionText, reply_.latestVersion);
    labelStatus_->setText(VerdictText(verdict));
    QPalette pal = labelStatus_->palette();
    pal.setColor(QPalette::WindowText, verdictColour(verdict));
    labelStatus_->setPalette(pal);
    // Only a newer build shows Download; otherwise the window stays on the status page with Close.
    if (verdict == UpdateVerdict::NewVersion) {
        newVersionFound_ = true;
        bDownload_->show();
        bDownload_->setFocus();
    }
    // Shown and resized widgets post their layout requests: settle them before measuring.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    setFixedSize(sizeHint());
    emit checkDone();
}

// A memo lower than its notes ask for grows, and the window (sized by its layout) with it.
void LiveUpdateWindow::growForNotes(const QString& notes) {
    const int wanted = ReleaseNotesHeight(notes);
    // Three lines ask for 51 pixels, which is 68 or less, so nothing changes; six lines ask for
    // 102 pixels and set all three memos to that height.
    if (wanted <= kMemoHeight) return;
    for (QPlainTextEdit* memo : {memo1_, memo2_, memo3_})
        memo->setFixedHeight(wanted);
}

void LiveUpdateWindow::startDownload() {
    progressDownload_->setValue(0);
    pages_->setCurrentIndex(1);
    labelDownloadProgress_->setText(QStringLiteral("--"));
    labelDownloadPerc_->setText(QStringLiteral("0%"));
    bCancelDownload_->setEnabled(true);
    // Any earlier download object is deleted before a new one is made; deleting a null pointer
    // does nothing.
    delete download_;
    download_ = new InstallerDownload(hooks_.downloadFolder, hooks_.markerPath, hooks_.publicKey, this);
    download_->setTimeout(hooks_.timeoutMs);
    connect(download_, &InstallerDownload::progress, this, &LiveUpdateWindow::onDownloadProgress);
    connect(download_, &InstallerDownload::finished, this, [this](const InstallerDownload::Outcome& o) {
        // A cancel only comes from closeEvent while the window is closing, so the widgets are left
        // as they are.
        if (o.cancelled) {
            emit downloadDone(false);
            return;
        }
        // After a result, Cancel is disabled; Close still leaves the window.
        bCancelDownload_->setEnabled(false);
        if (!o.ok) {
            labelDownloadProgress_->setText(o.error);
            Messages::ShowError(o.error);
            emit downloadDone(false);
            return;
        }
        // The installer's path is kept for the Install button.
        newFilename_ = o.filePath;
        pages_->setCurrentIndex(2);
        bInstall_->show();
        bInstall_->setFocus();
        labelDownloadProgress_->setText(QStringLiteral("Update downloaded, click install to continue."));
        progressDownload_->setValue(progressDownload_->maximum());
        emit downloadDone(true);
    });
    // reply_.size is -1 when the reply gave no digits, which tells the download that no size was
    // announced.
    download_->start(newVersionUrl_, reply_.size);
}

void LiveUpdateWindow::onDownloadProgress(qint64 received, qint64 total) {
    const QLocale locale;
    if (total > 0) {
        // The fraction is clamped to 1 in case more arrives than announced. For example, 5 MB of
        // 10 MB gives 0.5, shown as "50%" with the bar at 50.
        const double fraction = qMin(1.0, double(received) / double(total));
        labelDownloadProgress_->setText(QStringLiteral("%1 KB of %2 KB downloaded")
                                            .arg(locale.toString(received / 1024), locale.toString(total / 1024)));
        labelDownloadPerc_->setText(QString::number(int(fraction * 100)) + u'%');
        progressDownload_->setValue(int(progressDownload_->maximum() * fraction));
    } else {
        // Without a known total, only the count changes and the bar keeps its value.
        labelDownloadProgress_->setText(QStringLiteral("%1 KB downloaded").arg(locale.toString(received / 1024)));
    }
}

void LiveUpdateWindow::reject() {
    close(); // Escape: the same question as "Close"
}

void LiveUpdateWindow::closeEvent(QCloseEvent* event) {
    // The question is asked only while a request runs and no close is already under way.
    if (!closing_ && requestRunning()) {
        if (!Messages::AskOkCancel(QStringLiteral("Are you sure you want to cancel the current download?"))) {
            // Cancel on the question keeps the window open and the request running.
            event->ignore();
            return;
        }
        // closing_ is set before cancelling, because the cancel can emit finished right away and
        // the handlers test closing_.
        closing_ = true;
        if (check_) check_->cancel();
        if (download_) download_->cancel();
    }
    // Every accepted close sets closing_, so handlers that run during deletion do not call close
    // again.
    closing_ = true;
    event->accept();
}
