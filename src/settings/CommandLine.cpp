/*
 * Tests for switches in an argument list, and keeps a process-wide copy of the program's own
 * arguments behind a mutex, so any thread can read it once main() has stored it.
 */
#include "settings/CommandLine.h"

#include <mutex>

namespace CommandLine {

namespace {
std::mutex argsMutex;
QStringList& storedArgs() {
    static QStringList args;
    return args;
}
QString slashed(const QString& s) {
    // Adds a leading "/" unless there is one: "debug" becomes "/debug", and "/debug" stays.
    return s.startsWith(u'/') ? s : u'/' + s;
}
} // namespace

bool HasSwitch(const QStringList& args, const QString& name) {
    if (name.isEmpty()) return false;
    for (const QString& a : args)
        if (a == name) return true;
    // The second pass compares with "/" on both sides, so the argument "/debug" matches the name
    // "debug".
    const QString want = u'/' + name;
    for (const QString& a : args)
        if (slashed(a) == want) return true;
    return false;
}

QString SwitchValue(const QStringList& args, const QString& name, bool* present) {
    if (present) *present = false;
    if (name.isEmpty()) return {};
    // For name "Size", the argument "Size=10" becomes "/Size=10", and the value "10" follows the
    // prefix.
    const QString want = u'/' + name + u'=';
    for (const QString& a : args) {
        const QString s = slashed(a);
        if (!s.startsWith(want)) continue;
        if (present) *present = true;
        return s.mid(want.size());
    }
    return {};
}

void SetArguments(const QStringList& args) {
    std::lock_guard lock(argsMutex);
    storedArgs() = args;
}

QStringList Arguments() {
    std::lock_guard lock(argsMutex);
    // Returns a copy taken under the lock.
    return storedArgs();
}

bool HasSwitch(const QString& name) {
    return HasSwitch(Arguments(), name);
}

} // namespace CommandLine
