#pragma once
// The controlled side of the meeting's two AV channels (targets 0 and 1) for the fake
// meeting server's room mode: it keeps each channel's layout, 81 cell contents, enlarged cell,
// encoder record, open mode, rotation and voice switching, applies the 82902 requests a
// member sends and answers them as the MCU side does:
//   1 → 100 layout, 107 encoder, 109 cells, 106, 108 {100, mute}, 110 speaker, 111 mode, 15, 16;
//   2 (stored) → 107; 3 → 100; 4 → 105; 5 → 106; 6 → 101; 8 → 109; 9 → 104 for the cell
//   (for 100: one 104 for every cell that had a source); 14 → 111; 15 and 16 → the same code.
// Its bytes are written here at their offsets, not through the program's records. Tests set
// the speaker and the mute that code 1 reports, and script any other reply through the
// server's SendFrame with Reply().
//
// Threads: any thread (one lock).

#include <cstdint>
#include <mutex>
#include <vector>

class FakeAVChannelController {
public:
    FakeAVChannelController();

    // The answers to one 82902 payload {target, code, data} from a member; none for a
    // malformed one or another target.
    std::vector<std::vector<uint8_t>> OnControl(const std::vector<uint8_t>& payload);

    void SetSpeaker(uint8_t target, uint8_t kind, uint32_t id, uint8_t channel);
    void SetMuted(uint8_t target, uint8_t muted);
    // A cell's 16 bytes as the channel holds them (source id at 0, channel 4, kind 12, muted 13).
    std::vector<uint8_t> GetCell(uint8_t target, int cell);

    // {target, code, data}.
    static std::vector<uint8_t> Reply(uint8_t target, uint8_t code, const std::vector<uint8_t>& data);

private:
    struct Channel {
        uint8_t layout[8] = {1, 0, 2, 0, 0, 0, 0, 0};  // 2 x 2
        uint8_t cells[81][16] = {};
        int32_t enlarged = -1;
        uint8_t encoder[16] = {20, 6, 6, 6, 1, 2, 3, 25, 25, 25, 0x00, 0x08, 0x00, 0x04, 0x00, 0x02};
        uint8_t mode = 0, rotation = 0, voice = 0, muted = 0;
        uint8_t speaker[6] = {};  // kind, u32 id, channel
    };
    std::vector<uint8_t> CellsReply(uint8_t target) const;

    std::mutex m_mutex;
    Channel m_channels[2];
};
