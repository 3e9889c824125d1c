/*
 * A search panel over the library, made of a text box, a tags checkbox, a date range shown as two
 * date edits and two sliders, a count label and the file table. Changes to the text, the checkbox
 * or the range restart a 500 ms timer. When it expires, RefilterNoDelay saves the selection as
 * file pointers, refilters the rows inside a model reset, restores the selection and decides the
 * current video. Selection changes set the current video at once and restart a 300 ms timer. When
 * the strips are not busy, its expiry looks up the video entry and emits selectionSettled. The
 * header layout is mirrored in columsCurrentSl_ and in edColumns_, the lines that are saved.
 */
#include "browse/ui/LibraryView.h"

#include <algorithm>
#include <random>

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "browse/DateRange.h"
#include "browse/LibrarySorter.h"
#include "browse/ui/LibraryTableModel.h"
#include "library/Library.h"
#include "settings/SettingsStore.h"
#include "util/Messages.h"

namespace {
// The pause after the last search input before the rows are filtered again.
constexpr int kSearchDelayMs = 500;
// The pause after a selection change before it is reported as settled.
constexpr int kSelectDelayMs = 300;

// The list of files: Home and End go to the first and last row (a table would move along the
// current row, which shows nothing here since whole rows are selected).
class LibraryTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        // Ctrl turns Home and End into first-row and last-row moves; without it the table would
        // stay in the current row.
        if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
        return QTableView::moveCursor(action, modifiers);
    }

    // The table asks the selection model about every cell it paints, and the model scans all of
    // its ranges each time: with a scattered selection of 46,000 rows (25,000 ranges) one paint
    // took 42 ms, paid again at every scroll step. With many ranges the selected rows are
    // marked once per selection change and the cells are drawn as the table draws them (no
    // spans, no grid here).
public:
    // Needs the model and selection model in place, so it must run after setModel. Any of these
    // signals only marks the marks stale; they are rebuilt at the next paint.
    void watchSelection() {
        const auto stale = [this] { marksValid_ = false; };
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, stale);
        connect(model(), &QAbstractItemModel::modelReset, this, stale);
        connect(model(), &QAbstractItemModel::layoutChanged, this, stale);
        connect(model(), &QAbstractItemModel::rowsInserted, this, stale);
        connect(model(), &QAbstractItemModel::rowsRemoved, this, stale);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!marksValid_) {
            marksValid_ = true;
            // Without a selection model the selection counts as empty.
            const QItemSelection selection = selectionModel() ? selectionModel()->selection() : QItemSelection();
            rangeCount_ = selection.size();
            marks_.clear();
            // Rows are marked only from manyRanges ranges upwards. For example, 300 ranges with
            // the default of 256 give a vector of one byte per row, set to 1 for each selected
            // row.
            if (rangeCount_ >= manyRanges && model()) {
                marks_.assign(size_t(model()->rowCount(rootIndex())), 0);
                for (const QItemSelectionRange& r : selection)
                    for (int row = std::max(0, r.top()); row <= r.bottom() && row < int(marks_.size()); ++row)
                        marks_[size_t(row)] = 1;
            }
        }
        // The stock paint is used below the threshold, when there are no rows to mark, or when the
        // grid is shown, since this path draws no grid lines.
        if (rangeCount_ < manyRanges || marks_.empty() || showGrid()) {
            QTableView::paintEvent(event);
            return;
        }
        const QRect area = event->rect();
        // When the dirty area starts below the last row, nothing is drawn.
        int first = rowAt(area.top());
        int last = rowAt(area.bottom());
        if (first < 0) return;
        // An area that reaches past the last row is cut to it.
        if (last < 0 || last >= int(marks_.size())) last = int(marks_.size()) - 1;
        QPainter painter(viewport());
        QStyleOptionViewItem base;
        // The base options are filled once per paint and copied for each cell.
        initViewItemOption(&base);
        const QModelIndex current = currentIndex();
        const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
        const QHeaderView* header = horizontalHeader();
        for (int row = first; row <= last; ++row) {
            if (isRowHidden(row)) continue;
            const int y = rowViewportPosition(row);
            const int h = rowHeight(row);
            // Columns are walked in visual order, so moved and hidden sections are drawn as the
            // header shows them.
            for (int visual = 0; visual < header->count(); ++visual) {
                const int column = header->logicalIndex(visual);
                if (header->isSectionHidden(column)) continue;
                const QRect rect(columnViewportPosition(column), y, columnWidth(column), h);
                if (!area.intersects(rect)) continue;
                const QModelIndex index = model()->index(row, column, rootIndex());
                QStyleOptionViewItem opt = base;
                opt.rect = rect;
                // The selected state comes from the marks instead of a query to the selection
                // model.
                if (marks_[size_t(row)]) opt.state |= QStyle::State_Selected;
                // A disabled cell gets the disabled state and palette group; enabled cells use the
                // normal group.
                if (opt.state & QStyle::State_Enabled) {
                    const bool enabled = model()->flags(index) & Qt::ItemIsEnabled;
                    if (!enabled) opt.state &= ~QStyle::State_Enabled;
                    opt.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
                }
                // The focus frame goes only on the current cell, and only while the table or its
                // viewport has focus.
                if (focus && index == current) opt.state |= QStyle::State_HasFocus;
                // The row panel is drawn before the delegate, so selected cells get their
                // highlight behind the text.
                style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
                itemDelegateForIndex(index)->paint(&painter, opt, index);
            }
        }
    }

