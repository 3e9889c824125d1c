#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Library;
class LibraryDatabase;

// Builders for library databases and files used by the library tests.
namespace LibraryFixtures {

// File names that have broken quoting, masks or look-ups before: quotes, SQL, "%", "_",
// non-ASCII letters, shell characters, a leading "-", and look-alikes.
QStringList HostileNames();

// A checksum of the real format for a size and a seed (distinct seeds, distinct texts).
QByteArray FakeChecksum(qint64 size, quint32 seed);

// Writes a file of the given size whose byte i is Pattern(i); returns false on failure.
bool WritePatternFile(const QString& path, qint64 size);
inline unsigned char Pattern(qint64 i) {
    return static_cast<unsigned char>((i * 7 + 3) % 251);
}

// Inserts a video_files row with the given values; returns its ID (0 on failure).
qint64 InsertFileRow(LibraryDatabase& db, const QString& fileName, const QString& path, qint64 size,
                     const QByteArray& checksum, bool processed = false, double modified = 45000.5);
// Inserts a video_details row; returns its ID (0 on failure).
qint64 InsertVideoRow(LibraryDatabase& db, const QByteArray& checksum, const QString& title);
// Inserts a video_snapshots row; returns its ID (0 on failure).
qint64 InsertSnapshotRow(LibraryDatabase& db, const QString& type, const QString& fileName,
                         const QString& position = QString(), const QString& comments = QString());
// A user-frame record in the database and in memory, as the loader would have made it.
void AddSnapshotRecord(LibraryDatabase& db, Library& library, QChar type, const QString& fileName,
                       const QString& comments = QString());
// "type|filename|comments" of every video_snapshots row, by ID.
QStringList SnapshotRows(LibraryDatabase& db);

// Every row of a table as "column=value" texts, ordered by ID (for before/after comparisons).
QList<QVariantList> Rows(LibraryDatabase& db, const QString& table, const QStringList& columns);

} // namespace LibraryFixtures
