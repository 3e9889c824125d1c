#pragma once

#include <QDialog>
#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class UserFrameStore;

// The frame menu's "Delete frame" panel (`panelDeleteFrame`): the frame's picture and one box
// per kind of record it has ("frame in Snapshots", "frame in Favorites", "frame in Video
// Marks", "frame comment") with the record's comment; "Delete" removes the ticked kinds.
class DeleteFramePanel : public QDialog {
    Q_OBJECT
public:
    DeleteFramePanel(UserFrameStore& store, const QString& framePath, QWidget* parent = nullptr);
    // False when no kind is enabled (the caller shows the three-line message).
    bool hasRecords() const { return hasRecords_; }
    void bDeleteFrameClick();

    QAbstractButton* boxes[4] = {};
    QLabel* labels[4] = {};

private:
    UserFrameStore& store_;
    QString framePath_;
    bool hasRecords_ = false;
};

// The frame menu's "Edit/Add comment" panel (`panelFrameComment`): one radio button per kind
// ("frame comment" only without a snapshot or favourite), the chosen record's comment in
// `edNewComment`; "OK" (or Enter) stores it.
class FrameCommentPanel : public QDialog {
    Q_OBJECT
public:
    FrameCommentPanel(UserFrameStore& store, const QString& framePath, QWidget* parent = nullptr);
    void bFrameComment_OKClick();

    QAbstractButton* buttons[4] = {};
    QLabel* labels[4] = {};
    QLineEdit* edNewComment = nullptr;

private:
    UserFrameStore& store_;
    QString framePath_;
};

// The text shown when the delete panel finds no record of the frame.
QString NotInFavoritesText();
