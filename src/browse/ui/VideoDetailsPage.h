#pragma once

#include <functional>

#include <QHash>
#include <QSet>
#include <QWidget>

#include "browse/VideoDetailsFields.h"

class LibraryDatabase;
class LibraryView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
struct TVideoEntry;
struct TVideoFile;

// The "Video Details" page (`tsVideoDetailsFull`): the details of one video with its sub-pages
// "Title", "Tags", "Description", "Actors" and "HTML", the star picture, "Update" and "x".
//
// The page belongs to the video it shows, not to the selection: typed text is saved into that
// video, before another video is shown (ShowVideoDetails saves first), when a named box loses
// the focus, on "Update" and on the star commands; the record follows only what was written.
// A file without a video record shows empty, read-only details.
class VideoDetailsPage : public QWidget {
    Q_OBJECT
public:
    // database: the window thread's connection, asked for at each save (null: nothing saved).
    VideoDetailsPage(std::function<LibraryDatabase*()> database, QWidget* parent = nullptr);

    // Follows the library list: saves typed text the moment the selection moves, and shows the
    // current video once the selection settled (an emptied selection keeps the page as it is).
    void followView(LibraryView& view);

    // Shows the video's details (entry null: a file without a video record, or nothing).
    // Unsaved text of the video shown so far is saved into that video first.
    void ShowVideoDetails(TVideoEntry* entry, const TVideoFile* file = nullptr);
    TVideoEntry* shownEntry() const { return entry_; }
    // Whether a box holds text not yet saved.
    bool isDirty() const { return !edited_.isEmpty(); }

    // bVideoDetails_UpdateClick: copies the boxes the user changed into the shown video and
    // writes it (the others keep the record's values, which may be newer than the page). Returns
    // false when nothing was written (refused number, no row, database error: said in a message
    // box); true also when there was nothing to save.
    bool SaveDetails();
    // Saves only when a box holds unsaved text.
    bool SaveIfDirty();
    // The star commands: sets "Starred", saves, shows the matching picture.
    void SetStarred(bool starred);
    // The shown video's tags changed elsewhere (the tags panel): the box shows them again.
    void ReloadTags();

    // Controls by object name (edVideoTitle, ...), for tests.
    QWidget* control(VideoDetailsFields::Field field) const { return boxes_.value(field); }
    QLabel* imageStar() const { return imageStar_; }
    QLabel* imageNoStar() const { return imageNoStar_; }
    QPlainTextEdit* edVideoVariations() const { return edVideoVariations_; }
    QTabWidget* subPages() const { return subPages_; }

signals:
    // A video's details were written (its rows in the list show them again).
    void saved(TVideoEntry* entry);
    // The shown video's star changed (written).
    void starChanged(TVideoEntry* entry, bool starred);
    // "x": show the "Frames" page instead.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void fill();
    QString boxText(VideoDetailsFields::Field field) const;
    void setBoxText(VideoDetailsFields::Field field, const QString& text);
    void setEditable(bool editable);
    void showStar(bool starred);

    std::function<LibraryDatabase*()> database_;
    TVideoEntry* entry_ = nullptr;
    // The boxes changed by the user since the video was shown or last saved.
    QSet<VideoDetailsFields::Field> edited_;
    bool filling_ = false;
    QHash<VideoDetailsFields::Field, QWidget*> boxes_;
    QTabWidget* subPages_ = nullptr;
    QLabel* imageStar_ = nullptr;
    QLabel* imageNoStar_ = nullptr;
    QLabel* variationsLabel_ = nullptr;
    QPlainTextEdit* edVideoVariations_ = nullptr;
};