public:
    // From how many selection ranges the rows are marked (a test sets it).
    qsizetype manyRanges = 256;
    // Public so setSelectionPaintThreshold can force the marks to be rebuilt.
    bool marksValid_ = false;

private:
    // One byte per model row; 1 means selected.
    std::vector<char> marks_;
    // The range count of the last rebuild, compared with manyRanges at every paint.
    qsizetype rangeCount_ = 0;
};

// The widest count the label is sized for, so the search row does not move as it changes.
constexpr qsizetype kWidestCount = 9'999'999;
} // namespace

LibraryView::LibraryView(QWidget* parent, Clock clock) : QWidget(parent), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("tsSearch"));
    // A null clock means the real current time; the clock is injectable so a fixed day can be
    // given.
    if (!clock_) clock_ = [] { return QDateTime::currentDateTime(); };
    // The model keeps a reference to rows_, so it is made before any control can show rows.
    model_ = new LibraryTableModel(rows_, this);
    // The table must exist before the columns can be laid out, and captureColumns then fills
    // edColumns_ from the result.
    buildControls();
    rebuildColumns(designLayout());
    captureColumns();
}

LibraryView::~LibraryView() = default;

QDateTime LibraryView::now() const {
    return clock_();
}

void LibraryView::buildControls() {
    edSearch_ = new QLineEdit(this);
    edSearch_->setObjectName(QStringLiteral("edSearch"));
    edSearch_->setPlaceholderText(QStringLiteral("Search"));
    edSearch_->setClearButtonEnabled(true);
    // The filter catches the box's arrow, Enter and Escape keys and its focus.
    edSearch_->installEventFilter(this);
    bSearchVideos_ = new QPushButton(QStringLiteral("Search"), this);
    bSearchVideos_->setObjectName(QStringLiteral("bSearchVideos"));
    bFilterDelayed_ = new QPushButton(QStringLiteral("Go"), this);
    bFilterDelayed_->setObjectName(QStringLiteral("bFilter_Delayed"));
    chkSearchInTags_ = new QCheckBox(QStringLiteral("Also search in tags"), this);
    chkSearchInTags_->setObjectName(QStringLiteral("chkSearchInTags"));
    chkSearchInTags_->setChecked(true);
    // Until the library has been loaded and filtered, the count says so rather than "0 videos".
    lblFilteredVideosCount_ = new QLabel(LoadingText(), this);
    lblFilteredVideosCount_->setObjectName(QStringLiteral("lblFilteredVideosCount"));
    lblFilteredVideosCount_->setTextFormat(Qt::PlainText);
    {
        const QFontMetrics fm(lblFilteredVideosCount_->font());
        // The width fits both the widest count and the loading text, plus 4 px, so later texts
        // never resize the label.
        lblFilteredVideosCount_->setMinimumWidth(
            std::max(fm.horizontalAdvance(LibraryRows::CountText(kWidestCount)), fm.horizontalAdvance(LoadingText())) +
            4);
    }

    videoDateTimeFrom_ = new QDateEdit(this);
    videoDateTimeTo_ = new QDateEdit(this);
    videoDateTimeFrom_->setObjectName(QStringLiteral("videoDateTimeFrom"));
    videoDateTimeTo_->setObjectName(QStringLiteral("videoDateTimeTo"));
    for (QDateEdit* e : {videoDateTimeFrom_, videoDateTimeTo_}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        // No date before 1900-01-01 can be picked.
        e->setMinimumDate(QDate(1900, 1, 1));
    }
    // The placeholder text is replaced by updateRangeLabels before the panel is shown.
    labelRangeDays1_ = new QLabel(QStringLiteral("360d"), this);
    labelRangeDays2_ = new QLabel(QStringLiteral("360d"), this);
    labelRangeDays1_->setObjectName(QStringLiteral("labelRangeDays1"));
    labelRangeDays2_->setObjectName(QStringLiteral("label_range_days2"));
    for (QLabel* l : {labelRangeDays1_, labelRangeDays2_}) {
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(90);
    }

    sliderBox_ = new QWidget(this);
    slideBar1_ = new QSlider(Qt::Horizontal, sliderBox_);
    slideBar2_ = new QSlider(Qt::Horizontal, sliderBox_);
    slideBar1_->setObjectName(QStringLiteral("SlideBar1"));
    slideBar2_->setObjectName(QStringLiteral("SlideBar2"));
    for (QSlider* s : {slideBar1_, slideBar2_}) {
        // Both sliders share the DateRange scale from 0 to kMaximum.
        s->setRange(0, DateRange::kMaximum);
        s->setMinimumWidth(200);
    }
    // The navy bar is not in the layout; placeNavyBar places it below the sliders, in the 4 px
    // bottom margin of the slider box.
    panelNavyBar_ = new QWidget(sliderBox_);
    panelNavyBar_->setObjectName(QStringLiteral("panelNavyBar"));
    panelNavyBar_->setAutoFillBackground(true);
    QPalette navy = panelNavyBar_->palette();
    navy.setColor(QPalette::Window, QColor(0x000080));
    panelNavyBar_->setPalette(navy);
    auto* sliderLayout = new QVBoxLayout(sliderBox_);
    sliderLayout->setContentsMargins(0, 0, 0, 4);
    sliderLayout->setSpacing(0);
    sliderLayout->addWidget(slideBar1_);
    sliderLayout->addWidget(slideBar2_);

    lvMainView_ = new LibraryTable(this);
    lvMainView_->setObjectName(QStringLiteral("lvMainView"));
    lvMainView_->setModel(model_);
    // Connects the fast paint to the model and selection model set just above.
    static_cast<LibraryTable*>(lvMainView_)->watchSelection();
    lvMainView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMainView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvMainView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMainView_->setShowGrid(false);
    lvMainView_->setWordWrap(false);
    lvMainView_->setTextElideMode(Qt::ElideRight);
    lvMainView_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lvMainView_->verticalHeader()->hide();
    lvMainView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 4 px.
    lvMainView_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    lvMainView_->installEventFilter(this);
    QPalette pal = lvMainView_->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    // The highlight is navy while the table is active and grey when it is not; the text stays
    // white in both.
    pal.setColor(QPalette::Active, QPalette::Highlight, QColor(0x000080));
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xAAAAAA));
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    lvMainView_->setPalette(pal);

    QHeaderView* header = lvMainView_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    // The sort arrow stays hidden until updateSortIndicator shows a sort.
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(12);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The logical index is the design column, whatever position the header shows it in.
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int logical) { lvMainViewColumnClick(LibraryColumn(logical)); });
    // rebuildingColumns_ keeps the moves and resizes done by rebuildColumns from capturing a
    // half-built layout.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!rebuildingColumns_) captureColumns();
    });
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!rebuildingColumns_) captureColumns();
    });
    // The header menu offers only "Reset columns".
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& pos) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("pmListViewHeader"));
        menu.addAction(QStringLiteral("Reset columns"), this, &LibraryView::piResetColumnsClick);
        menu.exec(header->mapToGlobal(pos));
    });
    connect(lvMainView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibraryView::onSelectionChanged);
    lvMainView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvMainView_, &QWidget::customContextMenuRequested, this, &LibraryView::showRowMenu);
    connect(lvMainView_, &QTableView::doubleClicked, this, [this] {
        // A double click plays a video only when exactly one row is selected and a current video
        // is set.
        if (SelectedRowCount() == 1 && selectedVideoFile_) emit playRequested(selectedVideoFile_);
    });

    timerSearchVideos_ = new QTimer(this);
    timerSearchVideos_->setObjectName(QStringLiteral("TimerSearchVideos"));
    timerSearchVideos_->setInterval(kSearchDelayMs);
    connect(timerSearchVideos_, &QTimer::timeout, this, &LibraryView::TimerSearchVideosTimer);
    timerSelectVideo_ = new QTimer(this);
    timerSelectVideo_->setObjectName(QStringLiteral("TimerSelectVideo"));
    timerSelectVideo_->setInterval(kSelectDelayMs);
    connect(timerSelectVideo_, &QTimer::timeout, this, &LibraryView::TimerSelectVideoTimer);

    // Typing, Go and the checkbox all restart the 500 ms countdown; only the Search button filters
    // at once.
    connect(edSearch_, &QLineEdit::textChanged, this, &LibraryView::restartSearchTimer);
    connect(bFilterDelayed_, &QPushButton::clicked, this, &LibraryView::restartSearchTimer);
    connect(bSearchVideos_, &QPushButton::clicked, this, &LibraryView::bSearchVideosClick);
    connect(chkSearchInTags_, &QCheckBox::toggled, this, &LibraryView::restartSearchTimer);
    connect(slideBar1_, &QSlider::valueChanged, this, [this] { onSliderMoved(slideBar1_); });
    connect(slideBar2_, &QSlider::valueChanged, this, [this] { onSliderMoved(slideBar2_); });
    connect(videoDateTimeFrom_, &QDateEdit::dateChanged, this, [this] { onDateEdited(true); });
    connect(videoDateTimeTo_, &QDateEdit::dateChanged, this, [this] { onDateEdited(false); });

    // The range starts as 2000-01-01 through today.
    {
        // Signals are blocked so the starting values do not restart the search timer or feed the
        // date edits and sliders back into each other.
        const QSignalBlocker b1(videoDateTimeFrom_), b2(videoDateTimeTo_), b3(slideBar1_), b4(slideBar2_);
        videoDateTimeFrom_->setDate(DateRange::FirstDay());
        videoDateTimeTo_->setDate(now().date());
        // The slider positions are measured back from today's date given by the clock.
        slideBar1_->setValue(DateRange::DateToSlider(videoDateTimeFrom_->date(), now(), true));
        slideBar2_->setValue(DateRange::DateToSlider(videoDateTimeTo_->date(), now(), false));
    }
    updateRangeLabels();

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(edSearch_, 1);
    searchRow->addWidget(bSearchVideos_);
    searchRow->addWidget(bFilterDelayed_);
    searchRow->addWidget(chkSearchInTags_);
    searchRow->addSpacing(12);
    searchRow->addWidget(lblFilteredVideosCount_);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(QStringLiteral("From:"), this));
    rangeRow->addWidget(videoDateTimeFrom_);
    rangeRow->addWidget(labelRangeDays1_);
    rangeRow->addWidget(sliderBox_, 1);
    rangeRow->addWidget(new QLabel(QStringLiteral("To:"), this));
    rangeRow->addWidget(videoDateTimeTo_);
    rangeRow->addWidget(labelRangeDays2_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(searchRow);
    layout->addLayout(rangeRow);
    layout->addWidget(lvMainView_, 1);
}

