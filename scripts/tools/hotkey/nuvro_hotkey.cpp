// nuvro-hotkey [--socket PATH] KEY...
// Sends each KEY to the terminal's key inlet as one u32 little-endian virtual-key code.
// KEY: a number (13, 0x70), a letter or digit, or Enter, Esc, Home, Left, Up, Right, Down,
// F1..F24. Exit status 0 when every key was sent, 1 when the inlet cannot be reached, 2 on a
// usage error.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/window/core/HotkeyInlet.h"
#include "platform/ByteOrder.h"

namespace {
int Usage() {
    fprintf(stderr,
            "usage: nuvro-hotkey [--socket PATH] KEY...\n"
            "  KEY: 1..254, 0x70, A..Z, 0..9, Enter, Esc, Home, Left, Up, Right, Down, F1..F24\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string path;
    std::vector<uint8_t> bytes;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--socket") == 0) {
            if (++i >= argc) {
                return Usage();
            }
            path = argv[i];
            continue;
        }
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Usage();
            return 0;
        }
        UINT code = HotkeyKeyFromName(argv[i]);
        if (code == 0) {
            fprintf(stderr, "nuvro-hotkey: unknown key '%s'\n", argv[i]);
            return Usage();
        }
        uint8_t rec[4];
        PutU32LE(rec, code);
        bytes.insert(bytes.end(), rec, rec + 4);
    }
    if (bytes.empty()) {
        return Usage();
    }
    if (path.empty()) {
        path = HotkeyInletDefaultPath();
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        fprintf(stderr, "nuvro-hotkey: socket path too long\n");
        return 2;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        fprintf(stderr, "nuvro-hotkey: cannot reach %s: %s\n", path.c_str(), strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return 1;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fprintf(stderr, "nuvro-hotkey: send failed: %s\n", strerror(errno));
            close(fd);
            return 1;
        }
        sent += static_cast<size_t>(n);
    }
    close(fd);
    return 0;
}
