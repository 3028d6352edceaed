/*
 * Packs a chat text into a little-endian record and unpacks it again. Encoding shortens a long
 * text with CutUtf8, while decoding rejects a block that breaks the same limits instead of
 * repairing it.
 */
#include "libs/parlix/ChatRecord.h"

#include <algorithm>

#include "platform/ByteOrder.h"

std::string_view CutUtf8(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    // Find the lead byte of the character at the cut (at most three continuation bytes,
    // 10xxxxxx, back) and cut before it when that character would run past the limit.
    size_t lead = maxBytes;
    // Reading utf8[maxBytes] is valid because the text is longer than that. For "aé" (61 C3 A9)
    // and a limit of 2, lead steps from A9 back to C3 at 1; the character needs 1 + 2 = 3 bytes,
    // so only "a" is kept. Where no lead byte is found, length is 0 and the cut stays at maxBytes.
    while (lead > 0 && maxBytes - lead < 3 && (static_cast<uint8_t>(utf8[lead]) & 0xC0) == 0x80) {
        --lead;
    }
    const uint8_t b = static_cast<uint8_t>(utf8[lead]);
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3
                        : (b >> 3) == 0x1E ? 4 : 0;
    return utf8.substr(0, length > 0 && lead + length > maxBytes ? lead : maxBytes);
}

std::vector<uint8_t> EncodeChatRecord(std::string_view textUtf8, uint32_t utcSeconds) {
    const std::string_view text = CutUtf8(textUtf8, kChatTextMax);
    std::vector<uint8_t> out(kChatHeaderSize + text.size());
    out[0] = kChatVersion;
    out[1] = kChatKindText;
    PutU32LE(out.data() + 2, utcSeconds);
    // The cast loses nothing, as CutUtf8 has held the size to kChatTextMax.
    PutU16LE(out.data() + 6, static_cast<uint16_t>(text.size()));
    std::copy(text.begin(), text.end(), out.begin() + kChatHeaderSize);
    return out;
}

std::optional<ChatMessage> DecodeChatRecord(const uint8_t* data, size_t length) {
    if (data == nullptr || length < kChatHeaderSize) return std::nullopt;
    if (data[0] != kChatVersion || data[1] != kChatKindText) return std::nullopt;
    const size_t n = GetU16LE(data + 6);
    // A text of 5 bytes needs a block of exactly 13; a missing or an extra byte rejects it.
    if (n > kChatTextMax || kChatHeaderSize + n != length) return std::nullopt;
    ChatMessage m;
    m.utcSeconds = GetU32LE(data + 2);
    m.textUtf8.assign(reinterpret_cast<const char*>(data) + kChatHeaderSize, n);
    return m;
}
