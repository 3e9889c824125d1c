#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "settings/SettingsFormat.h"

// One library path: a folder, the masks to include and exclude, and whether subfolders are
// walked. Rows travel through the program as this structure, never as a joined line, so a
// folder whose name holds ";" or "|" is still one folder.
struct LibraryPathRow {
    QString folder;           // always ends in "/"
    QStringList includeMasks; // items as typed (see SplitMaskItems); empty: the default list
    QStringList excludeMasks;
    bool recursive = true;

    // A stored row with fewer than three sub-items cannot be scanned; it is kept as it was
    // ("Invalid entry in MonitorPaths") until the user edits or deletes it.
    bool valid = true;
    int storedSubItems = 5;

    QString includeText() const;
    QString excludeText() const;

    bool operator==(const LibraryPathRow&) const = default;
};

class SettingsStore;

namespace LibraryPaths {

// The include list of a new library path and of a row whose include text is empty: the
// containers in common use, the older ones first.
QString DefaultVideoExtensions();

// Every item between ";" cuts, trimmed; an empty or blank text gives no items. Trailing
// empty items are kept here so that a text such as "*.avi;" survives a round trip; the
// scanner drops them (MaskItemsForScan).
QStringList SplitMaskItems(const QString& text);
// The mask list text of items: joined with "; ".
QString JoinMaskItems(const QStringList& items);
// The scanner's reading of a mask list: trimmed items, empty items at the end dropped (an
// empty item at the start or between two ";" stays and matches every name).
QStringList MaskItemsForScan(const QStringList& items);
QStringList SplitMaskList(const QString& text);

// A folder as a row keeps it: with a trailing "/" (the text is not trimmed).
QString WithTrailingSlash(const QString& folder);

// A folder as a walk reaches it: links and "." / ".." resolved (the real folder), ending in
// "/"; a folder that cannot be resolved (missing) is its cleaned absolute text.
QString CanonicalFolder(const QString& folder);
// Whether a walk from outer (entering subfolders when recursive) reaches inner; both from
// CanonicalFolder. A walk never enters a linked folder below its start, and a canonical path
// has no links, so it reaches exactly the folders whose canonical path lies below its own.
bool WalkReaches(const QString& canonicalOuter, bool recursive, const QString& canonicalInner);

// Rows as the settings store keeps them ("lvMonitorPaths.Items"): caption = folder,
// sub-items include text, exclude text, "v" when recursive, and two empty ones.
ListViewRow ToListViewRow(const LibraryPathRow& row);
// A row with more than two sub-items whose include text is blank gets defaultExtensions.
// Rows with two or fewer sub-items come back with valid = false.
LibraryPathRow FromListViewRow(const ListViewRow& row, const QString& defaultExtensions);
QList<ListViewRow> ToListViewRows(const QList<LibraryPathRow>& rows);
QList<LibraryPathRow> FromListViewRows(const QList<ListViewRow>& rows, const QString& defaultExtensions);
// The rows the settings store holds ("MonitorPaths"), blank include texts taken from the stored
// "Default video extensions" (the built-in list when that is blank).
QList<LibraryPathRow> StoredRows(const SettingsStore& store);

// Index of the first row whose folder equals folder (both with a trailing "/"), skipping
// row `skipIndex`; -1 when none. Folder names compare exactly, as the file system does.
int IndexOfDirectory(const QList<LibraryPathRow>& rows, const QString& folder, int skipIndex = -1);
inline bool IsDirectoryInPathList(const QList<LibraryPathRow>& rows, const QString& folder,
                                  int skipIndex = -1) {
    return IndexOfDirectory(rows, folder, skipIndex) >= 0;
}

} // namespace LibraryPaths
