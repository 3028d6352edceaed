/*
 * Formats addresses and link events into C strings. An event number picks a format, the IP is
 * first written as dotted text into a local buffer, and snprintf fills the caller's buffer,
 * cutting a text that is too long.
 */
#include "media/channels/ChannelText.h"

#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

void FormatDottedIPv4(DWORD ip, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    snprintf(out, capacity, "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF,
             (ip >> 8) & 0xFF, ip & 0xFF);
}

void CopyAddressSlot(const char (&slot)[30], char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    // Bounded by the slot's 30 bytes, so a missing terminator is harmless; 30 characters into a
    // 16-byte buffer are then cut to 15 plus NUL.
    size_t n = strnlen(slot, sizeof(slot));
    if (n > capacity - 1) n = capacity - 1;
    memcpy(out, slot, n);
    out[n] = '\0';
}

void FormatLinkEventText(DWORD event, DWORD ip, DWORD port, DWORD value, char* out,
                         size_t capacity) {
    if (!out || capacity == 0) return;
    out[0] = '\0';
    const char* format = nullptr;
    switch (event) {
    case 1: case 11: format = "正在连接VTDU(%s:%u)..."; break;
    case 2: case 12: format = "连接VTDU(%s:%u)成功!"; break;
    case 3: case 13: format = "连接VTDU(%s:%u)失败!"; break;
    case 4: case 14: format = "与VTDU(%s:%u)断开连接!"; break;
    case 5: case 15: format = "连接VTDU(%s:%u)时超时!"; break;
    case 6: case 16: format = "与VTDU(%s:%u)连接后,VTDU超时!"; break;
    // The one format with a third placeholder; the others ignore the value, which is always
    // passed.
    case 7: case 17: format = "收到VTDU(%s:%u)丢包信息:%u!"; break;
    case 8: format = "VTDU(%s:%u)请求发送数据..."; break;
    default: return;
    }
    char address[16];
    FormatDottedIPv4(ip, address, sizeof(address));
    // The texts are written in UTF-8 here and reach the windows in the ANSI code page, whose
    // double-byte characters never contain '%'.
    snprintf(out, capacity, AnsiLiteral(format), address, static_cast<unsigned>(port & 0xFFFF),
             static_cast<unsigned>(value));
}
