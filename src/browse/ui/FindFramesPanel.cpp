/*
 * Builds the search panel, with a text box, a mode box and two search groups, and runs frame
 * searches on a worker thread that fill strip 3 of the FrameStrips. Both buttons, and Enter in the
 * text box, go through run(), which takes the search as a callable. Each run cancels the one
 * before it through a shared atomic flag and takes a new search id, so only the newest result
 * reaches the strip. Nothing is searched until setStrips and setLibrary have been called;
 * setFolders supplies the paths the searches read, and setSeed fixes the random seed.
 */
#include "browse/ui/FindFramesPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "browse/ui/FrameStrips.h"
#include "library/Library.h"
#include "util/Messages.h"

namespace {

// Builds one titled group: a "Search Frames" button, a "Random" box that is checked and disabled,
// and a count spin box that starts at 10 and is limited to FrameSearch's count range. The button
// and the spin box are handed back through the out-pointers so the caller can keep and connect
// them; the "Random" box is not handed back.
QGroupBox* SearchGroup(QWidget* parent, const QString& title, const QString& buttonName, QSpinBox** count,
                       const QString& countName, QPushButton** button) {
    auto* box = new QGroupBox(title, parent);
    auto* l = new QHBoxLayout(box);
    *button = new QPushButton(QStringLiteral("Search Frames"), box);
    (*button)->setObjectName(buttonName);
    auto* random = new QCheckBox(QStringLiteral("Random"), box);
    random->setChecked(true);
    random->setEnabled(false);
    *count = new QSpinBox(box);
    (*count)->setObjectName(countName);
    (*count)->setRange(FrameSearch::kMinCount, FrameSearch::kMaxCount);
    (*count)->setValue(10);
    l->addWidget(*button);
    l->addWidget(random);
    l->addWidget(*count);
    l->addStretch(1);
    return box;
}

} // namespace

FindFramesPanel::FindFramesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsFindFrames"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    edFrameSearch_ = new QLineEdit(this);
    edFrameSearch_->setObjectName(QStringLiteral("edFrameSearch"));
    edFrameSearch_->setPlaceholderText(QStringLiteral("Search frames"));
    // The panel watches the line edit's events so that Enter can start the snapshot search in
    // eventFilter.
    edFrameSearch_->installEventFilter(this);
    cbSearchFrames_ = new QComboBox(this);
    cbSearchFrames_->setObjectName(QStringLiteral("cbSearchFrames"));
    cbSearchFrames_->addItems(
        {QStringLiteral("filename+comments"), QStringLiteral("filename"), QStringLiteral("comments")});
    top->addWidget(edFrameSearch_, 1);
    top->addWidget(cbSearchFrames_);
    l->addLayout(top);
    QPushButton* bSearch = nullptr;
    QPushButton* bRandom = nullptr;
    // The "My snapshots" group fills SpinEdit2_ and drives bSearchFramesClick; the videostrip
    // group below fills SpinEdit1_ and drives bRandomFramesClick.
    l->addWidget(SearchGroup(this, QStringLiteral("My snapshots"), QStringLiteral("bSearchFrames"),
                             &SpinEdit2_, QStringLiteral("SpinEdit2"), &bSearch));
    l->addWidget(SearchGroup(this, QStringLiteral("Videostrip (Automatic) frames"),
                             QStringLiteral("bRandomFrames"), &SpinEdit1_, QStringLiteral("SpinEdit1"),
                             &bRandom));
    l->addStretch(1);
    connect(bSearch, &QPushButton::clicked, this, &FindFramesPanel::bSearchFramesClick);
    connect(bRandom, &QPushButton::clicked, this, &FindFramesPanel::bRandomFramesClick);
}

FindFramesPanel::~FindFramesPanel() {
    // A running worker holds its own shared copy of the flag, so setting it here still reaches the
    // worker after the panel is gone.
    if (cancel_) *cancel_ = true;
}

