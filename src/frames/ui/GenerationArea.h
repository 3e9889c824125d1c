#pragma once

class AppContext;
class GenerationPanel;
class MainWindow;

// Puts the generation panel on the window's frame generation page and switches on its
// commands (" Generate Frames" on the navigation bar). The worker and panel live as long as
// the window.
GenerationPanel* InstallGenerationPanel(MainWindow& window, AppContext& context);
