#include "app/MainWindow.h"

#include <QLabel>

#include "settings/AppContext.h"

MainWindow::MainWindow(AppContext& context, QWidget* parent) : QMainWindow(parent), context_(context) {
    setWindowTitle("Lumi Vault");
    setObjectName("MainForm");
    auto* placeholder = new QLabel(this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    resize(1100, 750);
}
