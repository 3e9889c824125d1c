/*
 * Shows one video record in edit boxes spread over tabs, with a pair of star pictures for the
 * Starred flag. boxes_ maps each field to its widget. fill copies the record into the boxes with
 * filling_ set, so those changes are not counted, and user edits add the field to edited_.
 * SaveDetails writes only the edited fields over a copy of the current record. Saving happens on
 * "Update", on close, when a listed box loses focus, when the view's selection moves, and before
 * another record is shown. The database getter is called only at save time.
 */
#include "browse/ui/VideoDetailsPage.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtMath>

#include "browse/ui/LibraryView.h"
#include "library/Records.h"
#include "util/Messages.h"
#include "util/Strings.h"

using VideoDetailsFields::Field;

namespace {

// Draws ten points that alternate between the outer radius size/2 - 1 (13) and the inner radius
// size/5 (5.6), starting straight up and stepping 36 degrees. The first point is (14, 15 - 13) =
// (14, 2), since the centre sits 1 pixel low. The filled star gets a gold fill with a dark pen;
// the empty one is a grey outline.
QPixmap starPicture(bool filled) {
    const int size = 28;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? size / 2.0 - 1 : size / 5.0;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(size / 2.0 + r * std::cos(a), size / 2.0 + 1 + r * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    p.setPen(QPen(filled ? QColor(0xB8, 0x86, 0x0B) : QColor(0x90, 0x90, 0x90), 1.5));
    p.setBrush(filled ? QBrush(QColor(0xFF, 0xC8, 0x20)) : QBrush(Qt::NoBrush));
    p.drawPath(path);
    p.end();
    return QPixmap::fromImage(image);
}

// The boxes whose leaving saves the details.
bool savesOnLeave(Field f) {
    // Only text boxes are listed. Length, rating and the check box save through "Update", close or
    // a selection move instead.
    switch (f) {
    case Field::Title:
    case Field::Year:
    case Field::Keywords:
    case Field::Summary:
    case Field::Performers:
    case Field::Html:
    case Field::Url:
        return true;
    default:
        return false;
    }
}

} // namespace

VideoDetailsPage::VideoDetailsPage(std::function<LibraryDatabase*()> database, QWidget* parent)
    : QWidget(parent), database_(std::move(database)) {
    setObjectName("tsVideoDetailsFullContent");
    build();
    // With no record, fill shows an empty record and setEditable locks every box.
    ShowVideoDetails(nullptr);
}

void VideoDetailsPage::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout;
    imageStar_ = new QLabel(this);
    imageStar_->setObjectName("imageStar");
    imageStar_->setPixmap(starPicture(true));
    imageStar_->setToolTip(tr("Starred: click to remove the star"));
    imageStar_->setCursor(Qt::PointingHandCursor);
    imageNoStar_ = new QLabel(this);
    imageNoStar_->setObjectName("imageNoStar");
    imageNoStar_->setPixmap(starPicture(false));
    imageNoStar_->setToolTip(tr("Click to mark with a star"));
    imageNoStar_->setCursor(Qt::PointingHandCursor);
    imageStar_->installEventFilter(this);
    imageNoStar_->installEventFilter(this);
    // Both pictures sit in one place; one of them is shown.
    top->addWidget(imageStar_);
    top->addWidget(imageNoStar_);
    auto* heading = new QLabel(tr("Video Details"), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    top->addWidget(heading);
    top->addStretch(1);
    auto* update = new QPushButton(tr("Update"), this);
    update->setObjectName("bVideoDetails_Update");
    connect(update, &QPushButton::clicked, this, [this] { SaveDetails(); });
    top->addWidget(update);
    auto* close = new QPushButton("x", this);
    close->setObjectName("bVideoDetails_Close");
    close->setFixedWidth(28);
    close->setToolTip(tr("Close"));
    // Pending edits are saved before the close request. closeRequested is emitted even when the
    // save fails.
    connect(close, &QPushButton::clicked, this, [this] {
        SaveIfDirty();
        emit closeRequested();
    });
    top->addWidget(close);
    outer->addLayout(top);

    subPages_ = new QTabWidget(this);
    subPages_->setObjectName("pcVideoDetails");
    outer->addWidget(subPages_, 1);

    // Registers the box in boxes_ under its field. Every field-bound widget must go through
    // boxes_, because boxText, setBoxText and setEditable find widgets only there.
    auto lineEdit = [this](Field field, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(VideoDetailsFields::Info(field).control);
        e->setReadOnly(readOnly);
        boxes_.insert(field, e);
        return e;
    };
    auto memo = [this](Field field) {
        auto* e = new QPlainTextEdit(this);
        e->setObjectName(VideoDetailsFields::Info(field).control);
        boxes_.insert(field, e);
        return e;
    };
    auto narrow = [](QLineEdit* e) {
        e->setMaximumWidth(140);
        return e;
    };
    auto caption = [](Field field) { return VideoDetailsFields::Info(field).caption; };

    // Title
    auto* titlePage = new QWidget(subPages_);
    auto* titleColumn = new QVBoxLayout(titlePage);
    auto* form = new QFormLayout;
    titleColumn->addLayout(form);
    titleColumn->addStretch(1);
    form->addRow(caption(Field::Title), lineEdit(Field::Title, false));
    form->addRow(caption(Field::Year), narrow(lineEdit(Field::Year, false)));
    form->addRow(caption(Field::VideoLength), narrow(lineEdit(Field::VideoLength, false)));
    form->addRow(caption(Field::VideoWidth), narrow(lineEdit(Field::VideoWidth, true)));
    form->addRow(caption(Field::VideoHeight), narrow(lineEdit(Field::VideoHeight, true)));
    // 0 is shown as "not rated". setValue clamps values outside 0..kMaxRating.
    auto* rating = new QSpinBox(this);
    rating->setObjectName(VideoDetailsFields::Info(Field::Rating).control);
    rating->setRange(0, VideoDetailsFields::kMaxRating);
    rating->setSpecialValueText(tr("not rated"));
    rating->setToolTip(tr("1 to 10; 0 means not rated"));
    rating->setMaximumWidth(140);
    boxes_.insert(Field::Rating, rating);
    form->addRow(caption(Field::Rating), rating);
    auto* starred = new QCheckBox(caption(Field::Starred), this);
    starred->setObjectName(VideoDetailsFields::Info(Field::Starred).control);
    boxes_.insert(Field::Starred, starred);
    form->addRow(QString(), starred);
    form->addRow(caption(Field::Url), lineEdit(Field::Url, false));
    variationsLabel_ = new QLabel(tr("Videos Variations"), this);
    // The variations box is not in boxes_, so it is never saved or unlocked.
    edVideoVariations_ = new QPlainTextEdit(this);
    edVideoVariations_->setObjectName("edVideoVariations");
    edVideoVariations_->setReadOnly(true);
    edVideoVariations_->setMaximumHeight(80);
    form->addRow(variationsLabel_, edVideoVariations_);
    subPages_->addTab(titlePage, tr("Title"));

    // Tags
    auto* tagsPage = new QWidget(subPages_);
    auto* tl = new QVBoxLayout(tagsPage);
    tl->addWidget(new QLabel(caption(Field::Keywords), tagsPage));
    tl->addWidget(memo(Field::Keywords), 1);
    auto* tagButtons = new QHBoxLayout;
    tagButtons->addStretch(1);
    auto* updateTags = new QPushButton(tr("Update"), tagsPage);
    updateTags->setObjectName("bUpdateVideoTags");
    connect(updateTags, &QPushButton::clicked, this, [this] { SaveDetails(); });
    tagButtons->addWidget(updateTags);
    tl->addLayout(tagButtons);
    subPages_->addTab(tagsPage, tr("Tags"));

    auto memoPage = [&](Field field, const QString& title) {
        auto* page = new QWidget(subPages_);
        auto* l = new QVBoxLayout(page);
        l->addWidget(new QLabel(caption(field), page));
        l->addWidget(memo(field), 1);
        subPages_->addTab(page, title);
    };
    memoPage(Field::Summary, tr("Description"));
    memoPage(Field::Performers, tr("Actors"));
    memoPage(Field::Html, tr("HTML"));

    // Wires each box's change signal to mark its field edited. Line edits use textEdited, which
    // ignores setText. The memo's textChanged also fires on setPlainText, so the filling_ guard is
    // what keeps fill from marking fields.
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it) {
        QWidget* box = it.value();
        const Field field = it.key();
        if (savesOnLeave(field)) box->installEventFilter(this);
        const auto edited = [this, field] {
            if (!filling_) edited_.insert(field);
        };
        if (auto* e = qobject_cast<QLineEdit*>(box))
            connect(e, &QLineEdit::textEdited, this, edited);
        else if (auto* m = qobject_cast<QPlainTextEdit*>(box))
            connect(m, &QPlainTextEdit::textChanged, this, edited);
        else if (auto* s = qobject_cast<QSpinBox*>(box))
            connect(s, &QSpinBox::valueChanged, this, edited);
        else if (auto* c = qobject_cast<QCheckBox*>(box))
            connect(c, &QCheckBox::toggled, this, [this, edited](bool on) {
                if (filling_) return;
                edited();
                showStar(on);
            });
    }
}

