#pragma once

#include <QString>

class Library;
struct TVideoEntry;
struct TVideoFile;

// Builds small in-memory libraries for the library view's tests: files with or without a
// video, with the details the view searches and sorts by.
namespace BrowseFixtures {

struct VideoSpec {
    QString fileName;
    QString path = QStringLiteral("/videos/");
    qint64 size = 1000;
    double dateM = 45000.5; // day count
    bool withVideo = true;  // false: no checksum, so no video record
    QString keywords;
    QString performers;
    QString url;
    QString summary;
    QString html;
    int rating = 0;
    bool starred = false;
    int width = 0;
    int height = 0;
    QString length; // "hh:mm:ss"
};

// Adds the file (and its own video, each file gets a distinct checksum). Call Match when done.
TVideoFile* Add(Library& library, const VideoSpec& video);
// Links files to videos (no database is needed: every checksum already has its video).
void Match(Library& library);

} // namespace BrowseFixtures
