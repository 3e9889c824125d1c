/*
 * Reads a detached Ed25519 signature given as raw or base64 bytes and checks it against a whole
 * file with libsodium. ParseSignatureFile produces the 64 bytes that VerifyFile expects, and
 * VerifyFile reports each refusal through one helper that fills the optional reason.
 */
#include "update/Signature.h"

#include <sodium.h>

#include <QFile>

namespace Signature {

QByteArray ParseSignatureFile(const QByteArray& contents) {
    // Exactly 64 bytes are taken as a raw signature before any base64 attempt, so raw bytes are
    // never decoded.
    if (contents.size() == int(crypto_sign_BYTES)) return contents;
    const auto decoded =
        QByteArray::fromBase64Encoding(contents.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Decoding aborts on any character outside base64, and a decoded length other than 64 also
    // gives the empty result.
    if (decoded && decoded.decoded.size() == int(crypto_sign_BYTES)) return decoded.decoded;
    return {};
}

bool VerifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey, QString* why) {
    const auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    // libsodium may be initialised again on each call; only a negative result counts as failure.
    if (sodium_init() < 0) return refuse(QStringLiteral("The signature library could not start"));
    if (publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return refuse(QStringLiteral("No publisher key is built into this program"));
    if (signature.size() != int(crypto_sign_BYTES)) return refuse(QStringLiteral("The signature is not an Ed25519 signature"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return refuse(QStringLiteral("Could not read %1: %2").arg(path, f.errorString()));
    const qint64 size = f.size();
    // Ed25519 signs the whole message: map the file rather than read it into memory.
    const uchar* data = size > 0 ? f.map(0, size) : nullptr;
    if (size > 0 && !data) return refuse(QStringLiteral("Could not read %1: %2").arg(path, f.errorString()));
    // An empty file has no mapping, so the verify call is given the address of this byte with a
    // length of 0.
    static const uchar empty = 0;
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                               data ? data : &empty, size_t(size),
                                               reinterpret_cast<const unsigned char*>(publicKey.constData()));
    // The mapping is released before the result is returned, on both the match and mismatch paths.
    if (data) f.unmap(const_cast<uchar*>(data));
    if (rc != 0) return refuse(QStringLiteral("The signature does not match the publisher's key"));
    return true;
}

} // namespace Signature
