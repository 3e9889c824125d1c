/*
 * Converts file names between the file system's raw bytes and QString text without loss, and
 * builds stat checks, slash and parent-folder helpers, stamped and unique names, listings, and
 * copy, rename and delete operations on top of it. DecodeName reads UTF-8 and turns each byte that
 * is not part of well-formed UTF-8 into U+F700 + byte. It does the same for each byte of a
 * well-formed escape-range character. EncodeName reverses the mapping, and the stat helpers and
 * the renameat2 call pass paths through it. Copies are written through TextFiles::WriteFileAtomic,
 * and renames try renameat2 with RENAME_NOREPLACE before falling back to QFile::rename.
 */
#include "util/Paths.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "util/Formats.h"
#include "util/Messages.h"
#include "util/TextFiles.h"

namespace Paths {

namespace {

// Only bytes 0x80..0xFF are ever escaped, because ASCII bytes always decode as themselves, so
// escapes run from U+F780 to U+F7FF; byte 0xE9 becomes U+F7E9.
constexpr char16_t kEscapeBase = 0xF700; // byte b (0x80..0xFF) <-> U+F700 + b
constexpr char16_t kEscapeFirst = 0xF780;
constexpr char16_t kEscapeLast = 0xF7FF;

// Length of the well-formed UTF-8 sequence at p (1..4) and its code point; 0 when the bytes
// there are not one (a stray or truncated byte, an overlong form, a surrogate, beyond U+10FFFF).
int utf8Sequence(const unsigned char* p, qsizetype left, char32_t* cp) {
    const unsigned char b = p[0];
    int len;
    char32_t c;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // The mask keeps the payload bits of the lead byte: 5 for two bytes, 4 for three, 3 for
        // four. Starting at 0xC2 already shuts out two-byte overlong forms.
        len = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        // 0xF4 is the highest lead byte that can stay within U+10FFFF; the range test below still
        // rejects 0xF4 0x90 and above.
        len = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name counts as invalid, so each of its bytes is escaped
    // on its own.
    if (left < len) return 0;
    for (int i = 1; i < len; ++i) {
        // Each continuation byte must be 10xxxxxx, and its six payload bits are shifted in; C3 A9
        // gives (0x03 << 6) | 0x29 = 0xE9.
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Only three- and four-byte overlongs need testing here; code points D800..DFFF are rejected
    // at every length.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *cp = c;
    return len;
}

} // namespace

// The fast path returns Qt's decoding when it holds no escape-range character and no U+FFFD. Any
// U+FFFD, even a real one in the name, sends the bytes through the exact slow path.
QString DecodeName(QByteArrayView native) {
    // Almost every name is plain UTF-8 without the escape range: Qt's decoder, one look.
    QString text = QString::fromUtf8(native);
    bool plain = true;
    for (const QChar ch : std::as_const(text)) {
        const char16_t c = ch.unicode();
        if (c >= kEscapeFirst && (c <= kEscapeLast || c == 0xFFFD)) {
            plain = false;
            break;
        }
    }
    if (plain) return text;
    text.clear();
    // The UTF-16 length never exceeds the byte count: an escaped byte gives one unit, two- and
    // three-byte sequences one, and four-byte sequences two.
    text.reserve(native.size());
    const auto* p = reinterpret_cast<const unsigned char*>(native.data());
    const qsizetype n = native.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = utf8Sequence(p + i, n - i, &cp);
        // A well-formed U+F780 (EF 9E 80) is escaped byte by byte as U+F7EF U+F79E U+F780.
        // Otherwise EncodeName would turn it into the single byte 0x80.
        if (len == 0 || (cp >= kEscapeFirst && cp <= kEscapeLast)) {
            // Not UTF-8 here, or a character that would read as an escape: each byte escaped.
            const int count = len == 0 ? 1 : len;
            for (int k = 0; k < count; ++k)
                text += QChar(char16_t(kEscapeBase + p[i + k]));
            i += count;
            continue;
        }
        // This builds a surrogate pair. For U+1F600, v = 0xF600, giving a high unit of D800 + 0x3D
        // = D83D and a low unit of DC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            text += QChar(char16_t(0xD800 + (v >> 10)));
            text += QChar(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            text += QChar(char16_t(cp));
        }
        i += len;
    }
    return text;
}

// A name without any escape character is plain UTF-8. Otherwise each run between escapes is
// encoded as UTF-8 and each escape becomes its one byte, so U+F7E9 becomes 0xE9.
QByteArray EncodeName(const QString& name) {
    const QChar* s = name.constData();
    const qsizetype n = name.size();
    qsizetype i = 0;
    while (i < n && !(s[i].unicode() >= kEscapeFirst && s[i].unicode() <= kEscapeLast))
        ++i;
    if (i == n) return name.toUtf8();
    QByteArray out;
    out.reserve(n + 8);
    qsizetype from = 0;
    for (i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < kEscapeFirst || c > kEscapeLast) continue;
        // Each run is converted as a whole view, so surrogate pairs inside it stay together.
        out += QStringView(s + from, i - from).toUtf8();
        out += char(c - kEscapeBase);
        from = i + 1;
    }
    out += QStringView(s + from, n - from).toUtf8();
    return out;
}

