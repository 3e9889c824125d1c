/*
 * Builds, reads and sorts the names of frame image files shaped as owner + "_" + index + "_p" +
 * seconds + "," + seven fraction digits + ".png", and files loose frames into bucket subfolders of
 * the frames folder. A byte-level backward scan (locateFrameName) underlies the owner checks and
 * both sorts, while the QString parsers serve position display. Listing, counting and deleting
 * pass a native-encoded folder with a trailing slash plus a bare video file name to the shared
 * FrameIndex, and ArrangeFrameFiles reports each frame it moves to that index. Snapshot records
 * are also turned into list lines joined by " --- ", which ListLineFileName and ListLinePosition
 * split apart again.
 */
#include "library/FrameFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "library/FrameIndex.h"
#include "settings/AppContext.h"
#include "util/Formats.h"
#include "util/Messages.h"
#include "util/Paths.h"
#include "util/Strings.h"

Q_DECLARE_LOGGING_CATEGORY(lcFrameIndex)

namespace FrameFiles {

namespace {

// Positions count 10,000,000 units per second, which is why a frame name carries exactly seven
// fraction digits: 123456789 units is 12 seconds and fraction 3456789.
constexpr qint64 kUnitsPerSecond = 10'000'000;
// Joins the fields of a list line; buildLines writes it and ListLineFileName and ListLinePosition
// split on it.
const QString kLineSeparator = QStringLiteral(" --- ");

// Only ASCII digits count, so no byte of a multi-byte UTF-8 character is taken as part of a
// number.
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the pieces of a frame name lie: owner + "_" + index + "_p" + seconds + "," + fraction +
// ".png" (half-open ranges into the name).
struct FrameNameSpans {
    // The owner is the first ownerLength bytes; the "_" before the index sits at ownerLength.
    qsizetype ownerLength = 0;
    qsizetype indexStart = 0, indexEnd = 0;
    qsizetype secondsStart = 0, secondsEnd = 0;
    qsizetype fractionStart = 0, fractionEnd = 0;
};

// Scans from the end: ".png", exactly seven digits, ",", at least one seconds digit, "_p", at
// least three index digits, "_", then a non-empty owner. For "clip_001_p12,3456789.png" (24 bytes)
// this gives fraction [13,20), seconds [10,12), index [5,8) and ownerLength 4. The index scan
// stops at the first non-digit, so the owner may itself hold "_" and digits, as in "a_123_004_p…".
bool locateFrameName(const char* s, qsizetype size, FrameNameSpans* sp) {
    qsizetype i = size;
    if (i < 4 || std::memcmp(s + i - 4, ".png", 4) != 0) return false;
    i -= 4;
    sp->fractionEnd = i;
    // An eighth digit before the seven is not skipped, so the comma check that follows fails and
    // the name is rejected.
    for (int k = 0; k < 7; ++k, --i)
        if (i == 0 || !isDigit(s[i - 1])) return false;
    sp->fractionStart = i;
    if (i == 0 || s[i - 1] != ',') return false;
    --i;
    sp->secondsEnd = i;
    while (i > 0 && isDigit(s[i - 1]))
        --i;
    sp->secondsStart = i;
    if (sp->secondsStart == sp->secondsEnd || i < 2 || s[i - 1] != 'p' || s[i - 2] != '_') return false;
    i -= 2;
    sp->indexEnd = i;
    while (i > 0 && isDigit(s[i - 1]))
        --i;
    sp->indexStart = i;
    // Requiring i >= 2 here leaves at least one owner byte before the "_".
    if (sp->indexEnd - sp->indexStart < 3 || i < 2 || s[i - 1] != '_') return false; // owner not empty
    sp->ownerLength = i - 1;
    return true;
}

// The pieces of a frame name as text.
struct FrameNameParts {
    qsizetype ownerLength = 0;
    QByteArray index;
    QByteArray seconds;
    QByteArray fraction;
};

// parts may be null, in which case the call only checks that the name is a frame name.
bool splitFrameName(const QByteArray& name, FrameNameParts* parts) {
    FrameNameSpans sp;
    if (!locateFrameName(name.constData(), name.size(), &sp)) return false;
    if (parts) {
        parts->ownerLength = sp.ownerLength;
        parts->index = name.mid(sp.indexStart, sp.indexEnd - sp.indexStart);
        parts->seconds = name.mid(sp.secondsStart, sp.secondsEnd - sp.secondsStart);
        parts->fraction = name.mid(sp.fractionStart, sp.fractionEnd - sp.fractionStart);
    }
    return true;
}

// Compares two digit strings as numbers of any length.
int compareDigits(QByteArray a, QByteArray b) {
    auto strip = [](QByteArray& d) {
        qsizetype z = 0;
        while (z + 1 < d.size() && d[z] == '0')
            ++z;
        d.remove(0, z);
    };
    strip(a);
    strip(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Steps over one UTF-8 character, with the length taken from the lead byte (C2–DF two, E0–EF
// three, F0–F4 four). A bad lead, a sequence cut short by end or a wrong continuation byte
// advances a single byte, so callers always make progress and never read past end; s must be below
// end.
const char* nextChar(const char* s, const char* end) {
    const auto lead = static_cast<unsigned char>(*s);
    int len = lead < 0xC2 ? 1 : lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : lead <= 0xF4 ? 4 : 1;
    if (len == 1 || end - s < len) return s + 1;
    for (int i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return s + 1;
    return s + len;
}

// Without a "/" lastIndexOf gives -1, so the whole text is returned.
QString fileNamePart(const QString& text) {
    return text.mid(text.lastIndexOf(u'/') + 1);
}

// The trailing slash lets file names be appended directly to the result.
QByteArray nativeFolder(const QString& folder) {
    return QFile::encodeName(Paths::IncludeSlash(folder));
}

QByteArray nativeVideoName(const QString& video) {
    return QFile::encodeName(fileNamePart(video));
}

QStringList decodeAll(const QList<QByteArray>& paths) {
    QStringList out;
    out.reserve(paths.size());
    for (const QByteArray& p : paths)
        out << QFile::decodeName(p);
    return out;
}

// Some file systems report DT_UNKNOWN; fstatat then looks the entry up relative to the open
// directory without following links, so a symbolic link is never counted as a regular file.
bool isRegularFile(int dirFd, const dirent* ent) {
    if (ent->d_type == DT_REG) return true;
    if (ent->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return fstatat(dirFd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// ASCII case folding through OR 0x20 accepts ".PNG" as well, although locateFrameName only accepts
// a lowercase ".png".
bool endsWithPngNoCase(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* e = name + n - 4;
    return e[0] == '.' && (e[1] | 0x20) == 'p' && (e[2] | 0x20) == 'n' && (e[3] | 0x20) == 'g';
}

// Keeps records whose type character is in types, whose name is not blank, starts with prefix and,
// when there is search text, matches every lowercased search word against name plus comments.
// Records are changed on the way: a Position of "auto" is cleared, and an empty one is filled with
// the time read from the file name plus "~". The short form puts position and comments in one
// field, so the file name is the second field; the long form gives three fields.
QStringList buildLines(const SnapshotList& list, const QString& types, const QString& prefix,
                       const QString& searchText, bool shortForm) {
    const QStringList words = Strings::SplitQuoted(Strings::LowerAscii(searchText), u' ');
    QStringList lines;
    for (const auto& rec : list) {
        if (!rec || !types.contains(rec->SnapshotType)) continue;
        if (Strings::TrimText(rec->FileName).isEmpty()) continue;
        if (!prefix.isEmpty() && !rec->FileName.startsWith(prefix)) continue;
        if (!searchText.isEmpty() && !Strings::MatchSearchWords(words, rec->FileName + u' ' + rec->Comments))
            continue;
        if (rec->Position == QStringLiteral("auto")) rec->Position.clear();
        if (rec->Position.isEmpty()) rec->Position = FramePositionHms(rec->FileName) + u'~';
        if (shortForm)
            lines << rec->Position + u' ' + rec->Comments + kLineSeparator + rec->FileName;
        else
            lines << rec->Position + kLineSeparator + rec->Comments + kLineSeparator + rec->FileName;
    }
    return lines;
}

// An index of -1 means look the record up by name. With no usable record the result is the time
// and the name; otherwise it is comments, the time taken from the text's own name, and the
// record's file name, one per line, leaving out empty parts.
QString hint(const SnapshotList& list, const QString& text, int index, bool videoMark) {
    const QString name = fileNamePart(text);
    if (index == -1) index = videoMark ? FindVideoMark(list, name) : FindUserFrame(list, name);
    const QString hms = FramePositionHms(name);
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)]) return hms + u'\n' + name;
    const TSnapshotsRecord& rec = *list[size_t(index)];
    QString out = rec.Comments;
    if (!hms.isEmpty()) {
        if (!out.isEmpty()) out += u'\n';
        out += hms;
    }
    if (!out.isEmpty()) out += u'\n';
    return out + fileNamePart(rec.FileName);
}

} // namespace

// The index is padded to at least three digits, the seconds are not padded and the fraction is
// always seven digits: index 7 with position 123456789 gives "_007_p12,3456789.png", which
// locateFrameName accepts. A negative index is also raised to zero.
QString FrameSuffix(qint64 index, qint64 position) {
    // A negative position would give a name that no look-up recognises as a frame.
    position = std::max<qint64>(position, 0);
    index = std::max<qint64>(index, 0);
    return QStringLiteral("_%1_p%2,%3.png")
        .arg(index, 3, 10, QChar(u'0'))
        .arg(position / kUnitsPerSecond)
        .arg(position % kUnitsPerSecond, 7, 10, QChar(u'0'));
}

// The bucket is the first two UTF-8 characters of the file part, with "." and " " turned into "_":
// "my clip.mp4" gives "my", "a.png" gives "a_", and an empty name gives an empty bucket.
QByteArray FrameBucketNative(const QByteArray& name) {
    const QByteArray file = name.mid(name.lastIndexOf('/') + 1);
    const char* s = file.constData();
    const char* end = s + file.size();
    const char* cut = s;
    for (int chars = 0; chars < 2 && cut < end; ++chars)
        cut = nextChar(cut, end);
    QByteArray bucket(s, cut - s);
    for (char& c : bucket)
        if (c == '.' || c == ' ') c = '_';
    return bucket;
}

// Goes through the native encoding so the split falls on the same characters as FrameBucketNative
// does for names read from disk.
QString FrameBucket(const QString& name) {
    return QFile::decodeName(FrameBucketNative(QFile::encodeName(fileNamePart(name))));
}

// With no "_p" the defaults come back. The video name is the file part before the last "_" ahead
// of "_p"; if there is none, the missing number is flagged and shown. The position drops ".png"
// and "," and reads the rest as one integer in units, so "clip_001_p12,3456789.png" gives "clip"
// and 123456789; this only comes out right with seven fraction digits. A text that does not parse
// gives position 0.
ParsedFrameName ParseFrameFileName(const QString& text) {
    ParsedFrameName out;
    QString t = text;
    t.remove(u'"');
    const qsizetype p = t.lastIndexOf(QStringLiteral("_p"));
    if (p < 0) return out;
    const QString namePart = fileNamePart(t.left(p));
    const qsizetype underscore = namePart.lastIndexOf(u'_');
    if (underscore < 0) {
        out.missingFrameNumber = true;
        Messages::ShowInfo(QStringLiteral("Missing frame number in frame: ") + text);
    } else {
        out.videoName = namePart.left(underscore);
    }
    QString position = t.mid(p + 2, 50);
    position.remove(QStringLiteral(".png")).remove(u',');
    bool ok = false;
    const qint64 value = position.toLongLong(&ok);
    out.position = ok ? value : 0;
    return out;
}

QString VideoNameOfFrame(const QString& text) {
    return ParseFrameFileName(text).videoName;
}

// Takes the text after the last "_p" up to the first ".", with the comma made a decimal point:
// "…_p12,3456789.png" reads as 12.3456789. Anything unreadable gives 0.
double FramePositionSeconds(const QString& text) {
    const qsizetype p = text.lastIndexOf(QStringLiteral("_p"));
    if (p < 0) return 0;
    QString s = text.mid(p + 2, 100);
    const qsizetype dot = s.indexOf(u'.');
    if (dot < 0) return 0;
    s = s.left(dot).replace(u',', u'.');
    bool ok = false;
    const double v = s.toDouble(&ok); // always with "." as the decimal point
    return ok ? v : 0;
}

// 12.3456789 seconds rounds to 12 before formatting.
QString FramePositionHms(const QString& text) {
    // nearbyint rounds halves to the even second in the default rounding mode.
    return Formats::SecondsToHms(qint64(std::nearbyint(FramePositionSeconds(text))));
}

// owner may be null to only test the name; the owner is the bytes before the "_" that starts the
// index.
bool FrameOwner(const QByteArray& frameName, QByteArray* owner) {
    FrameNameParts parts;
    if (!splitFrameName(frameName, &parts)) return false;
    if (owner) *owner = frameName.left(parts.ownerLength);
    return true;
}

// The owner must equal videoName byte for byte, so "clip_2_001_p1,0000000.png" has owner "clip_2"
// and is not a frame of "clip".
bool IsFrameOfVideo(const QByteArray& frameName, const QByteArray& videoName) {
    FrameNameParts parts;
    return splitFrameName(frameName, &parts) && parts.ownerLength == videoName.size() &&
           std::memcmp(frameName.constData(), videoName.constData(), size_t(videoName.size())) == 0;
}

// Falls back to the settings folder when the setting is blank or not an existing folder; all three
// subfolders end in a slash.
FrameFolders FoldersFor(const QString& framesPathSetting, const QString& settingsFolder) {
    const QString setting = Strings::TrimText(framesPathSetting);
    FrameFolders f;
    f.root = Paths::IncludeSlash(!setting.isEmpty() && QFileInfo(setting).isDir() ? setting : settingsFolder);
    f.framesPath = f.root + QStringLiteral("zr_frames/");
    f.snapshotsPath = f.root + QStringLiteral("zr_snapshots/");
    f.videomarksPath = f.root + QStringLiteral("zr_videomarks/");
    return f;
}

void ApplyFolders(AppContext& ctx, const FrameFolders& folders) {
    ctx.framesPath = folders.framesPath;
    ctx.snapshotsPath = folders.snapshotsPath;
    ctx.videomarksPath = folders.videomarksPath;
}

// Stops at the first folder that cannot be made; folders created before it stay, and ones that
// already exist count as made.
bool CreateFolders(const FrameFolders& folders, QString* error) {
    for (const QString& f : {folders.framesPath, folders.snapshotsPath, folders.videomarksPath}) {
        if (!QDir().mkpath(f)) {
            if (error) *error = QStringLiteral("Could not create folder: ") + f;
            return false;
        }
    }
    return true;
}

// True when the path lies under the frames folder in the bucket of its own file name: with frames
// "/f", "/f/cl/clip_001_p1,0000000.png" is inside bucket "cl".
bool IsFrameAutoVideoFrame(const QString& path, const QString& framesPath) {
    if (!path.contains(u'/')) {
        Messages::ShowInfo(QStringLiteral("no path entered in IsFrameAutoVideoFrame"));
        return false;
    }
    return path.startsWith(Paths::IncludeSlash(framesPath) + FrameBucket(fileNamePart(path)) + u'/');
}

// The cache folder sits beside the frames folder and keeps the frame's relative path: frames
// "/d/zr_frames" with "/d/zr_frames/cl/x.png" and width 160 gives
// "/d/zr_frames_cache_160/cl/x.png". An empty frames path or a frame outside it gives an empty
// string.
QString ThumbnailCachePath(const QString& framePath, const QString& framesPath, int width) {
    const QString frames = Paths::IncludeSlash(framesPath);
    if (framesPath.isEmpty() || !framePath.startsWith(frames)) return QString();
    const QString withoutSlash = frames.left(frames.size() - 1);
    const QString parent = withoutSlash.left(withoutSlash.lastIndexOf(u'/') + 1);
    return parent + QStringLiteral("zr_frames_cache_") + QString::number(width) + u'/' +
           framePath.mid(frames.size());
}

QStringList ListFramesOfVideo(const QString& framesPath, const QString& video) {
    return decodeAll(FrameIndex::Shared().FramesOfVideo(nativeFolder(framesPath), nativeVideoName(video)));
}

// Returns exactly what ListFramesOfVideo returns for the same arguments.
QStringList GetFramesOfVideo(const QString& framesPath, const QString& video) {
    return ListFramesOfVideo(framesPath, video);
}

int CountFramesOfVideo(const QString& framesPath, const QString& video) {
    return int(FrameIndex::Shared().CountFramesOfVideo(nativeFolder(framesPath), nativeVideoName(video)));
}

// The count adds the index's deletions to the loose frames removed from the root folder. The names
// are gathered first and unlinked only after closedir, so the directory is not changed while it is
// being read; only a successful unlink adds to the count.
int DeleteFramesOfVideo(const QString& framesPath, const QString& video) {
    const QByteArray root = nativeFolder(framesPath);
    const QByteArray name = nativeVideoName(video);
    int deleted = FrameIndex::Shared().DeleteFramesOfVideo(root, name);
    // Frames a generation run wrote but had not moved into the bucket yet.
    if (DIR* d = opendir(root.constData())) {
        QList<QByteArray> leftovers;
        while (const dirent* ent = readdir(d)) {
            // fromRawData makes no copy, so n is only good until the next readdir; root + n makes
            // the stored copy.
            const QByteArray n = QByteArray::fromRawData(ent->d_name, qsizetype(std::strlen(ent->d_name)));
            if (IsFrameOfVideo(n, name) && isRegularFile(dirfd(d), ent)) leftovers << root + n;
        }
        closedir(d);
        for (const QByteArray& p : leftovers)
            if (::unlink(p.constData()) == 0) ++deleted;
    }
    return deleted;
}

// Collects the regular *.png files of the root first, then moves each into its bucket and returns
// how many moved; a root that cannot be opened gives 0. A bucket that cannot be created, other
// than one that already exists, or a failed rename logs a warning and skips that file, and the
// index hears only of moves that succeeded.
int ArrangeFrameFiles(const QString& framesPath) {
    const QByteArray root = nativeFolder(framesPath);
    QList<QByteArray> names;
    if (DIR* d = opendir(root.constData())) {
        while (const dirent* ent = readdir(d))
            if (endsWithPngNoCase(ent->d_name) && isRegularFile(dirfd(d), ent))
                names << QByteArray(ent->d_name);
        closedir(d);
    }
    int moved = 0;
    for (const QByteArray& name : std::as_const(names)) {
        const QByteArray bucket = root + FrameBucketNative(name) + '/';
        if (::mkdir(bucket.constData(), 0755) != 0 && errno != EEXIST) {
            qCWarning(lcFrameIndex) << "cannot create bucket" << QFile::decodeName(bucket) << strerror(errno);
            continue;
        }
        // rename() replaces a file of the same name in the bucket in one step.
        if (::rename((root + name).constData(), (bucket + name).constData()) != 0) {
            qCWarning(lcFrameIndex) << "cannot move frame" << QFile::decodeName(root + name)
                                    << strerror(errno);
            continue;
        }
        FrameIndex::Shared().NoteFrameMoved(root + name, bucket + name);
        ++moved;
    }
    return moved;
}

namespace {

// The numbers of a frame name for sorting, read without copies; false when the name is not a
// frame name or a number has more digits than fit (those are sorted by SortByFrameIndex).
struct FrameNumbers {
    quint64 index = 0, seconds = 0, fraction = 0;
};
// The range must hold digits only, as locateFrameName ensures. Leading zeros are skipped, and more
// than 18 significant digits fails, which keeps the value below 10^18 and inside quint64.
bool readNumber(const char* s, qsizetype from, qsizetype to, quint64* out) {
    while (from < to && s[from] == '0')
        ++from;
    if (to - from > 18) return false;
    quint64 v = 0;
    for (qsizetype i = from; i < to; ++i)
        v = v * 10 + quint64(s[i] - '0');
    *out = v;
    return true;
}
// Reads the file part in place after the last "/"; a path without one is read whole.
bool frameNumbers(const QByteArray& path, FrameNumbers* n) {
    const qsizetype slash = path.lastIndexOf('/');
    const char* s = path.constData() + slash + 1;
    FrameNameSpans sp;
    return locateFrameName(s, path.size() - slash - 1, &sp) && readNumber(s, sp.indexStart, sp.indexEnd, &n->index) &&
           readNumber(s, sp.secondsStart, sp.secondsEnd, &n->seconds) &&
           readNumber(s, sp.fractionStart, sp.fractionEnd, &n->fraction);
}

} // namespace

// Asks the index for each video's frames, passing cancel through. When every name of a video
// parses into numbers, they are stably sorted by index, seconds and fraction, then path bytes;
// otherwise that video's list falls back to SortByFrameIndex. Keys point into native, which stays
// unchanged while they are used, and the key vector is reused for each video.
QList<QStringList> ListFramesOfVideosSorted(const QString& framesPath, const QStringList& videos,
                                            const std::atomic_bool* cancel) {
    QList<QByteArray> names;
    names.reserve(videos.size());
    for (const QString& v : videos)
        names << nativeVideoName(v);
    const QList<QList<QByteArray>> native = FrameIndex::Shared().FramesOfVideos(nativeFolder(framesPath), names, cancel);
    QList<QStringList> out(native.size());
    struct Key {
        FrameNumbers n;
        const QByteArray* path;
    };
    std::vector<Key> keys;
    for (qsizetype v = 0; v < native.size(); ++v) {
        const QList<QByteArray>& paths = native[v];
        keys.clear();
        bool plain = true;
        for (const QByteArray& p : paths) {
            Key k{{}, &p};
            plain = plain && frameNumbers(p, &k.n);
            keys.push_back(k);
        }
        QStringList& list = out[v];
        list.reserve(paths.size());
        if (!plain) { // a name the quick reading cannot order: the general sort
            for (const QByteArray& p : paths)
                list << QFile::decodeName(p);
            SortByFrameIndex(list);
            continue;
        }
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.n.index != b.n.index) return a.n.index < b.n.index;
            if (a.n.seconds != b.n.seconds) return a.n.seconds < b.n.seconds;
            if (a.n.fraction != b.n.fraction) return a.n.fraction < b.n.fraction;
            return *a.path < *b.path;
        });
        for (const Key& k : keys)
            list << QFile::decodeName(*k.path);
    }
    return out;
}

// Frame names come first, ordered by index and seconds as numbers of any length, then by fraction
// bytewise, which matches numeric order because it always has seven digits, then by full path.
// Other names follow, ordered by path; the sort is stable.
void SortByFrameIndex(QStringList& framePaths) {
    struct Key {
        FrameNameParts parts;
        bool valid = false;
        QString path;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(framePaths.size()));
    for (const QString& p : std::as_const(framePaths)) {
        Key k;
        k.path = p;
        k.valid = splitFrameName(QFile::encodeName(fileNamePart(p)), &k.parts);
        keys.push_back(std::move(k));
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.valid != b.valid) return a.valid;
        if (a.valid) {
            if (int c = compareDigits(a.parts.index, b.parts.index)) return c < 0;
            if (int c = compareDigits(a.parts.seconds, b.parts.seconds)) return c < 0;
            if (a.parts.fraction != b.parts.fraction) return a.parts.fraction < b.parts.fraction;
        }
        return a.path < b.path;
    });
    for (qsizetype i = 0; i < framePaths.size(); ++i)
        framePaths[i] = keys[size_t(i)].path;
}

