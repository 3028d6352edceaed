/*
 * Turns a camera type's URL template and the camera's fields into two URLs, one with the
 * credentials and one without. The entry point by type fetches the template and passes it to the
 * template one, which checks the fields, encodes the credentials, expands the template twice and
 * measures the user info against the scheme's limit. The result is written after the last check,
 * so a refusal leaves the caller's earlier values in place. No state is kept between calls.
 */
#include "libs/mevik/video/NetworkCameraUrl.h"

#include <cstdio>
#include <cstring>
#include <utility>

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

// Works byte by byte: "p@ss" becomes "p%40ss", and a UTF-8 letter of two bytes becomes two
// escapes. The bytes are read as unsigned because c >> 4 of a negative char would index outside
// the hex table.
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

// The scheme of an allowed template, else empty.
std::string AllowedScheme(const std::string& t) {
    for (const char* s : {"rtsp", "http", "https"})
        if (t.rfind(std::string(s) + "://", 0) == 0) return s;
    return {};
}

// Length of the user-info part ("...@" before the host) of a URL, 0 without one.
size_t UserInfoLength(const std::string& url) {
    const size_t start = url.find("://");
    if (start == std::string::npos) return 0;
    const size_t from = start + 3;
    const size_t end = url.find_first_of("/?#", from);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < from) return 0;
    return at - from;
}

// Returns false in every case, so a failed check can name its reason and leave in one statement.
bool Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// One pass over the template: inserted values go straight to the output and are not searched for
// placeholders again.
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
        // A brace that is not closed is no placeholder; the rest of the template is copied as it
        // stands.
        if (end == std::string::npos) {
            out.append(tmpl, i, std::string::npos);
            break;
        }
        std::string name = tmpl.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "auth") {
            // Without an account the password is dropped too; an account without a password gives
            // "user:@".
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
    // A missing setting and an empty one look the same here, and both select the built-in
    // template.
    return value[0] ? std::string(value) : std::string(kBuiltInTemplate);
}

bool BuildNetworkCameraUrlFromTemplate(const std::string& tmpl, const char* address, int port,
                                       const char* account, const char* password, int channel,
                                       int stream, tag_NETWORK_CAMERA_URL* url,
                                       std::string* why) {
    if (url == nullptr) return Refuse(why, "no result");
    const std::string scheme = AllowedScheme(tmpl);
    if (scheme.empty()) return Refuse(why, "scheme (rtsp, http or https only)");
    if (!IsValidHost(address)) return Refuse(why, "host");
    if (port < 1 || port > 65535) return Refuse(why, "port (" + std::to_string(port) + ")");
    if (channel < 0 || channel > 255)
        return Refuse(why, "channel (" + std::to_string(channel) + ")");
    if (stream < 0 || stream > 255)
        return Refuse(why, "stream (" + std::to_string(stream) + ")");
    const std::string user = PercentEncode(account ? account : "");
    const std::string pass = PercentEncode(password ? password : "");
    std::string full = Expand(tmpl, true, user, pass, address, port, channel, stream);
    // The limit covers both parts and the colon: 100 encoded bytes of account and 40 of password
    // make 141, refused for rtsp but accepted for http.
    const size_t limit = scheme == "rtsp" ? kRtspMaxCredentialBytes : kHttpMaxCredentialBytes;
    // Measured on the expanded URL, so text that the template itself puts before the '@' counts as
    // well.
    const size_t used = UserInfoLength(full);
    if (used > limit)
        return Refuse(why, "account and password (" + std::to_string(used) +
                               " bytes once encoded; " + scheme + " takes at most " +
                               std::to_string(limit) + ")");
    url->strUrl = std::move(full);
    url->strRedacted = Expand(tmpl, false, user, pass, address, port, channel, stream);
    url->strScheme = scheme;
    // The caller may reuse the structure, so entries of an earlier camera go first. A value that
    // needs no encoding is listed twice, once from each form.
    url->secrets.clear();
    for (const std::string& s : {std::string(account ? account : ""),
                                 std::string(password ? password : ""), user, pass})
        if (!s.empty()) url->secrets.push_back(s);
    return true;
}

bool BuildNetworkCameraUrl(int type, const char* address, int port, const char* account,
                           const char* password, int channel, int stream,
                           tag_NETWORK_CAMERA_URL* url, std::string* why) {
    return BuildNetworkCameraUrlFromTemplate(GetNetworkCameraUrlTemplate(type), address, port,
                                             account, password, channel, stream, url, why);
}
