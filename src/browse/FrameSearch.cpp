/*
 * Draws reproducible random samples of frames for the searches. SeededRandom yields a splitmix64
 * sequence; ShuffledIndexes turns it into a lazy permutation of 0..n-1; DrawWithoutReplacement
 * walks that permutation, offering each index to a callback that may reject it. SearchSnapshots
 * draws from the user-frame records held in a UserFrameTable, and SearchVideostrip draws from the
 * frames that the shared FrameIndex selects. Given the same seed and the same inputs, every
 * function here picks the same items.
 */
#include "browse/FrameSearch.h"

#include <algorithm>
#include <limits>
#include <random>

#include <sys/stat.h>

#include <QFile>

#include "library/FrameFiles.h"
#include "library/FrameIndex.h"
#include "scan/FolderScanner.h"
#include "util/Paths.h"

namespace FrameSearch {

SeededRandom::SeededRandom(quint64 seed) : state_(seed) {}

quint64 SeededRandom::NewSeed() {
    std::random_device device;
    // Two draws, the first moved into the upper 32 bits, make one 64-bit seed.
    return (quint64(device()) << 32) ^ quint64(device());
}

quint64 SeededRandom::next() {
    // splitmix64: small, fast, and the same sequence everywhere.
    quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

qsizetype SeededRandom::below(qsizetype n) {
    // n of 0 or 1 always gives 0 without drawing a value.
    if (n <= 1) return 0;
    const quint64 range = quint64(n);
    // Rejection sampling: limit is the largest multiple of range that is no larger than the
    // maximum, and values at or above it are drawn again so that v % range stays uniform. For n =
    // 3, the maximum (2^64 - 1) is itself divisible by 3, so only that single value is rejected.
    const quint64 limit = std::numeric_limits<quint64>::max() - std::numeric_limits<quint64>::max() % range;
    quint64 v;
    do {
        v = next();
    } while (v >= limit);
    return qsizetype(v % range);
}

// Lazy Fisher-Yates: moved_ holds only the slots whose value was swapped, and any other slot j
// holds j. A random slot among the remaining ones is taken, and the last remaining value is moved
// into it. Example with 3: pick slot 0, which returns 0 and stores moved_[0] = 2; a second pick of
// slot 0 returns 2. When j is the last slot, the remove undoes the insert. Gives -1 once
// exhausted.
qsizetype ShuffledIndexes::next() {
    if (remaining_ <= 0) return -1;
    const qsizetype j = random_.below(remaining_);
    const qsizetype pick = moved_.value(j, j);
    --remaining_;
    moved_.insert(j, moved_.value(remaining_, remaining_));
    moved_.remove(remaining_);
    return pick;
}

void DrawWithoutReplacement(qsizetype candidates, int count, SeededRandom& random,
                            const std::function<bool(qsizetype)>& take, const std::atomic_bool* cancel) {
    // A rejected index is used up without being counted, so a missing file is replaced by the next
    // draw. The cancel flag is checked before each draw.
    ShuffledIndexes order(candidates, random);
    for (int taken = 0; !order.atEnd() && taken <= count;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
        if (take(order.next())) ++taken;
    }
}

QList<Found> CollectFramesPage(const QStringList& videoNames, bool randomize,
                               const std::function<QStringList(const QString&)>& framesOf,
                               const UserFrameTable& records, quint64 seed, const std::atomic_bool* cancel) {
    QList<Found> out;
    SeededRandom random(seed);
    ShuffledIndexes shuffled(videoNames.size(), random);
    // The page limit is checked only between videos, so all the frames of a video are added
    // together.
    for (qsizetype row = 0; row < videoNames.size() && out.size() <= kFramesPageLimit; ++row) {
        // A cancelled collection returns nothing rather than a partial page.
        if (cancel && cancel->load(std::memory_order_relaxed)) return {};
        const QString& name = videoNames[randomize ? shuffled.next() : row];
        for (const QString& path : framesOf(name)) {
            const int index = records.findUserFrame(Library::FileNamePart(path));
            out << Found{path, index, records.hint(path, index)};
        }
    }
    return out;
}

QList<int> PickRows(int rowCount, int max, bool randomize, quint64 seed) {
    QList<int> rows;
    SeededRandom random(seed);
    ShuffledIndexes shuffled(rowCount, random);
    // Without randomize these are the first rows; with it, distinct rows in seeded order.
    for (int i = 0; i < rowCount && rows.size() < max; ++i)
        rows << (randomize ? int(shuffled.next()) : i);
    return rows;
}

UserFrameTable::UserFrameTable(const Library::SnapshotList& records) {
    entries_.reserve(records.size());
    for (const auto& rec : records) {
        Entry e;
        // A null record still takes a slot with an empty entry, so entry indexes match the
        // positions in the library's list.
        if (rec) e = Entry{rec->SnapshotType, rec->FileName, rec->Comments};
        entries_.push_back(std::move(e));
    }
    // Filled backwards: insert() keeps the last one given, the look-up wants the first.
    for (int i = int(entries_.size()) - 1; i >= 0; --i) {
        const Entry& e = entries_[size_t(i)];
        // Only 'F', 'S' and 'X' records are found by name; video marks ('M') and deleted records
        // are not.
        if (!e.fileName.isEmpty() && (e.type == u'F' || e.type == u'S' || e.type == u'X'))
            userFrameByName_.insert(e.fileName, i);
    }
}

int UserFrameTable::findUserFrame(const QString& fileName) const {
    return userFrameByName_.value(fileName, -1);
}

// Builds the lines: the comment, then the frame position, then the record's file name, each left
// out when empty. An index outside the table gives the position and the frame's own name.
QString UserFrameTable::hint(const QString& framePath, int index) const {
    const QString name = Library::FileNamePart(framePath);
    const QString hms = FrameFiles::FramePositionHms(name);
    if (index < 0 || index >= int(entries_.size())) return hms + u'\n' + name;
    const Entry& rec = entries_[size_t(index)];
    QString out = rec.comments;
    if (!hms.isEmpty()) {
        if (!out.isEmpty()) out += u'\n';
        out += hms;
    }
    if (!out.isEmpty()) out += u'\n';
    return out + Library::FileNamePart(rec.fileName);
}

// Matching is exact and case-sensitive; on an unknown text, *mode is left untouched.
bool ParseMode(const QString& text, Mode* mode) {
    static const struct {
        const char* text;
        Mode mode;
    } kModes[] = {{"filename+comments", Mode::FilenameAndComments},
                  {"filename", Mode::Filename},
                  {"comments", Mode::Comments}};
    for (const auto& m : kModes) {
        if (text == QLatin1String(m.text)) {
            *mode = m.mode;
            return true;
        }
    }
    return false;
}

QString ModeText(Mode mode) {
    switch (mode) {
    case Mode::Filename:
        return QStringLiteral("filename");
    case Mode::Comments:
        return QStringLiteral("comments");
    case Mode::FilenameAndComments:
        break;
    }
    // Gives the same texts that ParseMode accepts, so the two round-trip.
    return QStringLiteral("filename+comments");
}

namespace {

bool isPicture(const QString& path) {
    return path.contains(QLatin1String(".png"));
}

} // namespace

Result SearchSnapshots(const UserFrameTable& records, const QString& snapshotsPath,
                       const QString& videomarksPath, const QString& text, Mode mode, int count, quint64 seed,
                       const std::atomic_bool* cancel) {
    Result result;
    // An empty query keeps every record with a file name; otherwise the mode decides whether
    // names, comments or both are searched.
    const QString query = Library::FoldName(text);
    std::vector<int> candidates;
    const auto& entries = records.entries();
    for (int i = 0; i < int(entries.size()); ++i) {
        const UserFrameTable::Entry& e = entries[size_t(i)];
        if (e.fileName.isEmpty()) continue; // deleted
        if (!query.isEmpty()) {
            const bool inName = mode != Mode::Comments && Library::FoldName(e.fileName).contains(query);
            const bool inComment = mode != Mode::Filename && Library::FoldName(e.comments).contains(query);
            if (!inName && !inComment) continue;
        }
        candidates.push_back(i);
    }
    // Counts every matching record, including those whose file later turns out to be missing.
    result.candidates = qsizetype(candidates.size());
    SeededRandom random(seed);
    DrawWithoutReplacement(
        result.candidates, count, random,
        [&](qsizetype k) {
            const int index = candidates[size_t(k)];
            const UserFrameTable::Entry& e = entries[size_t(index)];
            // Joined by plain concatenation, so each folder text must end with its separator.
            const QString path = (e.type == u'M' ? videomarksPath : snapshotsPath) + e.fileName;
            if (!isPicture(path) || Paths::RegularFileSize(path) < 0) return false;
            result.frames << Found{path, index, records.hint(path, index)};
            return true;
        },
        cancel);
    // Reported as cancelled whenever the flag is set at the end, even if the draw had already
    // finished.
    result.cancelled = cancel && cancel->load();
    return result;
}

namespace {

char lowerAscii(char c) {
    // Only ASCII is folded; UTF-8 bytes of other letters are compared unchanged.
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Whether text contains word (already lower-cased), ASCII letters folded.
bool containsFolded(QByteArrayView text, const QByteArray& word) {
    const qsizetype n = word.size();
    if (n == 0) return true;
    const char first = word[0];
    // A plain byte scan: each position whose first byte matches is checked against the whole word.
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (lowerAscii(text[i]) != first) continue;
        qsizetype k = 1;
        while (k < n && lowerAscii(text[i + k]) == word[k])
            ++k;
        if (k == n) return true;
    }
    return false;
}

// A mask the scanner reads as "contained anywhere": no "*", "?", "[" or "]".
bool isPlainWord(const QString& mask) {
    for (QChar c : mask)
        if (c == u'*' || c == u'?' || c == u'[' || c == u']') return false;
    return true;
}

} // namespace

Result SearchVideostrip(const UserFrameTable& records, const QString& framesPath, const QString& mask,
                        int count, quint64 seed, const std::atomic_bool* cancel) {
    Result result;
    FrameIndex::FrameMatch match;
    const MaskSet masks(QStringList{mask}, QStringList());
    // The word is folded once here; containsFolded folds only the text it searches.
    const QByteArray word = Library::FoldName(mask).toUtf8();
    // The video's name is the start of each of its frames' names: a plain word found in it is
    // found in all of them, and otherwise only the part of a name past its start can hold it.
    // A frame's own part ("_" + digits + "_p" + digits + "," + digits + ".png") starts with "_"
    // and holds only these characters: a word without "_" that has another character can lie
    // neither in it nor across its start, so only the video's name decides (and the names,
    // scattered in memory, are not read at all).
    const bool ownPartCanMatch = word.contains('_') || std::all_of(word.begin(), word.end(), [](char c) {
                                     return QByteArrayView("0123456789p,.ng").contains(c);
                                 });
    // Cache keyed on the owner buffer's address. While consecutive calls pass the same owner, it
    // is searched only once per video.
    const char* lastOwner = nullptr;
    bool ownerHasWord = false;
    if (mask.isEmpty()) {
        // every frame
    } else if (isPlainWord(mask)) {
        match = [&](QByteArrayView owner, QByteArrayView name) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return false;
            if (owner.data() != lastOwner) {
                lastOwner = owner.data();
                ownerHasWord = containsFolded(owner, word);
            }
            if (ownerHasWord) return true;
            if (!ownPartCanMatch) return false;
            // Starts word.size() - 1 bytes before the end of the owner, so matches that straddle
            // the start of the frame's own part are found. Matches wholly inside the owner were
            // already ruled out. Example: owner of 10 bytes and a word of 3 start the search at
            // byte 8; min keeps a shorter name in range.
            const qsizetype from = std::max<qsizetype>(0, owner.size() - word.size() + 1);
            return containsFolded(name.sliced(std::min(from, name.size())), word);
        };
    } else {
        // Wildcard masks are tested on the whole frame name; fromRawData wraps the bytes without
        // copying them.
        match = [&masks, cancel](QByteArrayView, QByteArrayView name) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return false;
            return masks.accepts(QByteArray::fromRawData(name.data(), name.size()));
        };
    }
    // The callback receives the number of selected frames and an accessor for their paths, and the
    // draw runs inside it with a fresh generator seeded the same way as in SearchSnapshots.
    FrameIndex::Shared().SelectFrames(
        QFile::encodeName(framesPath), match, [&](qsizetype total, const FrameIndex::FramePathAt& pathAt) {
            result.candidates = total;
            SeededRandom random(seed);
            DrawWithoutReplacement(
                total, count, random,
                [&](qsizetype k) {
                    const QByteArray native = pathAt(k);
                    struct stat st;
                    // A frame is rejected when its path lacks ".png" or stat fails or finds no
                    // regular file, and another is drawn.
                    if (!native.contains(".png") || ::stat(native.constData(), &st) != 0 ||
                        !S_ISREG(st.st_mode))
                        return false;
                    const QString path = QFile::decodeName(native);
                    const int index = records.findUserFrame(Library::FileNamePart(path));
                    result.frames << Found{path, index, records.hint(path, index)};
                    return true;
                },
                cancel);
        });
    result.cancelled = cancel && cancel->load();
    return result;
}

} // namespace FrameSearch
