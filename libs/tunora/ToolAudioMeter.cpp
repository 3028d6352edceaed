#include "libs/tunora/ToolAudioMeter.h"

#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/tunora/ToolSettings.h"

namespace {

// The codec the terminal captures with by default, for a stored codec the library lacks.
constexpr int kDefaultCodec = 21;

}  // namespace

CToolAudioMeter::~CToolAudioMeter() {
    if (m_capture) m_capture->Release();
}

bool CToolAudioMeter::Start(std::string* error) {
    const tag_TOOL_AUDIO_SETTING a = ReadToolAudioSetting(m_nChannel);
    if (a.nDevice < 0) {
        *error = "channel " + std::to_string(m_nChannel) + " has no input device";
        return false;
    }
    // Level messages are not wanted (they come at most every 300 ms); the frames' own
    // levels are read instead.
    for (int codec : {a.nCodec, kDefaultCodec}) {
        IAudioCapture* capture = nullptr;
        if (!CreateIAudioCapture(1, &capture) || !capture) break;
        if (capture->Open(0, a.nDevice, &codec, this)) {
            m_capture = capture;
            return true;
        }
        capture->Release();
    }
    *error = "input device " + std::to_string(a.nDevice) + " cannot be opened";
    return false;
}

void CToolAudioMeter::OnAudioEncoded(const void*, int, int, int level) {
    int seen = m_nPeak.load();
    while (level > seen && !m_nPeak.compare_exchange_weak(seen, level)) {
    }
}
