/*
 * Runs one HTTPS GET or multipart POST through Qt Network and reduces everything that can happen
 * to a single HttpsResult delivered by finished(). start() checks the address and wires up the
 * reply; onReadyRead() checks the status and the size cap as data arrives, then writes to memory
 * or to the sink. fail() records the first reason in failure_ and aborts, which makes Qt emit the
 * reply's finished; onFinished() then picks the error in a fixed priority and inflates gzip
 * bodies. A non-null reply_ marks a running request, and each handler returns at once when it is
 * null.
 */
#include "update/HttpsRequest.h"

#include <zlib.h>

#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include "update/BuildInfo.h"

Q_LOGGING_CATEGORY(lcUpdateNet, "lumivault.update.net", QtInfoMsg)

QString HttpsResult::text() const {
    // A stateless decoder over the whole body at once reports invalid sequences through
    // hasError().
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(body);
    // For example, a body holding the single byte E9 is not valid UTF-8 and comes back as "é"
    // through Latin-1.
    if (utf8.hasError()) return QString::fromLatin1(body);
    return s;
}

HttpsRequest::HttpsRequest(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), timer_(new QTimer(this)),
      ssl_(QSslConfiguration::defaultConfiguration()) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        result_.timedOut = true;
        // With restartOnData_ the timer is rearmed on every packet, so expiry means a silence
        // rather than the total time; 90000 ms prints as "90 s".
        fail(restartOnData_ ? QStringLiteral("The transfer stalled: nothing arrived for %1 s").arg(timeoutMs_ / 1000.0)
                            : QStringLiteral("The server did not answer within %1 s").arg(timeoutMs_ / 1000.0));
    });
}

HttpsRequest::~HttpsRequest() {
    if (reply_) {
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        // Disconnecting first stops abort() from reaching onFinished on an object being destroyed,
        // so the destructor emits no finished.
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

QString HttpsRequest::RefusalOf(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a valid address.").arg(url.toString());
    if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Only https:// addresses are used; \"%1\" is refused.").arg(url.toString());
    return {};
}

void HttpsRequest::get(const QUrl& url) {
    start(url, nullptr);
}

void HttpsRequest::post(const QUrl& url, QHttpMultiPart* body) {
    start(url, body);
}

void HttpsRequest::start(const QUrl& url, QHttpMultiPart* body) {
    Q_ASSERT(!reply_);
    // Both are reset so that a reused object starts without the previous request's result or
    // failure reason.
    result_ = HttpsResult();
    failure_.clear();
    const QString refusal = RefusalOf(url);
    if (!refusal.isEmpty()) {
        // The manager has not taken the body yet, so it is deleted here to keep post's promise of
        // ownership.
        delete body;
        result_.error = refusal;
        // Queued with a zero delay so that finished arrives after start() returns, as for a real
        // request; reply_ stays null, so isRunning() is false meanwhile.
        QTimer::singleShot(0, this, [this] { emit finished(result_); });
        return;
    }
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl_);
    // Our own header keeps Qt from inflating on its own, without a cap; gzip bodies are
    // inflated here under the body limit.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("LumiVault/") + BuildInfo::GetVersionText());
    // Qt itself refuses redirects that are less safe, and the redirected handler below adds this
    // class's own address check; at most 5 hops are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // AlwaysNetwork keeps a cached copy from ever standing in for the server's reply.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    reply_ = body ? manager_->post(request, body) : manager_->get(request);
    // Parented to the reply, the body is freed together with it.
    if (body) body->setParent(reply_);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpsRequest::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpsRequest::onFinished);
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& to) {
        if (!RefusalOf(to).isEmpty()) fail(QStringLiteral("The server redirected to a refused address: %1").arg(to.toString()));
    });
    // Armed once per request; in restartOnData mode onReadyRead rearms it after each packet.
    timer_->start(timeoutMs_);
}

void HttpsRequest::cancel() {
    if (!reply_) return;
    result_.cancelled = true;
    fail(QStringLiteral("Cancelled"));
}

bool HttpsRequest::statusAcceptable() {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status yet the reply is not judged here; onFinished decides on it at the end.
    if (!status.isValid()) return true;
    const int code = status.toInt();
    return code >= 200 && code <= 299;
}

static QString statusText(QNetworkReply* reply) {
    return QStringLiteral("The server answered %1 %2")
        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
        .arg(QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
}

void HttpsRequest::onReadyRead() {
    if (!reply_) return;
    if (!statusAcceptable()) {
        // Aborting here makes Qt report the status error a second time: the (small) body of an
        // error reply is read and dropped instead, under the same cap.
        if (failure_.isEmpty()) failure_ = statusText(reply_);
        // Error bodies count toward the cap as well, so an endless error reply is still stopped.
        result_.received += reply_->readAll().size();
        if (result_.received > bodyLimit_) fail(failure_);
        return;
    }
    // Once fail() has recorded a reason, later data is ignored.
    if (!failure_.isEmpty()) return;
    // The announced length is checked only before the first bytes: with the 1 MiB default
    // (1048576) an announced 2000000 fails without reading anything.
    if (result_.received == 0) {
        bool known = false;
        const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > bodyLimit_) {
            fail(QStringLiteral("The reply is larger than the %1 bytes allowed (%2 announced)").arg(bodyLimit_).arg(announced));
            return;
        }
    }
    const QByteArray data = reply_->readAll();
    if (data.isEmpty()) return;
    result_.received += data.size();
    // The chunk that crosses the cap is neither written nor kept: 1048000 bytes plus a 1000-byte
    // chunk makes 1049000 and fails.
    if (result_.received > bodyLimit_) {
        fail(QStringLiteral("The reply is larger than the %1 bytes allowed").arg(bodyLimit_));
        return;
    }
    if (sink_) {
        // A short write counts as a failure.
        if (sink_->write(data) != data.size()) {
            fail(QStringLiteral("Could not write the download: %1").arg(sink_->errorString()));
            return;
        }
    } else {
        result_.body.append(data);
    }
    if (restartOnData_) timer_->start(timeoutMs_);
    // Qt's own downloadProgress is throttled; this reports every packet.
    bool known = false;
    const qint64 total = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // The total is -1 when the server announced no length.
    emit progress(result_.received, known ? total : -1);
}

