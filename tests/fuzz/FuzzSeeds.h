#pragma once
// Seed inputs that a fuzz target writes itself: called from LLVMFuzzerInitialize, it puts
// each seed as a file into the first corpus folder named on the command line when that folder
// is empty, so that a first run starts from well-formed inputs instead of from nothing.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void WriteFuzzSeeds(int* argc, char*** argv, const std::vector<std::string>& seeds) {
    if (!argc || !argv) return;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (!arg || arg[0] == '-') continue;
        std::error_code ec;
        const std::filesystem::path dir(arg);
        if (!std::filesystem::is_directory(dir, ec)) continue;
        if (!std::filesystem::is_empty(dir, ec) || ec) return;
        for (size_t n = 0; n < seeds.size(); ++n) {
            std::ofstream(dir / ("seed-" + std::to_string(n)), std::ios::binary) << seeds[n];
        }
        return;
    }
}

// Little-endian words for building seeds byte by byte.
inline std::string FuzzLe16(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string FuzzLe32(uint32_t v) { return FuzzLe16(v & 0xFFFF) + FuzzLe16(v >> 16); }

// A 16-byte framework header (magic BB 01 61 64) and its payload.
inline std::string FuzzFrame(uint32_t cmd, uint32_t param, const std::string& payload) {
    return std::string("\xBB\x01\x61\x64", 4) + FuzzLe32(cmd) + FuzzLe32(param) +
           FuzzLe32(static_cast<uint32_t>(payload.size())) + payload;
}
