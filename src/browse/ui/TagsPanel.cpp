/*
 * Builds a hidden floating frame that lets the user set tags on the selected videos, with a filter
 * box, the tags all selected videos share, a list of tags to be removed and the filtered
 * vocabulary. OpenTagsPanel centres and shows the frame, then FillTagsPanel asks the hooks for the
 * selected files and loads their common tags. FilterTagVocabulary rebuilds the right-hand list
 * from vocabulary_ whenever the filter text is edited. Pending changes live only in the two left
 * list widgets: "OK" reads them back and passes them with files_ to the apply hook, then
 * closePanel hides the frame and calls the closed hook. Vocabulary changes go to the
 * vocabularyChanged hook at once, not on "OK".
 */
#include "browse/ui/TagsPanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "browse/VideoTags.h"
#include "library/Records.h"
#include "util/Formats.h"
#include "util/Messages.h"
#include "util/Strings.h"

namespace {

// Returns the item texts in row order. assignedTags and tagsToBeRemoved read the panel's pending
// edits back through this, because the list widgets are the only place those edits are stored.
QStringList itemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

TagsPanel::TagsPanel(QWidget* parent, TagsPanelHooks hooks) : QFrame(parent), hooks_(std::move(hooks)) {
    setObjectName("panelTagsEx");
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    resize(520, 400);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);

    auto* caption = new QFrame(this);
    caption->setObjectName("panelTagsExCaption");
    caption->setStyleSheet("#panelTagsExCaption { background: #3A6EA5; } QLabel { color: white; font-weight: bold; }");
    auto* cl = new QHBoxLayout(caption);
    cl->setContentsMargins(8, 3, 3, 3);
    cl->addWidget(new QLabel(tr("Tags"), caption), 1);
    auto* x = new QToolButton(caption);
    x->setObjectName("panelTagsExButton");
    x->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    x->setAutoRaise(true);
    connect(x, &QToolButton::clicked, this, [this] { closePanel(); });
    cl->addWidget(x);
    outer->addWidget(caption);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    lbl2_ = new QLabel(this);
    lbl2_->setObjectName("lbl2");
    lbl2_->setTextFormat(Qt::PlainText);
    body->addWidget(lbl2_);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("Assigned tags"), this));
    lbScreenshotTags_ = new QListWidget(this);
    lbScreenshotTags_->setObjectName("lbScreenshotTags");
    left->addWidget(lbScreenshotTags_, 2);
    removedCaption_ = new QLabel(tr("To be removed"), this);
    left->addWidget(removedCaption_);
    lbTagsToBeRemoved_ = new QListWidget(this);
    lbTagsToBeRemoved_->setObjectName("lbTagsToBeRemoved");
    left->addWidget(lbTagsToBeRemoved_, 1);
    columns->addLayout(left, 1);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    auto* add = new QPushButton("<<", this);
    add->setObjectName("btnAddTag");
    add->setToolTip(tr("Assign the new tag"));
    connect(add, &QPushButton::clicked, this, [this] { btnAddTagClick(); });
    middle->addWidget(add);
    auto* removeAssigned = new QPushButton(">>", this);
    removeAssigned->setObjectName("bDeleteAssignedTag");
    removeAssigned->setToolTip(tr("Remove the selected tag from the videos"));
    connect(removeAssigned, &QPushButton::clicked, this, [this] { bDeleteAssignedTagClick(); });
    middle->addWidget(removeAssigned);
    middle->addStretch(1);
    columns->addLayout(middle);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("New tag"), this));
    edTagFilter_ = new QLineEdit(this);
    edTagFilter_->setObjectName("edTagFilter");
    right->addWidget(edTagFilter_);
    lbAllTagsFiltered_ = new QListWidget(this);
    lbAllTagsFiltered_->setObjectName("lbAllTagsFiltered");
    right->addWidget(lbAllTagsFiltered_, 1);
    auto* deleteTag = new QPushButton(tr("delete"), this);
    deleteTag->setObjectName("bDeleteTag");
    deleteTag->setToolTip(tr("Delete the selected tag from the list of tags"));
    connect(deleteTag, &QPushButton::clicked, this, [this] { bDeleteTagClick(); });
    right->addWidget(deleteTag, 0, Qt::AlignLeft);
    columns->addLayout(right, 1);
    body->addLayout(columns, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName("bUpdateScreenshotTag");
    connect(ok, &QPushButton::clicked, this, [this] { bUpdateScreenshotTagClick(); });
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName("bCancelScreenshotTag");
    connect(cancel, &QPushButton::clicked, this, [this] { bCancelScreenshotTagClick(); });
    buttons->addWidget(cancel);
    body->addLayout(buttons);
    outer->addLayout(body, 1);

    // textEdited fires only on user typing, not on setText. Clicking a vocabulary item fills the
    // box but leaves the filtered list as it is, so the clicked item does not vanish under the
    // cursor.
    connect(edTagFilter_, &QLineEdit::textEdited, this, [this] { FilterTagVocabulary(); });
    // A single click only copies the tag into the box. A double click also assigns it, using the
    // same checks as "<<".
    connect(lbAllTagsFiltered_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { edTagFilter_->setText(item->text()); });
    connect(lbAllTagsFiltered_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        edTagFilter_->setText(item->text());
        btnAddTagClick();
    });
    // The four widgets are filtered so that eventFilter can turn arrow and Enter keys in the box,
    // and Delete in the lists, into panel actions.
    edTagFilter_->installEventFilter(this);
    lbAllTagsFiltered_->installEventFilter(this);
    lbScreenshotTags_->installEventFilter(this);
    lbTagsToBeRemoved_->installEventFilter(this);
    // The panel starts hidden. OpenTagsPanel is what shows it.
    hide();
}

