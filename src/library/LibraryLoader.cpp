#include "library/LibraryLoader.h"

#include <thread>
#include <vector>

#include <sqlite3.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "util/Formats.h"

namespace LibraryLoader {

namespace {

struct Fix {
    qint64 id;
    qint64 size;
    double date;
};

// Walks the rows of a statement straight through SQLite's C interface on the connection's
// own handle: the load reads a few hundred megabytes of text, and going through QVariant and
// UTF-16 copies would cost several times what reading the rows costs.
class RowReader {
public:
    RowReader(LibraryDatabase& db, const char* sql, QString* error) {
        const QVariant handle = db.connection().driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
            !(db_ = *static_cast<sqlite3* const*>(handle.data()))) {
            *error = QStringLiteral("the library database is not open");
            return;
        }
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db_));
            stmt_ = nullptr;
        }
    }
    ~RowReader() { sqlite3_finalize(stmt_); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    bool valid() const { return stmt_ != nullptr; }
    // Steps to the next row; false at the end or on an error (see failed()).
    bool next() {
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }
    bool failed(QString* error) const {
        if (rc_ == SQLITE_DONE) return false;
        *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return true;
    }
    QString text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i)) : QString();
    }
    // The bytes of a text column as they are stored (UTF-8; a checksum is ASCII).
    QByteArrayView bytes(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? QByteArrayView(p, sqlite3_column_bytes(stmt_, i)) : QByteArrayView();
    }
    qint64 int64(int i) const { return sqlite3_column_int64(stmt_, i); }
    double real(int i) const { return sqlite3_column_double(stmt_, i); }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_DONE;
};

// Equal texts share one buffer (folders repeat for every file in them); a text is decoded
// only the first time its bytes are seen.
class TextPool {
public:
    QString intern(QByteArrayView bytes) {
        if (bytes.data() == nullptr) return QString();
        const auto it = pool_.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it != pool_.constEnd()) return *it;
        const QString text = QString::fromUtf8(bytes);
        pool_.insert(bytes.toByteArray(), text);
        return text;
    }

private:
    QHash<QByteArray, QString> pool_;
};

// Reads the file rows; the sizes and dates to fix from the disk go into *fixes, written only
// once the whole load has read what it needs (writeFixes).
bool loadVideoFiles(LibraryDatabase& db, Library& lib, LibraryLoadReport& report, std::vector<Fix>& fixes) {
    RowReader r(
        db,
        "SELECT ID, Filename, Path, Size, File_Modified, CheckSum, Processed FROM video_files ORDER BY ID",
        &report.error);
    if (!r.valid()) return false;
    TextPool folders;
    while (r.next()) {
        const qint64 id = r.int64(0);
        const QString fileName = r.text(1);
        const qint64 size = r.int64(3);
        const double date = r.real(4);
        TVideoFile* file = lib.AddVideoFile(fileName, folders.intern(r.bytes(2)), size, date,
                                            lib.InternChecksum(r.bytes(5)), id);
        if (r.int64(6) != 0) lib.AppendProcessedNameUnsorted(fileName);

        if (size == 0 || std::abs(date) < 0.00001) {
            const QFileInfo info(file->FullPath());
            if (!info.isFile()) continue; // a missing file keeps what was stored
            bool fixed = false;
            if (size == 0 && info.size() > 0) {
                file->Size = info.size();
                ++report.fixedSizes;
                fixed = true;
            }
            if (std::abs(date) < 0.00001 && file->Size > 0) {
                const double disk = Formats::DateTimeToDays(info.lastModified());
                if (disk != 0) {
                    file->DateM = disk;
                    ++report.fixedDates;
                    fixed = true;
                }
            }
            if (fixed) fixes.push_back({id, file->Size, file->DateM});
        }
    }
    return !r.failed(&report.error);
}

void writeFixes(LibraryDatabase& db, const std::vector<Fix>& fixes, LibraryLoadReport& report) {
    if (!fixes.empty()) {
        // Written back once: the next start finds the right values.
        QSqlDatabase connection = db.connection();
        const bool inTransaction = connection.transaction();
        QSqlQuery u(connection);
        u.prepare(QStringLiteral("UPDATE video_files SET Size = ?, File_Modified = ? WHERE ID = ?"));
        bool ok = true;
        for (const Fix& f : fixes) {
            u.addBindValue(f.size);
            u.addBindValue(f.date);
            u.addBindValue(f.id);
            if (!u.exec()) {
                ok = false;
                break;
            }
        }
        if (inTransaction) ok = ok ? connection.commit() : (connection.rollback(), false);
        QString text =
            QStringLiteral("Fixed from the files on disk: the size of %1 and the date of %2 video files.")
                .arg(report.fixedSizes)
                .arg(report.fixedDates);
        if (!ok)
            text += QStringLiteral(" They could not be written to the database: ") + u.lastError().text();
        report.messages.append(text);
    }
}

// The video and user-frame rows, read on a second connection while the file rows are read
// on the first (both run at once on two cores). The video records join the library (and its
// checksum index) as they are read, which touches nothing the file rows touch; the user
// frames join it afterwards.
struct AsideRows {
    std::vector<std::unique_ptr<TSnapshotsRecord>> snapshots;
    bool entriesRead = false;
    bool snapshotsRead = false;
    QString error;
};

