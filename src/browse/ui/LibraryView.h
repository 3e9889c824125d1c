#pragma once

#include <functional>

#include <QDateTime>
#include <QKeySequence>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include "browse/LibraryColumns.h"
#include "browse/LibraryRows.h"

class Library;
class LibraryTableModel;
class QAction;
class QCheckBox;
class QDateEdit;
class QItemSelection;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableView;
class QTimer;
class SettingsStore;
struct TVideoEntry;
struct TVideoFile;

// The "My Library" page: the search box, the date range, the count and the list of the
// library's files, with the current video that follows the selection. Filter and sort rules
// live in LibraryRows; this widget wires them to the controls.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit LibraryView(QWidget* parent = nullptr, Clock clock = {});
    ~LibraryView() override;

    void setLibrary(Library* library);
    Library* library() const { return library_; }

    // --- the rows ------------------------------------------------------------------------
    // Rebuilds the rows now: remember the selection, filter, sort, select the remembered
    // files again, set the current video from the first of them, update the count.
    void RefilterNoDelay();
    const LibraryRows& rows() const { return rows_; }
    LibraryFilterOptions filterOptions() const;
    // The header click on a column (the same column again reverses the order).
    void lvMainViewColumnClick(LibraryColumn column);

    // True while the file names are being ranked ahead of the first "Filename" sort.
    bool preparingSort() const { return preparingSort_; }

    // Whether the header's sort arrow points up (the values run from smallest, or A, at the top).
    bool sortArrowPointsUp() const;
    // Test seam: from how many selection ranges the list marks the painted rows in one pass
    // instead of asking the selection for every cell (256).
    void setSelectionPaintThreshold(qsizetype ranges);
    // The count label's text until the first filter pass over a loaded library.
    static QString LoadingText();

    // Remembers the files of the selected rows; selects exactly the rows of those files again
    // (without selection events), focusing and showing the first.
    void SaveSelectionEx();
    void RestoreSelectionEx();
    int SelectedRowCount() const;
    // Files of the selected rows, in row order.
    QList<TVideoFile*> GetSelectedVideoFiles() const;
    // Shows the file (appending it when the filter left it out), selects it alone, centres it.
    void ShowVideoInLibrary(TVideoFile* file, bool showTab);
    void SelectItemIdxCentered(TVideoFile* file);
    // The row's texts changed (details edited, renamed).
    void refreshFile(const TVideoFile* file);

    // --- the current video -------------------------------------------------------------------
    void SetCurrentVideo(TVideoFile* file);
    TVideoFile* selectedVideoFile() const { return selectedVideoFile_; }
    QString selectedVideoFn() const { return selectedVideoFn_; }
    TVideoEntry* selectedVideoEntry() const { return selectedVideoEntry_; }
    // Consulted when the selection timer fires: while it returns true (a strip is filling)
    // the timer tries again 300 ms later.
    void setBusyCheck(std::function<bool()> busy) { busyCheck_ = std::move(busy); }

    // --- commands of the list's context menu ------------------------------------------------
    // Which selections a command applies to.
    enum class RowRule { ExactlyOne, AtLeastOne, Always };
    // Adds a command to the list's context menu, in the order added. It is enabled only while
    // the selection fits the rule; its key (optional) works while the list has the focus and
    // does nothing when the selection does not fit.
    QAction* addRowAction(const QString& objectName, const QString& text, RowRule rule,
                          std::function<void()> handler, const QKeySequence& key = {});
    bool rowRuleHolds(RowRule rule) const;
    // The commands' enabled states for the current selection (done when the menu opens).
    void updateRowActions();

    // --- column layout -----------------------------------------------------------------------
    // The `edColumns` lines (caption:width in display order).
    QStringList columnsLines() const { return edColumns_; }
    void applyColumnsLines(const QStringList& lines);
    void LoadColumns(const SettingsStore& store);
    void SaveColumns(SettingsStore& store) const;
    void piResetColumnsClick();

    // --- controls (also for tests) -------------------------------------------------------------
    QLineEdit* edSearch() const { return edSearch_; }
    QCheckBox* chkSearchInTags() const { return chkSearchInTags_; }
    QDateEdit* videoDateTimeFrom() const { return videoDateTimeFrom_; }
    QDateEdit* videoDateTimeTo() const { return videoDateTimeTo_; }
    QSlider* slideBar1() const { return slideBar1_; }
    QSlider* slideBar2() const { return slideBar2_; }
    QLabel* lblFilteredVideosCount() const { return lblFilteredVideosCount_; }
    QLabel* labelRangeDays1() const { return labelRangeDays1_; }
    QLabel* labelRangeDays2() const { return labelRangeDays2_; }
    QTableView* lvMainView() const { return lvMainView_; }
    QTimer* timerSearchVideos() const { return timerSearchVideos_; }
    QTimer* timerSelectVideo() const { return timerSelectVideo_; }
    LibraryTableModel* model() const { return model_; }