void TagsPanel::setVocabulary(const QStringList& lines) {
    vocabulary_ = lines;
}

// Repositions only when the panel is hidden, so a panel that is already open keeps its place. It
// always refills, which drops any pending edits.
void TagsPanel::OpenTagsPanel() {
    if (!isVisible()) {
        // Centres the panel in its parent. For example, a 1000x700 parent and a 520x400 panel give
        // move(240, 150).
        if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
        show();
        raise();
    }
    FillTagsPanel();
    edTagFilter_->setFocus();
    // The full path is shown only for exactly one non-null file. Any other count, including none,
    // shows the count text.
    if (files_.size() == 1 && files_.front())
        lbl2_->setText(files_.front()->FullPath());
    else
        lbl2_->setText(tr("Editing %1 video files").arg(Formats::FormatCount(files_.size())));
}

// Resets both left lists and hides the removal section until a tag is removed. files_ is captured
// here, so "OK" applies to these files even if the selection later changes.
void TagsPanel::FillTagsPanel() {
    lbScreenshotTags_->clear();
    lbTagsToBeRemoved_->clear();
    removedCaption_->hide();
    lbTagsToBeRemoved_->hide();
    edTagFilter_->clear();
    // Rebuilds the vocabulary list for the box that was just cleared.
    FilterTagVocabulary();
    // A missing selectedFiles hook leaves files_ empty, so the common-tags list is empty too.
    files_ = hooks_.selectedFiles ? hooks_.selectedFiles() : QList<TVideoFile*>();
    lbScreenshotTags_->addItems(VideoTags::CommonTags(files_));
}

// Keeps vocabulary_ order. When the split yields no words, every vocabulary entry is listed.
// Otherwise MatchSearchWords decides for each tag.
void TagsPanel::FilterTagVocabulary() {
    const QString text = edTagFilter_->text();
    const QStringList words = Strings::SplitQuoted(text, u' ');
    lbAllTagsFiltered_->clear();
    for (const QString& tag : vocabulary_)
        if (words.isEmpty() || Strings::MatchSearchWords(words, tag)) lbAllTagsFiltered_->addItem(tag);
}

QStringList TagsPanel::assignedTags() const {
    return itemTexts(lbScreenshotTags_);
}

QStringList TagsPanel::tagsToBeRemoved() const {
    return itemTexts(lbTagsToBeRemoved_);
}

// Ignores empty text and tags already assigned under the same-tag rule. The typed tag is not added
// to the vocabulary here. Any removal entry matching the tag is dropped, because assigning it
// again cancels the removal.
void TagsPanel::btnAddTagClick() {
    const QString tag = Strings::TrimText(edTagFilter_->text());
    if (tag.isEmpty() || VideoTags::IndexOfTag(assignedTags(), tag) >= 0) return;
    lbScreenshotTags_->addItem(tag);
    // Walks backwards so that taking row i does not shift the rows still to be visited.
    for (int i = lbTagsToBeRemoved_->count() - 1; i >= 0; --i)
        if (VideoTags::SameTag(lbTagsToBeRemoved_->item(i)->text(), tag)) delete lbTagsToBeRemoved_->takeItem(i);
    // The removal caption and list are shown only while the list holds entries.
    const bool anyRemoved = lbTagsToBeRemoved_->count() > 0;
    removedCaption_->setVisible(anyRemoved);
    lbTagsToBeRemoved_->setVisible(anyRemoved);
}

