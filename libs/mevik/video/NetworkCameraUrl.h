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

#include <string>

struct tag_NETWORK_CAMERA_URL {
    std::string strUrl;       // with credentials: FFmpeg only
    std::string strRedacted;  // the same without credentials, for log lines
};

// Any thread. False (url untouched) for a field or template that fails the checks.
bool BuildNetworkCameraUrl(int type, const char* address, int port, const char* account,
                           const char* password, int channel, int stream,
                           tag_NETWORK_CAMERA_URL* url);
// The same with an explicit template (the settings lookup skipped).
bool BuildNetworkCameraUrlFromTemplate(const std::string& tmpl, const char* address, int port,
                                       const char* account, const char* password, int channel,
                                       int stream, tag_NETWORK_CAMERA_URL* url);
// The template for a type: the setting, else the built-in one.
std::string GetNetworkCameraUrlTemplate(int type);