void FindFramesPanel::setFolders(const QString& framesPath, const QString& snapshotsPath,
                                 const QString& videomarksPath) {
    framesPath_ = framesPath;
    snapshotsPath_ = snapshotsPath;
    videomarksPath_ = videomarksPath;
}

bool FindFramesPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only Return and Enter on the search box are taken. Returning true keeps the key from the
    // line edit, and every other event goes to the base class.
    if (watched == edFrameSearch_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bSearchFramesClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindFramesPanel::focusSearch() {
    edFrameSearch_->setFocus();
    edFrameSearch_->selectAll();
}

template <typename Search> void FindFramesPanel::run(Search search) {
    if (!strips_ || !library_) return;
    // The previous search's flag is set before it is replaced, so that worker can stop early.
    if (cancel_) *cancel_ = true;
    cancel_ = std::make_shared<std::atomic_bool>(false);
    // The finished handler compares its captured id with searchId_. For example, if search 1 and
    // then search 2 are started and search 1 ends first, 1 != 2, so its result is dropped and
    // searching_ stays true until search 2 ends.
    const quint64 id = ++searchId_;
    searching_ = true;
    emit statusText(0, QStringLiteral("Searching for frames"));
    // Strip 3 is "Search Results"; the tab index is zero-based, so it is tab 2.
    strips_->ClearFrameList(3);
    strips_->setCurrentIndex(2);
    // The table is built on the GUI thread from the library's snapshot list and is shared with the
    // worker, which is given only the table and not the library.
    auto table = std::make_shared<FrameSearch::UserFrameTable>(library_->snapshotsAr());
    const quint64 seed = seed_ ? *seed_ : FrameSearch::SeededRandom::NewSeed();
    auto* watcher = new QFutureWatcher<FrameSearch::Result>(this);
    // The handler adds the found frames in order and stops at the first one the strip refuses; for
    // strip 3 that happens once it holds 101. The searchFinished signal reports how many were
    // added.
    connect(watcher, &QFutureWatcher<FrameSearch::Result>::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        if (id != searchId_) return;
        searching_ = false;
        const FrameSearch::Result r = watcher->result();
        int shown = 0;
        if (strips_) {
            for (const FrameSearch::Found& f : r.frames) {
                if (!strips_->AddFrameToStrip(3, f.path, f.hint, f.hint, QImage(), f.snapshotIdx)) {
                    Messages::ShowInfo(QStringLiteral("Could not add frame ") + f.path);
                    break;
                }
                ++shown;
            }
        }
        emit statusText(0, QStringLiteral("Ready"));
        emit searchFinished(shown);
    });
    // The lambda captures cancel by value, which keeps the flag alive for the whole run even after
    // cancel_ points to a newer flag.
    watcher->setFuture(QtConcurrent::run(
        [search, table, seed, cancel = cancel_] { return search(*table, seed, cancel.get()); }));
}

void FindFramesPanel::bSearchFramesClick() {
    FrameSearch::Mode mode = FrameSearch::Mode::FilenameAndComments;
    FrameSearch::ParseMode(cbSearchFrames_->currentText(), &mode);
    const QString text = edFrameSearch_->text();
    const int count = SpinEdit2_->value();
    // Every input is read on the GUI thread and copied into the lambda, so the worker touches no
    // widget and no member.
    const QString snapshots = snapshotsPath_, marks = videomarksPath_;
    run([=](const FrameSearch::UserFrameTable& table, quint64 seed, const std::atomic_bool* cancel) {
        return FrameSearch::SearchSnapshots(table, snapshots, marks, text, mode, count, seed, cancel);
    });
}

// This search uses the text and SpinEdit1_ but no mode, and it reads from framesPath_ rather than
// the snapshot and videomark folders.
void FindFramesPanel::bRandomFramesClick() {
    const QString text = edFrameSearch_->text();
    const int count = SpinEdit1_->value();
    const QString frames = framesPath_;
    run([=](const FrameSearch::UserFrameTable& table, quint64 seed, const std::atomic_bool* cancel) {
        return FrameSearch::SearchVideostrip(table, frames, text, count, seed, cancel);
    });
}
