// The query reply reader over any bytes in any segmentation. Input: byte 0 gives how many
// piece sizes follow (0..7), each one byte (0 means 1); the rest is what the server sends,
// handed over in those pieces (the last size repeats), never more than the reader asks for,
// as the uploader's receive loop does. The result must equal a reading of the whole input
// written here from the table: {u8 n (1..19), n host bytes, u16 port}.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/upload/JpgUploadRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const size_t cutCount = data[0] % 8;
    if (size < 1 + cutCount) {
        return 0;
    }
    std::vector<size_t> pieces;
    for (size_t i = 0; i < cutCount; ++i) {
        pieces.push_back(data[1 + i] == 0 ? 1 : data[1 + i]);
    }
    if (pieces.empty()) {
        pieces.push_back(size);
    }
    const std::vector<uint8_t> stream(data + 1 + cutCount, data + size);

    CJpgQueryReply reply;
    size_t pos = 0;
    size_t piece = 0;
    while (pos < stream.size() && reply.GetState() == CJpgQueryReply::NEED_MORE) {
        const size_t wanted = reply.Wanted();
        size_t give = pieces[piece < pieces.size() ? piece : pieces.size() - 1];
        ++piece;
        if (give > wanted) give = wanted;
        if (give > stream.size() - pos) give = stream.size() - pos;
        // Each piece in a block of its own, so a read past it is caught.
        std::vector<uint8_t> block(stream.begin() + pos, stream.begin() + pos + give);
        const size_t took = reply.Feed(block.data(), block.size());
        if (took > give || took == 0) abort();
        pos += took;
    }

    // The reading of the whole input.
    CJpgQueryReply::State want = CJpgQueryReply::NEED_MORE;
    std::string host;
    uint16_t port = 0;
    if (!stream.empty()) {
        const size_t n = stream[0];
        if (n < 1 || n > 19) {
            want = CJpgQueryReply::BAD;
        } else if (stream.size() >= 1 + n + 2) {
            want = CJpgQueryReply::DONE;
            host.assign(reinterpret_cast<const char*>(&stream[1]), n);
            host = host.c_str();  // text ends at an embedded NUL
            port = static_cast<uint16_t>(stream[1 + n] | stream[2 + n] << 8);
        }
    }
    if (reply.GetState() != want) abort();
    if (want == CJpgQueryReply::DONE) {
        if (strlen(reply.GetHost()) > 19 || host != reply.GetHost() || port != reply.GetPort()) {
            abort();
        }
        // Nothing after the reply was taken.
        if (pos != 1 + static_cast<size_t>(stream[0]) + 2) abort();
    }
    if (want != CJpgQueryReply::NEED_MORE && reply.Wanted() != 0) abort();
    return 0;
}
