#include "settings/InstanceGuard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
namespace {

const QString kCliName = QStringLiteral("lumivault-cli");

// A folder only this user may enter: created 0700, rejected when owned by someone else or
// open to others.
bool makeUserOnlyFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0) return false;
    return true;
}

} // namespace

InstanceGuard::InstanceGuard(const QString& settingsFolder, QObject* parent)
    : QObject(parent), folder_(settingsFolder.endsWith('/') ? settingsFolder : settingsFolder + '/') {}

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
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        const QString f = runtime + QStringLiteral("/lumivault");
        if (makeUserOnlyFolder(f)) return f + '/';
    }
    const QString f = QDir::tempPath() + QStringLiteral("/lumivault-") + QString::number(::getuid());
    return makeUserOnlyFolder(f) ? f + '/' : QString();
}

QString InstanceGuard::SocketPathFor(const QString& settingsFolder) {
    QString folder = QFileInfo(settingsFolder).canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(QDir(settingsFolder).absolutePath());
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString base = UserSocketFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("lumivault-") + QString::fromLatin1(hash);
}

InstanceGuard::Result InstanceGuard::acquire(int waitForCliMs) {
    if (lock_ && lock_->isLocked()) return Result::Acquired;
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(lockFilePath());
    lock_->setStaleLockTime(0); // only a dead owner makes the lock stale, never its age
    if (lock_->tryLock(0)) return Result::Acquired;
    if (lock_->error() != QLockFile::LockFailedError) {
        error_ = QStringLiteral("Could not create the lock file ") + lockFilePath();
        return Result::Failed;
    }
    qint64 pid = 0;
    QString host, app;
    lock_->getLockInfo(&pid, &host, &app);
    if (app == kCliName) {
        if (waitForCliMs > 0 && lock_->tryLock(waitForCliMs)) return Result::Acquired;
        return Result::HeldByCli;
    }
    return Result::HeldByDesktop;
}

void InstanceGuard::release() {
    // Deleting the server closes it (through QObject, so that the lock alone, as the CLI
    // takes it, does not need Qt Network).
    delete server_;
    server_ = nullptr;
    if (lock_) {
        if (lock_->isLocked()) lock_->unlock();
        lock_.reset();
    }
}

bool DesktopHoldsSettingsFolder(const QString& settingsFolder) {
    InstanceGuard probe(settingsFolder);
    return probe.acquire(0) == InstanceGuard::Result::HeldByDesktop;
}

CliWriteLock::CliWriteLock(const QString& settingsFolder) : guard_(settingsFolder) {}

CliWriteLock::~CliWriteLock() {
    guard_.release();
}

bool CliWriteLock::acquire(QString* error) {
    if (held_) return true;
    switch (guard_.acquire(0)) {
    case InstanceGuard::Result::Acquired:
        held_ = true;
        return true;
    case InstanceGuard::Result::HeldByDesktop:
        if (error) *error = QStringLiteral("Lumi Vault is running on this library");
        return false;
    case InstanceGuard::Result::HeldByCli:
        if (error) *error = QStringLiteral("Another lumivault-cli command is writing to this library");
        return false;
    case InstanceGuard::Result::Failed:
        if (error) *error = guard_.errorString();
        return false;
    }
    return false;
}
