/*
 * Builds the version text, the installation report and the publisher key from values compiled into
 * the build, and reads a build number back out of a version text. Each ...From or Parse function
 * holds a rule on plain arguments, and its argument-free partner feeds it the build's
 * configuration macros or system information, so the rules can be checked without a configured
 * build.
 */
#include "update/BuildInfo.h"

#include <QSysInfo>
#include <QUrl>

#include "update/BuildConfig.h"
#include "util/Strings.h"

namespace BuildInfo {

QString VersionTextFrom(const QString& projectVersion, const QString& buildNumber) {
    bool ok = false;
    // The build number is trimmed before it is read, so " 412 " counts as 412, while "abc" fails
    // the conversion; "0.1.0" with "abc" gives "debug build:0".
    const qulonglong build = buildNumber.trimmed().toULongLong(&ok);
    if (!ok || projectVersion.trimmed().isEmpty()) return QStringLiteral("debug build:0");
    return projectVersion.trimmed() + QStringLiteral(" build:") + QString::number(build);
}

QString GetVersionText() {
    return VersionTextFrom(QStringLiteral(LUMIVAULT_CFG_PROJECT_VERSION), QStringLiteral(LUMIVAULT_CFG_BUILD_NUMBER));
}

int BuildNumberOf(const QString& versionText) {
    // items[1] is the text after "build:", so "0.1.0 build:412" gives 412; a text without "build:"
    // yields fewer than two items and 0.
    const QStringList items = Strings::Split(versionText, QStringLiteral("build:"), true);
    if (items.size() < 2) return 0;
    bool ok = false;
    const int n = items[1].toInt(&ok);
    return ok ? n : 0;
}

QString DefaultUpdateServiceUrl() {
    return QStringLiteral(LUMIVAULT_CFG_UPDATE_URL).trimmed();
}

QString DefaultFeedbackServiceUrl() {
    return QStringLiteral(LUMIVAULT_CFG_FEEDBACK_URL).trimmed();
}

QByteArray ParsePublicKey(const QString& base64) {
    // With AbortOnBase64DecodingErrors any character outside base64 makes the decode fail instead
    // of being skipped, and the result then converts to false.
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) return {};
    return decoded.decoded;
}

QByteArray PublisherKey() {
    return ParsePublicKey(QStringLiteral(LUMIVAULT_CFG_UPDATE_PUBLIC_KEY));
}

QString InstallationReportFrom(const QString& versionText, const QString& distribution, const QString& architecture) {
    QStringList items;
    for (QString item : {versionText, distribution, architecture})
        items << item.replace(u';', u',').trimmed();
    return QString::fromLatin1(QUrl::toPercentEncoding(items.join(u';')));
}

QString InstallationReport() {
    return InstallationReportFrom(GetVersionText(), QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture());
}

} // namespace BuildInfo
