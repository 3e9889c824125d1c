/*
 * Guards a QStringList with the lock_ mutex; most methods hold it for their whole run. LockList
 * and UnlockList hand out the raw list and must be paired, with UnlockList last. When sorted_ is
 * set, Add keeps CompareTextLocale order by binary search and refuses items that collate equal.
 * LoadFromFile, SetText, AddStrings and SetValue add through Add. Files are read before locking
 * and saved from a snapshot, so no disk work happens under the lock.
 */
#include "util/ThreadStringList.h"

#include <algorithm>

#include <QMutexLocker>

#include "util/Strings.h"
#include "util/TextFiles.h"

// This returns with lock_ still held, so other locking methods block until UnlockList.
QStringList& TThreadStringList::LockList() {
    lock_.lock();
    return list_;
}

void TThreadStringList::UnlockList() {
    lock_.unlock();
}

// The list is returned by value under the lock, so callers can iterate it without holding lock_.
QStringList TThreadStringList::Snapshot() const {
    QMutexLocker l(&lock_);
    return list_;
}

// lower_bound gives the position that keeps the order. found is set when the item there collates
// equal, which the case-insensitive collator also reports for "ABC" against "abc".
int TThreadStringList::findUnlocked(const QString& s, bool* found) const {
    // Sorted lists compare like the string list they replace: case-insensitive locale order.
    const auto it = std::lower_bound(list_.begin(), list_.end(), s, [](const QString& a, const QString& b) {
        return Strings::CompareTextLocale(a, b) < 0;
    });
    const int index = int(it - list_.begin());
    *found = it != list_.end() && Strings::CompareTextLocale(*it, s) == 0;
    return index;
}

int TThreadStringList::Add(const QString& s) {
    QMutexLocker l(&lock_);
    // An unsorted list appends and allows duplicates. A sorted list returns -1 for an item already
    // present by collation and leaves the list unchanged.
    if (!sorted_) {
        list_ << s;
        return int(list_.size() - 1);
    }
    bool found = false;
    const int at = findUnlocked(s, &found);
    if (found) return -1;
    list_.insert(at, s);
    return at;
}

void TThreadStringList::AddStrings(const QStringList& list) {
    QMutexLocker l(&lock_);
    for (const QString& s : list)
        Add(s);
}

void TThreadStringList::Delete(int index) {
    QMutexLocker l(&lock_);
    // An index out of range is ignored.
    if (index >= 0 && index < list_.size()) list_.removeAt(index);
}

void TThreadStringList::Clear() {
    QMutexLocker l(&lock_);
    list_.clear();
}

void TThreadStringList::Exchange(int a, int b) {
    QMutexLocker l(&lock_);
    // The swap happens only when both indexes are in range.
    if (a >= 0 && b >= 0 && a < list_.size() && b < list_.size()) list_.swapItemsAt(a, b);
}

bool TThreadStringList::Find(const QString& s, int* index) const {
    QMutexLocker l(&lock_);
    bool found = false;
    // A sorted list searches by collation, and on a miss index receives the insertion point. An
    // unsorted list uses exact, case-sensitive indexOf and gives -1 on a miss.
    const int at = sorted_ ? findUnlocked(s, &found) : int(list_.indexOf(s));
    if (!sorted_) found = at >= 0;
    if (index) *index = at;
    return found;
}

void TThreadStringList::Insert(int index, const QString& s) {
    QMutexLocker l(&lock_);
    // An index out of range is clamped to the nearest end, so -3 inserts at the front.
    list_.insert(std::clamp<qsizetype>(index, 0, list_.size()), s);
}

