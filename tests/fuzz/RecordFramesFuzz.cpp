// WriteFrame sequences on a few streams of one recording, then the file through the test
// reader: it must parse to its end, its header must be complete, and every stream's records
// must lie between its start and stop markers. Input: records of {u8 op, u8 payload type,
// u8 key, u8 length, length bytes}; op & 3 picks one of four stream slots (two share a key),
// op >> 6 == 3 closes the slot's stream and opens it again. An even input closes every
// stream before the recording.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

#include "media/record/CAVMediaRecord.h"
#include "media/record/ConTestReader.h"

namespace {
struct Slot {
    uint8_t type;
    uint32_t owner;
    uint32_t channel;
};
// Slots 2 and 3 ask for the same key, as two channels of coinciding ids do.
constexpr Slot kSlots[4] = {{1, 7, 0}, {2, 7, 0}, {1, 9, 1}, {1, 9, 1}};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char path[] = "/tmp/nuvro-fuzz-record-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    IAVMediaRecord* rec = nullptr;
    if (!CreateIAVMediaRecord(&rec) || !rec->Open(path, "", 3, 0, 2030)) {
        unlink(path);
        return 0;
    }
    IAVMediaStream* streams[4] = {};
    for (int i = 0; i < 4; ++i) {
        rec->CreateStream(kSlots[i].type, kSlots[i].owner, kSlots[i].channel, &streams[i]);
    }
    size_t pos = 0;
    uint32_t tick = 1;
    while (size - pos >= 4) {
        const uint8_t op = data[pos];
        const uint8_t payloadType = data[pos + 1];
        const uint8_t key = data[pos + 2];
        size_t length = data[pos + 3];
        pos += 4;
        if (length > size - pos) length = size - pos;
        const int slot = op & 3;
        if ((op >> 6) == 3) {
            streams[slot]->Close();
            rec->CreateStream(kSlots[slot].type, kSlots[slot].owner, kSlots[slot].channel,
                              &streams[slot]);
        } else {
            streams[slot]->WriteFrame(data + pos, static_cast<uint32_t>(length), payloadType,
                                      key, tick++);
        }
        pos += length;
    }
    // An even input closes every stream first (stop markers); an odd one leaves them to the
    // recording's Close, which drops them silently.
    if (size % 2 == 0) {
        for (IAVMediaStream* s : streams) s->Close();
    }
    rec->Close();

    const ConTestFile f = ReadConTestFile(path);
    unlink(path);
    if (!f.headerOk || !f.wholeFile || f.fileSize != f.size || f.magic != 0x8001) abort();
    std::map<std::tuple<uint32_t, uint32_t, uint8_t>, bool> open;
    for (const ConTestRecord& r : f.records) {
        if (r.type == 0xFF || r.type == 0xFE) {
            bool& started = open[{r.owner, r.channel, r.key}];
            if (r.type == 0xFF && started) abort();  // started twice
            // A stream that never started still ends with a stop marker, of Timestamp 0.
            if (r.type == 0xFE && !started && r.timestamp != 0) abort();
            started = r.type == 0xFF;
            if (!r.payload.empty() || r.width != 0 || r.height != 0) abort();
            continue;
        }
        if (!open[{r.owner, r.channel, r.type}]) abort();  // a record outside its markers
        if (r.key > 1 || r.payload.empty()) abort();
        const bool annotation = r.payloadType == 100 || r.payloadType == 101;
        if (!annotation && (r.width == 0 || r.height == 0)) abort();
    }
    if (!f.records.empty() && f.firstTimestamp != f.records.front().timestamp) abort();
    if (!f.records.empty() && f.lastTimestamp != f.records.back().timestamp) abort();
    return 0;
}