// Reads a box as the stored text. For example, a memo showing "a" and "b" on two lines gives
// "a\r\nb", and the check box gives "1" or "0".
QString VideoDetailsPage::boxText(Field field) const {
    QWidget* box = boxes_.value(field);
    if (auto* e = qobject_cast<QLineEdit*>(box)) return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(box)) {
        // The memo keeps lines; stored texts use CR LF between them.
        return m->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    }
    if (auto* s = qobject_cast<QSpinBox*>(box)) return QString::number(s->value());
    if (auto* c = qobject_cast<QCheckBox*>(box)) return c->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

// The inverse of boxText: memo text is split into lines and joined with LF. Non-numeric text gives
// 0 in the spin box. The cursor is set to 0 so a long line shows its start.
void VideoDetailsPage::setBoxText(Field field, const QString& text) {
    QWidget* box = boxes_.value(field);
    if (auto* e = qobject_cast<QLineEdit*>(box)) {
        e->setText(text);
        e->setCursorPosition(0);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(box)) {
        m->setPlainText(Strings::SplitLines(text).join(u'\n'));
    } else if (auto* s = qobject_cast<QSpinBox*>(box)) {
        s->setValue(text.toInt());
    } else if (auto* c = qobject_cast<QCheckBox*>(box)) {
        c->setChecked(text == QStringLiteral("1"));
    }
}