int TThreadStringList::IndexOf(const QString& s) const {
    QMutexLocker l(&lock_);
    for (qsizetype i = 0; i < list_.size(); ++i)
        if (list_[i].compare(s, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TThreadStringList::IndexOfName(const QString& name) const {
    QMutexLocker l(&lock_);
    for (qsizetype i = 0; i < list_.size(); ++i) {
        const qsizetype eq = list_[i].indexOf(u'=');
        // The name is the text before the first "=", compared case-insensitively; lines without
        // "=" never match.
        if (eq >= 0 && list_[i].left(eq).compare(name, Qt::CaseInsensitive) == 0) return int(i);
    }
    return -1;
}

void TThreadStringList::Sort() {
    QMutexLocker l(&lock_);
    Strings::SortStrings(list_);
}

bool TThreadStringList::LoadFromFile(const QString& path) {
    QStringList lines;
    try {
        // The file is read before locking, so a slow or retried read does not block other threads,
        // and a FileError leaves the list unchanged.
        lines = TextFiles::ReadFromFile_s_5x(path);
    } catch (const TextFiles::FileError&) {
        return false;
    }
    QMutexLocker l(&lock_);
    list_.clear();
    // Adding line by line applies sorting and duplicate refusal to the loaded lines.
    for (const QString& s : lines)
        Add(s);
    return true;
}

bool TThreadStringList::SaveToFile(const QString& path) const {
    return TextFiles::SaveStringList(Snapshot(), path);
}

QString TThreadStringList::Text() const {
    QMutexLocker l(&lock_);
    QString t;
    for (const QString& s : list_)
        t += s + QStringLiteral("\r\n");
    return t;
}

void TThreadStringList::SetText(const QString& text) {
    QMutexLocker l(&lock_);
    list_.clear();
    for (const QString& s : Strings::SplitLines(text))
        Add(s);
}

QString TThreadStringList::CommaText() const {
    QMutexLocker l(&lock_);
    QStringList parts;
    for (const QString& s : list_) {
        // An item is quoted when it is empty or holds a comma, a quote or any character up to
        // U+0020. Inner quotes are doubled, so a"b becomes "a""b".
        const bool quote = s.isEmpty() || s.contains(u',') || s.contains(u'"') ||
                           std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0x20; });
        parts << (quote ? u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"' : s);
    }
    return parts.join(u',');
}

int TThreadStringList::Count() const {
    QMutexLocker l(&lock_);
    return int(list_.size());
}

QString TThreadStringList::At(int index) const {
    QMutexLocker l(&lock_);
    // An index out of range gives an empty string.
    return list_.value(index);
}

void TThreadStringList::Set(int index, const QString& s) {
    QMutexLocker l(&lock_);
    if (index >= 0 && index < list_.size()) list_[index] = s;
}

QString TThreadStringList::Name(int index) const {
    QMutexLocker l(&lock_);
    const QString s = list_.value(index);
    const qsizetype eq = s.indexOf(u'=');
    // The result is empty when the item has no "=" or the index is out of range.
    return eq >= 0 ? s.left(eq) : QString();
}

QString TThreadStringList::Value(const QString& name) const {
    QMutexLocker l(&lock_);
    const int i = IndexOfName(name);
    // Everything after the first "=" is the value, so for name "a" the line "a=b=c" gives "b=c".
    return i < 0 ? QString() : list_[i].mid(list_[i].indexOf(u'=') + 1);
}

void TThreadStringList::SetValue(const QString& name, const QString& value) {
    QMutexLocker l(&lock_);
    const int i = IndexOfName(name);
    // An existing name is replaced where it stands, even in a sorted list; a new one goes through
    // Add.
    if (i >= 0)
        list_[i] = name + u'=' + value;
    else
        Add(name + u'=' + value);
}

bool TThreadStringList::Sorted() const {
    QMutexLocker l(&lock_);
    return sorted_;
}

void TThreadStringList::SetSorted(bool sorted) {
    QMutexLocker l(&lock_);
    // Turning sorting on sorts the current items once and keeps any duplicates already there;
    // turning it off keeps the present order.
    if (sorted && !sorted_) Strings::SortStrings(list_);
    sorted_ = sorted;
}
