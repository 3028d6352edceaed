/*
 * Loads a recording into memory and splits it into a 48-byte header and a run of records, each a
 * 24-byte head followed by its payload. ReadConTestFile joins the two steps, while ParseConBytes
 * also takes bytes a test already holds. A bad file raises no error: too short a one leaves
 * headerOk false, and a cut one leaves wholeFile false but keeps the records before the cut, so
 * callers check these flags first.
 */
#pragma once
// Reads a ".con" recording the way a player would, from the format tables with offsets of
// its own (never through the recorder's structs), so that a layout mistake cannot hide on
// both sides.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ConTestRecord {
    uint8_t type = 0;
    uint8_t key = 0;
    uint8_t payloadType = 0;
    uint8_t reserved = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t owner = 0;
    uint32_t channel = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload;
};

struct ConTestFile {
    bool headerOk = false;   // at least 48 bytes
    bool wholeFile = false;  // every byte after the header belongs to a whole record
    uint64_t size = 0;       // bytes in the file
    uint32_t magic = 0;
    uint32_t kind = 0;
    int64_t startTime = 0;
    bool reservedZero = false;  // bytes 16..31 and 44..47
    uint32_t fileSize = 0;
    uint32_t firstTimestamp = 0;
    uint32_t lastTimestamp = 0;
    std::vector<ConTestRecord> records;
};

// Each byte is widened before its shift, since a top byte of 0x80 or more would otherwise reach
// the sign bit of int. Bytes 01 80 00 00 give 0x8001.
inline uint32_t ConLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t ConLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline ConTestFile ParseConBytes(const std::vector<uint8_t>& b) {
    ConTestFile f;
    f.size = b.size();
    if (b.size() < 48) {
        return f;
    }
    f.headerOk = true;
    f.magic = ConLe32(&b[0]);
    f.kind = ConLe32(&b[4]);
    f.startTime = static_cast<int64_t>(static_cast<uint64_t>(ConLe32(&b[8])) |
                                       static_cast<uint64_t>(ConLe32(&b[12])) << 32);
    f.reservedZero = true;
    for (size_t i = 16; i < 32; ++i) f.reservedZero = f.reservedZero && b[i] == 0;
    f.reservedZero = f.reservedZero && ConLe32(&b[44]) == 0;
    f.fileSize = ConLe32(&b[32]);
    f.firstTimestamp = ConLe32(&b[36]);
    f.lastTimestamp = ConLe32(&b[40]);
    size_t pos = 48;
    // pos never passes the end of the buffer, so this unsigned subtraction cannot wrap.
    while (b.size() - pos >= 24) {
        const uint8_t* h = &b[pos];
        const uint32_t len = ConLe32(h + 20);
        // The length is compared with the room left, not added to pos, so a huge value cannot
        // overflow. A first record with a 10-byte payload needs 82 bytes in all.
        if (b.size() - pos - 24 < len) {
            break;
        }
        ConTestRecord r;
        r.type = h[0];
        r.key = h[1];
        r.payloadType = h[2];
        r.reserved = h[3];
        r.width = ConLe16(h + 4);
        r.height = ConLe16(h + 6);
        r.owner = ConLe32(h + 8);
        r.channel = ConLe32(h + 12);
        r.timestamp = ConLe32(h + 16);
        r.payload.assign(h + 24, h + 24 + len);
        f.records.push_back(std::move(r));
        pos += 24 + len;
    }
    // After a break pos still stands at the torn record, so the two differ.
    f.wholeFile = pos == b.size();
    return f;
}

// A file that cannot be opened gives no bytes, just like an empty one.
inline std::vector<uint8_t> ReadConTestBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        return bytes;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
    }
    fclose(fp);
    return bytes;
}

inline ConTestFile ReadConTestFile(const std::string& path) {
    return ParseConBytes(ReadConTestBytes(path));
}