// text may be a path or a list line: its file part is reduced to the second field when it holds
// separators. Returns the first record with a matching type and exactly equal FileName, or -1.
int FindSnapshotRecord(const SnapshotList& list, const QString& text, const QString& types) {
    const QString name = ListLineFileName(fileNamePart(text));
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && types.contains(list[i]->SnapshotType) && list[i]->FileName == name) return int(i);
    return -1;
}

// User frames are the record types F, S and X; video marks are type M.
int FindUserFrame(const SnapshotList& list, const QString& text) {
    return FindSnapshotRecord(list, text, QStringLiteral("FSX"));
}

int FindVideoMark(const SnapshotList& list, const QString& text) {
    return FindSnapshotRecord(list, text, QStringLiteral("M"));
}

// Unlike FindUserFrame, counts every matching record instead of stopping at the first.
int CountUserFrames(const SnapshotList& list, const QString& text) {
    const QString name = ListLineFileName(fileNamePart(text));
    int n = 0;
    for (const auto& rec : list)
        if (rec && QStringLiteral("FSX").contains(rec->SnapshotType) && rec->FileName == name) ++n;
    return n;
}

// -1 is shown as a message; any other bad index or null record gives an empty string. The folder
// is joined without a separator, so it needs a trailing slash.
QString GetSnapShotFullFilename(const SnapshotList& list, int index, const QString& snapshotsPath,
                                const QString& videomarksPath) {
    if (index == -1) {
        Messages::ShowInfo(QStringLiteral("idx=-1 in GetSnapShotFullFilename"));
        return QString();
    }
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)]) return QString();
    const TSnapshotsRecord& rec = *list[size_t(index)];
    return (rec.SnapshotType == u'M' ? videomarksPath : snapshotsPath) + rec.FileName;
}

