// The NUVRO program: the application object runs the whole of it; there is no command line.
#include "app/layers/CNUVROApp.h"
#include "ui/webview/WebEngineBrowser.h"

int main(int argc, char** argv) {
    // Before the application object makes the QApplication.
    InstallWebEngineBrowser();
    CNUVROApp app;
    return app.Run(argc, argv);
}