namespace {

// stat() of a path through its own bytes.
bool statName(const QString& path, struct stat* st) {
    const QByteArray native = EncodeName(path);
    // Only an empty path encodes to no bytes, and it is reported as missing without calling stat.
    // stat follows symbolic links, so a dangling link counts as missing.
    return !native.isEmpty() && ::stat(native.constData(), st) == 0;
}

} // namespace

bool NameExists(const QString& path) {
    struct stat st;
    return statName(path, &st);
}

qint64 RegularFileSize(const QString& path) {
    struct stat st;
    // -1 covers both a missing name and one that is not a regular file; a zero-byte regular file
    // returns 0.
    if (!statName(path, &st) || !S_ISREG(st.st_mode)) return -1;
    return qint64(st.st_size);
}

QString VideoFileUnusableText(const QString& path) {
    struct stat st;
    // The checks run in order: existence first, then type, and only a regular file's size is
    // tested.
    if (!statName(path, &st)) return QStringLiteral("Video file is offline");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("Not a video file: a device, folder or pipe, not a regular file");
    if (st.st_size == 0) return QStringLiteral("Video file is empty (0 bytes)");
    return {};
}

QString IncludeSlash(const QString& path) {
    // An empty path stays empty rather than becoming "/", so JoinPath("", name) gives just name.
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

QString ExcludeSlash(const QString& path) {
    // The size test keeps the root "/" as it is instead of emptying it.
    return path.endsWith(u'/') && path.size() > 1 ? path.chopped(1) : path;
}

QString JoinPath(const QString& folder, const QString& name) {
    return IncludeSlash(folder) + name;
}

QString ParentFolder(const QString& path) {
    const QString p = ExcludeSlash(path);
    const qsizetype at = p.lastIndexOf(u'/');
    // "/a/b/" becomes "/a/b", and the slash at index 2 gives "/a/"; "/a" gives "/". A name without
    // a slash, and "/" itself, come back unchanged.
    if (at < 0 || p == QStringLiteral("/")) return path;
    return p.left(at + 1);
}

namespace {

// The extension starts at the last dot in the name, and an underscore is added unless the stem
// already ends in one. The yyyyMMdd_HHmmss_zzz stamp goes between stem and extension.
QString stamped(const QString& name, const QDateTime& when) {
    const qsizetype dot = name.lastIndexOf(u'.');
    QString stem = dot >= 0 ? name.left(dot) : name;
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    if (!stem.endsWith(u'_')) stem += u'_';
    return stem + when.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + ext;
}

void splitExtension(const QString& path, QString* stem, QString* ext) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // Only a dot after the last slash that is not the first character of the file name counts.
    // "/v/clip.mp4" splits into "/v/clip" and ".mp4", while ".hidden" and "/a.b/file" get no
    // extension.
    if (dot > slash + 1) {
        *stem = path.left(dot);
        *ext = path.mid(dot);
    } else {
        *stem = path;
        ext->clear();
    }
}

QStringList maskFilters(const QString& mask) {
    // A Qt name filter "*.*" would require a dot and skip extensionless files, so it becomes "*".
    if (mask.isEmpty() || mask == QStringLiteral("*.*")) return {QStringLiteral("*")};
    return {mask};
}

} // namespace

