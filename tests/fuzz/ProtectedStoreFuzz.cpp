// libFuzzer target over the protected store: stored values as a settings file may hold them,
// and key files of any content. A value that unprotects must protect and unprotect again to
// the same text; any text must survive protect then unprotect; a key file that is not a
// whole key must be refused, never used.
//
// Input: byte 0 picks the case: 0 the rest is a stored value, 1 the rest is a clear text,
// 2 the rest is the key file's content.

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzSeeds.h"
#include "platform/ProtectedStore.h"

namespace {

void UseGoodKey() { SetProtectedStoreKeyDir((FuzzScratchDir() / "key").string()); }

void RoundTrip(std::string_view clear) {
    std::string stored, back;
    bool legacy = true;
    if (!ProtectString(clear, &stored)) abort();
    if (!IsProtected(stored)) abort();
    if (!UnprotectString(stored, &back, &legacy) || legacy || back != clear) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    UseGoodKey();
    std::string stored;
    ProtectString("password", &stored);
    WriteFuzzSeeds(argc, argv,
                   {std::string(1, '\0') + stored, std::string(1, '\0') + "nvp1:AAAA",
                    std::string(1, '\0') + "plain legacy", std::string(1, '\1') + "secret",
                    std::string(1, '\2') + std::string(32, 'k'),
                    std::string(1, '\2') + std::string(31, 'k')});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            UseGoodKey();
            std::string out;
            bool legacy = false;
            const bool ok = UnprotectString(rest, &out, &legacy);
            if (!IsProtected(rest) && (!ok || !legacy || out != rest)) abort();
            if (!ok && !out.empty()) abort();
            if (ok) RoundTrip(out);
            break;
        }
        case 1:
            UseGoodKey();
            RoundTrip(rest);
            break;
        default: {
            // A fresh folder for each key file: a key once read is kept for its path.
            static unsigned serial = 0;
            const auto dir = FuzzScratchDir() / ("keys-" + std::to_string(serial++ % 64));
            std::filesystem::create_directories(dir);
            chmod(dir.c_str(), 0700);
            const auto file = dir / "protect.key";
            std::filesystem::remove(file);
            FuzzWriteFile(file, rest.data(), rest.size());
            chmod(file.c_str(), 0600);
            SetProtectedStoreKeyDir(dir.string());
            std::string stored;
            const bool made = ProtectString("x", &stored);
            // Only a whole 32-byte key (or the key this folder already gave) may be used; a refused
            // one leaves its reason.
            if (made) {
                std::string back;
                if (!UnprotectString(stored, &back) || back != "x") abort();
            } else if (rest.size() == 32 || GetProtectedStoreError().empty()) {
                abort();  // a whole key refused, or a refusal that does not say why
            }
            break;
        }
    }
    return 0;
}
