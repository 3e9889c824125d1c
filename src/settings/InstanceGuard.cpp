/*
 * Implements the per-folder lock as flock() on a file in the settings folder, and names the
 * user-only folder that holds the socket. acquire() loops over tryOnce(), which opens the file,
 * locks it, checks its inode and writes the holder's process ID, program, host and command into
 * it. When another process holds the lock, acquire() parses that text to tell the desktop program
 * from the CLI. It keeps retrying while the CLI holds the lock or while the text is still
 * unreadable. release() unlinks and then closes the file. CliWriteLock wraps a guard under the
 * CLI's program name and turns each result into a message.
 */
#include "settings/InstanceGuard.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

namespace {

const QString kCliName = QStringLiteral("lumivault-cli");
const QString kDesktopName = QStringLiteral("lumivault");

// The command SetCommandName stores; each CliWriteLock reads it when it is constructed.
QString& cliCommandName() {
    static QString name;
    return name;
}

// A folder only this user may enter: created 0700, rejected when owned by someone else or
// open to others.
bool makeUserOnlyFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    // EEXIST is accepted, and lstat then checks the existing entry without following links, so a
    // symbolic link in its place fails S_ISDIR.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // Group or other bits on a folder this user owns are cleared instead of refused; only a
    // failing chmod refuses.
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0) return false;
    return true;
}

// "pid\nprogram\nhost\ncommand\n"; false when the text does not name a process.
bool parseHolder(const QByteArray& text, InstanceGuard::Holder* holder) {
    const QList<QByteArray> lines = text.split('\n');
    bool ok = false;
    // For example, "1234\nlumivault-cli\nhost\ngenerate\n" gives pid 1234. An empty or
    // half-written file fails here, and so does one with no program line.
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || lines.size() < 2 || lines.value(1).trimmed().isEmpty()) return false;
    holder->pid = pid;
    holder->program = QString::fromUtf8(lines.value(1).trimmed());
    // Host and command may be missing, because QList::value gives an empty array past the end.
    holder->host = QString::fromUtf8(lines.value(2).trimmed());
    holder->command = QString::fromUtf8(lines.value(3).trimmed());
    return true;
}

QString errnoText(int code = errno) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

InstanceGuard::InstanceGuard(const QString& settingsFolder, QObject* parent)
    : InstanceGuard(settingsFolder, QString(), QString(), parent) {}

InstanceGuard::InstanceGuard(const QString& settingsFolder, const QString& program, const QString& command,
                             QObject* parent)
    : QObject(parent), folder_(settingsFolder.endsWith('/') ? settingsFolder : settingsFolder + '/'),
      program_(program), command_(command) {
    // The program name falls back to the application name and then to "lumivault"; CliWriteLock
    // passes "lumivault-cli".
    if (program_.isEmpty()) program_ = QCoreApplication::applicationName();
    if (program_.isEmpty()) program_ = kDesktopName;
}

InstanceGuard::~InstanceGuard() {
    release();
}

QString InstanceGuard::lockFilePath() const {
    return folder_ + QStringLiteral("lumivault.lock");
}

QString InstanceGuard::socketPath() const {
    return SocketPathFor(folder_);
}

QString InstanceGuard::UserSocketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Uses the runtime folder when it exists and can be made user-only; otherwise it uses a
    // per-uid folder under the temp folder.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        const QString f = runtime + QStringLiteral("/lumivault");
        if (makeUserOnlyFolder(f)) return f + '/';
    }
    const QString f = QDir::tempPath() + QStringLiteral("/lumivault-") + QString::number(::getuid());
    return makeUserOnlyFolder(f) ? f + '/' : QString();
}

QString InstanceGuard::SocketPathFor(const QString& settingsFolder) {
    // The canonical path lets different spellings of one folder share one socket. A folder that
    // does not exist yet uses its cleaned absolute path.
    QString folder = QFileInfo(settingsFolder).canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(QDir(settingsFolder).absolutePath());
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString base = UserSocketFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("lumivault-") + QString::fromLatin1(hash);
}

InstanceGuard::Result InstanceGuard::tryOnce() {
    const QByteArray path = QFile::encodeName(lockFilePath());
    // The holder unlinks the file when it lets go; a file opened just before that is not the
    // lock any more, so the inode locked must still be the one under the name.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs this process later
        // executes.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int why = errno;
            error_ = QStringLiteral("Could not create the lock file %1: %2").arg(lockFilePath(), errnoText(why));
            // Read-only, permission and full-disk errors get their own messages; any other errno
            // keeps the generic text.
            if (why == EROFS || why == EACCES || why == EPERM)
                error_ = QStringLiteral("The settings folder %1 is read-only (%2): the lock file cannot be "
                                        "created, so nothing was changed.")
                             .arg(folder_, errnoText(why));
            else if (why == ENOSPC || why == EDQUOT)
                error_ = QStringLiteral("The disk of the settings folder %1 is full (%2): the lock file cannot "
                                        "be created, so nothing was changed.")
                             .arg(folder_, errnoText(why));
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            // EWOULDBLOCK means another open file holds the lock. EINTR is treated the same way,
            // so acquire() simply tries again.
            if (why == EWOULDBLOCK || why == EINTR) return Result::HeldByOther; // refined by acquire
            // errno is restored because close() may have changed it before errnoText reads it.
            errno = why;
            error_ = QStringLiteral("Could not lock %1: %2").arg(lockFilePath(), errnoText());
            return Result::Failed;
        }
        struct stat opened {}, named {};
        // A device or inode mismatch, or a name already gone, means a releasing holder unlinked
        // the file after it was opened. The file is then closed and the name opened again, up to
        // 20 times.
        if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                program_.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
                                command_.toUtf8() + '\n';
        // What a refused caller is told; the lock itself holds without it.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, info.constData(), size_t(info.size()), 0) != info.size())
            qWarning("Could not write the holder into the lock file: %s", std::strerror(errno));
        // The descriptor stays open while the lock is held, because closing it would drop the
        // flock.
        fd_ = fd;
        return Result::Acquired;
    }
    error_ = QStringLiteral("Could not lock %1: it keeps being replaced").arg(lockFilePath());
    return Result::Failed;
}