// Width and height stay read-only even when editable. Widgets that cannot be read-only, the spin
// box and check box, are disabled instead.
void VideoDetailsPage::setEditable(bool editable) {
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it) {
        const bool fixed = it.key() == Field::VideoWidth || it.key() == Field::VideoHeight;
        if (auto* e = qobject_cast<QLineEdit*>(it.value()))
            e->setReadOnly(fixed || !editable);
        else if (auto* m = qobject_cast<QPlainTextEdit*>(it.value()))
            m->setReadOnly(!editable);
        else
            it.value()->setEnabled(editable);
    }
    imageStar_->setEnabled(editable);
    imageNoStar_->setEnabled(editable);
}

void VideoDetailsPage::showStar(bool starred) {
    imageStar_->setVisible(starred);
    imageNoStar_->setVisible(!starred);
}

// A null entry_ fills from a default-constructed record. Variations are the named files whose
// ChecksumK equals the record's VideoChecksumId, and they are shown only when there are two or
// more. edited_ is cleared last, so filling never leaves fields marked.
void VideoDetailsPage::fill() {
    filling_ = true;
    const TVideoEntry empty;
    const TVideoEntry& e = entry_ ? *entry_ : empty;
    for (const auto& info : VideoDetailsFields::All())
        setBoxText(info.field, VideoDetailsFields::Text(e, info.field));
    QStringList paths;
    for (const TVideoFile* file : e.VideoFilesAr)
        if (file && !file->FileName.isEmpty() && file->ChecksumK == e.VideoChecksumId) paths << file->FullPath();
    edVideoVariations_->setPlainText(Strings::TrimText(paths.join(u'\n')));
    const bool several = paths.size() > 1;
    variationsLabel_->setVisible(several);
    edVideoVariations_->setVisible(several);
    showStar(e.Starred);
    setEditable(entry_ != nullptr);
    filling_ = false;
    edited_.clear();
}

