// The program's browser registration for the start-up figure without the browser engine:
// the same main, no engine linked, so no map window opens in this build.
#include "ui/webview/WebEngineBrowser.h"

void InstallWebEngineBrowser() {}
