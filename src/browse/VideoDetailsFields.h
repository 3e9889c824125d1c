#pragma once

#include <QList>
#include <QString>

#include "library/LibraryDatabase.h"

struct TVideoEntry;

// The fields of a video's details as the "Video Details" page and `details show|set` know
// them: the video_details column, the page's caption, and the reading of a box's text.
namespace VideoDetailsFields {

enum class Field { Title, Year, VideoLength, VideoWidth, VideoHeight, Rating, Starred, Keywords, Summary,
                   Performers, Html, Url };

struct FieldInfo {
    Field field;
    QString column;  // "Title", "rating", ...
    QString caption; // "Title:", "Video rating", ...
    QString control; // "edVideoTitle", ...
};

// Every field, in the page's order.
const QList<FieldInfo>& All();
const FieldInfo& Info(Field field);
// The field of a column name (ASCII letters without case); null when none.
const FieldInfo* FindByColumn(const QString& column);

// The rating box runs from 0 to 10; 0 means "not rated".
constexpr int kMaxRating = 10;

// The field's value as the page's box shows it (numbers as decimal text, starred "1"/"0").
QString Text(const TVideoEntry& entry, Field field);
// Sets the field from a box's text. A number that cannot be read, or lies outside its range,
// leaves the entry unchanged and returns false with a message naming the box.
bool SetText(TVideoEntry& entry, Field field, const QString& text, QString* error = nullptr);

// Writes the details of values (its checksum chooses the row: the first video_details row of
// that checksum) and, once written, copies them into entry; on NotFound or Failed entry stays
// as it was. *message gets "Video not found in database" or the engine's message.
DbResult Save(LibraryDatabase& db, TVideoEntry& entry, const TVideoEntry& values, QString* message = nullptr);

} // namespace VideoDetailsFields
