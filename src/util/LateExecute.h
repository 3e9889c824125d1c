#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

// A call run once, later, on the thread of a context object (the window thread for the
// window). When the context is destroyed first, the call is dropped.
class TLateExecute {
public:
    static void Run(int delayMs, QObject* context, std::function<void()> call) {
        QTimer::singleShot(delayMs, context, std::move(call));
    }
};