void LibraryView::setLibrary(Library* library) {
    // The library is swapped inside a model reset, so the table never paints rows of a mix of
    // libraries.
    model_->beginRowsChange();
    library_ = library;
    // The new generation makes any name ranks still being computed for the old library be dropped
    // when they arrive.
    ++libraryGeneration_;
    selectedRecordId_.clear();
    setCurrentVideoSilently(nullptr);
    // With no library the rows are emptied; otherwise they stay until the next refilter.
    if (!library_) rows_ = LibraryRows();
    model_->endRowsChange();
}

LibraryFilterOptions LibraryView::filterOptions() const {
    return {edSearch_->text(), chkSearchInTags_->isChecked(), videoDateTimeFrom_->date(),
            videoDateTimeTo_->date()};
}

// --- rows ------------------------------------------------------------------------------------

void LibraryView::RefilterNoDelay() {
    // The To end moves to today first, so the filter uses today's date.
    followToday();
    // The file shown before the pass decides later whether its strip must be refilled.
    TVideoFile* previous = selectedVideoFile_;
    SaveSelectionEx();
    // Whether anything was selected is read from the saved pointers, before the rows change.
    const bool hadSelection = !selectedRecordId_.isEmpty();
    bool passed = false;
    // Without a library whose files have been matched, no filtering happens and only the selection
    // is put back.
    if (library_ && library_->filesMatched()) {
        emit statusText(0, QString());
        emit statusText(1, QStringLiteral("Searching in library"));
        // The filter pass clears the current video; it is set again below from the rows
        // that stay selected.
        setCurrentVideoSilently(nullptr);
        model_->beginRowsChange();
        passed = rows_.refilter(*library_, filterOptions());
        model_->endRowsChange();
        emit filterPassDone(rows_.count(), edSearch_->text());
        emit statusText(0, QStringLiteral("Ready"));
        emit statusText(1, QString());
    }
    // Reselects the saved files at their new rows; ones that were filtered out stay unselected.
    RestoreSelectionEx();
    if (passed) {
        // The count label changes only after a filter pass that succeeded.
        lblFilteredVideosCount_->setText(LibraryRows::CountText(rows_.count()));
        prepareFilenameSort();
        const int first = firstSelectedRow();
        TVideoFile* file = first >= 0 ? rows_.at(first) : nullptr;
        // When the first selected row still holds the previous file, it is set again without
        // restarting the timer.
        if (file && file == previous) {
            setCurrentVideoSilently(file); // same video: its strip is already showing
        } else if (file) {
            SetCurrentVideo(file);
        } else if (hadSelection) {
            // The selected rows are gone (removed, or filtered out): settle on no video, so the
            // strips leave the frames of the last one.
            timerSelectVideo_->stop();
            // The current video was cleared before the pass, so the timer settles on no video.
            timerSelectVideo_->start();
        } else {
            // Nothing was selected before or after the pass, so no settle is pending.
            timerSelectVideo_->stop();
        }
    }
    // Emitted after every call, whether or not a pass ran.
    emit refiltered();
}

