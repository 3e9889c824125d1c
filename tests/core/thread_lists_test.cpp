// The lockable lists shared between threads.
#include <thread>
#include <vector>

#include <QtTest>

#include "util/ListX.h"
#include "util/ThreadStringList.h"

class ThreadListsTest : public QObject {
    Q_OBJECT
private slots:
    // Four threads each add 2000 distinct strings to the string list and 2000 ints to the queue,
    // reading the whole text every 100 adds so that reads interleave with writes; 4 × 2000 = 8000
    // entries are expected in each, so any add lost under contention shows as a shorter count.
    void concurrentWritersLoseNothing() {
        TThreadStringList list;
        TListX<int> queue;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    list.Add(QString::number(t * 10000 + i));
                    queue.LockAndAdd(i);
                    if (i % 100 == 0) (void)list.Text();
                }
            });
        for (auto& th : threads)
            th.join();
        QCOMPARE(list.Count(), 8000);
        // LockList hands back the underlying container with the lock held, so UnlockList must
        // follow once the size is read.
        auto& items = queue.LockList();
        QCOMPARE(int(items.size()), 8000);
        queue.UnlockList();
    }

    void lockIsReentrant() {
        TThreadStringList list;
        QStringList& inner = list.LockList();
        inner << "a";
        // This Add would block forever if the lock taken by LockList could not be taken again by
        // the same thread.
        list.Add("b"); // same thread, lock already held
        list.UnlockList();
        QCOMPARE(list.Snapshot(), QStringList({"a", "b"}));
    }

    void sortedIgnoresDuplicatesAndNameValues() {
        TThreadStringList list;
        list.SetSorted(true);
        list.Add("beta");
        list.Add("Alpha");
        QCOMPARE(list.Add("BETA"), -1);
        QCOMPARE(list.Snapshot(), QStringList({"Alpha", "beta"}));
        int at = -1;
        QVERIFY(list.Find("alpha", &at));
        QCOMPARE(at, 0);
        QVERIFY(!list.Find("gamma", &at));
        // A failed Find still reports where the string would go: "gamma" sorts after "Alpha" and
        // "beta", so 2.
        QCOMPARE(at, 2);
        TThreadStringList kv;
        kv.SetText("a=1\r\nB=2\r\n");
        QCOMPARE(kv.Value("b"), QString("2"));
        kv.SetValue("a", "9");
        QCOMPARE(kv.At(0), QString("a=9"));
        QCOMPARE(kv.Name(1), QString("B"));
        kv.Add("with,comma");
        QCOMPARE(kv.CommaText(), QString("a=9,B=2,\"with,comma\""));
    }
};

QTEST_GUILESS_MAIN(ThreadListsTest)
#include "thread_lists_test.moc"
