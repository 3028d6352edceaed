/*
 * Starts a virtual X server during static initialisation, points DISPLAY and Qt's platform choice
 * at it, and ends it when static objects are destroyed at exit.
 */
#include "app/frame/PrivateXServer.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/window/XvfbServer.h"

namespace {

struct Server {
    Server() {
        std::string name;
        pid = StartXvfbServer(&name);
        if (pid > 0) {
            setenv("DISPLAY", name.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Reaps the child, so that it doesn't stay behind as a zombie.
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

// Built on first use, which here is the initialiser of g_started.
Server& TheServer() {
    static Server server;
    return server;
}

// Before main, so before the test environment makes the Qt application.
const bool g_started = TheServer().pid > 0;

}  // namespace

namespace frametest {

bool PrivateXServerRunning() { return g_started; }

}  // namespace frametest
