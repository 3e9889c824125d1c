#pragma once

#include <QByteArray>
#include <QString>

// What the build embeds: the version text, the default addresses of the update and feedback
// services, and the publisher's public key for downloaded installers (all CMake options).
namespace BuildInfo {

// "0.1.0 build:412": the project version and the build number; "debug build:0" for a build
// without a build number.
QString GetVersionText();
// The rule behind GetVersionText: an empty or non-numeric build number gives "debug build:0".
QString VersionTextFrom(const QString& projectVersion, const QString& buildNumber);
// The build number of a version text: the item after "build:", trimmed, read as an integer;
// 0 when there is none or it is not a number.
int BuildNumberOf(const QString& versionText);

// The addresses a plain build leaves empty.
QString DefaultUpdateServiceUrl();
QString DefaultFeedbackServiceUrl();

// The publisher's Ed25519 public key (32 bytes); empty when the build has none or the option
// does not hold base64 of exactly 32 bytes.
QByteArray PublisherKey();
QByteArray ParsePublicKey(const QString& base64);

// The installation report sent as "s" with the background check: the version text, the
// distribution's name and the processor architecture, joined with ";" (any ";" inside an item
// becomes ","), percent-encoded so that it stands in a URL as one value. Nothing else.
QString InstallationReport();
QString InstallationReportFrom(const QString& versionText, const QString& distribution, const QString& architecture);

} // namespace BuildInfo
