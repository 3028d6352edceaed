/*
 * Reads the server's version message and starts the updater for the chosen host and port. A
 * version message can change the port before the versions are compared; the host is tested again
 * at the start itself, so StartUpdater does not depend on its caller having done so. The text
 * builders do not check what they are given.
 */
#include "app/update/UpdateCheck.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "platform/ProcessUtil.h"

int g_nUpdatePort = UPDATE_DEFAULT_PORT;

namespace {

constexpr size_t kMaxHostLength = 253;
constexpr size_t kMaxLabelLength = 63;

bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > kMaxHostLength) {
        return false;
    }
    size_t start = 0;
    // The bound includes the end of the string so that a trailing dot yields one more, empty label
    // and is refused.
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string::npos) {
            end = host.size();
        }
        const size_t length = end - start;
        // The empty label is tested first, which keeps the two character reads inside the label.
        if (length == 0 || length > kMaxLabelLength || host[start] == '-' || host[end - 1] == '-') {
            return false;
        }
        for (size_t i = start; i < end; ++i) {
            if (!IsLabelChar(host[i])) {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

VERSION_CHECK ReadVersionInfo(const uint8_t* data, int32_t len, int* port) {
    if (data == nullptr || len <= 0) {
        return VERSION_CHECK::kIgnored;
    }
    const size_t size = static_cast<size_t>(len);
    const void* nul = memchr(data, 0, size);
    if (nul == nullptr) {
        return VERSION_CHECK::kIgnored;
    }
    const size_t textLength = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    if (size == textLength + 3 && port != nullptr) {
        // Low byte first: B5 26 gives 0x26B5, which is 9909. The port is taken even if the version
        // turns out to be our own.
        const int value = data[textLength + 1] | (data[textLength + 2] << 8);
        *port = value != 0 ? value : UPDATE_DEFAULT_PORT;
    }
    const size_t ownLength = strlen(UPDATE_OWN_VERSION);
    if (textLength == ownLength && memcmp(data, UPDATE_OWN_VERSION, ownLength) == 0) {
        return VERSION_CHECK::kCurrent;
    }
    // The texts are compared for equality, not ordered, so a lower version number also gives
    // kNewer.
    return VERSION_CHECK::kNewer;
}

bool IsPlainUpdateHost(const char* host) {
    if (host == nullptr || *host == '\0') {
        return false;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host, &v4) == 1) {
        return true;
    }
    // An IPv6 literal fails both tests, since ':' is no label character.
    return IsHostName(host);
}

std::string BuildUpdaterArgument(const char* host, int port) {
    return std::string(host != nullptr ? host : "") + ";" + std::to_string(port) + ";" +
           UPDATER_CLIENT_NAME + ";";
}

std::string UpdaterPathIn(const std::string& folder) {
    // An empty folder gives the bare file name, which StartUpdater refuses because it is not an
    // absolute path.
    return folder.empty() || folder.back() == '/' ? folder + UPDATER_FILE_NAME
                                                  : folder + "/" + UPDATER_FILE_NAME;
}

bool StartUpdater(const std::string& updaterPath, const char* host, int port) {
    if (updaterPath.empty() || updaterPath[0] != '/' || !IsPlainUpdateHost(host)) {
        return false;
    }
    pid_t pid = 0;
    // The updater outlives this program, which quits once it runs: it is not waited for.
    return SpawnProcess({updaterPath, BuildUpdaterArgument(host, port)}, &pid);
}
