#include "support/BrowseFixtures.h"

#include <memory>

#include "library/Library.h"
#include "library/LibraryDatabase.h"

namespace BrowseFixtures {

TVideoFile* Add(Library& library, const VideoSpec& spec) {
    QByteArray checksum;
    if (spec.withVideo) {
        checksum = "ck-" + QByteArray::number(qulonglong(library.videoFilesAr().size()));
        auto entry = std::make_unique<TVideoEntry>();
        entry->VideoChecksumId = checksum;
        entry->Title = spec.fileName;
        entry->Keywords = spec.keywords;
        entry->Performers = spec.performers;
        entry->Url = spec.url;
        entry->Summary = spec.summary;
        entry->Html = spec.html;
        entry->Rating = spec.rating;
        entry->Starred = spec.starred;
        entry->VideoWidth = spec.width;
        entry->VideoHeight = spec.height;
        entry->VideoLength_hhmmss = spec.length;
        library.AddVideoEntry(std::move(entry));
    }
    return library.AddVideoFile(spec.fileName, spec.path, spec.size, spec.dateM, checksum);
}

void Match(Library& library) {
    LibraryDatabase unused(QStringLiteral(":memory:"), QStringLiteral("browse-fixture-unused"));
    library.MatchFilesToVideos(unused);
}

} // namespace BrowseFixtures
