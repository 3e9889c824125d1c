/*
 * Fills a Library with count generated video entries and their files, all drawn from a Mersenne
 * Twister seeded with seed, so the same seed gives the same titles, ratings, sizes, dimensions,
 * tags and URLs on every run; only the modification dates move, because they count back from the
 * current time. Each entry is added before its file, and both carry the same checksum.
 * MatchFilesToVideos then links the files to the entries. Equal folder texts are reduced to one
 * stored QString, which every file in that folder shares.
 */
#pragma once

#include <memory>
#include <random>

#include <QHash>
#include <QStringList>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "util/Formats.h"

// A synthetic library for the benchmarks: files with names built from common words, spread
// over a few hundred folders, a third with keywords and performers, a fifth with a URL.
namespace SyntheticLibrary {

inline void Build(Library& library, int count, unsigned seed = 42) {
    static const QStringList words = {"holiday", "beach", "car",      "old",     "red",      "blue",
                                      "family",  "party", "wedding",  "concert", "garden",   "dog",
                                      "cat",     "snow",  "summer",   "winter",  "city",     "night",
                                      "sunset",  "river", "mountain", "train",   "birthday", "school",
                                      "game",    "music", "travel",   "museum",  "market",   "bridge"};
    std::mt19937 rng(seed);
    // pick(n) yields rng() modulo n, a value from 0 to n - 1, so n must be positive.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const double today = Formats::DateTimeToDays(QDateTime::currentDateTime());
    // Maps each folder text to its first copy, so a later file with an equal path takes that
    // stored QString (sharing its data) instead of keeping its own.
    QHash<QString, QString> folders; // the files of one folder share its text, as when loaded
    for (int i = 0; i < count; ++i) {
        // Two random words plus the index keep every name unique; i % 3 is zero for 0, 3, 6 ...,
        // so a third of the files get the upper-case .AVI.
        const QString name = words[pick(words.size())] + u' ' + words[pick(words.size())] + u' ' +
                             QString::number(i) + (i % 3 ? QStringLiteral(".mp4") : QStringLiteral(".AVI"));
        // A word folder with a number below 300 allows at most 30 × 300 = 9,000 distinct folders.
        QString path = QStringLiteral("/media/user/Videos/") + words[pick(words.size())] + u'/' +
                       QString::number(pick(300)) + u'/';
        if (const auto it = folders.constFind(path); it != folders.constEnd())
            path = *it;
        else
            folders.insert(path, path);
        const QByteArray checksum = "ck" + QByteArray::number(i);
        auto entry = std::make_unique<TVideoEntry>();
        entry->VideoChecksumId = checksum;
        entry->Title = name;
        entry->Rating = pick(6);
        entry->Starred = pick(10) == 0;
        // A quarter get width 0; the rest get 640, 960, 1280 or 1600, and height follows at 16:9,
        // e.g. 1280 gives 720.
        entry->VideoWidth = pick(4) == 0 ? 0 : 640 + pick(4) * 320;
        entry->VideoHeight = entry->VideoWidth * 9 / 16;
        entry->VideoLength_hhmmss = Formats::SecondsToHms(pick(4 * 3600));
        // One entry in three gets two keywords and one performer; the others leave both empty.
        if (pick(3) == 0) {
            entry->Keywords = words[pick(words.size())] + QStringLiteral(", ") + words[pick(words.size())];
            entry->Performers = words[pick(words.size())];
        }
        if (pick(5) == 0) entry->Url = QStringLiteral("https://example.org/v/") + QString::number(i);
        library.AddVideoEntry(std::move(entry));
        // Size is rng() × 1000 plus 0 to 999, up to about 4.3e12 bytes; the date is today minus up
        // to five years of days minus a fraction below one day.
        library.AddVideoFile(name, path, qint64(rng()) * 1000 + pick(1000),
                             today - pick(5 * 365) - pick(86400) / 86400.0, checksum);
    }
    // MatchFilesToVideos takes a LibraryDatabase; this one exists only for that call and goes when
    // Build returns.
    LibraryDatabase unused(QStringLiteral(":memory:"), QStringLiteral("synthetic-unused"));
    library.MatchFilesToVideos(unused);
}

} // namespace SyntheticLibrary
