#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class Library;
class LibraryDatabase;

// What a library load did: success or the database's message, and what to tell the user.
struct LibraryLoadReport {
    bool ok = false;
    // The database's message when the load failed; the steps after the failing one did not run.
    QString error;
    // Information for the user, in order: the one summary of size/date fix-ups, files left
    // without a video. Empty when there is nothing to say.
    QStringList messages;
    int fixedSizes = 0;
    int fixedDates = 0;
};

// Reads the whole library from the database into a Library, as start-up does.
//
// The four steps, each announced with its stage text: file records (with the processed
// names, sorted once at the end), video records, matching files to videos (creating the
// video rows that are missing), user frames; then the position "auto" is cleared in the
// database. A stored size of 0 or a missing date of a file that exists is taken from the
// disk and written back in one transaction, so the fix is made once, with one summary.
namespace LibraryLoader {

// "Loading video file records (1/4)", "Loading video entry records (2/4)",
// "Matching Files To Entries (3/4)", "Loading snapshots (4/4)".
QString StageText(int step);

using StageCallback = std::function<void(const QString& stageText)>;

// Runs the load on the calling thread with db, which must be open on this thread. The
// library is emptied first. stage (optional) is called at the start of each step.
LibraryLoadReport Load(LibraryDatabase& db, Library& library, const StageCallback& stage = {});

} // namespace LibraryLoader
