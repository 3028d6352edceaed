#pragma once
// The URL of a device's map page on the map server, and where that server is set: in
// "data\nuvro.ini" [WebMap] Host (no built-in value) and Port (54080), read at each
// navigation so that a changed setting applies to the next page.
//
// Plain functions; any thread.

#include <string>

#include "platform/Win32Types.h"

constexpr int WEB_MAP_DEFAULT_PORT = 54080;
// The page modes.
constexpr DWORD WEB_MODE_REALTIME = 0;
constexpr DWORD WEB_MODE_HISTORY = 1;

struct tag_WEB_MAP_SERVER {
    std::string host;
    int port = WEB_MAP_DEFAULT_PORT;
};

tag_WEB_MAP_SERVER ReadWebMapServer();

// Every byte outside ASCII letters, digits and "-._~" as %XX (upper-case hex), so that the
// server's text can only ever be the query value: never a second parameter, a fragment or
// another path.
std::string PercentEncodeQueryValue(const std::string& bytes);

// "http://" host ":" port, the path of the mode (1 history, any other real-time) and the
// encoded object id. Empty when no host is set, the port is outside 1..65535 or the object
// id is empty: nothing is to be navigated then.
std::string BuildDeviceMapUrl(const tag_WEB_MAP_SERVER& server, DWORD mode,
                              const std::string& objectId);
