/*
 * Turns the map server settings and a device's object id into the address of a map page. Bad
 * settings surface as an empty string, which the caller has to take as "do not navigate".
 */
#include "ui/dialogs/CDialogWebUrl.h"

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
constexpr const char* kSection = "WebMap";
constexpr const char* kRealtimePath = "/WebGIS/TrackRealTimeDefault.jsp?MapType=2&ObjectID=";
constexpr const char* kHistoryPath = "/WebGIS/TrackHistoryDefault.jsp?MapType=2&ObjectID=";

// Explicit ASCII ranges, since isalnum depends on the locale and could let other bytes through.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

// A missing Host stays empty, which later yields no URL; a missing Port takes the default.
tag_WEB_MAP_SERVER ReadWebMapServer() {
    const std::string path = ResolvePath(kIni);
    tag_WEB_MAP_SERVER server;
    server.host = IniReadString(path, kSection, "Host", "");
    server.port = IniReadInt(path, kSection, "Port", WEB_MAP_DEFAULT_PORT);
    return server;
}

std::string PercentEncodeQueryValue(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    // Unsigned, so that bytes from 0x80 up index kHex correctly: 0xC9 becomes %C9, a space %20.
    for (unsigned char c : bytes) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// A mode other than WEB_MODE_HISTORY gets the real-time page.
std::string BuildDeviceMapUrl(const tag_WEB_MAP_SERVER& server, DWORD mode,
                              const std::string& objectId) {
    if (server.host.empty() || server.port < 1 || server.port > 65535 || objectId.empty()) {
        return std::string();
    }
    return "http://" + server.host + ":" + std::to_string(server.port) +
           (mode == WEB_MODE_HISTORY ? kHistoryPath : kRealtimePath) +
           PercentEncodeQueryValue(objectId);
}
