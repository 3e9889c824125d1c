// One tag applied to (and removed from) 10,000 selected videos through a real database file:
// the keywords of each video computed and written in one transaction. Goal: at most 0.5 s.
// Also the HTML export of the 100,000-row synthetic library built in memory and written
// (the side-by-side figure against sqlite3 is bench/export-html/run.sh).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "SyntheticLibrary.h"
#include "browse/HtmlExport.h"
#include "browse/LibraryRows.h"
#include "browse/VideoTags.h"

namespace {

// A checksum of the stored form: 16 characters of size, " - ", 2,000 hexadecimal digits.
QByteArray checksumFor(int i) {
    // The seed is derived from i, so each video gets its own digit sequence and therefore a
    // distinct checksum.
    QByteArray digits;
    digits.reserve(2000);
    quint32 x = quint32(i) * 2654435761u + 1u;
    while (digits.size() < 2000) {
        // Each linear-congruential step adds 8 upper-case hex digits, zero-padded. 250 steps fill
        // the 2000 digits exactly.
        x = x * 1664525u + 1013904223u;
        digits += QByteArray::number(x, 16).rightJustified(8, '0').toUpper();
    }
    // The index is right-justified to 16 characters, so i = 7 becomes 15 spaces then "7". The
    // result is always 16 + 3 + 2000 = 2019 bytes.
    return QByteArray::number(i).rightJustified(16, ' ') + " - " + digits.left(2000);
}

// Members are destroyed in reverse order. The database and library therefore go before dir, which
// is declared first and removes the folder.
struct TagWorld {
    QTemporaryDir dir;
    std::unique_ptr<LibraryDatabase> db;
    Library library;
    QList<TVideoFile*> files;

    explicit TagWorld(int videos) {
        const QString path = dir.filePath("Lumivault.db");
        LibraryDatabase::CreateIfMissing(path);
        db = std::make_unique<LibraryDatabase>(path);
        db->Open();
        // All inserts share one transaction, so filling 10,000 rows costs one commit.
        db->connection().transaction();
        QSqlQuery q(db->connection());
        q.prepare("INSERT INTO video_details (CheckSum, Title, keywords) VALUES (?, ?, ?)");
        for (int i = 0; i < videos; ++i) {
            const QByteArray sum = checksumFor(i);
            // Videos with i % 3 nonzero start with two keywords; videos 0, 3, 6 and so on start
            // with none.
            const QString keywords = i % 3 ? QStringLiteral("family\r\nsummer") : QString();
            q.bindValue(0, QString::fromLatin1(sum));
            q.bindValue(1, QString::number(i));
            q.bindValue(2, keywords);
            q.exec();
            auto entry = std::make_unique<TVideoEntry>();
            entry->VideoChecksumId = sum;
            entry->Keywords = keywords;
            library.AddVideoEntry(std::move(entry));
            // The file carries the same checksum bytes as its entry and its database row.
            files << library.AddVideoFile(QStringLiteral("v%1.mp4").arg(i), "/videos/", 1000 + i, 45000.5, sum, i + 1);
        }
        db->connection().commit();
        library.MatchFilesToVideos(*db);
    }
};

void TagTenThousand(benchmark::State& state) {
    TagWorld world(int(state.range(0)));
    // Each iteration alternately adds and removes "holiday", so every pass changes every video.
    // Adding it twice in a row would change nothing and trip the check below.
    bool add = true;
    for (auto _ : state) {
        VideoTags::ChangeReport report;
        VideoTags::ApplyChange(*world.db, world.files, add ? QStringList{"holiday"} : QStringList{},
                               add ? QStringList{} : QStringList{"holiday"}, &report);
        if (report.changed.size() != world.files.size()) state.SkipWithError("not every video changed");
        add = !add;
    }
}
// The argument 10,000 arrives as state.range(0). Each benchmark runs for at least 2 s.
BENCHMARK(TagTenThousand)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ExportHundredThousand(benchmark::State& state) {
    // The 100,000-row library is built once per process and kept across runs, so building it is
    // not timed.
    static Library* library = [] {
        auto* lib = new Library;
        SyntheticLibrary::Build(*lib, 100'000);
        return lib;
    }();
    LibraryRows rows;
    rows.refilter(*library, {QString(), false, QDate(2000, 1, 1), QDate::currentDate()});
    QTemporaryDir dir;
    const QString path = dir.filePath("export.html");
    qint64 bytes = 0;
    for (auto _ : state) {
        HtmlExport::Write(rows.rows(), path);
        // Only the size of the last written file is kept, and it is reported in MB of 1e6 bytes.
        bytes = QFileInfo(path).size();
    }
    state.counters["rows"] = rows.count();
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(ExportHundredThousand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
