#pragma once
// The address of a network camera. Each camera type has a URL template in "data\nuvro.ini",
// [Mevik] "IPC_Url_<type>"; the built-in template serves types without one. Placeholders:
// {auth} ("account:password@", empty without an account), {user}, {password}, {host},
// {port}, {channel}, {channel1} (channel + 1), {stream}, {stream1} (stream + 1).
//
// The camera's fields may come from another terminal (remote settings), so they are checked
// before they reach the URL: the host must be a plain host name or IPv4 address, the port
// 1..65535, channel and stream 0..255; account and password are percent-encoded and can
// change nothing but the credentials. A template must start with rtsp://, http:// or https://.
//
// The URL with credentials exists only to be handed to FFmpeg; logs get the redacted form.
//
// FFmpeg copies the user-info part of a URL ("account:password", percent-encoded) into a
// fixed buffer and cuts it silently: longer credentials are sent cut and every login fails.
// Such credentials are refused here instead.

#include <cstddef>
#include <string>
#include <vector>

// Longest percent-encoded "account:password" that FFmpeg 5.1 sends whole.
constexpr size_t kRtspMaxCredentialBytes = 127;
constexpr size_t kHttpMaxCredentialBytes = 1023;

struct tag_NETWORK_CAMERA_URL {
    std::string strUrl;       // with credentials: FFmpeg only
    std::string strRedacted;  // the same without credentials, for log lines
    std::string strScheme;    // "rtsp", "http" or "https"
    // The account and password as given and as encoded: log lines from elsewhere that
    // might carry them are cleaned of these (empty ones are left out).
    std::vector<std::string> secrets;
};

// Any thread. False (url untouched) for a field or template that fails the checks; `why`
// (when given) then names the part refused, e.g. "port (70000)", for a log line. It never
// holds the credentials.
bool BuildNetworkCameraUrl(int type, const char* address, int port, const char* account,
                           const char* password, int channel, int stream,
                           tag_NETWORK_CAMERA_URL* url, std::string* why = nullptr);
// The same with an explicit template (the settings lookup skipped).
bool BuildNetworkCameraUrlFromTemplate(const std::string& tmpl, const char* address, int port,
                                       const char* account, const char* password, int channel,
                                       int stream, tag_NETWORK_CAMERA_URL* url,
                                       std::string* why = nullptr);
// The template for a type: the setting, else the built-in one.
std::string GetNetworkCameraUrlTemplate(int type);
