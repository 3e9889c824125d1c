// Every stored setting survives the window: the real program starts on a settings file in which
// every entry has a value other than its default, closes, and leaves the file byte for byte as
// it was (and the session file's window position too).
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/StartupSteps.h"
#include "settings/AppContext.h"
#include "settings/SettingsStore.h"
#include "support/ScriptedMessages.h"
#include "support/WholeProgram.h"

namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries whose lines differ, for the failure message.
QStringList differingEntries(const QString& folder, const QByteArray& expected) {
    QTemporaryDir other;
    QFile f(other.filePath(SettingsStore::SettingsFileName()));
    if (!f.open(QIODevice::WriteOnly)) return {"?"};
    f.write(expected);
    f.close();
    SettingsStore before(other.path() + "/"), after(folder);
    before.load();
    after.load();
    QStringList out;
    for (const ApprovedProperty& p : SettingsStore::ApprovedProperties())
        if (before.value(p.entry) != after.value(p.entry) || before.hasValue(p.entry) != after.hasValue(p.entry))
            out << QString("%1: \"%2\" became \"%3\"").arg(p.entry, before.value(p.entry), after.value(p.entry));
    return out;
}

} // namespace

class SettingsRoundTripTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void everyStoredSettingSurvivesTheWindow() {
        const QString folder = dir_.filePath("settings") + "/";
        const QString frames = dir_.filePath("frames folder");
        const QString videos = dir_.filePath("videos; [1]");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(frames) && QDir().mkpath(videos));

        // Every entry set, none to its default.
        SettingsStore store(folder);
        QVERIFY(store.setValue(SettingsKeys::FramesPath, frames));
        QVERIFY(store.setValue(SettingsKeys::GenerateDirectory, videos));
        QVERIFY(store.setValue(SettingsKeys::GenerateFilename, videos + "/clip 'one'.mp4"));
        QVERIFY(store.setLines(SettingsKeys::GenerateFramesEditor, {videos + "/a.mp4", videos + "/b -c.avi"}));
        store.setNumberValue(SettingsKeys::SlideshowDelay, 4.5);
        store.setNumberValue(SettingsKeys::Volume, 35);
        QVERIFY(store.setListViewRows(
            SettingsKeys::MonitorPaths,
            {ListViewRow{true, false, videos + "/", {"*.mp4;*.mkv", "", "v", "", ""}},
             ListViewRow{false, false, frames + "/", {"*.avi", "", "", "", ""}}}));
        QVERIFY(store.setLines(SettingsKeys::Columns,
                               {"Filename:300", "*:30", "Size:120", "Date modified:160", "Path:200", "Length:70",
                                "Rating:60", "Dimensions:100", "Tags:90", "URL:140"}));
        QVERIFY(store.setValue(SettingsKeys::VideoExtensions, "*.mp4;*.webm"));
        QVERIFY(store.setValue(SettingsKeys::MediaPlayerPath, "/opt/player/bin/play"));
        QVERIFY(store.setValue(SettingsKeys::VirtualDubPath, "/opt/editor/bin/edit"));
        QVERIFY(store.setValue(SettingsKeys::VideoRenderingMode, "1"));
        QVERIFY(store.setLines(SettingsKeys::TagsList, {"holiday", "family", "beach"}));
        // Addresses nobody answers at (a refused connection, never the network).
        QVERIFY(store.setValue(SettingsKeys::UpdateServiceUrl, "https://127.0.0.1:9/update"));
        QVERIFY(store.setValue(SettingsKeys::FeedbackServiceUrl, "https://127.0.0.1:9/feedback"));
        QVERIFY(store.setValue(SettingsKeys::SupportForumsUrl, "https://127.0.0.1:9/forums"));
        QString error;
        QVERIFY2(store.save(&error), qPrintable(error));
        // Maximised, as stored for this screen's work area (a normal position's round trip is
        // the main window test's; here the window's minimum size would not fit the small
        // offscreen screen).
        QVERIFY(store.saveWindowPlacement(QRect(), true, QGuiApplication::primaryScreen()->availableGeometry()));
        for (const ApprovedProperty& p : SettingsStore::ApprovedProperties())
            QVERIFY2(store.hasValue(p.entry), qPrintable(p.entry + " not set by the test"));
        const QByteArray settingsBefore = readBytes(store.settingsFilePath());
        const QByteArray sessionBefore = readBytes(store.sessionFilePath());

        {
            ScriptedMessages messages;
            WholeProgram program(folder);
            QVERIFY(program.start());
        }

        const QStringList changed = differingEntries(folder, settingsBefore);
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join("\n")));
        QCOMPARE(readBytes(store.settingsFilePath()), settingsBefore);
        QCOMPARE(readBytes(store.sessionFilePath()), sessionBefore);
    }
};

QTEST_MAIN(SettingsRoundTripTest)
#include "settings_round_trip_test.moc"
