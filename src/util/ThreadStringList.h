#pragma once

#include <QMutex>
#include <QStringList>

// A string list guarded by its own re-entrant lock, for text one thread writes and another
// reads (the library loader's progress). Every operation takes the lock; LockList/UnlockList
// bracket several steps. A sorted list ignores duplicates.
class TThreadStringList {
public:
    TThreadStringList() = default;
    TThreadStringList(const TThreadStringList&) = delete;
    TThreadStringList& operator=(const TThreadStringList&) = delete;

    QStringList& LockList();
    void UnlockList();

    // A copy taken under the lock.
    QStringList Snapshot() const;

    // Index of the added string (-1 when a sorted list already holds it).
    int Add(const QString& s);
    void AddStrings(const QStringList& list);
    void Delete(int index);
    void Clear();
    void Exchange(int a, int b);
    // In a sorted list: whether s is present, and where it is or would be inserted.
    bool Find(const QString& s, int* index) const;
    void Insert(int index, const QString& s);
    int IndexOf(const QString& s) const;
    int IndexOfName(const QString& name) const;
    void Sort();
    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path) const;

    QString Text() const;
    void SetText(const QString& text);
    QString CommaText() const;
    int Count() const;
    QString At(int index) const;
    void Set(int index, const QString& s);
    QString Name(int index) const;
    QString Value(const QString& name) const;
    void SetValue(const QString& name, const QString& value);

    bool Sorted() const;
    void SetSorted(bool sorted);

private:
    int findUnlocked(const QString& s, bool* found) const;

    mutable QRecursiveMutex lock_;
    QStringList list_;
    bool sorted_ = false;
};