void HttpsRequest::fail(const QString& error) {
    if (!reply_) return;
    // Only the first reason is kept: after cancel() records "Cancelled", an error that Qt reports
    // during the abort does not replace it.
    if (failure_.isEmpty()) failure_ = error;
    if (!reply_->isFinished()) reply_->abort(); // emits finished, which ends the request
}

void HttpsRequest::onFinished() {
    if (!reply_) return;
    // Drains data that came with the end of the reply, applying the same status and size checks.
    if (failure_.isEmpty()) onReadyRead(); // what arrived with the end
    QNetworkReply* r = reply_;
    // Cleared first, so isRunning() is already false in handlers of finished, and a new start()
    // from inside them passes its assertion.
    reply_ = nullptr;
    timer_->stop();
    r->disconnect(this);
    r->deleteLater();

    // The reply is still readable here because deleteLater waits for the event loop.
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result_.status = status.isValid() ? status.toInt() : 0;
    result_.contentType = r->header(QNetworkRequest::ContentTypeHeader).toString();
    // Priority: this class's own failure, then a non-2xx status, then Qt's network error, then a
    // refused final address, then success; so a 404 reads "The server answered 404 Not Found"
    // rather than Qt's text.
    if (!failure_.isEmpty()) {
        result_.error = failure_;
    } else if (result_.status != 0 && (result_.status < 200 || result_.status > 299)) {
        result_.error = statusText(r);
    } else if (r->error() != QNetworkReply::NoError) {
        result_.error = r->errorString();
    } else if (!RefusalOf(r->url()).isEmpty()) {
        result_.error = RefusalOf(r->url());
    } else {
        result_.ok = true;
        // Only in-memory bodies are inflated; a body streamed to a sink is kept as sent.
        if (!sink_ && result_.body.startsWith("\x1f\x8b")) {
            QByteArray inflated;
            QString why;
            if (Inflate(result_.body, bodyLimit_, &inflated, &why)) {
                result_.body = inflated;
            } else {
                result_.ok = false;
                result_.error = why;
            }
        }
    }
    if (!result_.ok) {
        // Cancellations are not logged.
        if (!result_.cancelled) qCInfo(lcUpdateNet).noquote() << r->url().toString() << result_.error;
        // Clearing the body means a failed result never carries partial or error content.
        result_.body.clear();
    }
    emit finished(result_);
}

namespace {

enum class InflateResult { Ok, Bad, TooLarge };

// windowBits chooses the format (16 + MAX_WBITS reads gzip, MAX_WBITS reads zlib); *out is written
// only on Ok.
InflateResult inflateWith(const char* data, qsizetype size, int windowBits, qint64 limit, QByteArray* out) {
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK) return InflateResult::Bad;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = uInt(size);
    QByteArray result;
    char buffer[64 * 1024];
    InflateResult outcome = InflateResult::Bad;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const qsizetype n = qsizetype(sizeof buffer - zs.avail_out);
        // Checked before appending: with a limit of 100000 and 65536 bytes already kept, a further
        // 65536 gives TooLarge.
        if (result.size() + n > limit) {
            outcome = InflateResult::TooLarge;
            break;
        }
        result.append(buffer, n);
        if (rc == Z_STREAM_END) {
            outcome = InflateResult::Ok;
            break;
        }
        // No output and no input left means the stream ended before its end marker, which counts
        // as Bad.
        if (n == 0 && zs.avail_in == 0) break; // cut short
    }
    inflateEnd(&zs);
    if (outcome == InflateResult::Ok) *out = result;
    return outcome;
}

} // namespace

bool HttpsRequest::Inflate(const QByteArray& packed, qint64 limit, QByteArray* out, QString* error) {
    const auto tooLarge = [&] {
        if (error) *error = QStringLiteral("The reply inflates to more than the %1 bytes allowed").arg(limit);
        return false;
    };
    // Too large on either attempt is reported apart from a damaged stream, and it stops without
    // trying the fallback.
    InflateResult r = inflateWith(packed.constData(), packed.size(), 16 + MAX_WBITS, limit, out);
    if (r == InflateResult::TooLarge) return tooLarge();
    if (r == InflateResult::Ok) return true;
    // Some servers send an eight-byte gzip-like prefix followed by a zlib stream.
    static const QByteArray prefix("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8);
    if (packed.startsWith(prefix)) {
        // The fallback skips exactly the eight prefix bytes and reads the rest as a zlib stream.
        r = inflateWith(packed.constData() + 8, packed.size() - 8, MAX_WBITS, limit, out);
        if (r == InflateResult::TooLarge) return tooLarge();
        if (r == InflateResult::Ok) return true;
    }
    if (error) *error = QStringLiteral("The reply could not be decompressed");
    return false;
}
