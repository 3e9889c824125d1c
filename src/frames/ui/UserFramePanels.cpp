/*
 * Builds the frame menu's two dialogs, each showing the frame's picture above one row per record
 * kind (a check box or radio button plus that kind's stored comment). Each constructor asks the
 * store once for a Panel that gives, per kind, whether the row is enabled and its comment, plus
 * any unknown types and, for comments, a preselected kind. The action button reads only the widget
 * state at click time, turns the chosen rows into kind letters and hands them to the store. The
 * store's Outcome then decides which message is shown and whether the dialog closes.
 */
#include "frames/ui/UserFramePanels.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "library/UserFrames.h"
#include "util/Messages.h"

namespace {

// Indexed by the kind number k of the loops up to UserFrameStore::kKinds, so its order must follow
// the S, F, M, X suffixes of the object-name arrays in both constructors.
const char* kCaptions[] = {"frame in Snapshots", "frame in Favorites", "frame in Video Marks", "frame comment"};

// A file that does not load as an image gives a hidden label, so the dialog has no empty gap.
// Otherwise the picture is scaled to fit inside 320x240 with its aspect kept; for example,
// 1920x1080 becomes 320x180.
QLabel* pictureOf(const QString& path, QWidget* parent) {
    auto* picture = new QLabel(parent);
    const QPixmap pixmap(path);
    if (pixmap.isNull()) {
        picture->hide();
    } else {
        picture->setPixmap(pixmap.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return picture;
}

QLabel* commentLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps a comment containing '<' or '&' from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: palette(dark);"));
    return label;
}

} // namespace

QString NotInFavoritesText() {
    // Lines end in "\r\n", as the three-line message is shown as it stands.
    return QStringLiteral("This frame does not appear to be in your favorites list.\r\n"
                          "(It is probably an auto-generated frame).\r\n"
                          "To delete a frame it should belong to your favorites list or it should have a comment");
}

DeleteFramePanel::DeleteFramePanel(UserFrameStore& store, const QString& framePath, QWidget* parent)
    : QDialog(parent), store_(store), framePath_(framePath) {
    setObjectName(QStringLiteral("panelDeleteFrame"));
    setWindowTitle(QStringLiteral("Delete frame"));
    auto* layout = new QVBoxLayout(this);
    QLabel* picture = pictureOf(framePath, this);
    picture->setObjectName(QStringLiteral("Image1x"));
    layout->addWidget(picture);
    // Read once; the enabled flags and comments do not follow later changes to the store while the
    // dialog is open.
    const UserFrameStore::Panel panel = store.DeletePanel(framePath);
    auto* grid = new QGridLayout;
    const char* names[] = {"cbDeleteFrameS", "cbDeleteFrameF", "cbDeleteFrameM", "cbDeleteFrameX"};
    for (int k = 0; k < UserFrameStore::kKinds; ++k) {
        auto* box = new QCheckBox(QLatin1String(kCaptions[k]), this);
        box->setObjectName(QLatin1String(names[k]));
        box->setEnabled(panel.enabled[k]);
        labels[k] = commentLabel(panel.comment[k], this);
        boxes[k] = box;
        grid->addWidget(box, k, 0);
        grid->addWidget(labels[k], k, 1);
        // True as soon as any one kind has a record; the caller checks hasRecords() before showing
        // the dialog.
        hasRecords_ = hasRecords_ || panel.enabled[k];
    }
    layout->addLayout(grid);
    for (const QString& unknown : panel.unknownTypes)
        layout->addWidget(commentLabel(unknown, this));
    auto* buttons = new QDialogButtonBox(this);
    // Only the clicked signal is connected, not the box's accepted signal, so the dialog closes
    // only through bDeleteFrameClick.
    QPushButton* del = buttons->addButton(QStringLiteral("Delete"), QDialogButtonBox::AcceptRole);
    del->setObjectName(QStringLiteral("bDeleteFrame"));
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    connect(del, &QPushButton::clicked, this, &DeleteFramePanel::bDeleteFrameClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Collects one KindLetter per ticked box in kind order, so ticking the Snapshots and comment rows
// gives KindLetter(0) followed by KindLetter(3). On failure the message is shown; with nothing
// ticked the dialog stays open for another choice, while with ticked kinds it closes even if the
// store reported a failure.
void DeleteFramePanel::bDeleteFrameClick() {
    QString types;
    for (int k = 0; k < UserFrameStore::kKinds; ++k)
        if (boxes[k]->isChecked()) types += UserFrameStore::KindLetter(k);
    const UserFrameStore::Outcome out = store_.DeleteFrame(framePath_, types);
    if (!out.ok) {
        Messages::ShowInfo(out.message);
        if (types.isEmpty()) return;
    }
    accept();
}

FrameCommentPanel::FrameCommentPanel(UserFrameStore& store, const QString& framePath, QWidget* parent)
    : QDialog(parent), store_(store), framePath_(framePath) {
    setObjectName(QStringLiteral("panelFrameComment"));
    setWindowTitle(QStringLiteral("Edit / Add comment"));
    auto* layout = new QVBoxLayout(this);
    QLabel* picture = pictureOf(framePath, this);
    picture->setObjectName(QStringLiteral("imageEditComment"));
    layout->addWidget(picture);
    const UserFrameStore::Panel panel = store.CommentPanel(framePath);
    auto* grid = new QGridLayout;
    const char* names[] = {"rbFrameS", "rbFrameF", "rbFrameM", "rbFrameX"};
    // Created before the loop because every radio button's toggled handler writes into it.
    edNewComment = new QLineEdit(this);
    edNewComment->setObjectName(QStringLiteral("edNewComment"));
    for (int k = 0; k < UserFrameStore::kKinds; ++k) {
        auto* button = new QRadioButton(QLatin1String(kCaptions[k]), this);
        button->setObjectName(QLatin1String(names[k]));
        button->setEnabled(panel.enabled[k]);
        labels[k] = commentLabel(panel.comment[k], this);
        buttons[k] = button;
        grid->addWidget(button, k, 0);
        grid->addWidget(labels[k], k, 1);
        // Choosing a kind puts its existing comment into the edit box.
        connect(button, &QRadioButton::toggled, this, [this, k](bool on) {
            if (!on) return;
            edNewComment->setText(labels[k]->text());
            edNewComment->setFocus();
        });
    }
    layout->addLayout(grid);
    for (const QString& unknown : panel.unknownTypes)
        layout->addWidget(commentLabel(unknown, this));
    layout->addWidget(edNewComment);
    // Preselection happens after the handlers are connected, so the edit box opens already holding
    // that kind's comment; -1 leaves no button checked and the box empty.
    if (panel.checked >= 0) buttons[panel.checked]->setChecked(true);
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("bFrameComment_OK"));
    box->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    connect(ok, &QPushButton::clicked, this, &FrameCommentPanel::bFrameComment_OKClick);
    connect(edNewComment, &QLineEdit::returnPressed, this, &FrameCommentPanel::bFrameComment_OKClick);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void FrameCommentPanel::bFrameComment_OKClick() {
    QChar type;
    for (int k = 0; k < UserFrameStore::kKinds; ++k)
        if (buttons[k]->isChecked()) type = UserFrameStore::KindLetter(k);
    const UserFrameStore::Outcome out = store_.SetComment(framePath_, type, edNewComment->text());
    // A message is shown whenever the store returns one, even on success; the dialog closes only
    // when ok is set.
    if (!out.message.isEmpty()) Messages::ShowInfo(out.message);
    if (out.ok) accept();
}
