#pragma once
// The record that the settings tool and the program exchange over the tool's Unix socket:
// {u32 window, u32 message, u32 wParam, u32 lParam}, little-endian, 16 bytes, back to back
// on a stream socket. The tool sends WM_SETTING_TOOL_NOTIFY records (window: the page handle
// from its argument); the program sends WM_QUIT (window 0) to end the tool. The socket's
// path reaches the tool in its environment.
//
// No Qt: the program's tool channel and the tool both use it.

#include <cstddef>
#include <cstdint>
#include <vector>

// The environment variable that holds the socket's path.
constexpr const char* kSettingToolSocketVariable = "NUVRO_SETTING_TOOL_SOCKET";

struct tag_SETTING_TOOL_RECORD {
    uint32_t dwWindow = 0;
    uint32_t dwMessage = 0;
    uint32_t dwWParam = 0;
    uint32_t dwLParam = 0;
};

constexpr size_t kSettingToolRecordSize = 16;

void EncodeSettingToolRecord(const tag_SETTING_TOOL_RECORD& r, uint8_t out[kSettingToolRecordSize]);
tag_SETTING_TOOL_RECORD DecodeSettingToolRecord(const uint8_t in[kSettingToolRecordSize]);

// Bytes as they come off the socket, cut into whole records. One reader at a time.
class CSettingToolRecordBuffer {
public:
    // Reads what the non-blocking socket holds now. False when the peer closed the socket or
    // it failed (the records read before stay available).
    bool ReadFrom(int fd);
    void Append(const void* data, size_t length);
    // The next whole record, if any.
    bool Next(tag_SETTING_TOOL_RECORD* record);

private:
    std::vector<uint8_t> m_bytes;
};

// Sends one record whole (waiting up to timeoutMs for room on a non-blocking socket), never
// raising SIGPIPE. False when it could not be sent whole.
bool SendSettingToolRecord(int fd, const tag_SETTING_TOOL_RECORD& record, int timeoutMs = 1000);
