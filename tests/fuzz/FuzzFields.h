#pragma once
// Inputs that carry a few short fields before the rest: u8 length of each field, then the
// fields' bytes, then the rest (e.g. a file). FuzzFields builds one for a seed, SplitFuzzFields
// takes one apart.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string FuzzFields(const std::vector<std::string>& fields, const std::string& rest) {
    std::string out;
    for (const std::string& f : fields) out += static_cast<char>(f.size());
    for (const std::string& f : fields) out += f;
    return out + rest;
}

// False when the input is too short for its lengths. Each field ends at its first NUL when
// asCString (names and values the code takes as C strings); *restAt is where the rest begins.
inline bool SplitFuzzFields(const uint8_t* data, size_t size, size_t count, bool asCString,
                            std::vector<std::string>* fields, size_t* restAt) {
    if (size < count) return false;
    size_t at = count;
    fields->clear();
    for (size_t i = 0; i < count; ++i) {
        const size_t n = data[i];
        if (size - at < n) return false;
        std::string f(reinterpret_cast<const char*>(data) + at, n);
        fields->push_back(asCString ? std::string(f.c_str()) : f);
        at += n;
    }
    *restAt = at;
    return true;
}