void LibraryView::prepareFilenameSort() {
    // Measured on 100,000 files: the first sort by name spent about 200 ms making collation
    // keys, all of it on the window thread; ranked ahead, the click compares integers.
    if (preparingSort_ || !library_ || rows_.sortKeys().has(LibraryColumn::Filename)) return;
    std::vector<const TVideoFile*> files;
    files.reserve(library_->videoFilesAr().size());
    for (const auto& f : library_->videoFilesAr())
        files.push_back(f.get());
    // The texts are copied on the window thread; only ranking them runs on a worker thread.
    auto snapshot = std::make_shared<const LibrarySorter::TextSnapshot>(
        LibrarySorter::SnapshotTexts(LibraryColumn::Filename, files));
    preparingSort_ = true;
    // The watcher is a child of this view and deletes itself once it has delivered.
    auto* watcher = new QFutureWatcher<std::vector<qint64>>(this);
    const quint64 generation = libraryGeneration_;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, snapshot, generation] {
        watcher->deleteLater();
        preparingSort_ = false;
        // Ranks of files that changed or went meanwhile are never used: the cache checks each
        // row's text before it trusts a rank.
        if (generation == libraryGeneration_ && !rows_.sortKeys().has(LibraryColumn::Filename))
            rows_.sortKeys().store(*snapshot, watcher->result());
    });
    // The worker reads only the shared snapshot, which each lambda's copy of the pointer keeps
    // alive.
    watcher->setFuture(QtConcurrent::run([snapshot] { return LibrarySorter::RankSnapshot(*snapshot); }));
}

