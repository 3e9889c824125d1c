/*
 * Treats a video's keywords text as one tag per line, and edits or compares those tags. Tags
 * compare by TagKey, trimmed and lowered in ASCII, so case and surrounding blanks do not make two
 * tags differ. CommonTags finds the tags shared by several videos. ApplyChange adds and removes
 * tags for a set of files, writes all changed keywords in one database call, and only afterwards
 * updates the in-memory entries that were found.
 */
#include "browse/VideoTags.h"

#include <QHash>
#include <QSet>

#include "library/LibraryDatabase.h"
#include "library/Records.h"
#include "util/Strings.h"

namespace VideoTags {

namespace {
// Tags added or rebuilt are joined with CR LF.
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString TagKey(const QString& tag) {
    // " Beach " and "beach" give the same key.
    return Strings::LowerAscii(Strings::TrimText(tag));
}

bool SameTag(const QString& a, const QString& b) {
    return TagKey(a) == TagKey(b);
}

int IndexOfTag(const QStringList& tags, const QString& tag) {
    const QString key = TagKey(tag);
    for (qsizetype i = 0; i < tags.size(); ++i)
        if (TagKey(tags[i]) == key) return int(i);
    return -1;
}

void RemoveTag(QStringList& tags, const QString& tag) {
    const QString key = TagKey(tag);
    // Every line with the same key goes, duplicates included.
    tags.removeIf([&](const QString& line) { return TagKey(line) == key; });
}

QStringList TagsOf(const QString& keywords) {
    return Strings::SplitLines(keywords);
}

bool HasTag(const QString& keywords, const QString& tag) {
    return IndexOfTag(TagsOf(keywords), tag) >= 0;
}

QString KeywordsWithTag(const QString& keywords, const QString& tag) {
    const QString t = Strings::TrimText(tag);
    // An empty tag, or one already there, leaves keywords exactly as given, so callers can detect
    // no change by comparing.
    if (t.isEmpty() || HasTag(keywords, t)) return keywords;
    // The trimmed text gets the tag on a new line, with no separator when that text is empty.
    QString result = Strings::TrimText(keywords);
    if (!result.isEmpty()) result += kCrLf;
    return result + t;
}

QString KeywordsWithoutTag(const QString& keywords, const QString& tag) {
    QStringList lines = TagsOf(keywords);
    const qsizetype before = lines.size();
    RemoveTag(lines, tag);
    // When no line matched, the original text is returned unchanged.
    if (lines.size() == before) return keywords;
    QString result;
    for (const QString& line : lines)
        result += line + kCrLf;
    return result;
}

QStringList CommonTags(const QList<TVideoFile*>& files) {
    QList<const TVideoEntry*> entries;
    QSet<const TVideoEntry*> seen;
    for (const TVideoFile* file : files)
        if (file && file->VideoEntryIdx && !seen.contains(file->VideoEntryIdx)) {
            seen.insert(file->VideoEntryIdx);
            entries << file->VideoEntryIdx;
        }
    // The union in the order met, then the tags every video has.
    QStringList unionTags;
    QHash<QString, int> counts; // tag key -> videos having it
    for (const TVideoEntry* entry : entries) {
        QSet<QString> inThis;
        for (const QString& line : TagsOf(entry->Keywords)) {
            const QString key = TagKey(line);
            // A tag repeated within one video counts once; blank lines are skipped.
            if (key.isEmpty() || inThis.contains(key)) continue;
            inThis.insert(key);
            // The first spelling met is kept for display.
            if (!counts.contains(key)) unionTags << Strings::TrimText(line);
            ++counts[key];
        }
    }
    QStringList common;
    for (const QString& tag : unionTags)
        if (counts.value(TagKey(tag)) == entries.size()) common << tag;
    Strings::SortStrings(common);
    return common;
}

bool ApplyChange(LibraryDatabase& db, const QList<TVideoFile*>& files, const QStringList& add,
                 const QStringList& remove, ChangeReport* report) {
    ChangeReport local;
    ChangeReport& r = report ? *report : local;
    r = ChangeReport();

    QList<TVideoEntry*> entries;
    QList<LibraryDatabase::KeywordsWrite> writes;
    QSet<const TVideoEntry*> seen;
    for (TVideoFile* file : files) {
        // Files without a name are skipped silently; missing or mismatched records are reported.
        if (!file || file->FileName.isEmpty()) continue;
        TVideoEntry* entry = file->VideoEntryIdx;
        if (!entry) {
            r.messages << QStringLiteral("No video record for %1: skipped").arg(file->FullPath());
            continue;
        }
        if (entry->VideoChecksumId != file->ChecksumK) {
            r.messages << QStringLiteral("videoEntry.VideoChecksumId <> checksum: %1").arg(file->FullPath());
            continue;
        }
        // An entry reached through several files is changed once.
        if (seen.contains(entry)) continue;
        seen.insert(entry);
        QString keywords = entry->Keywords;
        for (const QString& tag : add)
            keywords = KeywordsWithTag(keywords, tag);
        for (const QString& tag : remove)
            keywords = KeywordsWithoutTag(keywords, tag);
        // Entries whose keywords come out the same are not written.
        if (keywords == entry->Keywords) continue;
        entries << entry;
        writes << LibraryDatabase::KeywordsWrite{entry->VideoChecksumId, keywords};
    }
    // Nothing to write counts as success.
    if (writes.isEmpty()) return true;

    QList<bool> found;
    if (!db.UpdateKeywords(writes, &found, &r.error)) {
        if (r.error.isEmpty()) r.error = QStringLiteral("The tags could not be written");
        return false;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // found[i] belongs to writes[i]; value() gives false when found is shorter, so such an
        // entry is reported as not located and keeps its old keywords.
        if (!found.value(i)) {
            r.messages << QStringLiteral("Could not locate file with checksum = ") +
                              QString::fromLatin1(entries[i]->VideoChecksumId);
            continue;
        }
        // The in-memory entry changes only after the database reports its row found.
        entries[i]->Keywords = writes[i].keywords;
        r.changed << entries[i];
    }
    return true;
}

} // namespace VideoTags
