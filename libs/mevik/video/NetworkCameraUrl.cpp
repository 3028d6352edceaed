#include "libs/mevik/video/NetworkCameraUrl.h"

#include <cstdio>
#include <cstring>

#include "libs/mevik/core/MevikIni.h"

namespace {

const char* kBuiltInTemplate = "rtsp://{auth}{host}:{port}/{channel}/{stream}";

bool IsValidHost(const char* host) {
    if (host == nullptr) return false;
    size_t n = std::strlen(host);
    if (n == 0 || n > 253) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = host[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-';
        if (!ok) return false;
    }
    return host[0] != '-' && host[0] != '.';
}

std::string PercentEncode(const char* text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                          c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

bool HasAllowedScheme(const std::string& t) {
    return t.rfind("rtsp://", 0) == 0 || t.rfind("http://", 0) == 0 ||
           t.rfind("https://", 0) == 0;
}

std::string Expand(const std::string& tmpl, bool withCredentials, const std::string& user,
                   const std::string& password, const char* host, int port, int channel,
                   int stream) {
    std::string out;
    size_t i = 0;
    while (i < tmpl.size()) {
        if (tmpl[i] != '{') {
            out.push_back(tmpl[i++]);
            continue;
        }
        size_t end = tmpl.find('}', i);
        if (end == std::string::npos) {
            out.append(tmpl, i, std::string::npos);
            break;
        }
        std::string name = tmpl.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "auth") {
            if (withCredentials && !user.empty()) out += user + ":" + password + "@";
        } else if (name == "user") {
            if (withCredentials) out += user;
        } else if (name == "password") {
            if (withCredentials) out += password;
        } else if (name == "host") {
            out += host;
        } else if (name == "port") {
            out += std::to_string(port);
        } else if (name == "channel") {
            out += std::to_string(channel);
        } else if (name == "channel1") {
            out += std::to_string(channel + 1);
        } else if (name == "stream") {
            out += std::to_string(stream);
        } else if (name == "stream1") {
            out += std::to_string(stream + 1);
        } else {
            out += "{" + name + "}";
        }
    }
    return out;
}

}  // namespace

std::string GetNetworkCameraUrlTemplate(int type) {
    char key[32];
    std::snprintf(key, sizeof(key), "IPC_Url_%d", type);
    char value[512];
    ReadIniString("Mevik", key, "", value, sizeof(value), "data\\nuvro.ini");
    return value[0] ? std::string(value) : std::string(kBuiltInTemplate);
}

bool BuildNetworkCameraUrlFromTemplate(const std::string& tmpl, const char* address, int port,
                                       const char* account, const char* password, int channel,
                                       int stream, tag_NETWORK_CAMERA_URL* url) {
    if (url == nullptr || !HasAllowedScheme(tmpl)) return false;
    if (!IsValidHost(address)) return false;
    if (port < 1 || port > 65535 || channel < 0 || channel > 255 || stream < 0 || stream > 255)
        return false;
    std::string user = PercentEncode(account ? account : "");
    std::string pass = PercentEncode(password ? password : "");
    url->strUrl = Expand(tmpl, true, user, pass, address, port, channel, stream);
    url->strRedacted = Expand(tmpl, false, user, pass, address, port, channel, stream);
    return true;
}

bool BuildNetworkCameraUrl(int type, const char* address, int port, const char* account,
                           const char* password, int channel, int stream,
                           tag_NETWORK_CAMERA_URL* url) {
    return BuildNetworkCameraUrlFromTemplate(GetNetworkCameraUrlTemplate(type), address, port,
                                             account, password, channel, stream, url);
}