void LibraryView::bSearchVideosClick() {
    // The "Search" button runs the whole refresh, so the selection, sort and count follow.
    timerSearchVideos_->stop();
    RefilterNoDelay();
}

void LibraryView::restartSearchTimer() {
    // Stopping and starting restarts the countdown, so typing "abc" quickly gives one filter pass
    // 500 ms after the "c".
    timerSearchVideos_->stop();
    timerSearchVideos_->start();
}

void LibraryView::TimerSearchVideosTimer() {
    // Stopped at its first timeout, so it acts as a one-shot timer that each input restarts.
    timerSearchVideos_->stop();
    RefilterNoDelay();
}

void LibraryView::lvMainViewColumnClick(LibraryColumn column) {
    // Ignores header indices outside the design columns.
    if (int(column) < 0 || int(column) >= LibraryColumns::kCount) return;
    // The sort runs inside a model reset, and the selection follows the same files to their new
    // rows.
    SaveSelectionEx();
    model_->beginRowsChange();
    rows_.columnClicked(column);
    model_->endRowsChange();
    RestoreSelectionEx();
    updateSortIndicator();
}

void LibraryView::updateSortIndicator() {
    QHeaderView* header = lvMainView_->horizontalHeader();
    if (!rows_.sortColumn()) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    // The arrow shows how the values run down the rows, not which click this was: a column's
    // first click is its natural order, which is largest first for the number columns. The
    // header draws Qt::AscendingOrder as a downward arrow; an upward arrow reads as A to Z.
    const LibraryColumn column = *rows_.sortColumn();
    // For example, when NaturalOrderIsAscending returns false and sortDescending() is false,
    // valuesAscending is false, so the indicator is set to Qt::AscendingOrder, a downward arrow.
    const bool valuesAscending = LibrarySorter::NaturalOrderIsAscending(column) != rows_.sortDescending();
    header->setSortIndicator(int(column), valuesAscending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool LibraryView::sortArrowPointsUp() const {
    const QHeaderView* header = lvMainView_->horizontalHeader();
    // True when the values run upwards in the rows, since DescendingOrder is the upward arrow.
    return header->isSortIndicatorShown() && header->sortIndicatorOrder() == Qt::DescendingOrder;
}

void LibraryView::setSelectionPaintThreshold(qsizetype ranges) {
    auto* table = static_cast<LibraryTable*>(lvMainView_);
    table->manyRanges = ranges;
    // The new threshold takes effect at the next paint, which rebuilds the marks.
    table->marksValid_ = false;
}

QString LibraryView::LoadingText() {
    return QStringLiteral("Loading library...");
}

QAction* LibraryView::addRowAction(const QString& objectName, const QString& text, RowRule rule,
                                   std::function<void()> handler, const QKeySequence& key) {
    // The action belongs to the table; the rowRule property marks it for updateRowActions.
    auto* action = new QAction(text, lvMainView_);
    action->setObjectName(objectName);
    action->setProperty("rowRule", int(rule));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // The key works only while the table has focus.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    connect(action, &QAction::triggered, this, [this, rule, handler = std::move(handler)] {
        // The rule is checked again when the action fires, because keys stay enabled between
        // menus.
        if (rowRuleHolds(rule)) handler();
    });
    lvMainView_->addAction(action);
    return action;
}

bool LibraryView::rowRuleHolds(RowRule rule) const {
    switch (rule) {
    case RowRule::ExactlyOne:
        return SelectedRowCount() == 1;
    case RowRule::AtLeastOne:
        return lvMainView_->selectionModel()->hasSelection();
    case RowRule::Always:
        return true;
    }
    // Reached only for values outside the enum.
    return false;
}

void LibraryView::updateRowActions() {
    for (QAction* action : lvMainView_->actions()) {
        const QVariant rule = action->property("rowRule");
        // Actions added without a rowRule are left as they are.
        if (rule.isValid()) action->setEnabled(rowRuleHolds(RowRule(rule.toInt())));
    }
}

void LibraryView::showRowMenu(const QPoint& pos) {
    const QList<QAction*> actions = lvMainView_->actions();
    // A table with no actions shows no menu.
    if (actions.isEmpty()) return;
    updateRowActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("popupMainView"));
    menu.addActions(actions);
    // exec blocks until the menu closes.
    menu.exec(lvMainView_->viewport()->mapToGlobal(pos));
    // Keys stay usable whatever the menu showed last.
    for (QAction* action : actions)
        action->setEnabled(true);
}

