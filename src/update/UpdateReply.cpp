/*
 * Pure helpers around the update service's reply. Parse splits the text at any line-break style
 * and reads each section through SettingsFormat::GetSection. The size, verdict and release-notes
 * helpers feed what the window shows, CheckRequestUrl builds the check's address, and
 * SafeInstallerName gives the name a download is saved under.
 */
#include "update/UpdateReply.h"

#include <QRegularExpression>
#include <QUrl>

#include "settings/SettingsFormat.h"
#include "update/BuildInfo.h"

bool UpdateReply::IsAnswer(const QString& text) {
    // The match is case-sensitive and may fall anywhere in the text.
    return text.contains(QStringLiteral("latest version"));
}

UpdateReply UpdateReply::Parse(const QString& text) {
    // The regex tries CR LF first, so that pair counts as one break rather than two with an empty
    // line between them.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    UpdateReply r;
    r.latestVersion = SettingsFormat::GetSection(lines, QStringLiteral("latest version"));
    r.sizeText = SettingsFormat::GetSection(lines, QStringLiteral("size"));
    r.size = ParseInstallerSize(r.sizeText);
    // Only the text before any remaining CR is kept, then trimmed.
    r.url = SettingsFormat::GetSection(lines, QStringLiteral("url")).section(u'\r', 0, 0).trimmed();
    r.releaseNotes = SettingsFormat::GetSection(lines, QStringLiteral("release notes"));
    return r;
}

qint64 ParseInstallerSize(const QString& sizeText) {
    QString digits;
    for (QChar c : sizeText)
        if (c >= u'0' && c <= u'9') digits += c;
    if (digits.isEmpty()) return -1;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // A digit run too long for qint64, e.g. twenty nines, fails toLongLong and gives 0, which
    // stays distinct from -1 for no digits.
    return ok ? n : 0;
}

QString FormatInstallerSize(qint64 bytes, const QLocale& locale) {
    // For example, 12,345,678 bytes gives "11.77 MB", while 1,048,575 bytes falls to KB and rounds
    // to "1,024 KB".
    if (bytes >= 1048576) return locale.toString(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    // Negative sizes, such as -1 for an unknown size, are shown as "0 KB".
    return locale.toString(double(qMax<qint64>(bytes, 0)) / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

UpdateVerdict CompareBuilds(const QString& thisVersionText, const QString& latestVersionText) {
    const int c = BuildInfo::BuildNumberOf(thisVersionText);
    const int d = BuildInfo::BuildNumberOf(latestVersionText);
    // A local build number above the latest one is treated as a pre-release.
    if (c > d) return UpdateVerdict::PreRelease;
    if (c == d) return UpdateVerdict::UpToDate;
    return UpdateVerdict::NewVersion;
}

QString VerdictText(UpdateVerdict verdict) {
    switch (verdict) {
    case UpdateVerdict::PreRelease:
        return QStringLiteral("You are using a special pre-release version");
    case UpdateVerdict::UpToDate:
        return QStringLiteral("You already have the latest version");
    case UpdateVerdict::NewVersion:
        break;
    }
    return QStringLiteral("New version available");
}

int ReleaseNotesHeight(const QString& releaseNotes) {
    if (releaseNotes.isEmpty()) return 0;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const qsizetype lines = releaseNotes.split(lineBreak).size();
    // Three lines ask for 51 pixels; eight lines would ask for 136 and are capped at 120.
    return int(qMin<qsizetype>(lines * 17, 120));
}

QString CheckRequestUrl(const QString& serviceUrl, const QString& versionText, const QString& report) {
    // "&" is used when the service address already carries a query. Only the version text is
    // percent-encoded here.
    QString url = serviceUrl + (serviceUrl.contains(u'?') ? u'&' : u'?') + QStringLiteral("build=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(versionText));
    if (!report.isEmpty()) url += QStringLiteral("&s=") + report;
    return url;
}

QString SafeInstallerName(const QString& downloadUrl) {
    // The path is fully decoded before the last segment is taken and filtered, so
    // ".../Setup%201.2.exe" becomes "Setup1.2.exe".
    const QString path = QUrl(downloadUrl).path(QUrl::FullyDecoded);
    const QString last = path.section(u'/', -1);
    QString name;
    for (QChar c : last) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
            u == '-')
            name += c;
    }
    // The 50-character cut is applied after filtering, so it counts only the kept characters.
    name.truncate(50);
    // "." and ".." would name a folder rather than a file when joined to the download folder.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("installer");
    return name;
}
