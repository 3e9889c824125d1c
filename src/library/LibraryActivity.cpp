/*
 * Sets or clears one bit per operation, emitting started or finished only when that bit actually
 * changes.
 */
#include "library/LibraryActivity.h"

bool LibraryActivity::begin(Operation op) {
    if (isRunning(op)) return false;
    running_ |= bit(op);
    emit started(op);
    return true;
}

void LibraryActivity::end(Operation op) {
    if (!isRunning(op)) return;
    running_ &= ~bit(op);
    emit finished(op);
}