int LibraryView::SelectedRowCount() const {
    int n = 0;
    // Adds up the heights of the selection ranges.
    for (const QItemSelectionRange& r : lvMainView_->selectionModel()->selection())
        n += r.bottom() - r.top() + 1;
    return n;
}

QList<TVideoFile*> LibraryView::GetSelectedVideoFiles() const {
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& r : lvMainView_->selectionModel()->selection())
        ranges.emplace_back(r.top(), r.bottom());
    // Sorting by top and skipping rows already taken keeps row order and takes a row shared by two
    // ranges once. For example, ranges [5,8] and [2,6] give rows 2 to 6, then 7 and 8.
    std::sort(ranges.begin(), ranges.end());
    QList<TVideoFile*> files;
    int last = -1;
    for (const auto& [top, bottom] : ranges)
        for (int row = std::max(top, last + 1); row <= bottom; ++row) {
            // Rows with no file are left out.
            if (TVideoFile* f = rows_.at(row)) files << f;
            last = row;
        }
    return files;
}

int LibraryView::firstSelectedRow() const {
    int first = -1;
    for (const QItemSelectionRange& r : lvMainView_->selectionModel()->selection())
        if (first < 0 || r.top() < first) first = r.top();
    return first;
}

void LibraryView::SaveSelectionEx() {
    // Files are saved, not row numbers, so a refilter or sort that moves rows keeps the same files
    // selected; a file saved twice is kept once.
    selectedRecordId_.clear();
    for (const QItemSelectionRange& r : lvMainView_->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (const TVideoFile* f = rows_.at(row)) selectedRecordId_.insert(f);
}

void LibraryView::RestoreSelectionEx() {
    // restoring_ keeps onSelectionChanged from changing the current video or restarting the timer
    // while the selection is rebuilt.
    restoring_ = true;
    QItemSelection selection;
    const int lastColumn = LibraryColumns::kCount - 1;
    // rowRanges gives the rows of the saved files as runs, each run becoming one range across all
    // columns.
    for (const auto& [top, bottom] : rows_.rowRanges(selectedRecordId_))
        selection.append(QItemSelectionRange(model_->index(top, 0), model_->index(bottom, lastColumn)));
    QItemSelectionModel* sm = lvMainView_->selectionModel();
    // The ranges already span whole rows: the Rows flag would merge them again one by one,
    // which costs quadratic time for a large scattered selection.
    sm->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty()) {
        const QModelIndex first = model_->index(firstSelectedRow(), 0);
        // The current index moves to the first selected row without touching the selection, and
        // the table scrolls to it.
        sm->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        lvMainView_->scrollTo(first);
    }
    restoring_ = false;
}

void LibraryView::SelectItemIdxCentered(TVideoFile* file) {
    selectedRecordId_.clear();
    // A null file leaves the selection empty.
    if (file) selectedRecordId_.insert(file);
    RestoreSelectionEx();
    const int row = rows_.indexOf(file);
    // A file that is not in the rows is not scrolled to.
    if (row >= 0) lvMainView_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
}

void LibraryView::ShowVideoInLibrary(TVideoFile* file, bool showTab) {
    if (!file) return;
    // A file that was filtered out is appended to the rows, and the count label grows with it.
    if (rows_.indexOf(file) < 0) {
        SaveSelectionEx();
        model_->beginRowsChange();
        rows_.append(file);
        model_->endRowsChange();
        RestoreSelectionEx();
        lblFilteredVideosCount_->setText(LibraryRows::CountText(rows_.count()));
    }
    // The library page is asked to come forward before the file is selected.
    if (showTab) emit showLibraryPageRequested();
    SelectItemIdxCentered(file);
    // Starts the settle timer unless this file is already current.
    SetCurrentVideo(file);
}

void LibraryView::refreshFile(const TVideoFile* file) {
    const int row = rows_.indexOf(file);
    // Nothing happens for a file that is not in the rows.
    if (row >= 0) model_->rowChanged(row);
}

// --- current video ---------------------------------------------------------------------------

void LibraryView::setCurrentVideoSilently(TVideoFile* file) {
    // Neither the timer nor a signal is touched; callers decide whether the strips must follow.
    selectedVideoFile_ = file;
    selectedVideoFn_ = file ? file->FullPath() : QString();
}

void LibraryView::SetCurrentVideo(TVideoFile* file) {
    // Selecting the current file again does not restart the timer.
    if (file == selectedVideoFile_) return;
    setCurrentVideoSilently(file);
    timerSelectVideo_->stop();
    timerSelectVideo_->start();
}

void LibraryView::onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Selections made by RestoreSelectionEx are ignored; the code that restores decides the
    // current video.
    if (restoring_) return;
    if (!selected.isEmpty()) {
        // The current video is the first selected row of the whole selection, not of the part just
        // added.
        const int first = firstSelectedRow();
        TVideoFile* file = rows_.at(first);
        if (!file) {
            Messages::ShowInfo(QStringLiteral("Video not found in library"));
            setCurrentVideoSilently(nullptr);
            return;
        }
        setCurrentVideoSilently(file);
        timerSelectVideo_->stop();
        timerSelectVideo_->start();
    } else if (!deselected.isEmpty()) {
        setCurrentVideoSilently(nullptr);
        timerSelectVideo_->stop();
        // Nothing selected any more: settle on no video, so the strips leave the last one.
        // (Deselecting one row of several waits for the next selection.)
        if (!lvMainView_->selectionModel()->hasSelection()) timerSelectVideo_->start();
    }
}