signals:
    // Status bar texts: panel 0 or 1.
    void statusText(int panel, const QString& text);
    // After each filter pass: the number of rows and the search text (slideshow page).
    void filterPassDone(int count, const QString& searchText);
    // After RefilterNoDelay (the "Frames" and "Videos" pages refill when showing).
    void refiltered();
    // The selection settled: the current video (may be null) with its video entry. Also
    // emitted with null once the selection became empty (the last selected row deselected,
    // removed or filtered out), so the strips show no video's frames.
    void selectionSettled(TVideoFile* file, TVideoEntry* entry, const QString& videoFn);
    // The user asks for the library page (ShowVideoInLibrary with showTab).
    void showLibraryPageRequested();
    // Double click with one row selected.
    void playRequested(TVideoFile* file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void showRowMenu(const QPoint& pos);
    void bSearchVideosClick();
    void restartSearchTimer();
    void TimerSearchVideosTimer();
    void TimerSelectVideoTimer();
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void setCurrentVideoSilently(TVideoFile* file);
    int firstSelectedRow() const;
    void onSliderMoved(QSlider* bar);
    void onDateEdited(bool from);
    void placeNavyBar();
    void updateRangeLabels();
    // While the To end stands on today, it moves on with the clock (past midnight too).
    void followToday();
    // The design layout, each column widened where this font needs more room for its caption
    // or its fixed-format texts (the design widths were made for a smaller font).
    QList<ColumnSpec> designLayout() const;
    void rebuildColumns(const QList<ColumnSpec>& layout);
    void captureColumns();
    void selectRandomRow();
    // Ranks the file names on a worker once the library is loaded, so that the first click on
    // "Filename" does not make collation keys on the window thread.
    void prepareFilenameSort();
    void updateSortIndicator();
    QDateTime now() const;

    Clock clock_;
    // The To end was set to the day it was then (at start, or by the user): it stays on today.
    bool toFollowsToday_ = true;
    Library* library_ = nullptr;
    LibraryRows rows_;
    LibraryTableModel* model_ = nullptr;
    QSet<const TVideoFile*> selectedRecordId_;

    TVideoFile* selectedVideoFile_ = nullptr;
    QString selectedVideoFn_;
    TVideoEntry* selectedVideoEntry_ = nullptr;
    std::function<bool()> busyCheck_;
    bool restoring_ = false;
    quint64 libraryGeneration_ = 0;
    bool preparingSort_ = false;
    bool rebuildingColumns_ = false;

    QStringList edColumns_;
    QList<ColumnSpec> columsCurrentSl_;

    QLineEdit* edSearch_ = nullptr;
    QPushButton* bSearchVideos_ = nullptr;
    QPushButton* bFilterDelayed_ = nullptr;
    QCheckBox* chkSearchInTags_ = nullptr;
    QDateEdit* videoDateTimeFrom_ = nullptr;
    QDateEdit* videoDateTimeTo_ = nullptr;
    QSlider* slideBar1_ = nullptr;
    QSlider* slideBar2_ = nullptr;
    QWidget* sliderBox_ = nullptr;
    QWidget* panelNavyBar_ = nullptr;
    QLabel* labelRangeDays1_ = nullptr;
    QLabel* labelRangeDays2_ = nullptr;
    QLabel* lblFilteredVideosCount_ = nullptr;
    QTableView* lvMainView_ = nullptr;
    QTimer* timerSearchVideos_ = nullptr;
    QTimer* timerSelectVideo_ = nullptr;
};
