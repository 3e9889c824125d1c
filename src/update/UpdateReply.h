#pragma once

#include <QLocale>
#include <QString>

// The update service's reply: plain text lines in the settings file's section format
// ("[latest version]", "[size]", "[url]", "[release notes]"), and the rules the "Live Update"
// window applies to it. Pure functions, no network.
struct UpdateReply {
    QString latestVersion; // "3.1.0 build:412"
    QString sizeText;      // as sent, e.g. "12,345,678"
    qint64 size = 0;       // ParseInstallerSize(sizeText)
    QString url;           // the first line of the "url" section
    QString releaseNotes;  // lines joined with CR LF

    // A reply counts as an answer when its text contains "latest version" anywhere.
    static bool IsAnswer(const QString& text);
    static UpdateReply Parse(const QString& text);
};

// Size in bytes: every "," removed, only the digits kept (none: -1), read as an integer
// (0 when it does not fit).
qint64 ParseInstallerSize(const QString& sizeText);
// 1,048,576 bytes or more: MB with 2 decimals; less: KB with none; the locale's digit grouping
// and decimal separator ("11.77 MB", "1,024 KB").
QString FormatInstallerSize(qint64 bytes, const QLocale& locale = QLocale());

// This build against the latest one, by build numbers (an unreadable one counts as 0).
enum class UpdateVerdict { PreRelease, UpToDate, NewVersion };
UpdateVerdict CompareBuilds(const QString& thisVersionText, const QString& latestVersionText);
// "You are using a special pre-release version", "You already have the latest version",
// "New version available".
QString VerdictText(UpdateVerdict verdict);

// Height the release notes ask for: 17 pixels per line, at most 120.
int ReleaseNotesHeight(const QString& releaseNotes);

// The check's request address: the service address + "?" (or "&" when it has a query) +
// "build=" + the version text, then "&s=" + the report when one is given; values percent-encoded.
QString CheckRequestUrl(const QString& serviceUrl, const QString& versionText, const QString& report = QString());

// The file name a download is saved under: the last segment of the address's path, reduced to
// the characters A-Z a-z 0-9 . _ -, at most 50 of them; "installer" when that leaves nothing,
// "." or "..". Never a path: the caller joins it to the download folder.
QString SafeInstallerName(const QString& downloadUrl);