void LibraryView::TimerSelectVideoTimer() {
    if (busyCheck_ && busyCheck_()) return; // a strip is filling: try again in 300 ms
    timerSelectVideo_->stop();
    // The entry is looked up by checksum when the selection settles; it is null without a library
    // or a file.
    selectedVideoEntry_ = (library_ && selectedVideoFile_)
                              ? library_->FindVideoEntryByChecksum(selectedVideoFile_->ChecksumK)
                              : nullptr;
    emit selectionSettled(selectedVideoFile_, selectedVideoEntry_, selectedVideoFn_);
}

// --- date range ----------------------------------------------------------------------------

void LibraryView::onSliderMoved(QSlider* bar) {
    // The slider's date is counted back from now and written into its date edit with signals
    // blocked, so onDateEdited does not echo it back.
    const QDateTime date = DateRange::SliderToDate(bar->value(), now());
    QDateEdit* edit = bar == slideBar1_ ? videoDateTimeFrom_ : videoDateTimeTo_;
    {
        const QSignalBlocker block(edit);
        edit->setDate(date.date());
    }
    // Putting the To slider on today makes the To end follow today; any other day stops that.
    if (bar == slideBar2_) toFollowsToday_ = date.date() == now().date();
    updateRangeLabels();
    restartSearchTimer();
    placeNavyBar();
}

void LibraryView::onDateEdited(bool from) {
    QSlider* bar = from ? slideBar1_ : slideBar2_;
    QDateEdit* edit = from ? videoDateTimeFrom_ : videoDateTimeTo_;
    // Typing today's date into To turns following on, and any other date turns it off.
    if (!from) toFollowsToday_ = edit->date() == now().date();
    {
        const QSignalBlocker block(bar);
        // The slider is moved with its signals blocked, so onSliderMoved does not run for it.
        bar->setValue(DateRange::DateToSlider(edit->date(), now(), from));
    }
    updateRangeLabels();
    placeNavyBar();
    // Both ends restart the filter timer, so a new To day shows without another input.
    restartSearchTimer();
}

void LibraryView::followToday() {
    const QDateTime current = now();
    // Acts only while To follows today and the day has changed, such as when the panel stays open
    // past midnight.
    if (!toFollowsToday_ || videoDateTimeTo_->date() == current.date()) return;
    {
        const QSignalBlocker b1(videoDateTimeTo_), b2(slideBar1_), b3(slideBar2_);
        videoDateTimeTo_->setDate(current.date());
        // The bars count back from today, so both move under their dates.
        slideBar1_->setValue(DateRange::DateToSlider(videoDateTimeFrom_->date(), current, true));
        slideBar2_->setValue(DateRange::DateToSlider(videoDateTimeTo_->date(), current, false));
    }
    updateRangeLabels();
    placeNavyBar();
}

void LibraryView::updateRangeLabels() {
    labelRangeDays1_->setText(DateRange::RangeLabel(videoDateTimeFrom_->date(), now()));
    labelRangeDays2_->setText(DateRange::RangeLabel(videoDateTimeTo_->date(), now()));
}

void LibraryView::placeNavyBar() {
    const int w = slideBar1_->width();
    // The bar runs from the From slider's value to the To slider's value, scaled to the slider
    // width. For example, with a width of 400, values at a quarter and three quarters of kMaximum
    // put it from 100 to 300 px.
    const int x1 = slideBar1_->x() + slideBar1_->value() * w / DateRange::kMaximum;
    const int x2 = slideBar1_->x() + slideBar2_->value() * w / DateRange::kMaximum;
    // A To end left of From gives a bar of zero width; the bar is 3 px high, just below the second
    // slider.
    panelNavyBar_->setGeometry(x1, slideBar2_->geometry().bottom() + 1, std::max(0, x2 - x1), 3);
}

void LibraryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar depends on the slider width, so it is placed again on every resize.
    placeNavyBar();
}

void LibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sizes are final only once the panel is shown, so the bar is placed again then.
    placeNavyBar();
}

// --- columns ---------------------------------------------------------------------------------

