// libFuzzer target over the SOCKS5 proxy's replies as the exchange reads them: the input is
// what the proxy sends, cut as the exchange's reads take it (2 bytes for the method, 2 for the
// user/password status when that method was chosen, 10 for the request reply; a shorter rest
// is a short read). Each verdict is checked against the reply's bytes, and a granted request
// must give the bound address and port the reply carries, the address in dotted form.

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/net/ZRSocksProxy.h"
#include "fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string granted("\x05\x00\x00\x01\x7F\x00\x00\x01\x04\x00", 10);
    WriteFuzzSeeds(argc, argv,
                   {std::string("\x05\x00", 2) + granted,
                    std::string("\x05\x02\x01\x00", 4) + granted,
                    std::string("\x05\x02\x01\x01", 4), std::string("\x05\xFF", 2),
                    std::string("\x05\x00\x05\x00\x00\x03\x00\x00\x00\x00\x00\x00", 12),
                    std::string("\x05\x00\x05\x00\x00\x01\xC0\xA8", 8)});
    return 0;
}

namespace {

// Takes up to want bytes from the input as one read; n is what the read returned.
struct Read {
    const uint8_t* p;
    int32_t n;
};
Read Take(const uint8_t* data, size_t size, size_t& pos, size_t want) {
    const size_t n = std::min(want, size - pos);
    const Read r{data + pos, static_cast<int32_t>(n)};
    pos += n;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t pos = 0;
    const Read method = Take(data, size, pos, 2);
    const SOCKS5_METHOD m = ReadSocks5MethodReply(method.p, method.n);
    const bool whole = method.n == 2 && method.p[0] == 0x05;
    if ((m == SOCKS5_METHOD::kUserPassword) != (whole && method.p[1] == 0x02)) abort();
    if ((m == SOCKS5_METHOD::kNoAuth) != (whole && method.p[1] == 0x00)) abort();
    if (m == SOCKS5_METHOD::kRefused) return 0;

    if (m == SOCKS5_METHOD::kUserPassword) {
        const Read auth = Take(data, size, pos, 2);
        const bool ok = ReadSocks5AuthReply(auth.p, auth.n);
        if (ok != (auth.n == 2 && auth.p[0] == 0x01 && auth.p[1] == 0x00)) abort();
        if (!ok) return 0;
    }

    const Read req = Take(data, size, pos, 10);
    char addr[16];
    memset(addr, 0x7E, sizeof(addr));
    uint16_t port = 0;
    const bool granted = ReadSocks5RequestReply(req.p, req.n, addr, &port);
    const bool expected = req.n == 10 && req.p[0] == 0x05 && req.p[1] == 0x00 && req.p[3] == 0x01;
    if (granted != expected) abort();
    if (!granted) return 0;
    if (port != (req.p[8] << 8 | req.p[9])) abort();
    if (!memchr(addr, 0, sizeof(addr))) abort();
    in_addr back;
    if (inet_pton(AF_INET, addr, &back) != 1 || memcmp(&back.s_addr, req.p + 4, 4) != 0) abort();
    return 0;
}
