// The desktop program.
#include <QApplication>

#include "app/MainWindow.h"
#include "settings/AppContext.h"
#include "settings/DataLocations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumi Vault");
    AppContext context;
    context.settingsFolder = DataLocations::GetSettingsFolder();
    MainWindow window(context);
    window.show();
    return app.exec();
}
