#pragma once

#include <QMainWindow>

class AppContext;

// The one main window: pages behind a navigation bar, strips below, status bar.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& context, QWidget* parent = nullptr);

private:
    AppContext& context_;
};
