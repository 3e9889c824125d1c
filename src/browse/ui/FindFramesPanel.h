#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QWidget>

#include "browse/FrameSearch.h"

class FrameStrips;
class Library;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The "Find Frames" tab: the search box, the mode box and the two frame searches ("My
// snapshots" over the user frames, "Videostrip (Automatic) frames" over the generated ones),
// which fill the "Search Results" strip. A search runs on a worker; a new one cancels it.
class FindFramesPanel : public QWidget {
    Q_OBJECT
public:
    explicit FindFramesPanel(QWidget* parent = nullptr);
    ~FindFramesPanel() override;

    void setStrips(FrameStrips* strips) { strips_ = strips; }
    void setLibrary(const Library* library) { library_ = library; }
    void setFolders(const QString& framesPath, const QString& snapshotsPath, const QString& videomarksPath);
    void setSeed(quint64 seed) { seed_ = seed; }

    // "Search Frames" of "My snapshots" (also Enter in the search box).
    void bSearchFramesClick();
    // "Search Frames" of "Videostrip (Automatic) frames".
    void bRandomFramesClick();
    // Ctrl+F.
    void focusSearch();
    bool searching() const { return searching_; }

    QLineEdit* edFrameSearch() const { return edFrameSearch_; }
    QComboBox* cbSearchFrames() const { return cbSearchFrames_; }
    QSpinBox* snapshotsCount() const { return SpinEdit2_; }
    QSpinBox* videostripCount() const { return SpinEdit1_; }

signals:
    void statusText(int panel, const QString& text);
    // A search ended with this many thumbnails in the strip.
    void searchFinished(int shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Search> void run(Search search);

    FrameStrips* strips_ = nullptr;
    const Library* library_ = nullptr;
    QString framesPath_, snapshotsPath_, videomarksPath_;
    std::optional<quint64> seed_;
    std::shared_ptr<std::atomic_bool> cancel_;
    quint64 searchId_ = 0;
    bool searching_ = false;
    QLineEdit* edFrameSearch_;
    QComboBox* cbSearchFrames_;
    QSpinBox* SpinEdit2_;
    QSpinBox* SpinEdit1_;
};
