#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 detached signatures (libsodium) of downloaded installers.
namespace Signature {

// The signature file's bytes: 64 raw bytes, or base64 text of them (surrounding blanks and
// line breaks allowed). Empty when it is neither.
QByteArray ParseSignatureFile(const QByteArray& contents);

// Whether signature (64 bytes) signs the whole file with the secret key of publicKey (32
// bytes). False with a reason when the file cannot be read or the signature does not verify.
bool VerifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey, QString* why);

} // namespace Signature
