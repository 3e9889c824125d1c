/*
 * Handles two start-up tasks in the settings folder. CleanUpAfterUpdate reads a marker file that
 * names a downloaded file and deletes that file only when it is a regular file lying directly in
 * the download folder; the marker itself is removed in every case. TransferCandidates and
 * TransferSettingsFromProgramFolder copy or move settings-like files from the program's own folder
 * into the settings folder. They ask the user through Messages and remember a copy-only answer in
 * a file.
 */
#include "settings/StartupFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include "util/Messages.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFiles.h"

Q_LOGGING_CATEGORY(lcStartup, "lumivault.startup", QtInfoMsg)

namespace StartupFiles {

QString UpdateMarkerName() {
    return QStringLiteral("lumivault.delete_temp");
}

namespace {

bool isRegularFileNoLink(const QString& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link is never reported as a regular file.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString canonicalFolder(const QString& folder) {
    // canonicalFilePath is empty for a path that does not exist, and an empty result never matches
    // an existing folder in the checks below.
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QString() : Paths::IncludeSlash(c);
}

} // namespace

QString CleanUpAfterUpdate(const QString& settingsFolder, const QString& downloadFolder, int retryMs,
                           int limitMs) {
    const QString marker = Paths::JoinPath(settingsFolder, UpdateMarkerName());
    if (!QFileInfo::exists(marker)) return {};
    QString deleted;
    QString target;
    {
        QFile f(marker);
        // At most 64 KiB of the marker is read; an unreadable marker leaves target empty, so only
        // the marker is removed.
        if (f.open(QIODevice::ReadOnly)) target = Strings::TrimText(TextFiles::DecodeText(f.read(64 * 1024)));
    }
    if (!target.isEmpty()) {
        const QFileInfo info(target);
        const QString parent = canonicalFolder(info.absolutePath());
        const QString downloads = canonicalFolder(downloadFolder);
        // The target's parent must equal the download folder itself after links are resolved, so a
        // file in a subfolder fails; a relative target fails too.
        const bool inDownloads = !downloads.isEmpty() && parent == downloads && QDir::isAbsolutePath(target);
        if (!inDownloads || (info.exists() && !isRegularFileNoLink(target))) {
            qCWarning(lcStartup) << "Update marker names" << target
                                 << "outside the download folder; left alone";
        } else if (info.exists()) {
            QElapsedTimer t;
            t.start();
            // Retries until the file is gone or limitMs has passed: with retryMs 100 and limitMs
            // 1000 that is about ten attempts.
            while (QFileInfo::exists(target)) {
                Paths::DeleteFileEx(target, false);
                if (!QFileInfo::exists(target) || t.elapsed() >= limitMs) break;
                QThread::msleep(retryMs);
            }
            if (QFileInfo::exists(target))
                Messages::ShowError("Could not delete file: " + target);
            else
                deleted = target;
        }
    }
    // The marker is deleted whatever happened to the target, so each marker is acted on only once.
    Paths::DeleteFileEx(marker, true);
    return deleted;
}

QStringList TransferCandidates(const QString& appFolder) {
    QStringList out;
    for (const QString& name :
         QDir(appFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString lower = name.toLower();
        // Lowercased substring tests: "BugReport.txt" is skipped, while "old.ini.bak" matches
        // ".ini".
        if (lower.contains("bugreport.txt")) continue;
        if (lower.contains(".ini") || lower.contains(".log") || lower.contains(".txt") ||
            lower.contains(".db") || lower.contains(".positions"))
            out << name;
    }
    return out;
}

QString TransferAnswerFileName() {
    return QStringLiteral("settings_transfer_answer.txt");
}

QStringList TransferSettingsFromProgramFolder(const QString& appFolder, const QString& settingsFolder,
                                              bool canMove) {
    const QString from = Paths::IncludeSlash(appFolder);
    const QString to = Paths::IncludeSlash(settingsFolder);
    // The function also ends here when neither folder exists, since both canonical paths are then
    // empty.
    if (canonicalFolder(from) == canonicalFolder(to)) return {};
    if (from.contains("pstools")) return {};
    // Only a folder of the program's own (/opt/lumivault/, /usr/lib/lumivault/): files in a
    // shared folder such as /usr/bin belong to other programs.
    if (!QFileInfo(Paths::ExcludeSlash(from)).fileName().toLower().contains("lumivault")) return {};
    const QStringList candidates = TransferCandidates(from);
    if (candidates.isEmpty()) return {};

    const QString answerFile = to + TransferAnswerFileName();
    if (!canMove) {
        // Without the right to remove them we can only copy; ask once and remember.
        const QString remembered = Strings::TrimText(QString::fromUtf8([&] {
            QFile f(answerFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }()));
        // A stored answer of either kind ends the transfer, so the question is asked once per
        // settings folder.
        if (remembered == "copied" || remembered == "declined") return {};
        const bool ok = Messages::AskOkCancel("Settings files were found in the program folder " + from +
                                              ", which this user cannot change.\nCopy them to " + to +
                                              "?\n\n" + candidates.join('\n'));
        QDir().mkpath(to);
        // The answer is saved before any copy is made, so even a copy that later fails is not
        // offered again.
        TextFiles::WriteFileAtomic(answerFile, ok ? "copied\n" : "declined\n");
        if (!ok) return {};
    } else {
        QDir().mkpath(to);
        // When files can be moved, the user is only told, not asked.
        Messages::ShowInfo("The following files will be transferred from " + from + "\rto: " + to + "\r" +
                           candidates.join('\r'));
    }

    QStringList transferred;
    for (const QString& name : candidates) {
        const QString source = from + name;
        const QString target = to + name;
        if (QFileInfo::exists(target)) {
            if (!Messages::AskOkCancel("Overwrite destination file " + target + "? (already exists in " + to +
                                       ")"))
                continue;
            // The deletion is verified: a target that survives is reported and skipped rather than
            // copied over.
            Paths::DeleteIfExists(target);
            if (QFileInfo::exists(target)) {
                Messages::ShowInfo("Destination file " + target + " already exists in " + to);
                continue;
            }
        }
        // Success needs both the copy call and the target existing afterwards.
        if (!Paths::CopyFileEnsure(source, target) || !QFileInfo::exists(target)) {
            Messages::ShowInfo("Could not copy file " + source);
            continue;
        }
        transferred << name;
        if (canMove) {
            // The source is removed only after a verified copy, so a failed copy never loses it.
            QFile::remove(source);
            if (QFileInfo::exists(source)) Messages::ShowInfo("Could not move file " + source);
        }
    }
    // Returns names, not paths, of the files copied; a file whose source removal failed is still
    // listed.
    return transferred;
}

} // namespace StartupFiles
