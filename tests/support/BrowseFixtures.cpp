/*
 * Turns a VideoSpec into a file. When withVideo holds, it also adds a video record carrying the
 * spec's details under its own checksum. Match then links files to videos through the library's
 * matching, handing it a throwaway in-memory database.
 */
#include "support/BrowseFixtures.h"

#include <memory>

#include "library/Library.h"
#include "library/LibraryDatabase.h"

namespace BrowseFixtures {

TVideoFile* Add(Library& library, const VideoSpec& video) {
    QByteArray checksum;
    if (video.withVideo) {
        // Taken from the number of files already added, so the first file gets ck-0 and the next
        // ck-1, and each file's video has its own checksum.
        checksum = "ck-" + QByteArray::number(qulonglong(library.videoFilesAr().size()));
        auto entry = std::make_unique<TVideoEntry>();
        entry->VideoChecksumId = checksum;
        entry->Title = video.fileName;
        entry->Keywords = video.keywords;
        entry->Performers = video.performers;
        entry->Url = video.url;
        entry->Summary = video.summary;
        entry->Html = video.html;
        entry->Rating = video.rating;
        entry->Starred = video.starred;
        entry->VideoWidth = video.width;
        entry->VideoHeight = video.height;
        entry->VideoLength_hhmmss = video.length;
        library.AddVideoEntry(std::move(entry));
    }
    return library.AddVideoFile(video.fileName, video.path, video.size, video.dateM, checksum);
}

void Match(Library& library) {
    LibraryDatabase unused(QStringLiteral(":memory:"), QStringLiteral("browse-fixture-unused"));
    library.MatchFilesToVideos(unused);
}

} // namespace BrowseFixtures
