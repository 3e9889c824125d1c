/*
 * Reads, appends and writes the program's text files. Reads decode by byte-order mark and split
 * into lines. Appends run under an exclusive flock, and a new file starts with the UTF-8 mark.
 * Whole-file writes go to a temporary file in the target's folder, which is fsynced and renamed
 * over the target. Retry wraps single attempts, and the _5x helpers throw FileError after the last
 * failure; EncodeStringList defines the format that ReadFromFile_s_5x reads back.
 */
#include "util/TextFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>

#include "util/Strings.h"

namespace TextFiles {

bool Retry(int attempts, int waitMs, const std::function<bool()>& step) {
    for (int i = 0; i < attempts; ++i) {
        if (step()) return true;
        // No sleep follows the last attempt, so 11 attempts at 1000 ms wait 10 s in all; with zero
        // attempts step never runs and false is returned.
        if (i + 1 < attempts) QThread::msleep(waitMs);
    }
    return false;
}

QString DecodeText(const QByteArray& bytes) {
    // A mark is stripped so it never shows as a first character, and bytes without one are read as
    // UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return d(bytes.mid(2));
    }
    return QString::fromUtf8(bytes);
}

namespace {

bool readAll(const QString& path, QByteArray* bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    *bytes = f.readAll();
    // A file that opens but fails while reading counts as a failed attempt.
    return f.error() == QFileDevice::NoError;
}

} // namespace

QStringList ReadFromFile_s_5x(const QString& path, int waitMs) {
    QByteArray bytes;
    bool ok = Retry(kAttempts, waitMs, [&] {
        // A missing file is a success with no lines, so it is never retried.
        if (!QFileInfo::exists(path)) {
            bytes.clear();
            return true;
        }
        return readAll(path, &bytes);
    });
    if (!ok) throw FileError("ReadFromFile_s_5x failed: " + path);
    return Strings::SplitLines(DecodeText(bytes));
}

QString ReadTextFromFile_s_5x(const QString& path, int waitMs) {
    // Same lines as the list form, joined the way a string list gives its text.
    const QStringList lines = ReadFromFile_s_5x(path, waitMs);
    // Joining with CR LF and then trimming also drops leading and trailing blank lines.
    return Strings::TrimText(lines.join(QStringLiteral("\r\n")));
}

namespace {

bool appendOnce(const QString& path, const QByteArray& bytes) {
    // A folder that cannot be made shows up as the open failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // O_APPEND puts every write at the current end, and a new file is created 0600, the same
    // user-only mode that WriteFileAtomic gives.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Writers exclude each other; a busy file is retried by the caller.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    QByteArray data;
    struct stat st {};
    // The mark is added only when the file is empty while the lock is held, so two writers cannot
    // both add it.
    if (::fstat(fd, &st) == 0 && st.st_size == 0) data = "\xEF\xBB\xBF";
    data += bytes;
    const char* p = data.constData();
    qsizetype left = data.size();
    bool ok = true;
    // write may accept fewer bytes than asked, so the loop resumes where it stopped; EINTR repeats
    // the same write.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return ok;
}

} // namespace

void AppendToFile_5x(const QString& path, const QString& text, int waitMs) {
    const QByteArray bytes = text.toUtf8();
    if (!Retry(kAttempts, waitMs, [&] { return appendOnce(path, bytes); }))
        throw FileError("AppendToFile_5x failed: " + path);
}

void AppendLineToFile(const QString& path, const QString& text) {
    // There is a single attempt: a busy lock or a failed write is neither retried nor reported.
    appendOnce(path, (text + QStringLiteral("\r\n")).toUtf8());
}

QByteArray EncodeStringList(const QStringList& lines) {
    QByteArray out("\xEF\xBB\xBF");
    qsizetype n = lines.size();
    // Every line gets its own CR LF, so a trailing empty line is dropped. {"a","b",""} gives the
    // mark, then "a\r\n" and "b\r\n", which SplitLines reads back as "a", "b".
    if (n > 0 && lines.last().isEmpty()) --n;
    for (qsizetype i = 0; i < n; ++i) {
        out += lines[i].toUtf8();
        out += "\r\n";
    }
    return out;
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error) *error = "Could not create folder " + folder;
        return false;
    }
    // A folder at path would make the rename fail, so it is refused with its own message.
    if (info.isDir()) {
        if (error) *error = path + " is a folder";
        return false;
    }
    // The temporary file sits in the target's folder so the rename stays on one file system and
    // replaces the target atomically.
    QTemporaryFile tmp(folder + "/." + info.fileName() + ".XXXXXX");
    if (!tmp.open()) { // QTemporaryFile creates the file with mode 0600
        if (error) *error = tmp.errorString();
        return false;
    }
    // fsync makes the data durable before the new name can point to it. A short write or a failed
    // flush or fsync returns with tmp still set to remove itself.
    if (tmp.write(bytes) != bytes.size() || !tmp.flush() || ::fsync(tmp.handle()) != 0) {
        if (error) *error = tmp.errorString();
        return false;
    }
    // Owner read and write are set explicitly, so the renamed file is user-only whatever mode the
    // old target had.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(info.absoluteFilePath());
    if (::rename(from.constData(), to.constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false; // the temporary file is removed with tmp
    }
    // Auto-removal is cleared only after the rename succeeds, so every earlier failure deletes the
    // temporary file when tmp goes out of scope.
    tmp.setAutoRemove(false);
    return true;
}

bool SaveStringList(const QStringList& lines, const QString& path, QString* error) {
    return WriteFileAtomic(path, EncodeStringList(lines), error);
}

bool SaveTextToFile(const QString& path, const QString& text, QString* error) {
    // Through SplitLines, CR, LF and CR LF all come out as CR LF, and a final break adds no extra
    // line.
    return SaveStringList(Strings::SplitLines(text), path, error);
}

bool SaveStringListRetry(const QStringList& lines, const QString& path, int waitMs, QString* error) {
    // The bytes are encoded once, outside the retries; error keeps the message of the last failed
    // attempt.
    const QByteArray bytes = EncodeStringList(lines);
    return Retry(kAttempts, waitMs, [&] { return WriteFileAtomic(path, bytes, error); });
}

} // namespace TextFiles
