/*
 * Helpers that fill and read a library database directly with SQL, bypassing the loader, plus
 * deterministic file and checksum makers. The insert helpers share one prepared-statement routine
 * that binds values positionally and reports the new row ID, or 0 on any failure. The readers
 * return rows ordered by ID so tests can compare states before and after an operation.
 * AddSnapshotRecord is the one helper that touches both the database and an in-memory Library.
 */
#include "support/LibraryFixtures.h"

#include <QFile>
#include <QSqlQuery>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "library/VideoChecksum.h"

namespace LibraryFixtures {

QStringList HostileNames() {
    return {
        QStringLiteral("Bob's party.avi"), QStringLiteral("100% done_1.avi"),
        QStringLiteral("' OR '1'='1"),     QStringLiteral("Été à Zürich – ñandú.mkv"),
        QStringLiteral("-rf; *[ab]?.mp4"), QStringLiteral("clip.avi"),
        QStringLiteral("clip.avi.mp4"),    QStringLiteral("quote\"and\\back.avi"),
    };
}

QByteArray FakeChecksum(qint64 size, quint32 seed) {
    // 1000 sample bytes become 2000 upper-case hex characters after the size text and " - ".
    QByteArray samples(1000, '\0');
    // The seed is mixed into the starting state before the first step, so even seeds 0 and 1 begin
    // from different states.
    quint32 x = seed * 2654435761u + 12345u;
    for (char& c : samples) {
        x = x * 1664525u + 1013904223u;
        // Only the top byte of each state is kept; the low bits of this kind of generator repeat
        // quickly.
        c = char(x >> 24);
    }
    return ChecksumSizeText(size) + " - " + samples.toHex().toUpper();
}

bool WritePatternFile(const QString& path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray chunk;
    // Writes in chunks of at most 64 KiB, so large sizes never need the whole file in memory; a
    // size of 0 leaves an empty file and returns true.
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min<qint64>(65536, size - done);
        chunk.resize(n);
        for (qint64 i = 0; i < n; ++i)
            chunk[i] = char(Pattern(done + i));
        // A short write counts as failure.
        if (f.write(chunk) != n) return false;
        done += n;
    }
    return true;
}

// Values are bound in the order of the "?" placeholders; a failed prepare or exec returns 0, which
// callers treat as "no row".
static qint64 insert(LibraryDatabase& db, const QString& sql, const QVariantList& args) {
    QSqlQuery q(db.connection());
    if (!q.prepare(sql)) return 0;
    for (const auto& a : args)
        q.addBindValue(a);
    if (!q.exec()) return 0;
    return q.lastInsertId().toLongLong();
}

qint64 InsertFileRow(LibraryDatabase& db, const QString& fileName, const QString& path, qint64 size,
                     const QByteArray& checksum, bool processed, double modified) {
    return insert(db,
                  "INSERT INTO video_files (Filename, Path, Size, File_Modified, CheckSum, Processed) "
                  "VALUES (?, ?, ?, ?, ?, ?)",
                  {fileName, path, size, modified, QString::fromLatin1(checksum), processed ? 1 : 0});
}

qint64 InsertVideoRow(LibraryDatabase& db, const QByteArray& checksum, const QString& title) {
    return insert(db, "INSERT INTO video_details (CheckSum, Title) VALUES (?, ?)",
                  {QString::fromLatin1(checksum), title});
}

qint64 InsertSnapshotRow(LibraryDatabase& db, const QString& type, const QString& fileName,
                         const QString& position, const QString& comments) {
    return insert(
        db, "INSERT INTO video_snapshots (type, filename, position, comments, rating) VALUES (?, ?, ?, ?, 0)",
        {type, fileName, position, comments});
}

void AddSnapshotRecord(LibraryDatabase& db, Library& library, QChar type, const QString& fileName,
                       const QString& comments) {
    // The row gets an empty position; the database row and the in-memory record are not linked by
    // ID here, only by type, name and comments.
    InsertSnapshotRow(db, QString(type), fileName, QString(), comments);
    TSnapshotsRecord* r = library.NewSnapshotRecord();
    r->SnapshotType = type;
    r->FileName = fileName;
    r->Comments = comments;
}

QStringList SnapshotRows(LibraryDatabase& db) {
    QStringList out;
    QSqlQuery q(db.connection());
    q.exec("SELECT type, filename, comments FROM video_snapshots ORDER BY ID");
    while (q.next())
        out << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
    return out;
}

QList<QVariantList> Rows(LibraryDatabase& db, const QString& table, const QStringList& columns) {
    QList<QVariantList> rows;
    QSqlQuery q(db.connection());
    // Table and column names are pasted into the SQL text, so only fixed identifiers may be
    // passed; values come back in the order of columns, and a failed query yields an empty list.
    q.exec("SELECT " + columns.join(", ") + " FROM " + table + " ORDER BY ID");
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i)
            row.append(q.value(i));
        rows.append(row);
    }
    return rows;
}

} // namespace LibraryFixtures
