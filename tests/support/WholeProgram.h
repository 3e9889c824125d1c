// The whole desktop program's window in a settings folder, started as main() starts it.
// Header only: the window tests link the window library, the support library does not.
#pragma once

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/MainWindow.h"
#include "app/StartupSequence.h"
#include "app/StartupSteps.h"
#include "settings/AppContext.h"

struct WholeProgram {
    AppContext context;
    StartupSequence sequence;
    std::unique_ptr<MainWindow> window;

    explicit WholeProgram(const QString& settingsFolder) {
        context.settingsFolder = settingsFolder;
        window = std::make_unique<MainWindow>(context, sequence);
        RegisterStartupSteps(sequence, context, *window);
    }
    WholeProgram(const WholeProgram&) = delete;
    WholeProgram& operator=(const WholeProgram&) = delete;
    // Shows the window and waits for the start-up steps; `activate` also waits until the
    // window has the keyboard (for tests that press keys).
    bool start(bool activate = false) {
        QSignalSpy done(window.get(), &MainWindow::startupDone);
        window->show();
        if (!done.wait(20000)) return false;
        if (!activate) return true;
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    ~WholeProgram() {
        window->close();
        window.reset();
        sequence.run(StartupSequence::Phase::Shutdown, nullptr, false);
    }
};
