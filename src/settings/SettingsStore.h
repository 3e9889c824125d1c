#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "settings/SettingsFormat.h"

// One approved entry of the settings file: "control.Property".
struct ApprovedProperty {
    QString entry;    // e.g. "lvMonitorPaths.Items", also the section header's text
    QString control;  // object name of the widget, e.g. "lvMonitorPaths"
    QString property; // Text, Lines, Items, Value, ItemIndex
    bool listView = false;
};

// Section names of the approved entries, for code that reads or writes them without a window.
namespace SettingsKeys {
inline const QString FramesPath = QStringLiteral("edFramesPath.Text");
inline const QString GenerateDirectory = QStringLiteral("edGenerateDirectory.Text");
inline const QString GenerateFilename = QStringLiteral("edGenerateFilename.Text");
inline const QString GenerateFramesEditor = QStringLiteral("edGenerateFramesEditor.Lines");
inline const QString SlideshowDelay = QStringLiteral("edSlideshowDelay.Value");
inline const QString Volume = QStringLiteral("edVolume.Value");
inline const QString MonitorPaths = QStringLiteral("lvMonitorPaths.Items");
inline const QString Columns = QStringLiteral("edColumns.Items");
inline const QString VideoExtensions = QStringLiteral("edVideoExtensions.Text");
inline const QString MediaPlayerPath = QStringLiteral("edMediaPlayerPath.Text");
inline const QString VirtualDubPath = QStringLiteral("edVirtualDubPath.Text");
inline const QString VideoRenderingMode = QStringLiteral("rgVideoRenderingMode.ItemIndex");
inline const QString TagsList = QStringLiteral("edTagsList.Lines");
// The https addresses of the update and feedback services (empty: not configured).
inline const QString UpdateServiceUrl = QStringLiteral("edUpdateServiceUrl.Text");
inline const QString FeedbackServiceUrl = QStringLiteral("edFeedbackServiceUrl.Text");
// The page "Support forums" opens (empty: the item is hidden).
inline const QString SupportForumsUrl = QStringLiteral("edSupportForumsUrl.Text");
} // namespace SettingsKeys

// The settings store without widgets: the settings file "lumivault.ini" (approved control
// properties) and the session file "lumivault.Session.ini" (main window position) in the
// settings folder. The desktop program binds it to its widgets (app/SettingsBinding); the
// CLI and other core code use it directly.
//
// Use:
//     SettingsStore store;                 // settings folder of DataLocations
//     if (!store.load(&error)) ...         // missing file: true, nothing known
//     QList<ListViewRow> rows = store.listViewRows(SettingsKeys::MonitorPaths);
//     rows << ListViewRow{true, false, "/videos/", {"*.mp4;*.avi", "", "v", "", ""}};
//     store.setListViewRows(SettingsKeys::MonitorPaths, rows);
//     if (!store.save(&error)) ...         // error: "Saving to <path> FAILED ..."
//
// Values are kept unescaped; Text and Lines values use "\n" between lines. Only entries that
// were loaded or set are written, so a program that knows one entry (the CLI) keeps the
// others as they were in the file. Entries are written in the approved order. Window thread
// (or one thread) only: the store has no lock.
class SettingsStore {
public:
    // folder: the settings folder ending in "/"; empty takes DataLocations::GetSettingsFolder().
    explicit SettingsStore(const QString& folder = QString());

    static const QList<ApprovedProperty>& ApprovedProperties();
    static const ApprovedProperty* FindApproved(const QString& entry);
    static QString SettingsFileName() { return QStringLiteral("lumivault.ini"); }
    static QString SessionFileName() { return QStringLiteral("lumivault.Session.ini"); }
    static QString LegacyPositionsFileName() { return QStringLiteral("lumivault.positions.ini"); }

    QString settingsFilePath() const { return folder_ + SettingsFileName(); }
    QString sessionFilePath() const { return folder_ + SessionFileName(); }
    // True when the settings file did not exist before the first load (first run).
    bool settingsFileExisted() const { return fileExisted_; }
    QDateTime lastLoadedFileDt() const { return lastLoadedFileDt_; }

    // Reads the settings file. A missing file is no error. A file that exists but cannot be
    // read after the retries returns false and blocks save(), so nothing is written over it.
    bool load(QString* error = nullptr);
    // Writes the known entries (temporary file renamed into place, retried, user-only
    // permissions). On failure returns false with "Saving to " + path + " FAILED" and why.
    // While a refused value (below) stands, nothing is written and the refusal is the why.
    bool save(QString* error = nullptr);

    // Every value is stored as whole lines, so a control character in it (a line break in a
    // folder name above all) would end its line early and start a row or entry of its own.
    // Such values are refused: Text, Value and ItemIndex entries hold no control character,
    // Lines entries none but the line breaks between their lines, list-view cells none and
    // none of the row markers ("<FF>", "<caption>"). A refused setter keeps the old value,
    // returns false and makes save() fail with the refusal until the entry is set again.
    // These give the refusal text beforehand (empty when the value can be stored).
    static QString ValueRefusal(const QString& entry, const QString& text);
    static QString ListViewRowsRefusal(const QList<ListViewRow>& rows);
    // The refusals standing, one per refused entry.
    QStringList refusals() const { return refused_.values(); }

    bool hasValue(const QString& entry) const { return values_.contains(entry); }
    void clearValue(const QString& entry) { values_.remove(entry); }

    // Text kinds (Text, Lines, Items of a list box): lines joined with "\n".
    QString value(const QString& entry, const QString& fallback = QString()) const;
    bool setValue(const QString& entry, const QString& text);
    QStringList lines(const QString& entry) const;
    bool setLines(const QString& entry, const QStringList& lines);

    // Value kind (spin edits): written "2.50000"; not a number reads as 0.
    double numberValue(const QString& entry, double fallback = 0.0) const;
    void setNumberValue(const QString& entry, double v);

    // ItemIndex kind: -1 when empty or not a number.
    int itemIndex(const QString& entry, int fallback = -1) const;
    void setItemIndex(const QString& entry, int index);

    // Items of a list view (the library paths).
    QList<ListViewRow> listViewRows(const QString& entry) const;
    bool setListViewRows(const QString& entry, const QList<ListViewRow>& rows);

    // The file lines save() would write (for tests and diagnostics).
    QStringList buildLines() const;

    // Session file. Reads the section "Form Position and Size" (a legacy positions file is
    // first moved into the session file).
    WindowPlacement loadWindowPlacement();
    // Replaces that section with the placement line; nothing is written when the position
    // is off screen (left or top below -100). Returns false with an error on a failed write.
    bool saveWindowPlacement(const QRect& normalGeometry, bool maximized, const QRect& workArea,
                             QString* error = nullptr);

private:
    void migrateLegacyPositions();
    bool accept(const QString& entry, const QString& refusal);

    QString folder_;
    QHash<QString, QString> values_; // entry -> unescaped stored text (CR LF between lines)
    QHash<QString, QString> refused_; // entry -> why its last value was refused
    bool fileExisted_ = false;
    bool loadFailed_ = false;
    QDateTime lastLoadedFileDt_;
};
