// The capture-settings readers over any settings-file text and any font-file bytes: every
// reader must fill its outputs within their capacities, whatever the files hold.
//
// Input: byte 0 the channel (0..7, or 100 above), byte 1 the font file's length (0..255;
// a missing file for 255), then that many font bytes, then the INI text.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "media/settings/CaptureSettings.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"

namespace {

std::filesystem::path Root() {
    static const std::filesystem::path root = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("fuzz-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(p / "data");
        SetDataRootOverride(p.string());
        SetProtectedStoreKeyDir((p / "key").string());
        return p;
    }();
    return root;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

// Catches a reader that writes past the capacity it was given.
template <size_t N>
struct Guarded {
    char text[N];
    char guard[8];
    Guarded() { memset(guard, 0x5A, sizeof(guard)); }
    void Check() const {
        for (char c : guard) {
            if (c != 0x5A) abort();
        }
        if (!memchr(text, 0, N)) abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::filesystem::path root = Root();
    const int channel = data[0] > 7 ? 100 : data[0];
    const size_t fontLen = data[1];
    data += 2;
    size -= 2;
    const std::filesystem::path font =
        root / "data" / ("vosd_font_" + std::to_string(channel));
    std::filesystem::remove(font);
    if (fontLen != 255) {
        const size_t n = fontLen < size ? fontLen : size;
        WriteFile(font, data, n);
        data += n;
        size -= n;
    }
    WriteFile(root / "data" / "nuvro.ini", data, size);

    tag_IPC_SETTING ipc = ReadIPCSetting(channel);
    tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(channel);
    if (!memchr(ipc.szAddress, 0, sizeof(ipc.szAddress)) ||
        !memchr(ipc.szPassword, 0, sizeof(ipc.szPassword)) ||
        !memchr(osd.szText, 0, sizeof(osd.szText))) {
        abort();
    }
    Guarded<5> address, account, password, text;
    int v[8];
    COLORREF color;
    BYTE font60[kOsdFontBytes];
    ReadIPCSetting(channel, &v[0], address.text, 5, &v[1], account.text, 5, password.text, 5,
                   &v[2], &v[3]);
    ReadVideoOSDSetting(channel, &v[0], text.text, 5, &v[1], &v[2], &color, font60);
    address.Check();
    account.Check();
    password.Check();
    text.Check();
    (void)ReadVideoCaptureSetting(channel);
    (void)ReadPTZSetting(channel);
    (void)ReadAudioCaptureSetting(channel);
    (void)ReadAudioPlaySetting();
    (void)ReadReceiveVideoData();
    (void)ReadAllowRemoteControl();
    return 0;
}
