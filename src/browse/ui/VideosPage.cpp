/*
 * Builds the "Videos" page: a bar with three size buttons, a read-only "Max results" box,
 * "Randomize Videos", "Shuffle" and "Clear Videos", above a scrolling FlowPanel of TFrameV
 * previews. ShowVideoPreviews empties the panel, takes the row paths from the row source and picks
 * row indexes with FrameSearch::PickRows. It then adds one preview per picked index and passes
 * each preview's signals on as the page's own. The row, search-text and seed sources are optional
 * callbacks set from outside, but setLoaders must come first: without loaders a fill returns at
 * once.
 */
#include "browse/ui/VideosPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "browse/FrameSearch.h"
#include "browse/ui/FlowPanel.h"
#include "browse/ui/TFrameV.h"

VideosPage::VideosPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VideosPage"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    // Each button's text is its size in pixels, and previewSize and sizeButton read the number
    // back from that text, so the label must stay a bare number.
    for (int size : {150, 250, 350}) {
        auto* rb = new QRadioButton(QString::number(size), this);
        rb->setObjectName(QStringLiteral("rbFramesV%1").arg(size));
        rb->setChecked(size == 250);
        sizes_ << rb;
        bar->addWidget(rb);
    }
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Max results:"), this));
    // The box is read-only, so maxResults reads 15 unless code changes the text.
    edMaxResults_ = new QLineEdit(QStringLiteral("15"), this);
    edMaxResults_->setObjectName(QStringLiteral("edMaxResults"));
    edMaxResults_->setReadOnly(true);
    edMaxResults_->setMaximumWidth(40);
    bar->addWidget(edMaxResults_);
    cbRandomizeVideos2_ = new QCheckBox(QStringLiteral("Randomize Videos"), this);
    cbRandomizeVideos2_->setObjectName(QStringLiteral("cbRandomizeVideos2"));
    cbRandomizeVideos2_->setChecked(true);
    bar->addWidget(cbRandomizeVideos2_);
    btnShuffleVideos_ = new QPushButton(QStringLiteral("Shuffle"), this);
    btnShuffleVideos_->setObjectName(QStringLiteral("btnShuffleVideos"));
    btnClearFramesV2_ = new QPushButton(QStringLiteral("Clear Videos"), this);
    btnClearFramesV2_->setObjectName(QStringLiteral("btnClearFramesV2"));
    bar->addWidget(btnShuffleVideos_);
    bar->addWidget(btnClearFramesV2_);
    bar->addStretch(1);
    l->addLayout(bar);
    fpFramesVTab_ = new FlowPanel;
    fpFramesVTab_->setObjectName(QStringLiteral("fpFramesVTab"));
    fpFramesVTab_->setMargins(3, 3, 10, 3);
    fpFramesVTab_->setSpacing(10);
    scrollBox_ = FlowPanel::InScrollArea(fpFramesVTab_, this);
    l->addWidget(scrollBox_, 1);
    // "Shuffle" always draws at random, whatever "Randomize Videos" says.
    connect(btnShuffleVideos_, &QPushButton::clicked, this, [this] { ShowVideoPreviews(true); });
    connect(btnClearFramesV2_, &QPushButton::clicked, this, &VideosPage::btnClearFramesV2Click);
    for (QRadioButton* rb : std::as_const(sizes_))
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // toggled fires for the button turned off and for the one turned on; only the one
            // turned on refills. It does so only while previews are shown, so a size change on an
            // empty page draws nothing.
            if (on && !previews().isEmpty()) ShowVideoPreviews(randomize());
        });
}

bool VideosPage::randomize() const {
    return cbRandomizeVideos2_->isChecked();
}

int VideosPage::previewSize() const {
    for (QRadioButton* rb : sizes_)
        if (rb->isChecked()) return rb->text().toInt();
    // 250 when no button is checked.
    return 250;
}

int VideosPage::maxResults() const {
    // The text is read as a decimal and truncated: "15" gives 15, and a text that is not a number
    // gives 0.
    return int(edMaxResults_->text().toDouble());
}

QRadioButton* VideosPage::sizeButton(int size) const {
    for (QRadioButton* rb : sizes_)
        if (rb->text().toInt() == size) return rb;
    return nullptr;
}

QList<TFrameV*> VideosPage::previews() const {
    QList<TFrameV*> out;
    // Only the panel's TFrameV items count; any other widget in it is skipped.
    for (QWidget* w : fpFramesVTab_->items())
        if (auto* v = qobject_cast<TFrameV*>(w)) out << v;
    return out;
}

void VideosPage::btnShowFramesVClick() {
    const QString text = searchText_ ? searchText_() : QString();
    // With previews shown and the same search text, the page stays as it is; an empty page or a
    // changed text refills it, following the checkbox.
    if (previews().isEmpty() || text != lastVideosSearchTerm_) ShowVideoPreviews(randomize());
}

void VideosPage::ShowVideoPreviews(bool randomizeRows) {
    // The disabled "Shuffle" button marks a fill in progress, so a call made during a fill returns
    // at once; it also returns when no loaders were set.
    if (!btnShuffleVideos_->isEnabled() || !loaders_) return;
    btnShuffleVideos_->setEnabled(false);
    btnClearFramesV2_->setEnabled(false);
    // Remembered before the fill, so that btnShowFramesVClick can later compare it with the
    // current text.
    lastVideosSearchTerm_ = searchText_ ? searchText_() : QString();
    emit statusText(0, QStringLiteral("Searching for frames"));
    btnClearFramesV2Click();
    const QStringList rows = rows_ ? rows_() : QStringList();
    const int size = previewSize();
    // A seed given by setSeed makes every fill draw the same rows; without it each fill takes a
    // new seed.
    const quint64 seed = seed_ ? *seed_ : FrameSearch::SeededRandom::NewSeed();
    // Painting is held off while the previews are added and resumes once after the last one.
    fpFramesVTab_->setUpdatesEnabled(false);
    for (int row : FrameSearch::PickRows(int(rows.size()), maxResults(), randomizeRows, seed)) {
        auto* v = new TFrameV(fpFramesVTab_, loaders_, rows[row], QString(), QString(), size, size);
        // The click passes on the frame the preview shows at that moment (frameShownFn), not a
        // fixed frame.
        connect(v, &TFrameV::clicked, this, [this](TFrameV* f) { emit previewClicked(f->frameShownFn()); });
        connect(v, &TFrameV::doubleClicked, this,
                [this](TFrameV* f) { emit previewDoubleClicked(f->frameShownFn()); });
        connect(v, &TFrameV::playInternally, this, &VideosPage::playInternally);
        connect(v, &TFrameV::playExternally, this, &VideosPage::playExternally);
        connect(v, &TFrameV::locateInExplorer, this, &VideosPage::locateInExplorer);
        connect(v, &TFrameV::locateInLibrary, this, &VideosPage::locateInLibrary);
        fpFramesVTab_->addItem(v);
    }
    fpFramesVTab_->setUpdatesEnabled(true);
    btnShuffleVideos_->setEnabled(true);
    btnClearFramesV2_->setEnabled(true);
    emit statusText(0, QStringLiteral("Ready"));
}

void VideosPage::btnClearFramesV2Click() {
    fpFramesVTab_->clear();
}