bool readVideoEntries(LibraryDatabase& db, Library& lib, AsideRows& out) {
    RowReader r(db,
                "SELECT CheckSum, VideoLength, VideoWidth, VideoHeight, Title, Year, Performers, URL, "
                "rating, starred,"
                " keywords, summary, html FROM video_details ORDER BY ID",
                &out.error);
    if (!r.valid()) return false;
    while (r.next()) {
        auto e = std::make_unique<TVideoEntry>();
        // Interned at once (hashed outside the pool's lock): a video and its files share one
        // buffer from the start, whichever thread reads the text first.
        const QByteArrayView checksum = r.bytes(0);
        e->VideoChecksumId = lib.InternChecksum(checksum, Library::HashChecksum(checksum));
        e->VideoLength_hhmmss = r.text(1);
        e->VideoWidth = int(r.int64(2));
        e->VideoHeight = int(r.int64(3));
        e->Title = r.text(4);
        e->Year = r.text(5);
        e->Performers = r.text(6);
        e->Url = r.text(7);
        e->Rating = int(r.int64(8));
        e->Starred = r.int64(9) != 0;
        e->Keywords = r.text(10);
        e->Summary = r.text(11);
        e->Html = r.text(12);
        lib.AddVideoEntry(std::move(e));
    }
    return !r.failed(&out.error);
}

bool readSnapshots(LibraryDatabase& db, AsideRows& out) {
    RowReader r(
        db, "SELECT type, filename, position, date_added, comments, rating FROM video_snapshots ORDER BY ID",
        &out.error);
    if (!r.valid()) return false;
    while (r.next()) {
        auto s = std::make_unique<TSnapshotsRecord>();
        const QString type = r.text(0);
        s->SnapshotType = type.isEmpty() ? QLatin1Char('S') : type.at(0);
        s->FileName = r.text(1);
        s->Position = r.text(2);
        s->DateAdded = r.real(3);
        s->Comments = r.text(4);
        s->Rating = int(r.int64(5));
        out.snapshots.push_back(std::move(s));
    }
    return !r.failed(&out.error);
}

// Reads both kinds of rows on db; stops at the first failure (its message in out.error).
// Touches the library only through InternChecksum and AddVideoEntry.
void readAside(LibraryDatabase& db, Library& lib, AsideRows& out) {
    out.entriesRead = readVideoEntries(db, lib, out);
    if (out.entriesRead) out.snapshotsRead = readSnapshots(db, out);
}

} // namespace

QString StageText(int step) {
    switch (step) {
    case 1:
        return QStringLiteral("Loading video file records (1/4)");
    case 2:
        return QStringLiteral("Loading video entry records (2/4)");
    case 3:
        return QStringLiteral("Matching Files To Entries (3/4)");
    case 4:
        return QStringLiteral("Loading snapshots (4/4)");
    default:
        return QString();
    }
}

LibraryLoadReport Load(LibraryDatabase& db, Library& library, const StageCallback& stage) {
    LibraryLoadReport report;
    library.Clear();
    {
        // Room for every record up front (the largest ID is an upper bound found at once; a
        // count would read the whole table): no rehashing of 2 KB keys while loading.
        qint64 files = 0, entries = 0;
        if (db.QueryInteger(QStringLiteral("SELECT max(ID) FROM video_files"), {}, &files) &&
            db.QueryInteger(QStringLiteral("SELECT max(ID) FROM video_details"), {}, &entries))
            library.Reserve(files, entries);
    }
    QElapsedTimer timer;
    timer.start();
    const auto announce = [&](int step) {
        qCDebug(lcLibrary) << "load step" << step << "starts at" << timer.elapsed() << "ms";
        if (stage) stage(StageText(step));
    };
    // The video and user-frame rows are read on a second connection of their own meanwhile.
    // When it cannot be opened, they are read on this one afterwards, as before.
    AsideRows aside;
    bool asideOpened = false;
    std::jthread reader([&aside, &asideOpened, &library, path = db.filePath()] {
        LibraryDatabase own(path);
        if (!own.Open()) return;
        asideOpened = true;
        QElapsedTimer asideTimer;
        asideTimer.start();
        readAside(own, library, aside);
        qCDebug(lcLibrary) << "video and user-frame rows read aside in" << asideTimer.elapsed() << "ms";
    });
    bool ok = true;
    announce(1);
    std::vector<Fix> fixes;
    ok = loadVideoFiles(db, library, report, fixes);
    qCDebug(lcLibrary) << "file rows read in" << timer.elapsed() << "ms";
    reader.join();
    if (ok && !asideOpened) readAside(db, library, aside);
    // The processed names are sorted on the other core meanwhile; nothing below reads them.
    std::jthread sorter;
    if (ok) sorter = std::jthread([&library] { library.SortProcessedNames(); });
    if (ok) {
        announce(2);
        // Nothing is written before every row was read: a library that cannot be loaded is
        // never written, not even by its own load (size and date fixes, videos made by the
        // matching).
        ok = aside.entriesRead && aside.snapshotsRead;
        if (!ok) report.error = aside.error;
    }
    if (ok) {
        writeFixes(db, fixes, report);
        announce(3);
        ok = library.MatchFilesToVideos(db, &report.messages, &report.error);
    }
    if (sorter.joinable()) sorter.join();
    library.ReleaseChecksumPool();
    if (ok) {
        announce(4);
        for (auto& s : aside.snapshots)
            library.AddSnapshotRecord(std::move(s));
        aside.snapshots.clear();
    }
    if (ok) ok = db.ClearAutoPositions(&report.error);
    report.ok = ok;
    qCDebug(lcLibrary) << "load ended after" << timer.elapsed() << "ms, ok:" << ok;
    return report;
}

} // namespace LibraryLoader
