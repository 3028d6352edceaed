/*
 * Takes the setting as a full int, so an out-of-range number is rejected before narrowing: 70000
 * gives 9910, not 4464.
 */
#include "media/upload/UploadSettings.h"

#include "platform/IniFile.h"
#include "platform/PathResolver.h"

uint16_t GetUploadPort() {
    const int port =
        IniReadInt(ResolvePath("data\\nuvro.ini"), "Upload", "Port", kDefaultUploadPort);
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : kDefaultUploadPort;
}
