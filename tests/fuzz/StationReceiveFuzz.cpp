// libFuzzer target over the relay-station session's receive parser: the input is what the
// station sends after the 12-byte login answer (framed messages), read from memory through
// the same reader the session runs on its socket. Every audio frame handed on must lie inside
// the payload buffer and the input; the reader must stop at the end of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSeeds.h"
#include "media/channels/CMyAVChannelBase.h"
#include "media/channels/CZJTSession.h"
#include "media/channels/ZJTMessageReader.h"

namespace {

class MemoryLink : public IZJTMessageLink {
public:
    MemoryLink(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    bool ReadHeader(BYTE* head) override { return Take(head, 16); }
    bool ReadPayload(BYTE* buf, DWORD length) override { return Take(buf, length); }
    bool DropPayload(DWORD length) override { return Take(nullptr, length); }
    bool IsStopRequested() override { return false; }
    void OnMessageHeader() override { ++m_headers; }
    void OnStationAudio(const BYTE* data, DWORD length) override {
        if (length == 0 || length > CMyAVChannelBase::kMaxAudioFrameBytes) abort();
        // The frame's bytes are the input's last `length` bytes taken so far.
        if (memcmp(data, m_d + m_pos - length, length) != 0) abort();
    }
    size_t Position() const { return m_pos; }

private:
    bool Take(BYTE* buf, size_t n) {
        if (m_n - m_pos < n) return false;
        if (buf && n) memcpy(buf, m_d + m_pos, n);
        m_pos += n;
        return true;
    }
    const uint8_t* m_d;
    size_t m_n;
    size_t m_pos = 0;
    size_t m_headers = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    WriteFuzzSeeds(argc, argv,
                   {FuzzFrame(ZJT_CMD_AUDIO, 0, std::string(160, '\xD5')),
                    FuzzFrame(ZJT_CMD_KEEPALIVE, 0, "") + FuzzFrame(ZJT_CMD_AUDIO, 7, "ab") +
                        FuzzFrame(ZJT_CMD_TEXT, 0, std::string("\x01\x02\0\0\0\x03xyz", 9)),
                    FuzzFrame(ZJT_CMD_AUDIO, 0, std::string(1281, 'x')),
                    FuzzFrame(ZJT_CMD_AUDIO, 0, "") + std::string("\xBB\x01\x61", 3)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryLink link(data, size);
    static BYTE payload[CMyAVChannelBase::kMaxAudioFrameBytes];
    ReadZJTMessages(link, payload);
    if (link.Position() > size) abort();
    return 0;
}