QList<ColumnSpec> LibraryView::designLayout() const {
    // The widest text of each column whose cells have a fixed format.
    static const QHash<QString, QString> samples = {
        {QStringLiteral("Size"), QStringLiteral("0000.00 KB")},
        {QStringLiteral("Dimensions"), QStringLiteral("0000x0000")},
        {QStringLiteral("Length"), QStringLiteral("00:00:00")},
        {QStringLiteral("Date modified"), QStringLiteral("0000-00-00 00:00:00")},
    };
    const QHeaderView* header = lvMainView_->horizontalHeader();
    const QFontMetrics cells = lvMainView_->fontMetrics();
    const QFontMetrics captions = header->fontMetrics();
    // The header's margin applies on both sides of a caption.
    const int headerMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    constexpr int kCellMargins = 12; // the cell's insets and the item's text margins
    QList<ColumnSpec> layout = LibraryColumns::Design();
    for (ColumnSpec& column : layout) {
        if (column.caption == QStringLiteral("*")) continue; // a glyph, not a caption
        // Each column fits its caption plus 4 px and, for the sampled columns, the sample's text.
        int needed = captions.horizontalAdvance(column.caption) + headerMargins + 4;
        if (const auto it = samples.constFind(column.caption); it != samples.constEnd())
            needed = std::max(needed, cells.horizontalAdvance(*it) + kCellMargins);
        // A column is never made narrower than its design width.
        column.width = std::max(column.width, needed);
    }
    return layout;
}

void LibraryView::rebuildColumns(const QList<ColumnSpec>& layout) {
    rebuildingColumns_ = true;
    QHeaderView* header = lvMainView_->horizontalHeader();
    // Every column is hidden first, so columns missing from the layout stay hidden.
    for (int logical = 0; logical < LibraryColumns::kCount; ++logical)
        header->setSectionHidden(logical, true);
    int visual = 0;
    for (const ColumnSpec& layoutColumn : layout) {
        LibraryColumn column;
        // Captions that name no design column are skipped.
        if (!LibraryColumns::FromCaption(layoutColumn.caption, &column)) continue;
        const int logical = int(column);
        header->setSectionHidden(logical, false);
        header->resizeSection(logical, layoutColumn.width);
        // Each listed column is moved to the next visual slot, so the header order follows the
        // layout.
        header->moveSection(header->visualIndex(logical), visual++);
    }
    columsCurrentSl_ = layout;
    rebuildingColumns_ = false;
}

void LibraryView::captureColumns() {
    QHeaderView* header = lvMainView_->horizontalHeader();
    QList<ColumnSpec> layout;
    // The layout is read in visual order and skips hidden sections, giving the design entry of
    // each shown column with its current width.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical)) continue;
        ColumnSpec layoutColumn = LibraryColumns::Design()[logical];
        layoutColumn.width = header->sectionSize(logical);
        layout << layoutColumn;
    }
    columsCurrentSl_ = layout;
    // These lines are what SaveColumns writes.
    edColumns_ = LibraryColumns::ToSavedLines(layout);
}

void LibraryView::applyColumnsLines(const QStringList& lines) {
    QStringList dropped;
    const QList<ColumnSpec> layout =
        lines.isEmpty() ? designLayout() : LibraryColumns::FromSavedLines(lines, &dropped);
    for (const QString& line : dropped)
        qWarning().noquote() << "Unhandled column in saved layout, dropped:" << line;
    rebuildColumns(layout);
    captureColumns();
}

void LibraryView::LoadColumns(const SettingsStore& store) {
    applyColumnsLines(store.lines(SettingsKeys::Columns));
}

void LibraryView::SaveColumns(SettingsStore& store) const {
    // Writes the layout last captured, which follows every user move and resize.
    store.setLines(SettingsKeys::Columns, edColumns_);
}

void LibraryView::piResetColumnsClick() {
    rebuildColumns(designLayout());
    captureColumns();
}

// --- keys --------------------------------------------------------------------------------------

void LibraryView::selectRandomRow() {
    // An empty list selects nothing.
    if (rows_.count() == 0) return;
    // Seeded once, on the first random pick.
    static std::mt19937 rng{std::random_device{}()};
    const int row = std::uniform_int_distribution<int>(0, rows_.count() - 1)(rng);
    const QModelIndex index = model_->index(row, 0);
    // Selects the whole row, which goes through onSelectionChanged and the settle timer like a
    // click.
    lvMainView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    lvMainView_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void LibraryView::keyPressEvent(QKeyEvent* event) {
    // Only Ctrl+S with no other modifier jumps to the search box.
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
        edSearch_->setFocus();
        edSearch_->selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LibraryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edSearch_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // These keys are consumed here, so they go no further than the box.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)
            return true; // swallowed
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            const int row = firstSelectedRow();
            const int next = row + (key->key() == Qt::Key_Down ? 1 : -1);
            // The arrows move a single selected row one step within the rows; with several rows
            // selected, or at either end, nothing moves.
            if (SelectedRowCount() == 1 && next >= 0 && next < rows_.count()) {
                const QModelIndex index = model_->index(next, 0);
                lvMainView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
                lvMainView_->scrollTo(index);
            }
            // The arrow is consumed either way, so the text cursor does not move.
            return true;
        }
    }
    if (watched == edSearch_ && event->type() == QEvent::FocusIn) {
        // The first click after the box gets the focus selects the whole text.
        QTimer::singleShot(0, edSearch_, [this] { edSearch_->selectAll(); });
    }
    if (watched == lvMainView_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Shift+R in the table jumps to a random row.
        if (key->key() == Qt::Key_R && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
            selectRandomRow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
