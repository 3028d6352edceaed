#pragma once
// The browser of the device map windows on Qt WebEngine: a QWebEngineView behind
// IWebBrowser (ui/dialogs/IWebBrowser.h). The map pages run script as they load their data
// and sit inside the map window, which a plain text view cannot do. Only the program
// (build/app/nuvro) links this library; the window library and the tests link no engine.
//
// Main thread, before the QApplication exists: the engine needs shared GL contexts, which
// can only be asked for then.

// Shares the GL contexts, switches the engine's sandbox off when the program runs as root
// (the sandbox cannot start as root; QTWEBENGINE_DISABLE_SANDBOX, unless already set) and
// registers the browser factory. The engine itself starts with the first map window.
void InstallWebEngineBrowser();
