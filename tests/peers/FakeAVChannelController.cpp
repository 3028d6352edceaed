/*
 * Plays the answering side of an AV channel control exchange. OnControl takes one request payload,
 * changes the state of the channel its target byte picks, and returns the replies in the order
 * they are to be sent. A request that fails the length or cell check of its case changes nothing
 * and gets an empty result. The setters and GetCell work on the same two channels under the same
 * mutex, while Reply touches no state.
 */
#include "peers/FakeAVChannelController.h"

#include <cstring>
#include <utility>

namespace {

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened to unsigned first: promoted to int, a value of 0x80 or more shifted by
// 24 would reach the sign bit.
uint32_t Get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

FakeAVChannelController::FakeAVChannelController() = default;

std::vector<uint8_t> FakeAVChannelController::Reply(uint8_t target, uint8_t code, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b = {target, code};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

void FakeAVChannelController::SetSpeaker(uint8_t target, uint8_t kind, uint32_t id, uint8_t channel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (target > 1) return;
    uint8_t* s = m_channels[target].speaker;
    s[0] = kind;
    Put32(s + 1, id);
    s[5] = channel;
}

void FakeAVChannelController::SetMuted(uint8_t target, uint8_t muted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (target <= 1) m_channels[target].muted = muted;
}

std::vector<uint8_t> FakeAVChannelController::GetCell(uint8_t target, int cell) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (target > 1 || cell < 0 || cell >= 81) return {};
    const uint8_t* c = m_channels[target].cells[cell];
    return std::vector<uint8_t>(c, c + 16);
}

// The data is a u32 count of 81 and the cells in index order, 4 + 16 * 81 = 1300 bytes, so cell 2
// starts at offset 36. It takes no lock itself: OnControl already holds the non-recursive m_mutex
// when it calls this.
std::vector<uint8_t> FakeAVChannelController::CellsReply(uint8_t target) const {
    const Channel& ch = m_channels[target];
    std::vector<uint8_t> data(4 + 16 * 81);
    Put32(data.data(), 81);
    memcpy(data.data() + 4, ch.cells, sizeof(ch.cells));
    return Reply(target, 109, data);
}

std::vector<std::vector<uint8_t>> FakeAVChannelController::OnControl(const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both header bytes must be present and the target must be 0 or 1 before either is used, since
    // the target indexes m_channels.
    if (payload.size() < 2 || payload[0] > 1) return {};
    const uint8_t target = payload[0], code = payload[1];
    const uint8_t* d = payload.data() + 2;
    const size_t n = payload.size() - 2;
    Channel& ch = m_channels[target];
    std::vector<std::vector<uint8_t>> out;
    const auto one = [&](uint8_t c, std::vector<uint8_t> data) { out.push_back(Reply(target, c, data)); };
    const auto cellOk = [](unsigned cell) { return cell < 81; };
    switch (code) {
    case 1: {
        one(100, std::vector<uint8_t>(ch.layout, ch.layout + 8));
        one(107, std::vector<uint8_t>(ch.encoder, ch.encoder + 16));
        out.push_back(CellsReply(target));
        std::vector<uint8_t> enlarged(4);
        Put32(enlarged.data(), static_cast<uint32_t>(ch.enlarged));
        one(106, enlarged);
        one(108, {100, ch.muted});
        one(110, std::vector<uint8_t>(ch.speaker, ch.speaker + 6));
        one(111, {ch.mode});
        one(15, {ch.rotation});
        one(16, {ch.voice});
        break;
    }
    case 2:
        if (n != 16) break;
        memcpy(ch.encoder, d, 16);
        one(107, std::vector<uint8_t>(ch.encoder, ch.encoder + 16));
        break;
    case 3:
        if (n != 8) break;
        memcpy(ch.layout, d, 8);
        one(100, std::vector<uint8_t>(ch.layout, ch.layout + 8));
        break;
    case 4:
        if (n != 2 || !cellOk(d[0]) || !cellOk(d[1])) break;
        // Swaps all 16 bytes of the two cells, so kind and channel move along with the source id.
        std::swap(ch.cells[d[0]], ch.cells[d[1]]);
        one(105, {d[0], d[1]});
        break;
    case 5: {
        if (n != 4) break;
        ch.enlarged = static_cast<int32_t>(Get32(d));
        one(106, std::vector<uint8_t>(d, d + 4));
        break;
    }
    case 6:
        if (n != 5 || !cellOk(d[4])) break;
        // Zeroing first drops the channel and the other bytes of the cell's former source; just
        // the id and kind 1 are then set.
        memset(ch.cells[d[4]], 0, 16);
        memcpy(ch.cells[d[4]], d, 4);
        ch.cells[d[4]][12] = 1;
        one(101, {d[4], d[0], d[1], d[2], d[3]});
        break;
    case 8:
        // The seven bytes are kind, id, channel and cell: {2, 5, 0, 0, 0, 3, 10} puts source 5,
        // channel 3, kind 2 into cell 10.
        if (n != 7 || !cellOk(d[6])) break;
        memset(ch.cells[d[6]], 0, 16);
        memcpy(ch.cells[d[6]], d + 1, 4);  // source id
        ch.cells[d[6]][4] = d[5];          // channel
        ch.cells[d[6]][12] = d[0];         // kind
        out.push_back(CellsReply(target));
        break;
    case 9:
        if (n != 1) break;
        if (d[0] == 100) {
            for (int i = 0; i < 81; ++i) {
                // The id has to be read before the cell is cleared, or no cell would be reported.
                if (Get32(ch.cells[i]) != 0) one(104, {static_cast<uint8_t>(i)});
                memset(ch.cells[i], 0, 16);
            }
        } else if (cellOk(d[0])) {
            // A single cell is answered even if it was already empty, unlike the clear-all request
            // above.
            memset(ch.cells[d[0]], 0, 16);
            one(104, {d[0]});
        }
        break;
    case 14:
        if (n != 1) break;
        ch.mode = d[0];
        one(111, {ch.mode});
        break;
    case 15:
    case 16:
        if (n != 1) break;
        (code == 15 ? ch.rotation : ch.voice) = d[0];
        one(code, {d[0]});
        break;
    default:
        break;
    }
    return out;
}
