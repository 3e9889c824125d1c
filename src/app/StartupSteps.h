#pragma once

class AppContext;
class MainWindow;
class StartupSequence;

// Registers the start-up and shut-down steps of every area with the sequence. This is the one
// place where areas plug into the program's start: add a line here, keep the work in the area.
void RegisterStartupSteps(StartupSequence& sequence, AppContext& context, MainWindow& window);