// Acts only on a current item that is also selected. Pressing Delete in the removal list also
// lands here, and it still works on the assigned list's current item.
void TagsPanel::bDeleteAssignedTagClick() {
    QListWidgetItem* item = lbScreenshotTags_->currentItem();
    if (!item || !item->isSelected()) return;
    const QString tag = item->text();
    // A blank or whitespace-only tag is ignored. Otherwise the untrimmed text moves to the removal
    // list, with no duplicate entries.
    if (Strings::TrimText(tag).isEmpty()) return;
    delete lbScreenshotTags_->takeItem(lbScreenshotTags_->row(item));
    edTagFilter_->clear();
    if (VideoTags::IndexOfTag(tagsToBeRemoved(), tag) < 0) lbTagsToBeRemoved_->addItem(tag);
    removedCaption_->show();
    lbTagsToBeRemoved_->show();
}

// Removes the tag from the displayed list and from vocabulary_ and reports the change at once.
// Assigned tags and the videos themselves are not touched.
void TagsPanel::bDeleteTagClick() {
    QListWidgetItem* item = lbAllTagsFiltered_->currentItem();
    if (!item || !item->isSelected()) return;
    const QString tag = item->text();
    delete lbAllTagsFiltered_->takeItem(lbAllTagsFiltered_->row(item));
    VideoTags::RemoveTag(vocabulary_, tag);
    if (hooks_.vocabularyChanged) hooks_.vocabularyChanged(vocabulary_);
}

// A tag already in the vocabulary changes nothing and is not reported. A new tag is appended, the
// list is refiltered with the current box text, and the change is reported.
void TagsPanel::addToVocabulary(const QString& tag) {
    if (VideoTags::IndexOfTag(vocabulary_, tag) >= 0) return;
    vocabulary_ << tag;
    FilterTagVocabulary();
    if (hooks_.vocabularyChanged) hooks_.vocabularyChanged(vocabulary_);
}

// If the box holds a tag that is not yet assigned, the user is asked about it. Cancel returns with
// the panel still open and nothing applied. No applies without the typed tag. Yes assigns it and
// adds it to the vocabulary.
void TagsPanel::bUpdateScreenshotTagClick() {
    const QString typed = Strings::TrimText(edTagFilter_->text());
    if (!typed.isEmpty() && VideoTags::IndexOfTag(assignedTags(), typed) < 0) {
        const MessageAnswer answer = Messages::AskYesNoCancel(tr("Add tag %1?").arg(typed));
        if (answer == MessageAnswer::Cancel) return;
        if (answer == MessageAnswer::Yes) {
            lbScreenshotTags_->addItem(typed);
            addToVocabulary(typed);
        }
    }
    // When there is no apply hook the panel still closes, and the edits are lost.
    if (hooks_.apply) hooks_.apply(files_, assignedTags(), tagsToBeRemoved());
    closePanel();
}

void TagsPanel::bCancelScreenshotTagClick() {
    closePanel();
}

// Hides the panel first, then hands the focus back through the closed hook. The lists keep their
// contents until the next fill.
void TagsPanel::closePanel() {
    hide();
    if (hooks_.closed) hooks_.closed();
}

// Only key presses are handled. Every other event goes to the base class.
bool TagsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == edTagFilter_) {
        switch (key->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Arrow and page keys are copied and sent to the vocabulary list, so the box keeps
            // focus while the user moves through the list. The new current item is then selected,
            // so bDeleteTagClick's selection check passes.
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
            QApplication::sendEvent(lbAllTagsFiltered_, &copy);
            if (QListWidgetItem* item = lbAllTagsFiltered_->currentItem()) item->setSelected(true);
            return true;
        }
        // Enter assigns the typed tag and adds it to the vocabulary without asking. It then clears
        // the box, so bUpdateScreenshotTagClick finds nothing typed, skips its question, applies
        // and closes.
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QString typed = Strings::TrimText(edTagFilter_->text());
            if (typed.isEmpty()) return true;
            if (VideoTags::IndexOfTag(assignedTags(), typed) < 0) lbScreenshotTags_->addItem(typed);
            addToVocabulary(typed);
            edTagFilter_->clear();
            bUpdateScreenshotTagClick();
            return true;
        }
        default:
            break;
        }
    } else if (key->key() == Qt::Key_Delete) {
        if (watched == lbAllTagsFiltered_) {
            bDeleteTagClick();
            return true;
        }
        if (watched == lbScreenshotTags_ || watched == lbTagsToBeRemoved_) {
            bDeleteAssignedTagClick();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
