#pragma once

#include <memory>

#include <QObject>
#include <QString>

// One desktop program per user and settings folder. The desktop program holds the lock file
// "lumivault.lock" in the settings folder for its whole life and listens on a local socket,
// in a folder only the user can enter, that accepts exactly one request: "raise". A second
// start finds the lock held, sends "raise" and ends with status 0.
//
// The lock is the kernel's flock() on that file, so it ends with its process however the
// process ends: a file left by a crash (also an empty one, from a kill between creating and
// writing it) locks nothing and is taken over. The holder writes who it is into the file
// (process ID, program, host, command), which is all a refused caller reads; the file is
// removed when the holder lets go.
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
        HeldByCli,     // lumivault-cli is writing to it (holder().command says which command)
        HeldByOther,   // a live process holds it but has not said who it is
        Failed,        // the lock file cannot be created
    };

    // What a lock file says about its holder.
    struct Holder {
        qint64 pid = 0;
        QString program; // "lumivault" or "lumivault-cli"
        QString host;
        QString command; // the CLI command, e.g. "generate"; empty for the desktop program
    };

    // program: what this process writes as its program (the desktop's "lumivault", or
    // "lumivault-cli"); empty takes the application name. command: the CLI command.
    explicit InstanceGuard(const QString& settingsFolder, QObject* parent = nullptr);
    InstanceGuard(const QString& settingsFolder, const QString& program, const QString& command,
                  QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Takes the lock; while the CLI holds it, waits up to waitForCliMs for it.
    Result acquire(int waitForCliMs = 0);
    // Desktop program only: listens for "raise" (emits raiseRequested). Needs the lock.
    bool listen(QString* error = nullptr);
    void release();

    QString lockFilePath() const;
    QString socketPath() const;
    QString errorString() const { return error_; }
    // The holder found by the last refused acquire().
    const Holder& holder() const { return holder_; }
    // "lumivault-cli generate (process 1234)", "Lumi Vault (process 1234)", or a text saying
    // the holder is unknown.
    static QString DescribeHolder(const Holder& holder);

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
    Result tryOnce();

    QString folder_;
    QString program_;
    QString command_;
    int fd_ = -1; // the open, flock()ed lock file while held
    QObject* server_ = nullptr; // the QLocalServer while listening
    QString error_;
    Holder holder_;
};

// Whether the desktop program holds the settings folder right now.
bool DesktopHoldsSettingsFolder(const QString& settingsFolder);

// The CLI's lock for commands that write: refuses while the desktop program runs on the
// folder ("Lumi Vault is running on this library") or another command writes to it (named).
class CliWriteLock {
public:
    // The command recorded in the lock is SetCommandName's.
    explicit CliWriteLock(const QString& settingsFolder);
    // The CLI command being run ("generate", "paths"), written into every lock it takes.
    static void SetCommandName(const QString& command);
    ~CliWriteLock();
    // False with the message in *error when the folder is busy.
    bool acquire(QString* error);

private:
    InstanceGuard guard_;
    bool held_ = false;
};
