#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "library/Library.h"
#include "library/LibraryDatabase.h"
#include "scan/UserDecider.h"
#include "settings/AppContext.h"

// A settings folder with its database and frame folders, library folders under "lib/", and
// helpers to put files, frames and user frames in place, for the rescan and file-operation
// tests. Paths given as "A/x.avi" are relative to the library root.
namespace MergeFixtures {

class World {
public:
    World();
    ~World();

    bool ok() const { return ok_; }
    QString root() const { return root_; }   // ends in "/"
    QString libRoot() const { return lib_; } // root + "lib/"
    QString lib(const QString& relative) const { return lib_ + relative; }
    AppContext context;
    LibraryDatabase& db() { return *db_; }
    Library library;

    // A file of size bytes whose content is fixed by seed (different seeds, different
    // checksums); its folder is created.
    bool writeVideo(const QString& relative, quint32 seed, qint64 size = 4096);
    // A row for the file as it is on disk (real checksum, size and time) and a video row
    // titled with the name without extension (once per checksum).
    bool track(const QString& relative, bool processed = true);
    // A generated frame of a video in its bucket; returns the full path.
    QString addFrame(const QString& video, int index);
    // A user frame of a video: image in the snapshots (or, for "M", video marks) folder and a
    // row; returns the image's full path.
    QString addUserFrame(const QString& video, int index, const QString& type = QStringLiteral("S"));
    // Loads the library from the database as start-up does.
    bool load();

    // Every video_files row as "relative folder/name", sorted.
    QStringList fileRows();
    // Every video_snapshots file name, sorted.
    QStringList snapshotRows();
    // Names of the generated frame files of a video (bucket and root), sorted.
    QStringList framesOf(const QString& video) const;
    // The live record with that relative path.
    TVideoFile* record(const QString& relative) const;
    // The path relative to the library root ("A/x.avi").
    QString relative(const QString& full) const;

private:
    QTemporaryDir dir_;
    QString root_;
    QString lib_;
    std::unique_ptr<LibraryDatabase> db_;
    bool ok_ = false;
};

// Answers questions from a script (No once it runs out) and records every text.
class ScriptedDecider : public UserDecider {
public:
    QList<MessageAnswer> answers;
    QStringList asked;
    QStringList told;
    MessageAnswer ask(const QString& text) override {
        asked << text;
        return answers.isEmpty() ? MessageAnswer::No : answers.takeFirst();
    }
    // Set when a question came with "No" preselected.
    bool askedDefaultNo = false;
    MessageAnswer askDefaultNo(const QString& text) override {
        askedDefaultNo = true;
        return ask(text);
    }
    void tell(const QString& text) override { told << text; }
};

} // namespace MergeFixtures