QString FullFileNameOfUserFrame(const SnapshotList& list, const QString& text, const QString& snapshotsPath,
                                const QString& videomarksPath) {
    return GetSnapShotFullFilename(list, FindUserFrame(list, text), snapshotsPath, videomarksPath);
}

QString FullFileNameOfVideoMark(const SnapshotList& list, const QString& text, const QString& snapshotsPath,
                                const QString& videomarksPath) {
    return GetSnapShotFullFilename(list, FindVideoMark(list, text), snapshotsPath, videomarksPath);
}

QStringList BuildUserFrameLines(const SnapshotList& list, const QString& prefix, const QString& searchText,
                                bool shortForm) {
    return buildLines(list, QStringLiteral("FSX"), prefix, searchText, shortForm);
}

QStringList BuildVideoMarkLines(const SnapshotList& list, const QString& prefix, const QString& searchText,
                                bool shortForm) {
    return buildLines(list, QStringLiteral("M"), prefix, searchText, shortForm);
}

// A line without a separator is taken as the name itself; otherwise the second field is returned.
QString ListLineFileName(const QString& line) {
    if (!line.contains(kLineSeparator)) return line;
    return line.split(kLineSeparator).value(1);
}

// Takes the first field up to its first blank, so for the short line "X~ note --- clip.png" only
// "X~" is kept; a line without a separator gives an empty string.
QString ListLinePosition(const QString& line) {
    if (!line.contains(kLineSeparator)) return QString();
    const QString first = line.split(kLineSeparator).value(0).trimmed();
    const qsizetype blank = first.indexOf(u' ');
    return blank < 0 ? first : first.left(blank);
}

// An index of -1 lets hint look the frame up by name.
QString UserFrameHint(const SnapshotList& list, const QString& text, int index) {
    return hint(list, text, index, false);
}

QString VideoMarkHint(const SnapshotList& list, const QString& text, int index) {
    return hint(list, text, index, true);
}

} // namespace FrameFiles
