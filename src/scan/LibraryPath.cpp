/*
 * Converts library path rows between the settings store's list-view form and LibraryPathRow, and
 * turns mask text into item lists for editing and for scanning. SplitMaskItems keeps trailing
 * empty items so the text survives a round trip, and MaskItemsForScan trims them off before a
 * scan. Folders are compared in two ways: CanonicalFolder resolves the real folder for walk
 * coverage, while WithTrailingSlash keeps the text as typed for duplicate checks. StoredRows reads
 * the store and fills blank include texts with the stored or built-in default extensions.
 */
#include "scan/LibraryPath.h"

#include <QDir>
#include <QFileInfo>

#include "settings/SettingsStore.h"
#include "util/Strings.h"

QString LibraryPathRow::includeText() const {
    return LibraryPaths::JoinMaskItems(includeMasks);
}

QString LibraryPathRow::excludeText() const {
    return LibraryPaths::JoinMaskItems(excludeMasks);
}

namespace LibraryPaths {

QString DefaultVideoExtensions() {
    return QStringLiteral("*.avi; *.mpg; *.mpeg; *.wmv; *.flv; *.mp4; *.mkv; *.webm; *.mov; *.m4v; *.ts; "
                          "*.m2ts; *.mts; *.m2v; *.3gp; *.ogv; *.vob; *.asf; *.divx");
}

QStringList SplitMaskItems(const QString& text) {
    // A blank text yields no items at all rather than a single empty item.
    if (Strings::TrimText(text).isEmpty()) return {};
    QStringList items = text.split(u';');
    for (QString& s : items)
        s = Strings::TrimText(s);
    return items;
}

QString JoinMaskItems(const QStringList& items) {
    return items.join(QStringLiteral("; "));
}

QStringList MaskItemsForScan(const QStringList& items) {
    QStringList out;
    out.reserve(items.size());
    for (const QString& s : items)
        out << Strings::TrimText(s);
    // Only the end is cut: ["*.avi", "", "*.mkv", ""] becomes ["*.avi", "", "*.mkv"].
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QStringList SplitMaskList(const QString& text) {
    return MaskItemsForScan(SplitMaskItems(text));
}

QString CanonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath gives an empty string for a folder that does not exist, so the cleaned
    // absolute text is used instead; "a/../b" still ends up as the absolute ".../b/".
    QString path = canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

bool WalkReaches(const QString& canonicalOuter, bool recursive, const QString& canonicalInner) {
    // Both folders end in "/", so "/x/ab/" does not count as lying below "/x/a/" in this prefix
    // test.
    return canonicalInner == canonicalOuter || (recursive && canonicalInner.startsWith(canonicalOuter));
}

QString WithTrailingSlash(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/')) return folder;
    return folder + u'/';
}

ListViewRow ToListViewRow(const LibraryPathRow& row) {
    ListViewRow out;
    out.caption = row.folder;
    out.subItems = {row.includeText(), row.excludeText(), row.recursive ? QStringLiteral("v") : QString(),
                    QString(), QString()};
    // An invalid row is written back with no more sub-items than it was read with (never more than
    // two), so it is read as invalid again next time.
    if (!row.valid) out.subItems = out.subItems.mid(0, qBound(0, row.storedSubItems, 2));
    return out;
}

LibraryPathRow FromListViewRow(const ListViewRow& row, const QString& defaultExtensions) {
    LibraryPathRow out;
    out.folder = row.caption;
    out.storedSubItems = int(row.subItems.size());
    out.valid = row.subItems.size() > 2;
    const QString include = row.subItems.value(0);
    out.includeMasks =
        SplitMaskItems(out.valid && Strings::TrimText(include).isEmpty() ? defaultExtensions : include);
    out.excludeMasks = SplitMaskItems(row.subItems.value(1));
    // A missing sub-item, or anything other than exactly "v", means not recursive.
    out.recursive = row.subItems.value(2) == QStringLiteral("v");
    return out;
}

QList<ListViewRow> ToListViewRows(const QList<LibraryPathRow>& rows) {
    QList<ListViewRow> out;
    for (const LibraryPathRow& r : rows)
        out << ToListViewRow(r);
    return out;
}

QList<LibraryPathRow> FromListViewRows(const QList<ListViewRow>& rows, const QString& defaultExtensions) {
    QList<LibraryPathRow> out;
    for (const ListViewRow& r : rows)
        out << FromListViewRow(r, defaultExtensions);
    return out;
}

int IndexOfDirectory(const QList<LibraryPathRow>& rows, const QString& folder, int skipIndex) {
    // Adding the slash to both sides makes "/a" and "/a/" the same folder; there is no case
    // folding and no link resolution.
    const QString wanted = WithTrailingSlash(folder);
    for (int i = 0; i < rows.size(); ++i)
        if (i != skipIndex && WithTrailingSlash(rows[i].folder) == wanted) return i;
    return -1;
}

QList<LibraryPathRow> StoredRows(const SettingsStore& store) {
    const QString text = store.value(SettingsKeys::VideoExtensions);
    // When the stored text is not blank it is passed on untrimmed; SplitMaskItems trims each item
    // later.
    const QString extensions = Strings::TrimText(text).isEmpty() ? DefaultVideoExtensions() : text;
    return FromListViewRows(store.listViewRows(SettingsKeys::MonitorPaths), extensions);
}

} // namespace LibraryPaths