void VideoDetailsPage::followView(LibraryView& view) {
    // Typed text is saved into the video it was typed for when the selection moves, not when
    // the 300-ms timer brings the next video.
    if (QItemSelectionModel* selection = view.lvMainView()->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { SaveIfDirty(); });
    // A settled selection without a file leaves the page as it is.
    connect(&view, &LibraryView::selectionSettled, this, [this](TVideoFile* file, TVideoEntry* entry, const QString&) {
        if (file) ShowVideoDetails(entry, file);
    });
}

void VideoDetailsPage::ShowVideoDetails(TVideoEntry* entry, const TVideoFile*) {
    // Saves only when moving to another record. After a failed save, clearing edited_ means the
    // next call for a different record passes this check and shows it.
    if (isDirty() && entry != entry_ && !SaveDetails()) {
        // Not written (said in a message box): the page stays on its video once, with the text
        // still in the boxes for another "Update"; the next move goes on.
        edited_.clear();
        return;
    }
    entry_ = entry;
    fill();
}

// Returns true when there is nothing to save.
bool VideoDetailsPage::SaveIfDirty() {
    return isDirty() ? SaveDetails() : true;
}

bool VideoDetailsPage::SaveDetails() {
    if (!entry_) return true;
    // The boxes the user changed, over the record as it stands now: a box left alone never
    // writes back a value the record has since been given (the player filling in a picture
    // size or length, the tags panel).
    TVideoEntry values = *entry_;
    for (const auto& info : VideoDetailsFields::All()) {
        if (!edited_.contains(info.field)) continue;
        QString error;
        // The first field that fails to convert shows its error and stops, so nothing is written.
        if (!VideoDetailsFields::SetText(values, info.field, boxText(info.field), &error)) {
            Messages::ShowError(error);
            return false;
        }
    }
    // Without a database the method returns false and shows no message.
    LibraryDatabase* db = database_ ? database_() : nullptr;
    if (!db) return false;
    // Read before Save and compared afterwards, so a star change made through the save is reported
    // once.
    const bool starWas = entry_->Starred;
    QString message;
    const DbResult result = VideoDetailsFields::Save(*db, *entry_, values, &message);
    if (result == DbResult::NotFound) {
        Messages::ShowInfo(message);
        return false;
    }
    if (result == DbResult::Failed) {
        Messages::ShowError(tr("The details could not be saved: %1").arg(message));
        return false;
    }
    // Marks are cleared only after a successful write, so a failed save keeps them for the next
    // try.
    edited_.clear();
    emit saved(entry_);
    if (entry_->Starred != starWas) emit starChanged(entry_, entry_->Starred);
    return true;
}

// Sets the check box without it counting as an edit, marks Starred, and saves, which also writes
// any other pending edits. On failure, the box and the mark are restored. The pictures then follow
// the record's stored flag.
void VideoDetailsPage::SetStarred(bool starred) {
    if (!entry_) return;
    auto* box = qobject_cast<QCheckBox*>(boxes_.value(Field::Starred));
    const bool was = box->isChecked();
    filling_ = true;
    box->setChecked(starred);
    filling_ = false;
    edited_.insert(Field::Starred);
    if (!SaveDetails()) {
        filling_ = true;
        box->setChecked(was);
        filling_ = false;
        edited_.remove(Field::Starred);
    }
    showStar(entry_->Starred);
}

// Refreshes Keywords from the record without marking it edited, for tags changed elsewhere.
void VideoDetailsPage::ReloadTags() {
    if (!entry_) return;
    filling_ = true;
    setBoxText(Field::Keywords, entry_->Keywords);
    filling_ = false;
}

bool VideoDetailsPage::eventFilter(QObject* watched, QEvent* event) {
    // A click on either picture sets the opposite state: the empty star stars the video. The click
    // is consumed even when the pictures are disabled or no record is shown.
    if (event->type() == QEvent::MouseButtonRelease && (watched == imageStar_ || watched == imageNoStar_)) {
        if (entry_ && imageStar_->isEnabled()) SetStarred(watched == imageNoStar_);
        return true;
    }
    // Only boxes chosen by savesOnLeave have this filter, so losing focus saves only from those
    // boxes.
    if (event->type() == QEvent::FocusOut && !filling_) SaveIfDirty();
    return QWidget::eventFilter(watched, event);
}