InstanceGuard::Result InstanceGuard::acquire(int waitForCliMs) {
    if (fd_ >= 0) return Result::Acquired;
    error_.clear();
    holder_ = Holder();
    QDir().mkpath(folder_);
    // A zero or negative wait gives a deadline that has already passed, so a CLI holder is
    // reported on the first look.
    QDeadlineTimer cliWait(waitForCliMs > 0 ? waitForCliMs : 0);
    // A holder writes who it is right after taking the lock: give it a moment to do so.
    QDeadlineTimer unreadable(500);
    for (;;) {
        const Result result = tryOnce();
        if (result != Result::HeldByOther) return result;
        QFile file(lockFilePath());
        Holder found;
        // Reads at most 4096 bytes. An empty file, a partial one, or one a new holder has not
        // written yet is not known.
        const bool known = file.open(QIODevice::ReadOnly) && parseHolder(file.read(4096), &found);
        if (known) {
            holder_ = found;
            // A known desktop holder is reported at once, with no waiting.
            if (found.program != kCliName) return Result::HeldByDesktop;
            if (cliWait.hasExpired()) return Result::HeldByCli;
        } else if (unreadable.hasExpired() && cliWait.hasExpired()) {
            return Result::HeldByOther;
        }
        // Blocks the calling thread between tries; the next tryOnce() takes the lock if the holder
        // has let go meanwhile.
        QThread::msleep(50);
    }
}

void InstanceGuard::release() {
    // Deleting the server closes it (through QObject, so that the lock alone, as the CLI
    // takes it, does not need Qt Network).
    delete server_;
    server_ = nullptr;
    if (fd_ >= 0) {
        // Unlinked while still locked: a waiting process then finds its inode gone and
        // opens the name afresh.
        ::unlink(QFile::encodeName(lockFilePath()).constData());
        ::close(fd_);
        fd_ = -1;
    }
}

QString InstanceGuard::DescribeHolder(const Holder& holder) {
    // pid 0 is the default Holder, which is left in place when the file could not be read.
    if (holder.pid <= 0) return QStringLiteral("another program, which has not said what it is,");
    if (holder.program == kCliName)
        return QStringLiteral("lumivault-cli %1 (process %2)")
            .arg(holder.command.isEmpty() ? QStringLiteral("(a command)") : holder.command)
            .arg(holder.pid);
    return QStringLiteral("Lumi Vault (process %1)").arg(holder.pid);
}

bool DesktopHoldsSettingsFolder(const QString& settingsFolder) {
    // If the probe takes the lock itself, its destructor releases it again at the end of this
    // function.
    InstanceGuard probe(settingsFolder);
    return probe.acquire(0) == InstanceGuard::Result::HeldByDesktop;
}

CliWriteLock::CliWriteLock(const QString& settingsFolder) : guard_(settingsFolder, kCliName, cliCommandName()) {}

void CliWriteLock::SetCommandName(const QString& command) {
    cliCommandName() = command;
}

CliWriteLock::~CliWriteLock() {
    guard_.release();
}

bool CliWriteLock::acquire(QString* error) {
    if (held_) return true;
    // Passing 0 means a busy folder is refused at once, with no waiting for another command.
    switch (guard_.acquire(0)) {
    case InstanceGuard::Result::Acquired:
        held_ = true;
        return true;
    case InstanceGuard::Result::HeldByDesktop:
        if (error) *error = QStringLiteral("Lumi Vault is running on this library");
        return false;
    case InstanceGuard::Result::HeldByCli:
        if (error)
            *error = QStringLiteral("Another command is writing to this library: %1")
                         .arg(InstanceGuard::DescribeHolder(guard_.holder()));
        return false;
    case InstanceGuard::Result::HeldByOther:
        if (error)
            *error = QStringLiteral("This library is locked by a running process that has not said what it "
                                    "is (%1); try again in a moment")
                         .arg(guard_.lockFilePath());
        return false;
    case InstanceGuard::Result::Failed:
        if (error) *error = guard_.errorString();
        return false;
    }
    // Reached only for a value outside the enum.
    return false;
}