QString DateStampedName(const QString& name, const QDateTime& when) {
    return stamped(name, when);
}

QString DateStampedNameOfFile(const QString& name) {
    return stamped(name, QFileInfo(name).lastModified());
}

QString UniqueFileName(const QString& path) {
    // exists() is false for a dangling symbolic link, so isSymLink is checked too, and the link's
    // name is not handed out.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
    QString stem, ext;
    splitExtension(path, &stem, &ext);
    for (int i = 1;; ++i) {
        // "/v/clip.mp4" tries "/v/clip_00001.mp4", then "_00002", and so on, with no upper bound
        // on the counter.
        const QString candidate = stem + u'_' + QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')) + ext;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

QStringList ListFiles(const QString& folder, const QString& mask) {
    QDir dir(folder);
    // Hidden and system files are included, folders are excluded by QDir::Files, and names are
    // sorted.
    return dir.entryList(maskFilters(mask), QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList ListFilesDeep(const QString& folder, const QString& mask) {
    QStringList out = ListFiles(folder, mask);
    const QStringList subs =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& sub : subs) {
        if (sub.startsWith(u'.') || sub == QStringLiteral("thumbs")) continue;
        if (QFileInfo(JoinPath(folder, sub)).isSymLink()) continue; // no loops through links
        // Names stay relative to the starting folder, for example "sub/deeper/a.avi" two levels
        // down.
        for (const QString& name : ListFilesDeep(JoinPath(folder, sub), mask))
            out << sub + u'/' + name;
    }
    return out;
}

bool EnsureFolderOf(const QString& path) {
    // mkpath also returns true when the folder already exists.
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool CopyFileEnsure(const QString& source, const QString& target) {
    if (!EnsureFolderOf(target)) return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // The whole source is read into memory, and a read error stops before the target is touched.
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) return false;
    return TextFiles::WriteFileAtomic(target, bytes);
}

bool RenameFileEnsure(const QString& oldPath, const QString& newPath) {
    if (!EnsureFolderOf(newPath)) return false;
    const QByteArray from = EncodeName(oldPath);
    const QByteArray to = EncodeName(newPath);
    // renameat2(RENAME_NOREPLACE) refuses atomically when the target exists.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EEXIST means the target exists, so the refusal is final; only other errors, such as a
    // cross-device move, fall back to QFile::rename.
    if (errno == EEXIST) return false;
    // Other file system, or no renameat2 here: QFile copies and removes, refusing an existing target.
    return QFile::rename(oldPath, newPath);
}

bool DeleteIfExists(const QString& path) {
    const QFileInfo info(path);
    // A missing name counts as deleted, but a dangling link still exists as a link and is removed.
    if (!info.exists() && !info.isSymLink()) return true;
    return QFile::remove(path);
}

bool DeleteFileEx(const QString& path, bool withMessages) {
    // While Messages::IsCtrlDown reports true the message is suppressed, but false is still
    // returned.
    if (DeleteIfExists(path)) return true;
    // A read-only file is removable on Linux; what blocks is its folder. Nothing to clear.
    if (withMessages && !Messages::IsCtrlDown()) Messages::ShowError("Could not delete file: " + path);
    return false;
}

bool DeleteFolderEx(const QString& path, bool withMessages) {
    QDir dir(path);
    // A folder that does not exist counts as deleted.
    if (!dir.exists() || dir.removeRecursively()) return true;
    if (withMessages && !Messages::IsCtrlDown()) Messages::ShowError("Could not delete directory: " + path);
    return false;
}

qint64 FileSize64(const QString& path) {
    const QFileInfo info(path);
    // Folders and missing names both give 0, unlike RegularFileSize's -1.
    return info.isFile() ? info.size() : 0;
}

double FileDateTime(const QString& path) {
    const QFileInfo info(path);
    // 0.0 marks a missing file; otherwise the modification time is converted by
    // Formats::DateTimeToDays.
    if (!info.exists()) return 0.0;
    return Formats::DateTimeToDays(info.lastModified());
}

} // namespace Paths
