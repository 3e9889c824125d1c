#pragma once

class AppContext;
class GenerationPanel;
class LibraryView;
class MainWindow;

// Puts the generation panel on the window's frame generation page and switches on its
// commands: " Generate Frames" on the navigation bar, "Regenerate Frames" in the Tools menu and
// "Generate Videostrip (Frames)" in the library list's context menu (when view is given). Fills
// the settings page "Frames generation", whose values every batch reads for each file; runs on
// the chosen engine with the player muted. The worker and panel live as long as the window.
GenerationPanel* InstallGenerationPanel(MainWindow& window, AppContext& context, LibraryView* view = nullptr);
