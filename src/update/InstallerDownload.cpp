/*
 * Downloads an update installer in two requests and keeps it only when its Ed25519 signature
 * checks out. start() fetches url + ".sig" into memory; onSignature() parses it and opens a
 * temporary file in the download folder. onBody() streams the installer into that file, verifies
 * it, renames it to its final name and writes the clean-up marker. Each path ends in end(), which
 * clears running_, drops the temporary file and the request, and emits finished.
 */
#include "update/InstallerDownload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>

#include "update/HttpsRequest.h"
#include "update/Signature.h"
#include "update/UpdateReply.h"
#include "util/Paths.h"
#include "util/TextFiles.h"

namespace {

InstallerDownload::Outcome failed(const QString& error, bool cancelled = false) {
    InstallerDownload::Outcome o;
    o.error = error;
    o.cancelled = cancelled;
    return o;
}

} // namespace

InstallerDownload::InstallerDownload(const QString& downloadFolder, const QString& markerPath,
                                     const QByteArray& publicKey, QObject* parent)
    : QObject(parent), folder_(Paths::IncludeSlash(downloadFolder)), markerPath_(markerPath), publicKey_(publicKey) {}

InstallerDownload::~InstallerDownload() = default;

void InstallerDownload::start(const QString& url, qint64 announcedSize) {
    Q_ASSERT(!running_);
    running_ = true;
    url_ = url;
    // A size of zero or less counts as unknown, stored as -1.
    announced_ = announcedSize > 0 ? announcedSize : -1;
    signature_.clear();
    // Without a 32-byte key nothing is fetched; end() is queued so that finished still arrives
    // after start() returns.
    if (publicKey_.size() != 32) {
        QTimer::singleShot(0, this, [this] {
            end(failed(QStringLiteral("No publisher key is built into this program, so no download can be "
                                         "verified; nothing was downloaded.")));
        });
        return;
    }
    delete request_;
    request_ = new HttpsRequest(this);
    // The signature file gets its own small cap, separate from the installer's.
    request_->setBodyLimit(kSignatureLimit);
    request_->setTimeout(timeoutMs_, true);
    connect(request_, &HttpsRequest::finished, this, &InstallerDownload::onSignature);
    // The signature comes first, so no installer bytes are fetched unless a usable signature
    // exists.
    request_->get(QUrl(url + QStringLiteral(".sig")));
}

void InstallerDownload::cancel() {
    if (running_ && request_) request_->cancel();
}

void InstallerDownload::onSignature(const HttpsResult& result) {
    if (!result.ok) {
        end(failed(result.cancelled ? result.error
                                       : QStringLiteral("The signature of the download could not be fetched: %1")
                                             .arg(result.error),
                   result.cancelled));
        return;
    }
    signature_ = Signature::ParseSignatureFile(result.body);
    if (signature_.isEmpty()) {
        end(failed(QStringLiteral("The signature file of the download is not an Ed25519 signature; nothing "
                                     "was downloaded.")));
        return;
    }
    if (!QDir().mkpath(folder_)) {
        end(failed(QStringLiteral("Could not create the download folder %1").arg(folder_)));
        return;
    }
    // The temporary file sits in the target's own folder, so the later rename stays within one
    // file system, which rename(2) requires.
    temp_ = std::make_unique<QTemporaryFile>(folder_ + QStringLiteral(".download-XXXXXX"));
    if (!temp_->open()) {
        end(failed(QStringLiteral("Could not create a file in %1: %2").arg(folder_, temp_->errorString())));
        return;
    }
    // deleteLater, because this runs inside the old request's finished signal.
    request_->deleteLater();
    request_ = new HttpsRequest(this);
    request_->setSink(temp_.get());
    // The announced size becomes the cap: an announced 50000000 bytes means 50000001 received
    // bytes fail; without an announcement kUnannouncedLimit applies.
    request_->setBodyLimit(announced_ > 0 ? announced_ : kUnannouncedLimit);
    request_->setTimeout(timeoutMs_, true);
    connect(request_, &HttpsRequest::progress, this, [this](qint64 received, qint64 total) {
        // When the server sends no length, the size announced to start() is reported instead.
        emit progress(received, total > 0 ? total : announced_);
    });
    connect(request_, &HttpsRequest::finished, this, &InstallerDownload::onBody);
    request_->get(QUrl(url_));
}

void InstallerDownload::onBody(const HttpsResult& result) {
    if (!result.ok) {
        end(failed(result.cancelled ? result.error
                                       : QStringLiteral("The download failed: %1. Nothing was kept.").arg(result.error),
                   result.cancelled));
        return;
    }
    // Flushed so that the verifier, which reads the file by its name, sees every byte received.
    if (!temp_->flush()) {
        end(failed(QStringLiteral("Could not write the download: %1").arg(temp_->errorString())));
        return;
    }
    QString why;
    // The file is checked on disk before it gets its real name; on failure end() deletes it.
    if (!Signature::VerifyFile(temp_->fileName(), signature_, publicKey_, &why)) {
        end(failed(QStringLiteral("The downloaded file is not signed by the publisher (%1). It was deleted.").arg(why)));
        return;
    }
    const QString target = folder_ + SafeInstallerName(url_);
    temp_->close();
    // rename(2) replaces a file of that name in one step.
    if (std::rename(QFile::encodeName(temp_->fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        end(failed(QStringLiteral("Could not save the download as %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)))));
        return;
    }
    // After the rename the temporary name no longer exists, so automatic removal is turned off
    // before the object is released.
    temp_->setAutoRemove(false);
    temp_.reset();
    QString error;
    // A failed marker only causes a warning: the download still counts as kept, but without the
    // marker the next start-up cannot remove the installer.
    if (!TextFiles::SaveTextToFile(markerPath_, target, &error))
        qWarning("Could not write the update clean-up marker: %s", qPrintable(error));
    Outcome kept;
    kept.ok = true;
    kept.filePath = target;
    end(kept);
}

void InstallerDownload::end(Outcome outcome) {
    running_ = false;
    // On failure, destroying the QTemporaryFile deletes the partial or unverified file.
    temp_.reset(); // removes what was received unless it was kept
    if (request_) {
        // deleteLater, because end() usually runs inside that request's own finished signal.
        request_->deleteLater();
        request_ = nullptr;
    }
    emit finished(outcome);
}
