#pragma once

#include <QObject>

// What is working on the library right now, shared by the areas that change it: the load at
// start-up, a rescan, a frame generation batch, a maintenance tool of the debug page. An area asks it before
// it starts (or before it touches the library's lists) instead of reading another area's button; the start-up
// steps make one and hand it to each area.
class LibraryActivity : public QObject {
    Q_OBJECT
public:
    enum class Operation { Load, Rescan, Generation, Maintenance };
    Q_ENUM(Operation)

    explicit LibraryActivity(QObject* parent = nullptr) : QObject(parent) {}

    // Marks the operation as running; false (and nothing changes) when it runs already.
    bool begin(Operation op);
    // Marks it as ended (nothing when it was not running).
    void end(Operation op);
    bool isRunning(Operation op) const { return (running_ & bit(op)) != 0; }
    bool busy() const { return running_ != 0; }
    // A worker changes the library's lists meanwhile (the load or a rescan): other changes wait.
    bool libraryChanging() const { return isRunning(Operation::Load) || isRunning(Operation::Rescan); }

signals:
    void started(LibraryActivity::Operation op);
    void finished(LibraryActivity::Operation op);

private:
    static unsigned bit(Operation op) { return 1u << unsigned(op); }
    unsigned running_ = 0;
};
