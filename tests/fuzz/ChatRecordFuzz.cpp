// The chat record reader over any block a peer can send: a record it accepts must encode back
// to the same bytes, and the sender's cut is a prefix that steps back at most over
// one character.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "libs/parlix/ChatRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto m = DecodeChatRecord(data, size)) {
        const auto again = EncodeChatRecord(m->textUtf8, m->utcSeconds);
        if (again.size() != size || memcmp(again.data(), data, size) != 0) abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t max = size > 0 ? data[0] * 16u : 0;
    const std::string_view cut = CutUtf8(text, max);
    if (cut.size() > max || text.substr(0, cut.size()) != cut) abort();
    // A cut steps back over at most one character's continuation bytes.
    if (text.size() > max && cut.size() + 3 < max) abort();
    return 0;
}
