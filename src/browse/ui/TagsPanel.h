#pragma once

#include <functional>

#include <QFrame>
#include <QList>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct TVideoFile;

// What the tags panel needs from the window: the selection, the vocabulary's store and the
// tag change itself.
struct TagsPanelHooks {
    // Files of the selected rows, in row order.
    std::function<QList<TVideoFile*>()> selectedFiles;
    // The vocabulary changed: keep it in the settings and save them.
    std::function<void(const QStringList& vocabulary)> vocabularyChanged;
    // Adds the tags, then removes the others, on the videos of the files (one transaction).
    std::function<void(const QList<TVideoFile*>& files, const QStringList& add, const QStringList& remove)> apply;
    // The panel closed: the library list takes the focus back.
    std::function<void()> closed;
};

// The floating "Tags" panel (`panelTagsEx`): the tags every selected video has, the tags to be
// removed, and the vocabulary kept in the settings (`edTagsList`) filtered by "New tag". "OK"
// applies the assigned and removal lists to every selected video; tags only some of them have
// are left alone unless put in the removal list. Tags compare by the same-tag rule (VideoTags).
class TagsPanel : public QFrame {
    Q_OBJECT
public:
    TagsPanel(QWidget* parent, TagsPanelHooks hooks);

    QStringList vocabulary() const { return vocabulary_; }
    void setVocabulary(const QStringList& lines);

    // F3 and "Add tags...": shows the panel centred over its parent, fills it for the selected
    // files, focuses "New tag". "OK" applies to those files, even when the list's selection
    // moved while the panel was open (the lists were made for them).
    void OpenTagsPanel();
    void FillTagsPanel();
    void FilterTagVocabulary();

    void btnAddTagClick();
    void bDeleteAssignedTagClick();
    void bDeleteTagClick();
    void bUpdateScreenshotTagClick();
    void bCancelScreenshotTagClick();

    QStringList assignedTags() const;
    QStringList tagsToBeRemoved() const;

    QListWidget* lbScreenshotTags() const { return lbScreenshotTags_; }
    QListWidget* lbTagsToBeRemoved() const { return lbTagsToBeRemoved_; }
    QListWidget* lbAllTagsFiltered() const { return lbAllTagsFiltered_; }
    QLineEdit* edTagFilter() const { return edTagFilter_; }
    QLabel* lbl2() const { return lbl2_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addToVocabulary(const QString& tag);
    void closePanel();

    TagsPanelHooks hooks_;
    QList<TVideoFile*> files_;
    QStringList vocabulary_;
    QListWidget* lbScreenshotTags_ = nullptr;
    QLabel* removedCaption_ = nullptr;
    QListWidget* lbTagsToBeRemoved_ = nullptr;
    QLineEdit* edTagFilter_ = nullptr;
    QListWidget* lbAllTagsFiltered_ = nullptr;
    QLabel* lbl2_ = nullptr;
};
