#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QStringList>
#include <QWidget>

class FlowPanel;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QRadioButton;
class TFrameV;
class ThumbnailLoaders;

// The "Videos" page: scrubbable previews (TFrameV) of up to "Max results" listed videos, at
// random or in list order, at 150, 250 or 350 pixels. The previews appear at once and get their
// frames from the video loader; nothing waits on the window thread.
class VideosPage : public QWidget {
    Q_OBJECT
public:
    explicit VideosPage(QWidget* parent = nullptr);

    void setLoaders(ThumbnailLoaders* loaders) { loaders_ = loaders; }
    // The full paths of the library view's rows, in row order.
    void setRowsSource(std::function<QStringList()> rows) { rows_ = std::move(rows); }
    // The library search text (remembered as lastVideosSearchTerm by each fill).
    void setSearchTextSource(std::function<QString()> text) { searchText_ = std::move(text); }
    void setSeed(quint64 seed) { seed_ = seed; }

    // Fills the page (ShowVideoPreviews); "Shuffle" always randomizes.
    void ShowVideoPreviews(bool randomize);
    // The navigation bar's " Videos": fills when empty or when the search text changed.
    void btnShowFramesVClick();
    void btnClearFramesV2Click();
    bool randomize() const;
    int previewSize() const;
    int maxResults() const;
    QString lastVideosSearchTerm() const { return lastVideosSearchTerm_; }

    QList<TFrameV*> previews() const;
    QPushButton* btnShuffleVideos() const { return btnShuffleVideos_; }
    QRadioButton* sizeButton(int size) const;

    // The vertically scrolling box around the thumbnails (the window routes the wheel to it).
    QScrollArea* scrollBox() const { return scrollBox_; }

signals:
    void statusText(int panel, const QString& text);
    void previewClicked(const QString& frameShownFn);
    void previewDoubleClicked(const QString& frameShownFn);
    void playInternally(const QString& frameFn);
    void playExternally(const QString& frameFn);
    void locateInExplorer(const QString& videoFn);
    void locateInLibrary(const QString& frameFn);

private:
    ThumbnailLoaders* loaders_ = nullptr;
    std::function<QStringList()> rows_;
    std::function<QString()> searchText_;
    std::optional<quint64> seed_;
    QString lastVideosSearchTerm_;
    QCheckBox* cbRandomizeVideos2_;
    QList<QRadioButton*> sizes_;
    QLineEdit* edMaxResults_;
    QPushButton* btnShuffleVideos_;
    QPushButton* btnClearFramesV2_;
    FlowPanel* fpFramesVTab_;
    QScrollArea* scrollBox_ = nullptr;
};
