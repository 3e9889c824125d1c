// What the player's window tests share: a library of three numbered clips made through the
// CLI, a double click on a video's row as the user gives it, and the player's buttons.
// Header only: the window tests link the window library, the support library does not.
#pragma once

#include <QDir>
#include <QTableView>
#include <QtTest>

#include "browse/ui/LibraryView.h"
#include "frames/ui/PlayerArea.h"
#include "library/Library.h"
#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

namespace PlayerFixtures {

// alpha.mp4 (5 s), beta.mp4 (4 s), gone.mp4 (3 s): different lengths, so that each is a
// video of its own (the checksum tells copies).
inline bool MakeClips(const QString& media, QString* error) {
    QDir().mkpath(media);
    const QList<QPair<QString, double>> clips = {{"alpha.mp4", 5}, {"beta.mp4", 4}, {"gone.mp4", 3}};
    for (const auto& [name, seconds] : clips)
        if (!MediaFixtures::MakeNumberedClip(media + "/" + name, seconds, 25, MediaFixtures::H264Encoder(25), {},
                                             error))
            return false;
    return true;
}

// A settings folder whose library holds the media folder, rescanned; empty on failure.
inline QString LibraryOf(const QString& folder, const QString& media) {
    QDir().mkpath(folder);
    QString out, err;
    const QString cli = TestSupport::CliPath();
    if (TestSupport::RunProgram(cli, {"--settings-dir", folder, "paths", "add", media}, &out, &err) != 0 ||
        TestSupport::RunProgram(cli, {"--settings-dir", folder, "rescan", "--yes"}, &out, &err) != 0) {
        qWarning().noquote() << out << err;
        return QString();
    }
    return folder;
}

// Selects the file's row alone and double-clicks it.
inline void DoubleClick(LibraryView& view, Library& library, const QString& name) {
    TVideoFile* file = library.FindVideoFileByName(name);
    QVERIFY(file);
    view.ShowVideoInLibrary(file, true);
    QTableView* table = view.lvMainView();
    QTRY_VERIFY(table->isVisible());
    QTest::qWait(50); // laid out
    const QModelIndex index = table->currentIndex();
    QVERIFY(index.isValid());
    QCOMPARE(view.SelectedRowCount(), 1);
    // The press of a double click comes first: the view acts on the index pressed.
    const QPoint at = table->visualRect(index).center();
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
}

inline bool ButtonsEnabled(const PlayerArea& area) {
    return area.bPlayVideo->isEnabled() && area.bPauseVideo->isEnabled() && area.bCloseLoadedVideo->isEnabled();
}

} // namespace PlayerFixtures
