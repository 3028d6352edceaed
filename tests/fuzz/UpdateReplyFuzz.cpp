// libFuzzer target over the management server's version message and the updater argument
// built from a host text: the port is taken only from a payload of exactly text, NUL and
// two bytes; a plain host gives an argument of exactly three fields.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/update/UpdateCheck.h"
#include "fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    WriteFuzzSeeds(argc, argv,
                   {std::string("9.1.1.0\0", 8), std::string("9.2.0.0\0", 8) + FuzzLe16(9910),
                    std::string("9.2.0.0\0", 8) + FuzzLe16(0), std::string("9.2.0.0"),
                    std::string("10.0.0.5\0\x01\x02\x03", 12)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    constexpr int kUnset = -12345;
    int port = kUnset;
    const VERSION_CHECK check = ReadVersionInfo(data, static_cast<int32_t>(size), &port);
    const void* nul = memchr(data, 0, size);
    if (!nul) {
        if (check != VERSION_CHECK::kIgnored || port != kUnset) abort();
        return 0;
    }
    const size_t textLen = static_cast<const uint8_t*>(nul) - data;
    if (check == VERSION_CHECK::kIgnored) abort();
    if (size == textLen + 3) {
        const int wire = data[textLen + 1] | data[textLen + 2] << 8;
        if (port != (wire == 0 ? UPDATE_DEFAULT_PORT : wire)) abort();
    } else if (port != kUnset) {
        abort();
    }
    // The text as a host for the updater's argument.
    const char* host = reinterpret_cast<const char*>(data);
    if (IsPlainUpdateHost(host)) {
        const std::string arg = BuildUpdaterArgument(host, 9909);
        size_t fields = 0;
        for (char c : arg) fields += c == ';';
        if (fields != 3 || arg.compare(0, textLen, host) != 0) abort();
    }
    return 0;
}
