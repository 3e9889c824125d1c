#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>

#include "library/Library.h"

// The two frame searches of the "Find Frames" tab without widgets: "My snapshots" over the
// user-frame records and "Videostrip (Automatic) frames" over the frame index, each a random
// draw without replacement. They run on any thread over a copy of the records (UserFrameTable)
// made on the window thread, and stop early when their cancel flag is set.
namespace FrameSearch {

// A seeded generator: the same seed gives the same draws on every machine (the CLI's --seed).
class SeededRandom {
public:
    explicit SeededRandom(quint64 seed);
    // A seed from the system's random source.
    static quint64 NewSeed();
    quint64 next();
    // Uniform in 0 .. n - 1 (n > 0), without modulo bias.
    qsizetype below(qsizetype n);

private:
    quint64 state_;
};

// The numbers 0 .. n - 1 in a random order, one at a time: a Fisher-Yates shuffle taken one
// step at a time that stores only the slots it touched, so each step costs O(1) however large n.
class ShuffledIndexes {
public:
    ShuffledIndexes(qsizetype n, SeededRandom& random) : remaining_(n), random_(random) {}
    bool atEnd() const { return remaining_ <= 0; }
    qsizetype next();

private:
    qsizetype remaining_;
    SeededRandom& random_;
    QHash<qsizetype, qsizetype> moved_; // slot j holds moved_.value(j, j)
};

// Draws candidates 0 .. candidates - 1 in a random order without replacement (a Fisher-Yates
// shuffle taken one step at a time, so a draw costs O(1) whatever the number of candidates).
// take(i) says whether candidate i was taken (shown); the draw stops once more than count were
// taken, when every candidate was drawn, or when cancel is set.
void DrawWithoutReplacement(qsizetype candidates, int count, SeededRandom& random,
                            const std::function<bool(qsizetype)>& take,
                            const std::atomic_bool* cancel = nullptr);

// What a worker needs of the user-frame records, copied on the window thread (the texts are
// shared, not copied). Indexes are those of Library::snapshotsAr().
class UserFrameTable {
public:
    struct Entry {
        QChar type;
        QString fileName; // empty: a deleted record
        QString comments;
    };
    UserFrameTable() = default;
    explicit UserFrameTable(const Library::SnapshotList& records);

    const std::vector<Entry>& entries() const { return entries_; }
    // The first record of type F, S or X with exactly this file name (no folder); -1 when none.
    int findUserFrame(const QString& fileName) const;
    // The frame hint: the record's comment, the position "hh:mm:ss" from the frame's name and
    // the record's file name, one a line, empty parts left out; for index -1 the position line
    // and the frame's file name. The same text as FrameFiles::UserFrameHint.
    QString hint(const QString& framePath, int index) const;

private:
    std::vector<Entry> entries_;
    QHash<QString, int> userFrameByName_;
};

// Which texts of a record "My snapshots" looks in.
enum class Mode { FilenameAndComments, Filename, Comments };
// "filename+comments", "filename", "comments" (the mode box's items and the CLI's --mode).
bool ParseMode(const QString& text, Mode* mode);
QString ModeText(Mode mode);

struct Found {
    QString path;
    int snapshotIdx = -1;
    QString hint;
};

struct Result {
    QList<Found> frames; // in the order drawn, at most count + 1
    qsizetype candidates = 0;
    bool cancelled = false;
};

// "Show Frames" of the "Frames" page: rows taken at random (randomize) or in order, each adding
// all its frames, until more than 100 frames were collected (checked after each row).
QList<Found> CollectFramesPage(const QStringList& videoNames, bool randomize,
                               const std::function<QStringList(const QString&)>& framesOf,
                               const UserFrameTable& records, quint64 seed,
                               const std::atomic_bool* cancel = nullptr);
constexpr int kFramesPageLimit = 100;

// The rows the "Videos" page shows: at most max of rowCount, at random or the first ones.
QList<int> PickRows(int rowCount, int max, bool randomize, quint64 seed);

// The count box's range.
constexpr int kMinCount = 10;
constexpr int kMaxCount = 200;

// "My snapshots": the records (all types) whose file name and/or comment contains the text
// (ASCII letters folded; an empty text takes every record), drawn at random; a drawn record
// whose picture is missing (or whose name lacks ".png") is passed over.
Result SearchSnapshots(const UserFrameTable& records, const QString& snapshotsPath,
                       const QString& videomarksPath, const QString& text, Mode mode, int count, quint64 seed,
                       const std::atomic_bool* cancel = nullptr);

// "Videostrip (Automatic) frames": the generated frames whose file name passes the text as an
// include mask under the scanner's rules (no "*": contained anywhere; empty: every frame),
// drawn at random from the frame index; a drawn frame that no longer exists is passed over.
Result SearchVideostrip(const UserFrameTable& records, const QString& framesPath, const QString& mask,
                        int count, quint64 seed, const std::atomic_bool* cancel = nullptr);

} // namespace FrameSearch
