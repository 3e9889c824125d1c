#pragma once

#include <memory>

#include <QObject>
#include <QString>

class QLockFile;

// One desktop program per user and settings folder. The desktop program holds the lock file
// "lumivault.lock" in the settings folder for its whole life and listens on a local socket,
// in a folder only the user can enter, that accepts exactly one request: "raise". A second
// start finds the lock held, sends "raise" and ends with status 0. A lock left by a crashed
// copy is stale (its process is gone) and is taken over.
//
// The CLI takes the same lock around commands that write (CliWriteLock below), so it never
// writes while the desktop program runs on that folder, and a desktop program started
// meanwhile waits for it instead of looking for a window that does not exist.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Acquired,      // this process owns the folder
        HeldByDesktop, // another desktop program runs on it
        HeldByCli,     // lumivault-cli is writing to it
        Failed,        // the lock file cannot be created
    };

    explicit InstanceGuard(const QString& settingsFolder, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Takes the lock; while the CLI holds it, waits up to waitForCliMs for it.
    Result acquire(int waitForCliMs = 0);
    // Desktop program only: listens for "raise" (emits raiseRequested). Needs the lock.
    bool listen(QString* error = nullptr);
    void release();

    QString lockFilePath() const;
    QString socketPath() const;
    QString errorString() const { return error_; }

    // A second start: asks the running copy to come forward. True when it answered.
    static bool SendRaise(const QString& settingsFolder, int timeoutMs = 3000);
    // The socket of a settings folder: <user-only folder>/lumivault-<hash of the folder>.
    static QString SocketPathFor(const QString& settingsFolder);
    // $XDG_RUNTIME_DIR/lumivault/ or /tmp/lumivault-<uid>/, mode 0700 and owned by the user;
    // empty when no such folder can be made safe.
    static QString UserSocketFolder();

signals:
    void raiseRequested();

private:
    void onConnection();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QObject* server_ = nullptr; // the QLocalServer while listening
    QString error_;
};

// Whether the desktop program holds the settings folder right now.
bool DesktopHoldsSettingsFolder(const QString& settingsFolder);

// The CLI's lock for commands that write: refuses while the desktop program runs on the
// folder ("Lumi Vault is running on this library").
class CliWriteLock {
public:
    explicit CliWriteLock(const QString& settingsFolder);
    ~CliWriteLock();
    // False with the message in *error when the folder is busy.
    bool acquire(QString* error);

private:
    InstanceGuard guard_;
    bool held_ = false;
};
