// Opening a further connection to the library keeps the locks the open ones hold: POSIX locks
// belong to the process and any close() of the database file drops them all, after which
// another process (a second program, the CLI, the sqlite3 tool) takes the database for
// unused, checkpoints it and deletes the WAL the open connections still write into.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "library/LibraryDatabase.h"

namespace {

// Asks from another process whether a connection holds SQLite's shared lock on the file
// (the byte range every open WAL connection keeps read-locked).
bool sharedLockHeldElsewhere(const QByteArray& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000002; // SQLite's SHARED_FIRST
        probe.l_len = 510;          // SHARED_SIZE
        const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::_exit(locked ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class DatabaseLocksTest : public QObject {
    Q_OBJECT

private slots:
    void secondConnectionKeepsTheLocks() {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/Lumivault.db";
        QVERIFY(LibraryDatabase::CreateIfMissing(path));
        LibraryDatabase window(path);
        QVERIFY(window.Open());
        QVERIFY(window.Exec("INSERT INTO video_files (Filename, Path) VALUES (?, ?)", {"a.avi", "/v/"}));
        QVERIFY(sharedLockHeldElsewhere(QFile::encodeName(path)));
        {
            LibraryDatabase worker(path);
            QVERIFY(worker.Open());
            QVERIFY(sharedLockHeldElsewhere(QFile::encodeName(path)));
        }
        QVERIFY(sharedLockHeldElsewhere(QFile::encodeName(path)));
        QVERIFY(QFile::exists(path + "-wal"));
    }
};

QTEST_GUILESS_MAIN(DatabaseLocksTest)
#include "database_locks_test.moc"
